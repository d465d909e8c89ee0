// Read-change-write of one tape record. The caller holds the tape lock
// (table lock 1) around it, so no other process changes the record between
// the read and the write.
#pragma once

#include "vaultdb/tapes/tape_record.h"

#include "platform/kernel/types.h"

#include <functional>

namespace vaultdb {

// Reads a record; one written before the genre columns existed ('#' filler
// there) reads as having no genre. 0, 7001, 7009, 7014.
DWORD readTapeFields(uint32_t TapeID, TapeFields &Fields);

// Reads the record, lets Change alter it (a non-zero result from Change is
// returned and nothing is written) and writes it back. 7001 when the table
// cannot be opened for writing; 7014 when a field does not fit its column
// (nothing is written then); 7008.
DWORD updateTapeRecord(uint32_t TapeID, const std::function<DWORD(TapeFields &)> &Change);

// The same under the tape lock taken here (9003 on time-out).
DWORD updateTapeRecordLocked(uint32_t TapeID, const std::function<DWORD(TapeFields &)> &Change);

} // namespace vaultdb
