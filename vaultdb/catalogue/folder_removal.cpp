// Deleting and removing a recording folder: the folder becomes inactive
// (removed: also marked missing), its tapes leave the tape table and its
// cabinets the central cabinet table. Its own tables and files stay on disk,
// so registering the folder again can bring them back.
#include "vaultdb/catalogue/cabinet_table.h"
#include "vaultdb/catalogue/folder_table.h"
#include "vaultdb/core/db_paths.h"
#include "vaultdb/core/notices.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/reserve/reserve_table.h"
#include "vaultdb/tapes/tape_table.h"
#include "vaultdb/vaultdb.h"

using namespace vaultdb;

namespace {

// Whether a tape of the folder is being recorded (14023) or open (14024).
DWORD checkFolderTapes(uint32_t FolderID) {
  TableLockGuard Lock(LockTape);
  if (!Lock.Taken())
    return KAVO_E_TAPE_LOCK_TIMEOUT;
  TapeTableHeader Header;
  if (DWORD Result = readTapeTableHeader(Header))
    return Result;
  DWORD Busy = KAVO_OK;
  walkTapeRecords(Header, [&](uint32_t, const KavoTapeRecord &Raw) {
    TapeFields Tape;
    if (!decodeRawTapeRecord(Raw, Tape) || uint32_t(Tape.FolderID) != FolderID)
      return true;
    if (Tape.Status == TapeStatusWriting || Tape.cStatus == 'W')
      Busy = KAVO_E_FOLDER_RECORDING;
    else if (Tape.PlayCounter > 0 || Tape.ReadCounter > 0)
      Busy = KAVO_E_FOLDER_TAPE_OPEN;
    return Busy == KAVO_OK;
  });
  return Busy;
}

// Frees the tape-table slots of the folder's tapes; their files stay.
DWORD dropFolderTapes(uint32_t FolderID) {
  TableLockGuard Lock(LockTape);
  if (!Lock.Taken())
    return KAVO_E_TAPE_LOCK_TIMEOUT;
  TapeTableHeader Header;
  if (DWORD Result = readTapeTableHeader(Header))
    return Result;
  auto File = openDbFile(dbPaths().TapeTable, OpenReadWrite);
  if (!File)
    return KAVO_E_TABLE_OPEN;
  bool Changed = false;
  for (uint32_t Id = 1; Id <= TapeSlotCount; ++Id) {
    TapeFields Tape;
    if (Header.Index[Id - 1] == TapeIndexFree || readTapeRecord(Id, Tape) != 0 ||
        uint32_t(Tape.FolderID) != FolderID)
      continue;
    if (DWORD Result = writeTapeRecord(*File, Id, TapeFields{}))
      return Result;
    Header.Index[Id - 1] = TapeIndexFree;
    if (Header.CurrentCount > 0)
      --Header.CurrentCount;
    Changed = true;
  }
  return Changed ? writeTapeTableHeader(*File, Header) : KAVO_OK;
}

// Takes the folder's cabinets out of the central table (with their member
// lists); the folder's own cabinet table keeps them.
DWORD dropFolderCabinets(uint32_t FolderID) {
  TableLockGuard Lock(LockTapelib);
  if (!Lock.Taken())
    return KAVO_E_LOCK_TIMEOUT;
  CabinetTable Central = CabinetTable::central();
  std::string Index;
  uint32_t Count = 0;
  if (DWORD Result = Central.readIndex(Index, Count))
    return Result;
  std::vector<std::string> Members;
  if (DWORD Result = Central.readMembers(Members))
    return Result;
  for (uint32_t Id = 1; Id <= Central.slots(); ++Id) {
    CabinetRecord Record;
    if (Index[Id - 1] != 'W' || Central.readRecord(Id, Record) != 0 || uint32_t(Record.FolderID) != FolderID)
      continue;
    Index[Id - 1] = '-';
    if (Count > 0)
      --Count;
    Members[Id - 1].clear();
  }
  if (DWORD Result = Central.writeIndex(Index, Count))
    return Result;
  return Central.writeMembers(Members);
}

DWORD takeFolderAway(HWND Window, DWORD FolderID, bool Remove) {
  if (FolderID == 0 || FolderID > FolderSlotCount)
    return KAVO_E_BAD_FOLDER_ID;
  if (FolderID == 1)
    return KAVO_E_FOLDER_FIRST;
  FolderTableHeader Header;
  if (DWORD Result = readFolderHeader(Header))
    return Result;
  if (Header.DefaultFolder == FolderID) {
    if (!Remove)
      return KAVO_E_FOLDER_DEFAULT;
    if (KavoSetDefaultCabinet(Window, 2) != 0)
      return KAVO_E_DEFAULT_CABINET;
  }
  if (!Remove)
    if (DWORD Result = checkFolderTapes(FolderID))
      return Result;
  DWORD Result = updateFolderRecord(FolderID, [Remove](FolderRecord &Record) -> DWORD {
    Record.IsActive = 0;
    if (Remove)
      Record.Status = int32_t(FolderStatusMissing);
    return KAVO_OK;
  });
  if (Result)
    return Result;
  if (DWORD TapesResult = dropFolderTapes(FolderID))
    return TapesResult;
  if (DWORD CabinetsResult = dropFolderCabinets(FolderID))
    return CabinetsResult;
  // The reservation file stays in the folder, to come back with it.
  _KavoDropReserveFolder(Window, FolderID);
  _KavoBroadcast(Window, KAVO_BC_FOLDER_REMOVED, FolderID);
  return KAVO_OK;
}

} // namespace

DWORD KavoDeleteFolder(HWND Window, DWORD FolderID) { return takeFolderAway(Window, FolderID, false); }
DWORD KavoRemoveFolder(HWND Window, DWORD FolderID) { return takeFolderAway(Window, FolderID, true); }
