/*
 * Creates, reads and extends the table that gives each listed drive letter an ID from 1 to 26. The
 * header's index decides which slots are in use; the fixed-size records hold the letter and kind.
 * Set-up makes an empty table and then enters the database root's drive through the same
 * KavoAddDrive that lists later drives. Adding runs under the drive lock: look the letter up,
 * choose a slot, then write header and record. Each function opens the file for itself, so no
 * header is cached between calls.
 */
#include "vaultdb/catalogue/drive_table.h"

#include "vaultdb/core/db_paths.h"
#include "vaultdb/core/db_session.h"
#include "vaultdb/core/guid_text.h"
#include "vaultdb/core/table_header.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/vaultdb.h"

#include <cstring>

namespace vaultdb {

static const FieldSpec DriveFields[] = {
    KAVO_FIELD(DriveRecord, DriveID, "DriveID", 0, 2, Number, true),
    KAVO_FIELD(DriveRecord, DriveName, "DriveName", 3, 1, Char, true),
    KAVO_FIELD(DriveRecord, DriveType, "DriveType", 5, 10, Number, true),
    KAVO_FIELD(DriveRecord, TrailerID, "DriveID", 28, 2, Number, false),
};
static const RecordLayout DriveLayout = {"Drive", DriveRecordSize, 16, 28, DriveFields};

const RecordLayout &driveRecordLayout() { return DriveLayout; }

// Works on a copy so that the trailing ID always equals the leading one, whatever TrailerID the
// caller left in Record.
std::string encodeDriveRecord(const DriveRecord &Record) {
  DriveRecord Copy = Record;
  Copy.TrailerID = Record.DriveID;
  std::string Line(DriveRecordSize, ' ');
  formatRecord(DriveLayout, &Copy, Line.data());
  return Line;
}

std::string buildDriveTableHeader(const DriveTableHeader &Header) {
  // A header whose index is not exactly 26 characters long, such as a newly constructed one, is
  // written with every slot free.
  std::string Index = Header.Index.size() == DriveSlotCount ? Header.Index : std::string(DriveSlotCount, '-');
  HeaderBuilder Builder;
  Builder.line("# VAULTDBDrive")
      .line("# This file is used for Vidmora and will be modified automaticaly.")
      .line("# You CANNOT edit/remove/rename/move this file.")
      .fileVersion("03.00.00.020222")
      .counter("CurrentNumDrive:", Header.CurrentCount, 2)
      .counter("PrevCreateDrive:", Header.PrevCreated, 2)
      .text("SystemKey:", Header.SystemKey)
      .line("# '-': Not used(empty), 'U': Used")
      .index("DriveIndex:", Index);
  std::string Block;
  Builder.finish(DriveHeaderSize, '#', "# DriveID:DriveName:DriveType\r\n", Block);
  return Block;
}

static bool keyNumber(std::string_view Block, std::string_view Key, uint32_t &Value) {
  return readHeaderNumber(Block, Key, HeaderNumber::Whole, 4, UINT32_MAX, Value);
}

DWORD readDriveTableHeader(DriveTableHeader &Header) {
  auto File = openDbFile(dbPaths().DriveTable, OpenRead);
  if (!File)
    return KAVO_E_DRIVE_OPEN;
  std::string Block(DriveHeaderSize, '\0');
  if (!File->readExact(0, Block.data(), DriveHeaderSize))
    return KAVO_E_DRIVE_READ;
  std::string_view Key;
  static constexpr std::string_view IndexKey = "DriveIndex:\r\n";
  // The index sits on the line after its key, so the search includes the line break and the 26
  // characters are taken straight after it.
  size_t At = Block.find(IndexKey);
  if (!keyNumber(Block, "CurrentNumDrive:", Header.CurrentCount) ||
      !keyNumber(Block, "PrevCreateDrive:", Header.PrevCreated) || !findKeyValue(Block, "SystemKey:", Key) ||
      At == std::string::npos || Block.size() < At + IndexKey.size() + DriveSlotCount)
    return KAVO_E_DRIVE_SEEK;
  Header.SystemKey.assign(Key);
  Header.Index = Block.substr(At + IndexKey.size(), DriveSlotCount);
  return KAVO_OK;
}

DWORD createDriveTable() {
  DriveTableHeader Header;
  char Key[37] = {};
  if (DWORD Result = _KavoNewGuidText(nullptr, Key))
    return Result;
  Header.SystemKey = Key;
  std::string Bytes = buildDriveTableHeader(Header);
  // Free slots get blank records too, making the file 4096 + 26 * 32 = 4928 bytes from the start;
  // KavoGetDriveInfo rejects a slot that lies beyond the end.
  for (uint32_t I = 0; I < DriveSlotCount; ++I)
    Bytes += encodeDriveRecord(DriveRecord{});
  auto File = openDbFile(dbPaths().DriveTable, CreateWrite9);
  if (!File)
    return KAVO_E_TABLE_CREATE;
  return File->write(0, Bytes.data(), uint32_t(Bytes.size())) ? KAVO_OK : KAVO_E_DRIVE_WRITE;
}

// Walks the used slots in ID order. An unlisted letter is no error: the result is KAVO_OK with
// DriveID 0, so callers must test both.
DWORD findDriveByLetter(char Letter, DWORD &DriveID) {
  DriveID = 0;
  DriveTableHeader Header;
  if (DWORD Result = readDriveTableHeader(Header))
    return Result;
  char Wanted = char(Letter >= 'a' && Letter <= 'z' ? Letter - 'a' + 'A' : Letter);
  for (uint32_t Id = 1; Id <= DriveSlotCount; ++Id) {
    if (Header.Index[Id - 1] == '-')
      continue;
    DriveInfo Info{};
    // An unreadable record ends the search with its code; passing over it could report a listed
    // letter as absent and let KavoAddDrive enter it twice.
    if (DWORD Result = KavoGetDriveInfo(nullptr, Id, &Info))
      return Result;
    if (Info.DriveName == Wanted) {
      DriveID = Id;
      return KAVO_OK;
    }
  }
  return KAVO_OK;
}

} // namespace vaultdb

