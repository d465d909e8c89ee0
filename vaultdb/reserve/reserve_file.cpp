/*
 * Reads, writes and upgrades a folder's fixed-size reservation file, and turns its 1024-byte text
 * records into ReserveRecord values and back. Each public file call builds the path, takes
 * ReserveLock for the folder, then does its file work; the static helpers ending in Locked rely on
 * that lock being held already. Writers build the whole file in memory and pass it to
 * replaceLocked, so header and records change in one step. Encoders report a value that does not
 * fit by an empty string, and writers check block and line sizes before they touch the file.
 * upgradeReserveFile makes a missing file or converts an older one.
 */
#include "vaultdb/reserve/reserve_file.h"

#include "vaultdb/catalogue/folder_table.h"
#include "vaultdb/core/kavo_date.h"
#include "vaultdb/core/kavo_version.h"
#include "vaultdb/core/platform.h"
#include "vaultdb/core/table_header.h"
#include "vaultdb/core/table_store.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/reserve/reserve_codes.h"
#include "vaultdb/reserve/reserve_objects.h"

#include <cstring>

namespace vaultdb {

// Names the record columns in the order in which blankReserveRecord lays them out; a change of
// layout has to be made in both, and in the encoder and decoder.
static constexpr const char *FieldComment = "# YoyakuID:CreateDate:StartDate:EndDate:VideoCapsuleID:ReserveType:"
                                            "DayField:IsAreaGotten:Status:IsAvailable:StartMargin:EndMargin:"
                                            "ChannelID\r\n";
// The line end belongs to the key: the index starts on the line after it, so the position found
// plus the key's size is the first index character.
static constexpr std::string_view IndexKey = "ReserveIndex:\r\n";

std::string buildReserveFileHeader(const ReserveFileHeader &Header) {
  // The limits are those of the counter widths below, 4 and 3 digits, and the index must hold one
  // mark for each of the 100 records.
  if (Header.Index.size() != ReserveFileRecords || Header.Count > 9999 || Header.PrevCreate > 999)
    return {};
  HeaderBuilder Builder;
  Builder.line("# VAULTDBReserve")
      .line("# This file is used for Vidmora and will be modified automaticaly.")
      .line("# You CANNOT edit/remove/rename/move this file.")
      .fileVersion(ReserveFileVersion)
      .counter("CurrentNumReserve:", Header.Count, 4)
      .counter("PrevCreateReserve:", Header.PrevCreate, 3)
      .index("ReserveIndex:", Header.Index);
  std::string Block;
  if (!Builder.finish(ReserveFileHeaderSize, '#', FieldComment, Block))
    return {};
  return Block;
}

// Accepts 0 to 9999 for both counters, so a parsed PrevCreate may lie beyond the 100 places;
// prepareReserveRecord starts at 0 in that case.
static bool keyNumber(std::string_view Block, std::string_view Key, uint32_t &Value) {
  return readHeaderNumber(Block, Key, HeaderNumber::Leading, 0, 9999, Value);
}

DWORD parseReserveFileHeader(std::string_view Block, ReserveFileHeader &Header) {
  size_t At = Block.find(IndexKey);
  // The test for npos must come before the size test, as adding to npos would wrap round to a
  // small number. On failure Header may already hold a new counter, so callers drop it.
  if (!keyNumber(Block, "CurrentNumReserve:", Header.Count) ||
      !keyNumber(Block, "PrevCreateReserve:", Header.PrevCreate) || At == std::string_view::npos ||
      Block.size() < At + IndexKey.size() + ReserveFileRecords)
    return ReserveFileFormat;
  Header.Index = std::string(Block.substr(At + IndexKey.size(), ReserveFileRecords));
  return 0;
}

// Fills the columns from the right and pads with zeros: 42 in width 5 gives 00042. Digits beyond
// the width are dropped without a sign, so callers check with fits first.
static void putNumber(std::string &Line, size_t Column, size_t Width, uint32_t Value) {
  for (size_t I = Width; I-- > 0;) {
    Line[Column + I] = char('0' + Value % 10);
    Value /= 10;
  }
}

// Limit becomes 10 to the power of Width: for width 3 it is 1000, so 999 fits and 1000 does not.
static bool fits(uint32_t Value, size_t Width) {
  uint64_t Limit = 1;
  for (size_t I = 0; I < Width; ++I)
    Limit *= 10;
  return Value < Limit;
}

std::string blankReserveRecord() {
  // Starting from '#' throughout, the table overwrites the known columns; 89 to 1018 stay '#',
  // which leaves a free record without channel text. The last entry ends at 1019 + 5 = 1024, the
  // exact record size.
  std::string Line(ReserveRecordSize, '#');
  static constexpr struct {
    size_t Column;
    const char *Text;
  } Blank[] = {
      {0, "000:"},   {4, "00000000000000000:"}, {22, "00000000000000000:"}, {40, "00000000000000000:"},
      {58, "0000:"}, {63, "0:"},                {65, "00000:"},             {71, "0:"},
      {73, "00000:"}, {79, "1:"},               {81, "000:"},               {85, "000:"},
      {1019, "000\r\n"},
  };
  // strlen leaves out the terminating zero, so no zero byte gets into the line.
  for (const auto &Field : Blank)
    std::memcpy(&Line[Field.Column], Field.Text, std::strlen(Field.Text));
  return Line;
}

std::string channelText(const GUID &Channel) {
  RPC_CSTR Text = nullptr;
  // If the conversion fails, the text stays 36 zeros without hyphens, which keeps the column width
  // right.
  std::string Result(ReserveChannelWidth, '0');
  if (UuidToString(&Channel, &Text) == RPC_S_OK && Text) {
    // The text is copied before RpcStringFree, because the RPC runtime owns the buffer that
    // UuidToString returns.
    Result = reinterpret_cast<const char *>(Text);
    RpcStringFree(&Text);
  }
  Result.resize(ReserveChannelWidth, ' ');
  return Result;
}

std::string encodeReserveRecord(const ReserveRecord &Record) {
  // Every number is checked before the line is built, since putNumber would cut a wide value
  // silently: a margin of 1000 would be stored as 000.
  if (Record.Number > 999 || !fits(Record.VideoCapsuleID, 4) || !fits(Record.ReserveType, 1) ||
      !fits(Record.DayField, 5) || !fits(Record.IsAreaGotten, 1) || !fits(Record.Status, 5) ||
      !fits(Record.IsAvailable, 1) || !fits(Record.StartMargin, 3) || !fits(Record.EndMargin, 3))
    return {};
  // The blank line supplies the colons, the '#' filling and the line end; the calls below
  // overwrite just the digits between them.
  std::string Line = blankReserveRecord();
  putNumber(Line, 0, 3, Record.Number);
  // The number stands at both ends of the record, in columns 0 to 2 and 1019 to 1021, and both
  // must be written.
  putNumber(Line, 1019, 3, Record.Number);
  if (!formatDateText(Record.CreateDate, &Line[4]) || !formatDateText(Record.StartDate, &Line[22]) ||
      !formatDateText(Record.EndDate, &Line[40]))
    return {};
  putNumber(Line, 58, 4, Record.VideoCapsuleID);
  putNumber(Line, 63, 1, Record.ReserveType);
  putNumber(Line, 65, 5, Record.DayField);
  putNumber(Line, 71, 1, Record.IsAreaGotten);
  putNumber(Line, 73, 5, Record.Status);
  putNumber(Line, 79, 1, Record.IsAvailable);
  putNumber(Line, 81, 3, Record.StartMargin);
  putNumber(Line, 85, 3, Record.EndMargin);
  std::string Channel = channelText(Record.ChannelID);
  std::memcpy(&Line[ReserveChannelColumn], Channel.data(), ReserveChannelWidth);
  // Column 125 is '#' in the blank record, so the separator after the channel has to be set here.
  Line[ReserveChannelColumn + ReserveChannelWidth] = ':';
  return Line;
}

// A decimal number from the start of its columns; it ends at the first
// character that is no digit, as the original readers stop there.
static uint32_t columnNumber(std::string_view Line, size_t Column, size_t Width) {
  // A first character that is no digit, such as '#', gives 0. The loop does not check the line's
  // length; decodeReserveRecord has done so before.
  uint32_t Value = 0;
  for (size_t I = Column; I < Column + Width && Line[I] >= '0' && Line[I] <= '9'; ++I)
    Value = Value * 10 + uint32_t(Line[I] - '0');
  return Value;
}

static KavoDateParts columnDate(std::string_view Line, size_t Column) {
  // One byte longer than the date and zero-filled, so that the parser gets a terminated string
  // instead of running on into the next column.
  char Text[DateTextLength + 1] = {};
  std::memcpy(Text, Line.data() + Column, DateTextLength);
  KavoDateParts Date = {};
  _KavoParseDateString(nullptr, Text, &Date);
  return Date;
}

bool decodeReserveRecord(std::string_view Line, ReserveRecord &Record) {
  // All columns below are read at fixed offsets, so this check is what keeps them inside the line.
  if (Line.size() != ReserveRecordSize)
    return false;
  Record.Number = columnNumber(Line, 0, 3);
  Record.CreateDate = columnDate(Line, 4);
  Record.StartDate = columnDate(Line, 22);
  Record.EndDate = columnDate(Line, 40);
  Record.VideoCapsuleID = columnNumber(Line, 58, 4);
  Record.ReserveType = columnNumber(Line, 63, 1);
  Record.DayField = columnNumber(Line, 65, 5);
  Record.IsAreaGotten = columnNumber(Line, 71, 1);
  Record.Status = columnNumber(Line, 73, 5);
  Record.IsAvailable = columnNumber(Line, 79, 1);
  Record.StartMargin = columnNumber(Line, 81, 3);
  Record.EndMargin = columnNumber(Line, 85, 3);
  // Copied into a string because UuidFromString needs terminated text, while in the record a colon
  // follows directly.
  std::string Channel(Line.substr(ReserveChannelColumn, ReserveChannelWidth));
  // Cleared first, so that a Record used again does not keep its previous channel when the text is
  // no GUID.
  Record.ChannelID = GUID{};
  GUID Parsed{};
  if (UuidFromString(reinterpret_cast<RPC_CSTR>(Channel.data()), &Parsed) == RPC_S_OK)
    Record.ChannelID = Parsed;
  return true;
}

// Cuts at the last backslash: "X:\F\VAULTDB\VAULTDBReserve.SVD" gives "X:\F\VAULTDB".
static std::string directoryOf(const std::string &Path) { return Path.substr(0, Path.rfind('\\')); }

DWORD reserveFilePath(uint32_t FolderID, std::string &Path) {
  std::string Folder;
  if (DWORD Result = folderPath(FolderID, Folder))
    return Result;
  Path = Folder + "\\VAULTDB\\VAULTDBReserve.SVD";
  return 0;
}

// Record 1 is at 4096, record 2 at 5120 and record 100 at 105472. Number must be at least 1, as 0
// would wrap in the unsigned subtraction.
static uint64_t recordOffset(uint32_t Number) {
  return ReserveFileHeaderSize + uint64_t(Number - 1) * ReserveRecordSize;
}

static bool validNumber(uint32_t Number) { return Number >= 1 && Number <= ReserveFileRecords; }

// Writes the whole file anew beside it and renames it over the old one, so
// that a kill leaves the old reservations or the new ones, never a mix.
static DWORD replaceLocked(const std::string &Path, const std::string &Bytes) {
  FileReplacement Replacement(Path);
  if (!Replacement.opened())
    return ReserveFileOpen;
  if (!Replacement.file().write(0, Bytes.data(), uint32_t(Bytes.size())))
    return ReserveFileWrite;
  // A failed commit is reported with the same code as a failed write.
  return Replacement.commit() ? 0 : ReserveFileWrite;
}

// The fresh file: an empty index and 100 blank records. The caller holds the
// folder's mutex.
static DWORD createFileLocked(const std::string &Path) {
  std::string Directory = directoryOf(Path);
  if (!tableStore().isDirectory(Directory))
    tableStore().createDirectory(Directory); // a failure shows up as the file's
  // A default header has both counters at 0 and an index of 100 '-' marks, which agrees with the
  // blank records added below.
  std::string Bytes = buildReserveFileHeader(ReserveFileHeader{});
  if (Bytes.size() != ReserveFileHeaderSize)
    return ReserveFileFormat;
  std::string Blank = blankReserveRecord();
  for (uint32_t I = 0; I < ReserveFileRecords; ++I)
    Bytes += Blank;
  return replaceLocked(Path, Bytes);
}

// Does not look whether a file exists: reservations already in one are replaced by blank records.
// upgradeReserveFile is the call that keeps them.
DWORD createReserveFile(uint32_t FolderID) {
  std::string Path;
  if (DWORD Result = reserveFilePath(FolderID, Path))
    return Result;
  ReserveLock Lock(FolderID);
  if (Lock.Result())
    return Lock.Result();
  return createFileLocked(Path);
}

// Takes no lock itself; both callers hold the folder's. A file shorter than 4096 bytes gives
// ReserveFileRead.
static DWORD readHeaderBlock(const std::string &Path, std::string &Block) {
  auto File = openDbFile(Path, OpenRead);
  if (!File)
    return ReserveFileOpen;
  Block.assign(ReserveFileHeaderSize, '\0');
  return File->readExact(0, Block.data(), ReserveFileHeaderSize) ? 0 : ReserveFileRead;
}

// Rewrites an older file in the current form: the header keeps its counters
// and index, each record its first 81 bytes (the fields older versions had).
// The old file is kept under the extension OLD until the new one is written.
static DWORD convertFileLocked(const std::string &Path, const ReserveFileHeader &Old) {
  // The old form is read whole and the new one replaces it in one step: a
  // kill during the conversion leaves the old file, converted next time.
  auto Source = openDbFile(Path, OpenRead);
  if (!Source)
    return ReserveFileOpen;
  // The header is built anew from the parsed values, which brings in the current version text;
  // counters and index pass through unchanged.
  std::string Bytes = buildReserveFileHeader(Old);
  if (Bytes.size() != ReserveFileHeaderSize)
    return ReserveFileFormat;
  std::string Blank = blankReserveRecord();
  for (uint32_t Number = 1; Number <= ReserveFileRecords; ++Number) {
    std::string Line = Blank;
    // Bytes 0 to 80 of the old record cover the blank line's start. The margins from column 81 on,
    // the channel columns and the end of the line keep their blank values.
    if (!Source->readExact(recordOffset(Number), Line.data(), ReserveUpgradeKeptBytes))
      return ReserveFileRead;
    Bytes += Line;
  }
  // Closed before the replacement, because Windows can refuse to rename over a file that is still
  // open.
  Source.reset();
  // A copy that an earlier form of this conversion left behind.
  tableStore().remove(Path.substr(0, Path.rfind('.')) + ".OLD");
  // A write failure during the conversion is reported as ReserveFileFormat; other results pass
  // through.
  DWORD Result = replaceLocked(Path, Bytes);
  return Result == ReserveFileWrite ? DWORD(ReserveFileFormat) : Result;
}

// Compares the file's version with ReserveFileVersion under one lock: equal leaves the file alone,
// newer is refused, older is converted. As the lock lasts to the end, no other holder can change
// the file between the check and the conversion.
DWORD upgradeReserveFile(uint32_t FolderID) {
  std::string Path;
  if (DWORD Result = reserveFilePath(FolderID, Path))
    return Result;
  ReserveLock Lock(FolderID);
  if (Lock.Result())
    return Lock.Result();
  // Only a file that is not there is made afresh: one that exists but cannot
  // be opened just now (held by a program, a network hiccup) keeps its
  // reservations and the load fails instead.
  if (!tableStore().exists(Path))
    return createFileLocked(Path);
  std::string Block;
  if (DWORD Result = readHeaderBlock(Path, Block))
    return Result;
  std::string_view VersionText;
  if (!findKeyValue(Block, "FileVersion:", VersionText))
    return ReserveFileFormat;
  // The view has no terminator of its own. Both version texts are copied and get the same ending,
  // so that the parser treats them alike.
  std::string Terminated = std::string(VersionText) + "\r";
  KavoVersion Found{}, Current{};
  std::string CurrentText = std::string(ReserveFileVersion) + "\r";
  if (_KavoParseFileVersion(Terminated.c_str(), &Found) || _KavoParseFileVersion(CurrentText.c_str(), &Current))
    return ReserveFileFormat;
  int Order = _KavoCompareVersion(Found, Current);
  if (Order == 0)
    return 0;
  if (Order > 0)
    return ReserveFileNewer;
  // The block read for the version check also supplies the counters and index, so the header is
  // not read a second time.
  ReserveFileHeader Old;
  if (DWORD Result = parseReserveFileHeader(Block, Old))
    return Result;
  return convertFileLocked(Path, Old);
}

DWORD readReserveHeader(uint32_t FolderID, ReserveFileHeader &Header) {
  std::string Path;
  if (DWORD Result = reserveFilePath(FolderID, Path))
    return Result;
  ReserveLock Lock(FolderID);
  if (Lock.Result())
    return Lock.Result();
  std::string Block;
  if (DWORD Result = readHeaderBlock(Path, Block))
    return Result;
  return parseReserveFileHeader(Block, Header);
}

// Does not consult the index: a free place succeeds too and yields whatever its line holds.
// Record.Number comes from the line's own column here, unlike in readUsedReserveRecords.
DWORD readReserveRecord(uint32_t FolderID, uint32_t Number, ReserveRecord &Record) {
  if (!validNumber(Number))
    return ReserveFileFormat;
  std::string Path;
  if (DWORD Result = reserveFilePath(FolderID, Path))
    return Result;
  ReserveLock Lock(FolderID);
  if (Lock.Result())
    return Lock.Result();
  auto File = openDbFile(Path, OpenRead);
  if (!File)
    return ReserveFileOpen;
  std::string Line(ReserveRecordSize, '\0');
  if (!File->readExact(recordOffset(Number), Line.data(), ReserveRecordSize))
    return ReserveFileRead;
  decodeReserveRecord(Line, Record);
  return 0;
}

// Header and records come from one opening under one lock, so they belong to the same state of the
// file. If a record cannot be read, Records keeps those read before it, and the caller must go by
// the result.
DWORD readUsedReserveRecords(uint32_t FolderID, ReserveFileHeader &Header, std::vector<ReserveRecord> &Records) {
  std::string Path;
  if (DWORD Result = reserveFilePath(FolderID, Path))
    return Result;
  ReserveLock Lock(FolderID);
  if (Lock.Result())
    return Lock.Result();
  auto File = openDbFile(Path, OpenRead);
  if (!File)
    return ReserveFileOpen;
  std::string Block(ReserveFileHeaderSize, '\0');
  if (!File->readExact(0, Block.data(), ReserveFileHeaderSize))
    return ReserveFileRead;
  if (DWORD Result = parseReserveFileHeader(Block, Header))
    return Result;
  Records.clear();
  std::string Line(ReserveRecordSize, '\0');
  for (uint32_t Number = 1; Number <= ReserveFileRecords; ++Number) {
    // The index alone decides what is used; Header.Count is not compared with the number of marks.
    // Position 0 stands for record 1.
    if (Header.Index[Number - 1] != 'U')
      continue;
    if (!File->readExact(recordOffset(Number), Line.data(), ReserveRecordSize))
      return ReserveFileRead;
    ReserveRecord Record;
    decodeReserveRecord(Line, Record);
    // The place decides the number: a record whose own column disagrees is
    // still the record at that place.
    Record.Number = Number;
    Records.push_back(Record);
  }
  return 0;
}

// Header may be null, and then the header bytes read from the file are written back as they were.
static DWORD writeLocked(const std::string &Path, const ReserveFileHeader *Header, uint32_t Number,
                         const std::string &Line) {
  if (!validNumber(Number) || Line.size() != ReserveRecordSize)
    return ReserveFileFormat;
  std::string Block;
  if (Header) {
    // Built before the file is opened, so a header that does not fit leaves the file untouched.
    Block = buildReserveFileHeader(*Header);
    if (Block.size() != ReserveFileHeaderSize)
      return ReserveFileFormat;
  }
  // The record and the header change together: the file is read whole,
  // changed in memory and replaced, so that a kill never leaves an index
  // marking a record that is not there, or the other way round.
  std::string Bytes(size_t(ReserveFileSize), '\0');
  {
    // The inner block closes the file before replaceLocked renames over it. A file shorter than
    // the full 106496 bytes fails the read and is not replaced.
    auto File = openDbFile(Path, OpenRead);
    if (!File)
      return ReserveFileOpen;
    if (!File->readExact(0, Bytes.data(), uint32_t(Bytes.size())))
      return ReserveFileRead;
  }
  // Old and new parts have equal length, as checked above, so the other records keep their
  // offsets.
  Bytes.replace(size_t(recordOffset(Number)), ReserveRecordSize, Line);
  if (Header)
    Bytes.replace(0, ReserveFileHeaderSize, Block);
  return replaceLocked(Path, Bytes);
}

// Header is written as given, without comparison with the one in the file, so it must come from a
// recent read that no other writer has overtaken.
DWORD writeReserveHeaderAndRecord(uint32_t FolderID, const ReserveFileHeader &Header, uint32_t Number,
                                  const std::string &Line) {
  std::string Path;
  if (DWORD Result = reserveFilePath(FolderID, Path))
    return Result;
  ReserveLock Lock(FolderID);
  if (Lock.Result())
    return Lock.Result();
  return writeLocked(Path, &Header, Number, Line);
}

// Leaves the index and counters alone, so this changes the contents of a place but not whether it
// counts as used.
DWORD writeReserveRecordLine(uint32_t FolderID, uint32_t Number, const std::string &Line) {
  std::string Path;
  if (DWORD Result = reserveFilePath(FolderID, Path))
    return Result;
  ReserveLock Lock(FolderID);
  if (Lock.Result())
    return Lock.Result();
  return writeLocked(Path, nullptr, Number, Line);
}

} // namespace vaultdb
