// Walking the used tapes of the tape table, optionally of one cabinet.
#include "vaultdb/core/table_locks.h"
#include "vaultdb/tapes/tape_table.h"
#include "vaultdb/tapes/tape_update.h"
#include "vaultdb/vaultdb.h"

using namespace vaultdb;

static DWORD walkFrom(DWORD *TapeID, DWORD CurrentID, DWORD CabinetID) {
  if (!TapeID)
    return KAVO_E_MISSING;
  if (CurrentID > TapeSlotCount)
    return KAVO_E_BAD_TAPE_ID;
  *TapeID = 0;
  TableLockGuard Lock(LockTape);
  if (!Lock.Taken())
    return KAVO_E_TAPE_LOCK_TIMEOUT;
  TapeTableHeader Header;
  if (DWORD Result = readTapeTableHeader(Header))
    return Result;
  for (uint32_t Position = CurrentID; Position < TapeSlotCount; ++Position) {
    if (Header.Index[Position] == TapeIndexFree)
      continue;
    TapeFields Fields;
    // A record that does not read back is passed over, as a free slot would
    // be: one damaged tape must not hide all the tapes after it.
    if (readTapeFields(Position + 1, Fields) != 0 || Fields.TapeID == 0)
      continue;
    if (CabinetID != 0 && DWORD(Fields.TapelibID) != CabinetID)
      continue;
    *TapeID = Position + 1;
    break;
  }
  return KAVO_OK;
}

DWORD KavoFirstTape(HWND, DWORD *TapeID, DWORD CabinetID) { return walkFrom(TapeID, 0, CabinetID); }

DWORD KavoNextTape(HWND, DWORD *TapeID, DWORD CurrentID, DWORD CabinetID) {
  return walkFrom(TapeID, CurrentID, CabinetID);
}

// Whether a tape is open is kept in its record, not in the index, so there
// is never a tape to report here.
DWORD KavoFirstReadingTape(HWND, DWORD *TapeID) {
  if (TapeID)
    *TapeID = 0;
  return KAVO_OK;
}

DWORD KavoFirstWritingTape(HWND, DWORD *TapeID) {
  if (TapeID)
    *TapeID = 0;
  return KAVO_OK;
}
