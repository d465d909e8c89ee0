#include "vaultdb/tapes/record_file.h"

#include "vaultdb/core/kavo_date.h"
#include "vaultdb/core/kavo_version.h"
#include "vaultdb/core/table_header.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/core/table_store.h"
#include "vaultdb/kavo_codes.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <strings.h>

namespace vaultdb {

static constexpr const char *FieldComment =
    "# TapeID:(sizeof)CreatorName:CreatorName:Type:TapelibID:BestScene:RecDate:DeleteDate:LastModifiedDate:"
    "MovieSize:IndexSize:Length:NotPlayed:Quality:(sizeof)Caption:Caption:Channel:ReadOnly:Status:LastPlayed:"
    "Bookmark:Markvis:Delete:(sizeof)TapeName:TapeName:TapePassword\r\n";

static constexpr uint32_t MaxPieceBytes = 64 * 1024;
static constexpr size_t TapePartSize = sizeof(KavoTapeRecord);
static constexpr size_t TrailerStart = offsetof(KavoTapeRecord, TrailerID);
// Bytes 1017 to 1023, the trailer ID and CR LF, never move.
static_assert(TrailerStart == 1017 && TapePartSize == 1024);

bool recordFileIsShifted(std::string_view Path) {
  size_t Dot = Path.rfind('.');
  if (Dot == std::string_view::npos || Path.find('\\', Dot) != std::string_view::npos)
    return false;
  std::string_view Extension = Path.substr(Dot + 1);
  return Extension.size() == 3 &&
         (strncasecmp(Extension.data(), "SVD", 3) == 0 || strncasecmp(Extension.data(), "SDB", 3) == 0);
}

std::string buildRecordFileHeader() {
  HeaderBuilder Builder;
  Builder.line("# VAULTDBExtTape")
      .line("# This file is used for Vidmora and will be modified automaticaly.")
      .line("# You CANNOT edit/remove/rename/move this file.")
      .fileVersion(RecordFileVersion);
  std::string Block;
  Builder.finish(RecordFileHeaderSize, '#', FieldComment, Block);
  return Block;
}

bool isGuidText(std::string_view Text) {
  if (Text.size() != 36)
    return false;
  for (size_t I = 0; I < Text.size(); ++I) {
    char C = Text[I];
    if (I == 8 || I == 13 || I == 18 || I == 23) {
      if (C != '-')
        return false;
    } else if (!((C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F'))) {
      return false;
    }
  }
  return true;
}

static bool dateIsSet(const KavoDateParts &Date) { return Date.Year != 0 && Date.Month != 0 && Date.Day != 0; }

void shiftRecordBlock(std::string &Block) {
  // Stored form: bytes 1 to 1016 one place forward, the freed byte before
  // the trailer is filler.
  std::memmove(Block.data(), Block.data() + 1, TrailerStart - 1);
  Block[TrailerStart - 1] = '#';
}

void unshiftRecordBlock(std::string &Block) {
  std::memmove(Block.data() + 1, Block.data(), TrailerStart - 1);
  // The dropped digit is not stored; the trailer keeps all five.
  Block[0] = '0';
}

bool encodeRecordBlock(const RecordFileContent &Content, std::string &Block) {
  if (Content.Memo.size() > RecordFileMemoMax)
    return false;
  TapeFields Fields = Content.Fields;
  Fields.Delete = 0;
  if (!dateIsSet(Fields.DeleteDate))
    Fields.DeleteDate = {};
  if (!dateIsSet(Fields.LastPlayedDate))
    Fields.LastPlayedDate = {};
  if (!isGuidText(std::string_view(Fields.UID, strnlen(Fields.UID, sizeof Fields.UID))))
    std::memset(Fields.UID, 0, sizeof Fields.UID);
  // A text longer than its field would be cut by the codec; a cut name or
  // password is a different one, so such a record is refused.
  if (strnlen(Fields.CreatorName, sizeof Fields.CreatorName) >= sizeof Fields.CreatorName ||
      strnlen(Fields.Caption, sizeof Fields.Caption) >= sizeof Fields.Caption ||
      strnlen(Fields.TapeName, sizeof Fields.TapeName) >= sizeof Fields.TapeName ||
      strnlen(Fields.TapePassword, sizeof Fields.TapePassword) >= sizeof Fields.TapePassword)
    return false;

  Block.assign(RecordFileRecordSize, '#');
  KavoTapeRecord Record;
  if (!encodeTapeRecord(Fields, Record))
    return false;
  std::memcpy(Block.data(), &Record, TapePartSize);

  char Length[5];
  std::snprintf(Length, sizeof Length, "%04u", unsigned(Content.Memo.size()));
  std::memcpy(Block.data() + RecordFileColumn::MemoLength, Length, 4);
  Block[RecordFileColumn::MemoLength + 4] = ':';
  std::memset(Block.data() + RecordFileColumn::Memo, ' ', RecordFileMemoMax);
  std::memcpy(Block.data() + RecordFileColumn::Memo, Content.Memo.data(), Content.Memo.size());
  Block[RecordFileColumn::MemoEnd] = ':';
  Block[RecordFileRecordSize - 2] = '\r';
  Block[RecordFileRecordSize - 1] = '\n';
  return true;
}

// The fields that files of older versions, and writers of other programs,
// may not carry are put to their blank values before the record is read, so
// that what the reader does not use cannot make the record unreadable.
static void blankUnreadFields(std::string &Tape, bool Headerless) {
  if (Tape[RecordFileColumn::GenreCode] == '#')
    std::memcpy(Tape.data() + RecordFileColumn::GenreCode, "99999:99999:", 12);
  if (!Headerless) {
    static constexpr char OpenState[] = " :000000000000:000000000000:";
    std::memcpy(Tape.data() + offsetof(KavoTapeRecord, cStatus), OpenState, sizeof OpenState - 1);
  }
}

bool decodeRecordBlock(std::string_view Block, RecordFileContent &Content, bool Headerless) {
  if (Block.size() != RecordFileRecordSize)
    return false;
  std::string Tape(Block.substr(0, TapePartSize));
  blankUnreadFields(Tape, Headerless);
  RecordFileContent Decoded;
  if (!decodeTapeRecord(Tape, Decoded.Fields))
    return false;

  std::string_view LengthText = Block.substr(RecordFileColumn::MemoLength, 4);
  size_t MemoLength = 0;
  for (char C : LengthText) {
    if (C < '0' || C > '9')
      return false;
    MemoLength = MemoLength * 10 + size_t(C - '0');
  }
  if (MemoLength > RecordFileMemoMax || Block[RecordFileColumn::MemoLength + 4] != ':')
    return false;
  Decoded.Memo.assign(Block.substr(RecordFileColumn::Memo, MemoLength));
  Decoded.Version = Content.Version;
  Content = std::move(Decoded);
  return true;
}

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

static void stampNow(std::string &Block) {
  KavoDateParts Now = nowDateParts();
  Now.Fraction = 0;
  formatDateText(Now, Block.data() + RecordFileColumn::LastModifiedDate);
}

namespace {
// Record files are read and written under the tape lock, so that two
// writers never interleave and a writer and a reader agree on one copy.
// A process that never set up the database (a tool that reads a medium)
// has no lock to take and shares the file with nobody.
class RecordFileLock {
public:
  RecordFileLock() : Held(tableLockCreated(LockTape) ? std::optional<TableLockGuard>(std::in_place, LockTape) : std::nullopt) {}
  DWORD Result() const { return Held && !Held->Taken() ? DWORD(KAVO_E_TAPE_LOCK_TIMEOUT) : DWORD(KAVO_OK); }

private:
  std::optional<TableLockGuard> Held;
};
} // namespace

// Writes a whole new copy beside the file and renames it over the old one:
// a kill at any moment leaves the old record or the new one, never an
// empty or half-written file that could then be neither read nor deleted.
static DWORD replaceRecordFile(const std::string &Path, const std::string &Header, const std::string &Block,
                               const std::string &Rest) {
  FileReplacement Replacement(Path);
  if (!Replacement.opened())
    return KAVO_E_RECORD_FILE_OPEN;
  TableFile &File = Replacement.file();
  if (!File.write(0, Header.data(), RecordFileHeaderSize))
    return KAVO_E_RECORD_FILE_HEADER;
  if (!File.write(RecordFileHeaderSize, Block.data(), RecordFileRecordSize))
    return KAVO_E_RECORD_FILE_WRITE;
  if (!Rest.empty() && !File.write(RecordFileSize, Rest.data(), uint32_t(Rest.size())))
    return KAVO_E_RECORD_FILE_WRITE;
  return Replacement.commit() ? DWORD(KAVO_OK) : DWORD(KAVO_E_RECORD_FILE_WRITE);
}

DWORD writeRecordFile(const std::string &Path, const RecordFileContent &Content) {
  std::string Block;
  if (!encodeRecordBlock(Content, Block))
    return KAVO_E_RECORD_FILE_WRITE;
  stampNow(Block);
  if (recordFileIsShifted(Path))
    shiftRecordBlock(Block);
  RecordFileLock Lock;
  if (DWORD Result = Lock.Result())
    return Result;
  return replaceRecordFile(Path, buildRecordFileHeader(), Block, std::string());
}

// Reads the stored record of an open file into Block (unshifted).
static DWORD readBlock(TableFile &File, const std::string &Path, std::string &Block) {
  uint64_t Size = 0;
  if (!File.size(Size) || Size < RecordFileHeaderSize)
    return KAVO_E_RECORD_FILE_HEADER;
  Block.assign(RecordFileRecordSize, '\0');
  if (!File.readExact(RecordFileHeaderSize, Block.data(), RecordFileRecordSize))
    return KAVO_E_RECORD_FILE_SHORT;
  if (recordFileIsShifted(Path))
    unshiftRecordBlock(Block);
  return KAVO_OK;
}

DWORD readRecordFile(const std::string &Path, RecordFileContent &Content) {
  RecordFileLock Lock;
  if (DWORD Result = Lock.Result())
    return Result;
  auto File = openDbFile(Path, OpenRead);
  if (!File)
    return KAVO_E_RECORD_FILE_OPEN;
  std::string Header(RecordFileHeaderSize, '\0');
  if (!File->readExact(0, Header.data(), RecordFileHeaderSize))
    return KAVO_E_RECORD_FILE_SHORT;
  // The version parser reads up to a CR: the header is made a terminated
  // text that ends in one, whatever the file holds.
  size_t At = Header.find("FileVersion: ");
  if (At == std::string::npos)
    return KAVO_E_RECORD_FILE_VERSION;
  std::string VersionText = Header.substr(At + 13);
  VersionText.push_back('\r');
  KavoVersion Version = {};
  if (DWORD Result = _KavoParseFileVersion(VersionText.c_str(), &Version))
    return Result;

  std::string Block;
  if (DWORD Result = readBlock(*File, Path, Block))
    return Result;
  RecordFileContent Decoded;
  if (!decodeRecordBlock(Block, Decoded, false))
    return KAVO_E_TABLE_DAMAGED;
  Decoded.Version = Version;
  Content = std::move(Decoded);
  return KAVO_OK;
}

DWORD readRecordFileHeaderless(const std::string &Path, RecordFileContent &Content) {
  RecordFileLock Lock;
  if (DWORD Result = Lock.Result())
    return Result;
  auto File = openDbFile(Path, OpenReadExclusive);
  if (!File)
    return KAVO_E_RECORD_FILE_OPEN;
  std::string Block;
  if (DWORD Result = readBlock(*File, Path, Block))
    return Result;
  if (Block[recordFileIsShifted(Path) ? 1 : 0] == '\0')
    return KAVO_E_RECORD_FILE_EMPTY;
  RecordFileContent Decoded;
  if (!decodeRecordBlock(Block, Decoded, true))
    return KAVO_E_TABLE_DAMAGED;
  Content = std::move(Decoded);
  return KAVO_OK;
}

DWORD readRecordBlock(const std::string &Path, std::string &Block) {
  RecordFileLock Lock;
  if (DWORD Result = Lock.Result())
    return Result;
  auto File = openDbFile(Path, OpenRead);
  if (!File)
    return KAVO_E_RECORD_FILE_OPEN;
  return readBlock(*File, Path, Block);
}

DWORD writeRecordBlock(const std::string &Path, const std::string &Block) {
  if (Block.size() != RecordFileRecordSize)
    return KAVO_E_RECORD_FILE_WRITE;
  std::string Stored = Block;
  stampNow(Stored);
  if (recordFileIsShifted(Path))
    shiftRecordBlock(Stored);
  Stored[RecordFileRecordSize - 2] = '\r';
  Stored[RecordFileRecordSize - 1] = '\n';
  RecordFileLock Lock;
  if (DWORD Result = Lock.Result())
    return Result;
  // The header and a piece list after the record are kept as they are.
  std::string Header(RecordFileHeaderSize, '\0'), Rest;
  {
    auto File = openDbFile(Path, OpenRead);
    uint64_t Size = 0;
    if (!File || !File->size(Size) || Size < RecordFileSize)
      return KAVO_E_RECORD_FILE_OPEN;
    if (!File->readExact(0, Header.data(), RecordFileHeaderSize))
      return KAVO_E_RECORD_FILE_OPEN;
    uint64_t RestSize = std::min<uint64_t>(Size - RecordFileSize, MaxPieceBytes);
    Rest.assign(size_t(RestSize), '\0');
    if (RestSize && !File->readExact(RecordFileSize, Rest.data(), uint32_t(RestSize)))
      return KAVO_E_RECORD_FILE_OPEN;
  }
  return replaceRecordFile(Path, Header, Stored, Rest);
}

DWORD readRecordFilePieces(const std::string &Path, std::vector<std::string> &Lines) {
  static constexpr size_t MaxLine = 260;
  Lines.clear();
  RecordFileLock Lock;
  if (DWORD Result = Lock.Result())
    return Result;
  auto File = openDbFile(Path, OpenRead);
  if (!File)
    return KAVO_E_RECORD_FILE_OPEN;
  std::string Text(MaxPieceBytes, '\0');
  uint32_t Got = 0;
  if (!File->read(RecordFileSize, Text.data(), MaxPieceBytes, Got))
    return KAVO_E_RECORD_FILE_SHORT;
  Text.resize(Got);
  size_t From = 0;
  while (From < Text.size()) {
    size_t End = Text.find_first_of("\r\n", From);
    if (End == std::string::npos)
      End = Text.size();
    if (End > From && End - From <= MaxLine)
      Lines.emplace_back(Text, From, End - From);
    From = End + 1;
  }
  return KAVO_OK;
}

} // namespace vaultdb
