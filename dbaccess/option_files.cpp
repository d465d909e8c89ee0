// The option files of an exported capsule file set: the record file ".sdb"
// (written by the database's record-file writer) and the short header copy
// ".scx", beside the ".mpg" and ".ssx" that the caller wrote.
#include "dbaccess/capsule_server.h"

#include "common/capsule_scx_header.h"
#include "dbaccess/client_window.h"
#include "dbaccess/module_state.h"
#include "vaultdb/vaultdb.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace dbaccess {

namespace {

// Goes into the copied record's Creator field, replacing whatever the source tape held there.
constexpr const char *ExportCreator = "TVSERVER";
// Limits in bytes, not characters, without the terminator. A caption in three-byte UTF-8
// characters therefore keeps at most 85 of them in 256 bytes.
constexpr size_t CreatorWidth = 64, CaptionWidth = 256, NameWidth = 256, MemoWidth = 4096;
// Bytes of a file set's MPEG-1 movie data per second.
constexpr uint64_t Mpeg1BytesPerSecond = 174300;

// An existing file of zero bytes gives 0, which is a size, while a file that cannot be opened or
// measured gives nullopt. Callers must test the optional itself, not the number in it.
std::optional<uint64_t> fileSize(const std::string &Path) {
  HANDLE File = CreateFile(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return std::nullopt;
  LARGE_INTEGER Size{};
  BOOL Known = GetFileSizeEx(File, &Size);
  CloseHandle(File);
  if (!Known)
    return std::nullopt;
  return uint64_t(Size.QuadPart);
}

// Probes by opening for writing. OPEN_ALWAYS does not truncate, so an existing file keeps its
// content; a missing one is created empty. Share mode 0 makes the probe fail while another handle
// has the file open.
bool canCreate(const std::string &Path) {
  HANDLE File = CreateFile(Path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return false;
  CloseHandle(File);
  return true;
}

// A text cut to Width bytes, never inside a UTF-8 character.
std::string cutUtf8(const char *Text, size_t Width) {
  std::string Cut = Text ? Text : "";
  if (Cut.size() <= Width)
    return Cut;
  size_t End = Width;
  // Cut[End] is the first byte to be dropped; while it is a continuation byte (10xxxxxx), the cut
  // would split a character. With Width 4 and "ab" plus a three-byte character, End goes 4, 3, 2
  // and stops at the lead byte, leaving "ab". The index is in range because the text is longer
  // than Width here.
  while (End > 0 && (static_cast<unsigned char>(Cut[End]) & 0xC0) == 0x80)
    --End;
  Cut.resize(End);
  return Cut;
}

// Slot must be null or come from malloc, since it is released with free. The copy is made first,
// so a failed allocation returns false with the old text still in place.
bool replaceText(char *&Slot, const std::string &Text) {
  char *Copy = static_cast<char *>(std::malloc(Text.size() + 1));
  if (!Copy)
    return false;
  std::memcpy(Copy, Text.c_str(), Text.size() + 1);
  std::free(Slot);
  Slot = Copy;
  return true;
}

// Writes a whole file through a temporary beside it, so that a kill leaves
// either the old file or the new one.
bool writeWholeFile(const std::string &Path, const void *Data, DWORD Size) {
  std::string Temporary = Path + ".partial";
  HANDLE File = CreateFile(Temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return false;
  DWORD Written = 0;
  // A short write counts as a failure. The flush comes before the rename, so that the final name
  // does not move to data still waiting in the cache.
  bool Done = WriteFile(File, Data, Size, &Written, nullptr) && Written == Size && FlushFileBuffers(File);
  CloseHandle(File);
  if (Done && MoveFileEx(Temporary.c_str(), Path.c_str(), MOVEFILE_REPLACE_EXISTING))
    return true;
  DeleteFile(Temporary.c_str());
  return false;
}

uint16_t u16(const BYTE *P) { return uint16_t(P[0] | P[1] << 8); }
// Little-endian, read byte by byte so that the header needs no alignment. The casts come before
// the shifts because a byte of 0x80 or more shifted by 24 would overflow a signed int.
uint32_t u32(const BYTE *P) { return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24; }

// Builds the short header from a capsule header of capsule_header::Size bytes at H. Date, time and
// tail come from the source in both modes; the picture and bit rate values are fixed for MPEG-1
// and copied otherwise. Fields not set here stay zero.
tavisk::CapsuleScxHeader scxFrom(const BYTE *H, bool Mpeg1) {
  namespace at = tavisk::capsule_header;
  tavisk::CapsuleScxHeader S{};
  std::memcpy(S.Magic, tavisk::CapsuleScxMagic, sizeof S.Magic);
  S.HeaderSize = sizeof S;
  S.Version = 45;
  S.RecordSize = tavisk::capsule::RecordBodySize;
  S.FirstOffset = sizeof S;
  S.SecondOffset = sizeof S;
  S.Year = u16(H + at::Year);
  S.Month = H[at::Month];
  S.Day = H[at::Day];
  S.SecondOfDay = u32(H + at::SecondOfDay);
  // The numbers in the names differ between the two layouts: Byte42 goes to Byte40, Byte43 to
  // Byte41 and, further down, Byte64 to Byte60.
  S.Byte40 = H[at::Byte42];
  S.Byte41 = H[at::Byte43];
  if (Mpeg1) {
    // What the converter writes, whatever the source was.
    S.SsxQuality = 2;
    S.Quality2 = 2;
    S.Width = 352;
    S.Height = 240;
    S.MuxBitRate = 1411200;
    S.VideoBitRate = 1151929;
    S.AudioBitRate = 224000;
    S.Byte60 = 0;
    S.AudioMode = 2;
  } else {
    S.SsxQuality = H[at::SsxQuality];
    S.Quality2 = H[at::Quality2];
    S.Width = u16(H + at::Width);
    S.Height = u16(H + at::Height);
    S.MuxBitRate = u32(H + at::MuxBitRate);
    S.VideoBitRate = u32(H + at::VideoBitRate);
    S.AudioBitRate = u32(H + at::AudioBitRate);
    S.Byte60 = H[at::Byte64];
    S.AudioMode = H[at::AudioMode];
  }
  std::memcpy(S.Tail, H + at::Tail, sizeof S.Tail);
  return S;
}

} // namespace

// The null check comes before the capsule lookup, so a null path gives E_POINTER whatever the id
// is.
HRESULT CQvxserviceRtn::writeOptionFiles(bool Mpeg1, LONG id, LONG *filepath, LONG *pResult) {
  if (!filepath)
    return E_POINTER;
  return withCapsule(id, pResult, [&](TapeInfo &Source) { return writeFileSet(Mpeg1, Source, filepath, pResult); });
}

// filepath really points to a terminated path without extension. The steps run from cheap checks
// to writing: sizes of the caller's two files, probe of ".sdb", record, then ".scx". A failure
// returns S_FALSE, and *pResult becomes 1 after both files are in place. If ".scx" fails, the new
// ".sdb" stays.
HRESULT CQvxserviceRtn::writeFileSet(bool Mpeg1, TapeInfo &Source, LONG *filepath, LONG *pResult) {
  const std::string Base = reinterpret_cast<const char *>(filepath);
  std::optional<uint64_t> MovieSize = fileSize(Base + ".mpg");
  std::optional<uint64_t> IndexSize = fileSize(Base + ".ssx");
  if (!MovieSize || !IndexSize)
    return S_FALSE;

  // MessageBox blocks until it is dismissed. An MPEG-2 export reports its failures through the
  // return value alone.
  auto complain = [&](const char *Text) {
    if (Mpeg1)
      MessageBox(nullptr, Text, moduleString(IDS_PROJNAME).c_str(), MB_OK);
  };
  const std::string SdbPath = Base + ".sdb";
  if (!canCreate(SdbPath)) {
    complain("SDB file create ERROR");
    return S_FALSE;
  }

  // The record: a copy of the source's, with the file set's values.
  TapeInfo *Record = nullptr;
  // Record is a separate copy owned by this method until KavoFreeTape, so changing it leaves
  // Source alone.
  if (KavoGetTapeInfo(window(), Source.ID, &Record) != 0) {
    complain("SDB file write ERROR");
    return S_FALSE;
  }
  std::string Name = cutUtf8(Source.Name, NameWidth);
  // A failed allocation stops the chain but does not return: control must still reach KavoFreeTape
  // below, and Filled then skips the save.
  bool Filled = replaceText(Record->Creator, cutUtf8(ExportCreator, CreatorWidth)) &&
                replaceText(Record->Caption, cutUtf8(Source.Caption, CaptionWidth)) &&
                replaceText(Record->Memo, cutUtf8(Source.Memo, MemoWidth)) && replaceText(Record->Password, "");
  Record->Type = 0;
  Record->libID = 0;
  Record->BestIndex = 0;
  Record->RecordDate = Source.RecordDate;
  Record->DeleteDate = {};
  Record->LastPlayedDate = {};
  // Milliseconds. For MPEG-1 they follow from the size of the movie file: 17430000 bytes * 1000 /
  // 174300 gives 100000, or 100 seconds. Multiplying first, in 64 bits, keeps the fraction of a
  // second.
  Record->Length = Mpeg1 ? DWORD(*MovieSize * 1000 / Mpeg1BytesPerSecond) : Source.Length;
  Record->IsNeverRead = 0;
  Record->Quality = Mpeg1 ? 2 : Source.Quality;
  Record->Channel = Source.Channel;
  Record->WriteProtected = 0;
  Record->Status = 0;
  Record->LastPlayedPoint = 0;
  Record->Bookmark = 0;
  Record->Markvis = -1;
  Record->IsDeleteAfterPlayed = 0;
  Record->PlayCounter = 0;
  Record->ReadCounter = 0;
  // The record file's own columns after the password describe a tape of a
  // folder; a file set belongs to none.
  Record->FolderID = 0;
  Record->CabinetID = 0;
  Record->VideoCapsuleID = 0;
  Record->cStatus = ' ';
  Record->assignedTotalMovieSize = 0;
  Record->assignedTotalIndexInfoSize = 0;
  std::memset(Record->UID, 0, sizeof Record->UID);
  Record->Genre = 99999;
  Record->Subgenre = 99999;
  DWORD Saved = Filled ? 0 : DWORD(KAVO_E_NO_MEMORY);
  const std::string Temporary = Base + ".partial.sdb";
  // Sizes go in as low and high halves: 5000000000 bytes are 0x2A05F200 low and 1 high. The name
  // is passed separately from the record.
  if (Saved == 0)
    Saved = KavoSaveVTapeDBFile(window(), Name.c_str(), DWORD(*MovieSize), DWORD(*MovieSize >> 32), DWORD(*IndexSize),
                                DWORD(*IndexSize >> 32), Record, Temporary.c_str(), 0);
  KavoFreeTape(window(), Record);
  if (Saved == 0 && !MoveFileEx(Temporary.c_str(), SdbPath.c_str(), MOVEFILE_REPLACE_EXISTING))
    Saved = KAVO_E_RECORD_FILE_OPEN;
  if (Saved != 0) {
    DeleteFile(Temporary.c_str());
    complain(Saved == KAVO_E_RECORD_FILE_OPEN ? "SDB file create ERROR" : "SDB file write ERROR");
    return S_FALSE;
  }

  // The short header copy, only from a whole capsule header.
  BYTE Header[tavisk::capsule_header::Size];
  ULONGLONG Read = 0;
  // Moves to the start of the index info, so that the read below gets the capsule header.
  DWORD Result = KavoSeekTapeIndexInfo(window(), 0, 0, 0, &Source);
  if (Result == 0)
    Result = KavoReadIndexInfoData(window(), Header, sizeof Header, 0, &Read, &Source);
  // End of data is accepted when the count is complete, as for an index info that ends with its
  // header. Header is not initialised, so a partial read must not reach scxFrom.
  if ((Result != 0 && Result != KAVO_E_END_OF_DATA) || Read != sizeof Header)
    return S_FALSE;
  tavisk::CapsuleScxHeader Scx = scxFrom(Header, Mpeg1);
  if (!writeWholeFile(Base + ".scx", &Scx, sizeof Scx))
    return S_FALSE;
  *pResult = 1;
  return S_OK;
}

HRESULT CQvxserviceRtn::CreateMpeg1OptionFiles(LONG id, LONG *filepath, LONG *pResult) {
  return writeOptionFiles(true, id, filepath, pResult);
}
HRESULT CQvxserviceRtn::CreateMpeg2OptionFiles(LONG id, LONG *filepath, LONG *pResult) {
  return writeOptionFiles(false, id, filepath, pResult);
}

} // namespace dbaccess
