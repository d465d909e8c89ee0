#include "vaultdb/tapes/tape_update.h"

#include "vaultdb/core/db_paths.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/tapes/tape_table.h"

#include <cstring>

namespace vaultdb {

static DWORD readFieldsFrom(TableFile &File, uint32_t TapeID, TapeFields &Fields) {
  KavoTapeRecord Raw;
  if (DWORD Result = readRawTapeRecord(File, TapeID, Raw))
    return Result;
  return decodeRawTapeFields(Raw, Fields) ? DWORD(KAVO_OK) : DWORD(KAVO_E_TABLE_DAMAGED);
}

DWORD readTapeFields(uint32_t TapeID, TapeFields &Fields) {
  auto File = openDbFile(dbPaths().TapeTable, OpenRead);
  if (!File)
    return KAVO_E_TABLE_OPEN;
  return readFieldsFrom(*File, TapeID, Fields);
}

DWORD updateTapeRecord(uint32_t TapeID, const std::function<DWORD(TapeFields &)> &Change) {
  // One opening for the read and the write: opening a table costs far more
  // than the record. A table that opens for reading only gives, as before,
  // the read's and the change's codes first and 7001 only for the write.
  auto File = openDbFile(dbPaths().TapeTable, OpenReadWrite);
  TapeFields Fields;
  if (DWORD Result = File ? readFieldsFrom(*File, TapeID, Fields) : readTapeFields(TapeID, Fields))
    return Result;
  if (DWORD Result = Change(Fields))
    return Result;
  if (!File)
    return KAVO_E_TABLE_OPEN;
  return writeTapeRecord(*File, TapeID, Fields);
}

DWORD updateTapeRecordLocked(uint32_t TapeID, const std::function<DWORD(TapeFields &)> &Change) {
  TableLockGuard Lock(LockTape);
  if (!Lock.Taken())
    return KAVO_E_TAPE_LOCK_TIMEOUT;
  return updateTapeRecord(TapeID, Change);
}

} // namespace vaultdb