using namespace vaultdb;

DWORD _KavoEnsureDriveTable(HWND Window, DWORD FirstClient) {
  if (!openDbFile(dbPaths().DriveTable, OpenRead)) {
    if (DWORD Result = createDriveTable())
      return Result;
    DWORD Id = 0;
    std::string Root = sessionSettings().Root;
    return KavoAddDrive(Window, Root.c_str(), &Id);
  }
  if (!FirstClient)
    return KAVO_OK;
  DriveTableHeader Header;
  return readDriveTableHeader(Header);
}

// Goes by position alone and does not consult the index, so a caller that needs a used slot checks
// that first, as findDriveByLetter does.
DWORD KavoGetDriveInfo(HWND, DWORD DriveID, DriveInfo *Info) {
  if (!Info)
    return KAVO_E_MISSING;
  if (DriveID == 0 || DriveID > DriveSlotCount)
    return KAVO_E_BAD_DRIVE_ID;
  auto File = openDbFile(dbPaths().DriveTable, OpenRead);
  if (!File)
    return KAVO_E_DRIVE_OPEN;
  char Line[DriveRecordSize];
  uint64_t Size = 0;
  uint64_t At = DriveHeaderSize + uint64_t(DriveID - 1) * DriveRecordSize;
  // For ID 3 the record starts at 4096 + 2 * 32 = 4160, so the file must hold at least 4192 bytes.
  if (!File->size(Size) || Size < At + DriveRecordSize)
    return KAVO_E_DRIVE_SEEK;
  if (!File->readExact(At, Line, DriveRecordSize))
    return KAVO_E_DRIVE_READ;
  DriveRecord Record;
  if (!parseRecord(DriveLayout, std::string_view(Line, DriveRecordSize), &Record))
    return KAVO_E_DRIVE_READ;
  Info->DriveID = DWORD(Record.DriveID);
  Info->DriveName = Record.DriveName;
  Info->DriveType = DWORD(Record.DriveType);
  return KAVO_OK;
}

DWORD KavoAddDrive(HWND, const char *Path, DWORD *DriveID) {
  if (!Path || !DriveID)
    return KAVO_E_MISSING;
  *DriveID = 0;
  // Held until return, so that no other holder of this lock can take the same slot or list the
  // same letter between the lookup and the writes.
  TableLockGuard Lock(LockDrive);
  if (!Lock.Taken())
    return KAVO_E_DRIVE_LOCK_TIMEOUT;
  DWORD Existing = 0;
  if (DWORD Result = findDriveByLetter(Path[0], Existing))
    return Result;
  if (Existing != 0)
    return KAVO_E_DRIVE_LISTED;
  DriveTableHeader Header;
  if (DWORD Result = readDriveTableHeader(Header))
    return Result;
  if (Header.CurrentCount >= DriveSlotCount)
    return KAVO_E_DRIVE_FULL;
  // From the slot after the drive added last; 0 there means "from the start".
  int Slot = findFreeSlot(Header.Index, Header.PrevCreated, '-');
  if (Slot < 0)
    return KAVO_E_DRIVE_FULL;
  // At most three characters are kept, so a longer path such as "C:\Data" is reduced to the root
  // "C:\" for GetDriveType.
  std::string Root(Path, strnlen(Path, 3));
  UINT Kind = GetDriveType(Root.c_str());
  if (Kind == DRIVE_UNKNOWN || Kind == DRIVE_NO_ROOT_DIR)
    return KAVO_E_DRIVE_KIND;
  DWORD NewID = DWORD(Slot) + 1;
  Header.Index[size_t(Slot)] = 'U';
  Header.CurrentCount += 1;
  // Slot 4 becomes ID 5 and the next search starts at slot 5; after ID 26 the value wraps to 0.
  Header.PrevCreated = NewID >= DriveSlotCount ? 0 : NewID;
  DriveRecord Record;
  Record.DriveID = int32_t(NewID);
  Record.DriveName = char(Path[0] >= 'a' && Path[0] <= 'z' ? Path[0] - 'a' + 'A' : Path[0]);
  Record.DriveType = int32_t(Kind);
  auto File = openDbFile(dbPaths().DriveTable, OpenReadWrite);
  if (!File)
    return KAVO_E_DRIVE_OPEN;
  std::string Block = buildDriveTableHeader(Header);
  // The header must fill its 4096 bytes exactly, since the records are addressed from that offset.
  if (Block.size() != DriveHeaderSize || !File->write(0, Block.data(), DriveHeaderSize))
    return KAVO_E_DRIVE_SEEK;
  std::string Line = encodeDriveRecord(Record);
  if (!File->write(DriveHeaderSize + uint64_t(Slot) * DriveRecordSize, Line.data(), DriveRecordSize))
    return KAVO_E_DRIVE_WRITE;
  *DriveID = NewID;
  return KAVO_OK;
}
