// The attribute setters that only other operations of the library call:
// reservations, the copy engine and the first client's pass over all tapes.
#include "vaultdb/tapes/tape_attributes.h"

#include "vaultdb/catalogue/tape_locations.h"
#include "vaultdb/core/notices.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/reserve/reserve_time.h"
#include "vaultdb/tapes/record_file.h"
#include "vaultdb/tapes/tape_table.h"
#include "vaultdb/tapes/tape_update.h"
#include "vaultdb/vaultdb.h"

#include "lookup/qualtab/qualtab.h"

#include <cstring>
#include <string>

namespace vaultdb {

// The widest number the eleven-digit size columns hold.
static constexpr int64_t SizeColumnMax = 99999999999;

DWORD setTapeRecordDateForReserve(HWND, DWORD TapeID, const KavoDateParts &Date) {
  static constexpr KavoDateParts Zero = {};
  if (std::memcmp(&Date, &Zero, sizeof Date) != 0 && checkReserveDate(Date) != 0)
    return KAVO_E_BAD_DATE;
  if (placeOfTape(TapeID) != TapePlace::Local)
    return KAVO_E_BAD_TAPE_ID;
  if (DWORD Result = tapeSlotUsed(TapeID))
    return Result;
  return updateTapeRecordLocked(TapeID, [&](TapeFields &Fields) -> DWORD {
    Fields.RecDate = Date;
    return KAVO_OK;
  });
}

DWORD setTapeSizes(HWND Window, DWORD TapeID, int64_t MovieSize, int64_t IndexSize) {
  if (MovieSize < 0 || IndexSize < 0 || MovieSize > SizeColumnMax || IndexSize > SizeColumnMax)
    return KAVO_E_TABLE_DAMAGED;
  AttributeRule Rule{0, false, false, MirrorFailure::Stops};
  return setLocalAttribute(Window, TapeID, Rule, [&](TapeFields &Fields) -> DWORD {
    Fields.MovieSize = MovieSize;
    Fields.IndexSize = IndexSize;
    return KAVO_OK;
  });
}

DWORD setTapeQuality(HWND Window, DWORD TapeID, DWORD Quality) {
  if (QualtabGetMuxBitrate(int(Quality)) < 0)
    return KAVO_E_NO_MUX_BITRATE;
  if (placeOfTape(TapeID) != TapePlace::Local)
    return KAVO_E_BAD_TAPE_ID;
  if (DWORD Result = tapeSlotUsed(TapeID))
    return Result;
  if (DWORD Result = updateTapeRecordLocked(TapeID, [&](TapeFields &Fields) -> DWORD {
        Fields.Quality = int32_t(Quality);
        return KAVO_OK;
      }))
    return Result;
  return _KavoBroadcast(Window, KAVO_BC_TAPE_QUALITY_CHANGED, TapeID);
}

DWORD setTapeNotPlayed(HWND Window, DWORD TapeID, DWORD NotPlayed) {
  if (NotPlayed > 1)
    return KAVO_E_TABLE_DAMAGED;
  if (placeOfTape(TapeID) != TapePlace::Local)
    return KAVO_E_BAD_TAPE_ID;
  if (DWORD Result = tapeSlotUsed(TapeID))
    return Result;
  DWORD Result = updateTapeRecordLocked(TapeID, [&](TapeFields &Fields) -> DWORD {
    Fields.NotPlayed = int32_t(NotPlayed);
    return KAVO_OK;
  });
  if (Result == KAVO_E_TABLE_OPEN || Result == KAVO_E_TABLE_WRITE) {
    _KavoBroadcast(Window, KAVO_BC_TAPE_STATUS_CHANGED, TapeID);
    return Result;
  }
  if (Result)
    return Result;
  return mirrorRecordFile(Window, TapeID);
}

DWORD clearTapeOpenState(HWND Window, DWORD TapeID) {
  if (placeOfTape(TapeID) != TapePlace::Local)
    return KAVO_E_BAD_TAPE_ID;
  // The caller holds the tape lock: the header is read without it.
  TapeTableHeader Header;
  if (DWORD Result = readTapeTableHeader(Header))
    return Result;
  if (Header.Index[TapeID - 1] == TapeIndexFree)
    return KAVO_E_TAPE_UNUSED;
  if (DWORD Result = updateTapeRecord(TapeID, [](TapeFields &Fields) -> DWORD {
        Fields.PlayCounter = 0;
        Fields.ReadCounter = 0;
        Fields.cStatus = ' ';
        return KAVO_OK;
      }))
    return Result;
  return mirrorRecordFile(Window, TapeID);
}

// Whether the tape still shows an open state: in its table record or in its
// record file. The table's counters may already be cleared by the tape
// table's own start check; the record file then still carries them, and a
// folder that comes back would bring them back with it.
static bool showsOpenState(uint32_t TapeID) {
  auto open = [](const TapeFields &Fields) {
    return Fields.PlayCounter != 0 || Fields.ReadCounter != 0 || Fields.cStatus == 'W' || Fields.cStatus == 'R';
  };
  TapeFields Table;
  if (readTapeFields(TapeID, Table) != 0)
    return false;
  if (open(Table))
    return true;
  std::string Path, Block;
  RecordFileContent File;
  if (tapeRecordFilePath(TapeID, Path) != 0 || readRecordBlock(Path, Block) != 0 ||
      !decodeRecordBlock(Block, File, true))
    return false;
  return open(File.Fields);
}

} // namespace vaultdb

DWORD _KavoResetStaleOpenStates(HWND Window, DWORD FirstClient) {
  using namespace vaultdb;
  if (!FirstClient)
    return KAVO_OK;
  TableLockGuard Lock(LockTape);
  if (!Lock.Taken())
    return KAVO_E_TAPE_LOCK_TIMEOUT;
  TapeTableHeader Header;
  if (DWORD Result = readTapeTableHeader(Header))
    return Result;
  for (uint32_t Id = 1; Id <= TapeSlotCount; ++Id)
    if (Header.Index[Id - 1] != TapeIndexFree && showsOpenState(Id))
      clearTapeOpenState(Window, Id); // a tape that cannot be written stays as it is
  return KAVO_OK;
}
