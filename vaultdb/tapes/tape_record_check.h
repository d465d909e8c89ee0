// The check value of a tape-table record. A record is rewritten in place,
// 1024 bytes that straddle disk sectors; a power loss in the middle of the
// write can leave some sectors new and some old, a record whose fields all
// read but mix two versions of the tape. The writer therefore stamps a
// CRC-32 of the record, as 8 lower-case hexadecimal digits, into the last 8
// bytes of the '#' filler before the trailer. Readers that know nothing of
// it see filler as before; a record without it (all '#', as every table
// written before had) is taken as it is.
#pragma once

#include "vaultdb/kavo_records.h"

#include "platform/kernel/types.h"

namespace vaultdb {

enum class RecordCheck {
  Absent, // the filler holds no check value
  Good,
  Torn,   // the value does not match the record: it was not written whole
};

// Stamps the check value of Record into it.
void stampTapeRecordCheck(KavoTapeRecord &Record);
RecordCheck tapeRecordCheck(const KavoTapeRecord &Record);

} // namespace vaultdb

namespace vaultdb {

struct TapeFields;

// The record of a tape rebuilt from its record file, for a table record
// found torn: every change writes the record file before the table, so
// the file holds the newer of the two versions the torn record mixes. The
// torn record gives what only the table keeps (the tape's place; its open
// state and counters start afresh, its readable sizes are its sizes). 0;
// the path and record-file errors; 7014 when the file describes another
// capsule.
DWORD rebuildTornTapeRecord(const TapeFields &Torn, TapeFields &Rebuilt);

} // namespace vaultdb
