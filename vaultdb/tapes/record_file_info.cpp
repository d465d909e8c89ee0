// Record files seen as TapeInfo records, and the memo of a local tape.
#include "vaultdb/tapes/record_file.h"

#include "vaultdb/catalogue/capsule_list.h"
#include "vaultdb/catalogue/tape_locations.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace vaultdb {

// Turns TapeInfo records into the content of record files and back, and fetches the memo of a
// local tape from its file. Writing goes through contentFromInfo, while both read calls end in
// infoFromContent, which hands the caller a newly made record. The two save calls first put a name
// and byte sizes into a TapeInfo, then share the ordinary write.
static bool extensionIs(std::string_view Path, const char *Extension) {
  size_t Dot = Path.rfind('.');
  return Dot != std::string_view::npos && Path.size() - Dot - 1 == std::strlen(Extension) &&
         strncasecmp(Path.data() + Dot + 1, Extension, std::strlen(Extension)) == 0;
}

static DWORD contentFromInfo(const TapeInfo &Tape, std::string_view Path, RecordFileContent &Content) {
  // Must run first: the assignments below replace some of the fields it fills.
  tapeFieldsFromInfo(Tape, Content.Fields);
  // A tape of a network server keeps no number of ours.
  Content.Fields.TapeID = serverNumberOf(Tape.ID) != 0 ? 0 : int32_t(Tape.ID);
  // A cabinet outside the local range is stored as 0, and the tape's status is dropped with it.
  bool LocalCabinet = Tape.libID >= 1 && Tape.libID <= KAVO_LOCAL_TAPELIB_ID_MAX;
  Content.Fields.TapelibID = LocalCabinet ? int32_t(Tape.libID) : 0;
  Content.Fields.Status = LocalCabinet ? int32_t(Tape.Status) : 0;
  // The path alone picks the pair of sizes, in either letter case: "x.sdb" takes the byte counts
  // that KavoSaveVTapeDBFile sets, and any other extension takes MovieSize and IndexInfoSize.
  if (extensionIs(Path, "SDB")) {
    Content.Fields.MovieSize = Tape.MovieBytes;
    Content.Fields.IndexSize = Tape.IndexBytes;
  } else {
    Content.Fields.MovieSize = Tape.MovieSize;
    Content.Fields.IndexSize = Tape.IndexInfoSize;
  }
  Content.Memo = Tape.Memo ? Tape.Memo : "";
  return KAVO_OK;
}

// Out is set only on success and then owns the record; on failure the record is freed here and Out
// stays untouched.
static DWORD infoFromContent(const RecordFileContent &Content, DWORD CabinetID, bool Headerless, TapeInfo **Out) {
  TapeInfo *Tape = newBlankTapeInfo();
  if (!Tape)
    return KAVO_E_NO_MEMORY;
  // Kept now because tapeInfoFromFields may overwrite them; a file read with its header gets these
  // blank values back below.
  char BlankState = Tape->cStatus;
  int64_t BlankMovie = Tape->assignedTotalMovieSize, BlankIndex = Tape->assignedTotalIndexInfoSize;
  if (tapeInfoFromFields(Content.Fields, *Tape) != 0 || !setTapeText(Tape->Memo, Content.Memo)) {
    freeTapeInfo(Tape);
    return KAVO_E_NO_MEMORY;
  }
  // The stored ID lost its first digit; the trailer keeps all five.
  Tape->ID = uint32_t(Content.Fields.TrailerID);
  // The cabinet comes from the caller, not from the TapelibID stored in the file.
  Tape->libID = CabinetID;
  if (!Headerless) {
    Tape->cStatus = BlankState;
    Tape->assignedTotalMovieSize = BlankMovie;
    Tape->assignedTotalIndexInfoSize = BlankIndex;
    Tape->Version.Major = Content.Version.Major;
    Tape->Version.Minor = Content.Version.Minor;
    Tape->Version.Build = Content.Version.Build;
    // The copy stops at the source's end or one byte short of the target, so the zeros set here
    // always leave the date terminated.
    std::memset(Tape->Version.Date, 0, sizeof Tape->Version.Date);
    std::memcpy(Tape->Version.Date, Content.Version.Date,
                strnlen(Content.Version.Date, std::min(sizeof Content.Version.Date, sizeof Tape->Version.Date - 1)));
  }
  *Out = Tape;
  return KAVO_OK;
}

