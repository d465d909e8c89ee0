// Pieces the reservation exports share: converting between a file record
// and a table entry, placing a new record in a folder's file, removing one,
// and the two operations other areas call (find and move the reservation of
// a tape).
#pragma once

#include "vaultdb/reserve/reserve_file.h"
#include "vaultdb/reserve/reserve_table.h"
#include "vaultdb/reserve/reserve_time.h"

#include <vector>

namespace vaultdb {

ReserveEntry entryFromRecord(const ReserveRecord &Record, uint32_t TapeID, uint32_t FolderID);
// The record of an entry (number, dates, every value and the channel).
ReserveRecord recordFromEntry(const ReserveEntry &Entry);

// The spans of the used entries of the table, keyed by ID.
std::vector<ReserveSpan> tableSpans(const ReserveTableImage &Table);

// A place for a new record in a folder's file, chosen after every check of
// the file passed: the time and overlap check against the file's records
// (Ignore: a record number left out, 0 for none), the timing class (4016,
// 4021, 4010 unless AllowImminent), room (4004) and the capsule not yet
// reserved there (4005). Nothing is written.
struct ReserveFilePlace {
  ReserveFileHeader Header; // with the place marked used and the counters moved on
  uint32_t Number = 0;
};
DWORD prepareReserveRecord(uint32_t FolderID, const ReserveRecord &Record, bool AllowImminent, int64_t Now,
                           uint32_t Ignore, ReserveFilePlace &Place);
// Writes Record at the prepared place (its number set to the place's).
DWORD commitReserveRecord(uint32_t FolderID, ReserveRecord Record, const ReserveFilePlace &Place);

// Frees record Number of a folder's file: 4006 for a number outside 1 to 100,
// 4007 when it is free already; the file codes.
DWORD removeReserveFileRecord(uint32_t FolderID, uint32_t Number);

} // namespace vaultdb

// The first reservation bound to TapeID (a tape in Status 3 or 4): 0 and its
// ID, or 4007 when it has none; the tape reader's codes.
DWORD _KavoFindReserveOfTape(HWND Window, DWORD TapeID, DWORD *ReserveID);
// After a capsule moved to another folder and got the tape NewTapeID: binds
// OldTapeID's reservation (if any; else 0) to the new tape, in the new
// folder's file, and reserves the new tape's disk space. The new record is
// written before the old one is removed, so a failure leaves the old
// reservation whole. No notice.
DWORD _KavoMoveReserveOfTape(HWND Window, DWORD OldTapeID, DWORD NewTapeID);
