#include "vaultdb/tapes/tape_update.h"

#include "vaultdb/core/db_paths.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/tapes/tape_table.h"

#include <cstring>

namespace vaultdb {

DWORD readTapeFields(uint32_t TapeID, TapeFields &Fields) {
  char Raw[sizeof(KavoTapeRecord) + 1];
  if (DWORD Result = _KavoReadTapeRecord(TapeID, Raw))
    return Result;
  constexpr size_t Genre = offsetof(KavoTapeRecord, GenreCode);
  if (Raw[Genre] == '#')
    std::memcpy(Raw + Genre, "99999:99999:", 12);
  TapeFields Decoded;
  if (!decodeTapeRecord(std::string_view(Raw, sizeof(KavoTapeRecord)), Decoded))
    return KAVO_E_TABLE_DAMAGED;
  Fields = Decoded;
  return KAVO_OK;
}

DWORD updateTapeRecord(uint32_t TapeID, const std::function<DWORD(TapeFields &)> &Change) {
  TapeFields Fields;
  if (DWORD Result = readTapeFields(TapeID, Fields))
    return Result;
  if (DWORD Result = Change(Fields))
    return Result;
  auto File = openDbFile(dbPaths().TapeTable, OpenReadWrite);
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