DWORD readTapeMemo(uint32_t TapeID, std::string &Memo) {
  std::string Path;
  if (DWORD Result = tapeRecordFilePath(TapeID, Path))
    return Result;
  RecordFileContent Content;
  if (DWORD Result = readRecordFile(Path, Content))
    return Result;
  // Reached only after a good read, so a failure leaves the caller's Memo as it was.
  Memo = std::move(Content.Memo);
  return KAVO_OK;
}

} // namespace vaultdb

using namespace vaultdb;

DWORD _KavoWriteTapeRecordFile(HWND, const char *Path, const TapeInfo *Tape) {
  if (!Path || !Tape)
    return KAVO_E_MISSING;
  RecordFileContent Content;
  if (DWORD Result = contentFromInfo(*Tape, Path, Content))
    return Result;
  return writeRecordFile(Path, Content);
}

DWORD _KavoReadTapeRecordFile(HWND, const char *Path, DWORD CabinetID, TapeInfo **Out) {
  if (!Path || !Out)
    return KAVO_E_MISSING;
  RecordFileContent Content;
  if (DWORD Result = readRecordFile(Path, Content))
    return Result;
  return infoFromContent(Content, CabinetID, false, Out);
}

DWORD _KavoReadTapeRecordFileHeaderless(HWND, const char *Path, TapeInfo **Out) {
  if (!Path || !Out)
    return KAVO_E_MISSING;
  RecordFileContent Content;
  if (DWORD Result = readRecordFileHeaderless(Path, Content))
    return Result;
  return infoFromContent(Content, 0, true, Out);
}

// Changes Info in place: the new name and sizes stay in the caller's record even when the write
// fails.
DWORD KavoSaveVTapeDBFile(HWND Window, const char *Name, DWORD MovieBytesLow, DWORD MovieBytesHigh,
                          DWORD IndexBytesLow, DWORD IndexBytesHigh, TapeInfo *Info, const char *Path, DWORD) {
  if (!Name || !Info || !Path)
    return KAVO_E_MISSING;
  if (std::strlen(Name) > 256)
    return KAVO_E_NAME_TOO_LONG;
  // A copy first: Name may be the record's own name text.
  if (!setTapeText(Info->Name, std::string(Name)))
    return KAVO_E_NO_MEMORY;
  // Widened before the shift, since a 32-bit value cannot be shifted by 32; High 1 and Low 5 give
  // 4294967301.
  Info->MovieBytes = int64_t(uint64_t(MovieBytesHigh) << 32 | MovieBytesLow);
  Info->IndexBytes = int64_t(uint64_t(IndexBytesHigh) << 32 | IndexBytesLow);
  return _KavoWriteTapeRecordFile(Window, Path, Info);
}

DWORD KavoSaveTapeDBFile(HWND Window, const char *Name, DWORD MovieBytesLow, DWORD MovieBytesHigh,
                         DWORD IndexBytesLow, DWORD IndexBytesHigh, DWORD TapeID, const char *Path, DWORD Unused) {
  if (!Name || !Path)
    return KAVO_E_MISSING;
  TapeInfo *Info = nullptr;
  if (DWORD Result = KavoGetTapeInfo(Window, TapeID, &Info))
    return Result;
  DWORD Result =
      KavoSaveVTapeDBFile(Window, Name, MovieBytesLow, MovieBytesHigh, IndexBytesLow, IndexBytesHigh, Info, Path, Unused);
  // The fetched record is released whether or not the save worked, and the save's result is
  // returned.
  KavoFreeTape(Window, Info);
  return Result;
}
