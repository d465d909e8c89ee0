// The pending record of an external tape that was created and not yet
// written: a named mapping "VAULTDBTapeIOTemp-<tape ID>" of 4712 bytes,
// made by the creating process and reached only through this process's own
// table of the mappings it made. The placeholder file NNNN.SDL on the medium
// only marks the number as taken: nothing is ever read back from it, so a
// file on a medium can never point this process at a handle or an address.
#pragma once

#include "vaultdb/kavo_records.h"

#include <cstddef>
#include <cstdint>

namespace vaultdb {

struct ExtPendingRecord {
  uint32_t TapeID;              // 0
  char Name[257];               // 4
  char Creator[67];             // 261
  uint32_t Type;                // 328
  uint32_t CabinetID;           // 332: the library base
  uint32_t BestIndex;           // 336
  KavoDateParts RecordDate;     // 340
  uint32_t Length;              // 348
  uint32_t Quality;             // 352
  uint16_t Channel;             // 356
  char Caption[257];            // 358
  char Memo[4097];              // 615
};
static_assert(sizeof(ExtPendingRecord) == 4712);
static_assert(offsetof(ExtPendingRecord, Creator) == 261);
static_assert(offsetof(ExtPendingRecord, Type) == 328);
static_assert(offsetof(ExtPendingRecord, RecordDate) == 340);
static_assert(offsetof(ExtPendingRecord, Channel) == 356);
static_assert(offsetof(ExtPendingRecord, Caption) == 358);
static_assert(offsetof(ExtPendingRecord, Memo) == 615);

// True when any process holds the pending mapping of TapeID.
bool extPendingExists(DWORD TapeID);

// Makes the pending mapping of TapeID for this process and returns its view;
// null when it cannot be made or exists already.
ExtPendingRecord *createExtPending(DWORD TapeID);

// Hands the mapping of TapeID over to a tape opened for writing: true with
// the mapping and view when this process made it (the table forgets it).
bool takeExtPending(DWORD TapeID, KavoMappedView &Mapping);
// Gives a mapping taken above back to the table (an open that failed).
void returnExtPending(DWORD TapeID, const KavoMappedView &Mapping);
// Unmaps and closes the pending mapping of TapeID held in the table.
void releaseExtPending(DWORD TapeID);

// Deletes the placeholders on the medium in Letter whose pending record no
// process holds any more: left by a process that ended before it wrote its
// tape. Run when the first process of the machine makes the media table.
void deleteStalePlaceholders(char Letter);

} // namespace vaultdb
