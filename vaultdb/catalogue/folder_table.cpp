/*
 * Keeps the recording folders in one text table: a fixed-size header with counters, defaults and
 * an index of one character per slot, followed by fixed-size records in ID order. The read, write
 * and update calls take the folder lock and pass the work to the Locked halves, which open the
 * file afresh and move one header or record. The update calls hold that lock from read to write,
 * so a change builds on what is on disk. Path building and the folder scans sit on top of these
 * calls and take no lock themselves.
 */
#include "vaultdb/catalogue/folder_table.h"

#include "vaultdb/core/db_paths.h"
#include "vaultdb/core/table_header.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/core/table_store.h"
#include "vaultdb/vaultdb.h"

namespace vaultdb {

// Offset and width place each column, with one byte between neighbours: FolderID fills 0 to 2,
// DriveID starts at 4. These positions are the file format, so moving one makes existing tables
// unreadable.
static const FieldSpec FolderFields[] = {
    KAVO_FIELD(FolderRecord, FolderID, "FolderID", 0, 3, Number, true),
    KAVO_FIELD(FolderRecord, DriveID, "DriveID", 4, 2, Number, true),
    KAVO_FIELD(FolderRecord, Label, "(sizeof)FolderLabel", 7, 2, TextLength, true),
    KAVO_FIELD(FolderRecord, Label, "FolderLabel", 10, 61, Text, true),
    KAVO_FIELD(FolderRecord, Name, "(sizeof)FolderName", 72, 3, TextLength, true),
    KAVO_FIELD(FolderRecord, Name, "FolderName", 76, 256, Text, true),
    KAVO_FIELD(FolderRecord, Key, "FolderKey", 333, 36, Text, true),
    KAVO_FIELD(FolderRecord, IsActive, "IsActive", 370, 1, Number, true),
    KAVO_FIELD(FolderRecord, IsReadOnly, "IsReadOnly", 372, 1, Number, true),
    KAVO_FIELD(FolderRecord, Status, "Status", 374, 1, Number, true),
    KAVO_FIELD(FolderRecord, TrailerID, "FolderID", 1019, 3, Number, false),
};
static const RecordLayout FolderLayout = {"Folder", FolderRecordSize, 376, 1019, FolderFields};

const RecordLayout &folderRecordLayout() { return FolderLayout; }

// Names the columns in the order of FolderFields; the ID repeated at 1019 is not listed.
static constexpr const char *FieldComment = "# FolderID:DriveID:(sizeof)FolderLabel:FolderLabel:(sizeof)FolderName:"
                                            "FolderName:FolderKey:IsActive:IsReadOnly:Status\r\n";

std::string buildFolderTableHeader(const FolderTableHeader &Header) {
  // An index of any other length is replaced by one with every slot free, so callers changing a
  // header must keep its full length.
  std::string Index = Header.Index.size() == FolderSlotCount ? Header.Index : std::string(FolderSlotCount, '-');
  HeaderBuilder Builder;
  Builder.line("# VAULTDBFolder")
      .line("# This file is used for Vidmora and will be modified automaticaly.")
      .line("# You CANNOT edit/remove/rename/move this file.")
      .fileVersion("03.00.00.020222")
      .counter("CurrentNumFolder:", std::min(Header.CurrentCount, FolderSlotCount), 2)
      .counter("PrevCreateFolder:", std::min(Header.PrevCreated, FolderSlotCount), 2)
      .counter("DefaultFolder:", Header.DefaultFolder, 2)
      .counter("DefaultCabinet:", Header.DefaultCabinet, 3)
      .line("# '-': Not used(empty), 'U': Used")
      .index("FolderIndex:", Index);
  std::string Block;
  Builder.finish(FolderHeaderSize, '#', FieldComment, Block);
  return Block;
}

// Works on a copy so that the ID can be repeated in the trailer column without touching the
// caller's record.
std::string encodeFolderRecord(const FolderRecord &Record) {
  FolderRecord Copy = Record;
  Copy.TrailerID = Record.FolderID;
  std::string Line(FolderRecordSize, ' ');
  formatRecord(FolderLayout, &Copy, Line.data());
  return Line;
}

// A table that is there but cannot be opened for reading also counts as not existing.
bool folderTableExists() { return openDbFile(dbPaths().FolderTable, OpenRead) != nullptr; }

DWORD createFolderTable() {
  std::string Bytes = buildFolderTableHeader(FolderTableHeader{});
  for (uint32_t I = 0; I < FolderSlotCount; ++I)
    Bytes += encodeFolderRecord(FolderRecord{});
  // The table is built whole in memory and committed only after the full write succeeded, so a
  // failed write is never committed as the table.
  FileReplacement Replacement(dbPaths().FolderTable);
  if (!Replacement.opened())
    return KAVO_E_TABLE_CREATE;
  if (!Replacement.file().write(0, Bytes.data(), uint32_t(Bytes.size())))
    return KAVO_E_FOLDER_WRITE;
  return Replacement.commit() ? KAVO_OK : KAVO_E_FOLDER_WRITE;
}

static bool keyNumber(std::string_view Block, std::string_view Key, uint32_t &Value) {
  return readHeaderNumber(Block, Key, HeaderNumber::Whole, 4, UINT32_MAX, Value);
}

// The unlocked halves; the caller holds the folder lock.
static DWORD readHeaderLocked(FolderTableHeader &Header) {
  auto File = openDbFile(dbPaths().FolderTable, OpenRead);
  if (!File)
    return KAVO_E_FOLDER_OPEN;
  std::string Block(FolderHeaderSize, '\0');
  if (!File->readExact(0, Block.data(), FolderHeaderSize))
    return KAVO_E_FOLDER_READ;
  // The line break belongs to the key, so the slot characters start right behind the match.
  static constexpr std::string_view IndexKey = "FolderIndex:\r\n";
  size_t At = Block.find(IndexKey);
  // The npos test must come before the size test: npos plus the 14 characters of the key wraps
  // round to 13, and the sum would look like a valid position.
  if (!keyNumber(Block, "CurrentNumFolder:", Header.CurrentCount) ||
      !keyNumber(Block, "PrevCreateFolder:", Header.PrevCreated) ||
      !keyNumber(Block, "DefaultFolder:", Header.DefaultFolder) ||
      !keyNumber(Block, "DefaultCabinet:", Header.DefaultCabinet) || At == std::string::npos ||
      Block.size() < At + IndexKey.size() + FolderSlotCount)
    return KAVO_E_FOLDER_DAMAGED;
  Header.Index = Block.substr(At + IndexKey.size(), FolderSlotCount);
  return KAVO_OK;
}

static DWORD writeHeaderLocked(const FolderTableHeader &Header) {
  std::string Block = buildFolderTableHeader(Header);
  // The records start at a fixed offset behind the header: a longer block would run into folder 1,
  // a shorter one would leave old bytes standing.
  if (Block.size() != FolderHeaderSize)
    return KAVO_E_FOLDER_DAMAGED;
  auto File = openDbFile(dbPaths().FolderTable, OpenReadWrite);
  if (!File)
    return KAVO_E_FOLDER_OPEN;
  return File->write(0, Block.data(), FolderHeaderSize) ? KAVO_OK : KAVO_E_FOLDER_WRITE;
}

// Folder 1 lies directly behind the header, folder 3 two records further on. ID 0 would wrap to
// 4294967295 before the widening, so IDs are checked with validID first.
static uint64_t recordOffset(uint32_t FolderID) { return FolderHeaderSize + uint64_t(FolderID - 1) * FolderRecordSize; }

static DWORD readRecordLocked(uint32_t FolderID, FolderRecord &Record) {
  auto File = openDbFile(dbPaths().FolderTable, OpenRead);
  if (!File)
    return KAVO_E_FOLDER_OPEN;
  std::string Line(FolderRecordSize, '\0');
  if (!File->readExact(recordOffset(FolderID), Line.data(), FolderRecordSize))
    return KAVO_E_FOLDER_READ;
  // Parsed into a local, so a damaged line leaves the caller's record as it was.
  FolderRecord Parsed;
  if (!parseRecord(FolderLayout, Line, &Parsed))
    return KAVO_E_FOLDER_DAMAGED;
  Record = Parsed;
  return KAVO_OK;
}

static DWORD writeRecordLocked(uint32_t FolderID, const FolderRecord &Record) {
  auto File = openDbFile(dbPaths().FolderTable, OpenReadWrite);
  if (!File)
    return KAVO_E_FOLDER_OPEN;
  FolderRecord Copy = Record;
  // The slot decides the ID, whatever the caller's record holds; encoding then copies it to the
  // trailer.
  Copy.FolderID = int32_t(FolderID);
  std::string Line = encodeFolderRecord(Copy);
  return File->write(recordOffset(FolderID), Line.data(), FolderRecordSize) ? KAVO_OK : KAVO_E_FOLDER_WRITE;
}

static bool validID(uint32_t FolderID) { return FolderID >= 1 && FolderID <= FolderSlotCount; }

DWORD readFolderHeader(FolderTableHeader &Header) {
  TableLockGuard Lock(LockFolder);
  if (!Lock.Taken())
    return KAVO_E_FOLDER_LOCK_TIMEOUT;
  return readHeaderLocked(Header);
}

// Replaces the whole header with the caller's copy; updateFolderHeader is the way to change single
// values without losing another client's.
DWORD writeFolderHeader(const FolderTableHeader &Header) {
  TableLockGuard Lock(LockFolder);
  if (!Lock.Taken())
    return KAVO_E_FOLDER_LOCK_TIMEOUT;
  return writeHeaderLocked(Header);
}

DWORD readFolderRecord(uint32_t FolderID, FolderRecord &Record) {
  if (!validID(FolderID))
    return KAVO_E_BAD_FOLDER_ID;
  TableLockGuard Lock(LockFolder);
  if (!Lock.Taken())
    return KAVO_E_FOLDER_LOCK_TIMEOUT;
  return readRecordLocked(FolderID, Record);
}

DWORD writeFolderRecord(uint32_t FolderID, const FolderRecord &Record) {
  if (!validID(FolderID))
    return KAVO_E_FOLDER_DAMAGED;
  TableLockGuard Lock(LockFolder);
  if (!Lock.Taken())
    return KAVO_E_FOLDER_LOCK_TIMEOUT;
  return writeRecordLocked(FolderID, Record);
}

// Change runs with the lock held and sees the record just read, so fields it leaves alone keep
// their stored values. A code other than 0 from it is returned and nothing is written.
DWORD updateFolderRecord(uint32_t FolderID, const std::function<DWORD(FolderRecord &)> &Change) {
  if (!validID(FolderID))
    return KAVO_E_BAD_FOLDER_ID;
  TableLockGuard Lock(LockFolder);
  if (!Lock.Taken())
    return KAVO_E_FOLDER_LOCK_TIMEOUT;
  FolderRecord Record;
  if (DWORD Result = readRecordLocked(FolderID, Record))
    return Result;
  if (DWORD Result = Change(Record))
    return Result;
  return writeRecordLocked(FolderID, Record);
}

// The same cycle for the header: index and counters changed together go out in one write.
DWORD updateFolderHeader(const std::function<DWORD(FolderTableHeader &)> &Change) {
  TableLockGuard Lock(LockFolder);
  if (!Lock.Taken())
    return KAVO_E_FOLDER_LOCK_TIMEOUT;
  FolderTableHeader Header;
  if (DWORD Result = readHeaderLocked(Header))
    return Result;
  if (DWORD Result = Change(Header))
    return Result;
  return writeHeaderLocked(Header);
}

DWORD folderPath(const FolderRecord &Record, std::string &Path) {
  DriveInfo Drive{};
  if (DWORD Result = KavoGetDriveInfo(nullptr, DWORD(Record.DriveID), &Drive))
    return Result;
  // Drive letter D and name Rec give D:\Rec. Path is set only once the drive lookup has succeeded.
  Path = std::string(1, Drive.DriveName) + ":\\" + Record.Name;
  return KAVO_OK;
}

// The folder lock is already released when the drive is looked up.
DWORD folderPath(uint32_t FolderID, std::string &Path) {
  FolderRecord Record;
  if (DWORD Result = readFolderRecord(FolderID, Record))
    return Result;
  return folderPath(Record, Path);
}

// The lowest matching ID wins. 0 means no such folder or an unreadable header; a record that
// cannot be read is skipped.
uint32_t demoFolderID() {
  FolderTableHeader Header;
  if (readFolderHeader(Header) != 0)
    return 0;
  for (uint32_t Id = 1; Id <= FolderSlotCount; ++Id) {
    FolderRecord Record;
    if (Header.Index[Id - 1] != '-' && readFolderRecord(Id, Record) == 0 && Record.Status == int32_t(FolderStatusDemo))
      return Id;
  }
  return 0;
}

uint32_t countActiveNonDemoFolders() {
  FolderTableHeader Header;
  if (readFolderHeader(Header) != 0)
    return 0;
  uint32_t Count = 0;
  for (uint32_t Id = 1; Id <= FolderSlotCount; ++Id) {
    FolderRecord Record;
    // A used slot is not enough: deleting a folder clears IsActive but leaves its index mark.
    // Unreadable records are not counted, so the result can be too low.
    if (Header.Index[Id - 1] != '-' && readFolderRecord(Id, Record) == 0 && Record.IsActive == 1 &&
        Record.Status != int32_t(FolderStatusDemo))
      ++Count;
  }
  return Count;
}

} // namespace vaultdb
