// The tape attribute setters share one course: route the tape (a server's,
// a removable medium's or a local one), check the value and the tape's
// folder, change the table record under the tape lock, mirror the record
// into the tape's record file and post the setter's notice. What differs
// per setter is described by an AttributeRule and a change function.
#pragma once

#include "vaultdb/kavo_records.h"
#include "vaultdb/tapes/tape_record.h"

#include "platform/kernel/types.h"

#include <cstdint>
#include <functional>

namespace vaultdb {

// What a failed record-file write does to the setter.
enum class MirrorFailure {
  Stops,   // the setter returns the failure and posts no notice
  Ignored, // the notice is posted all the same
};

struct AttributeRule {
  DWORD Notice = 0;          // 0: none
  bool Stamp = false;        // LastModifiedDate becomes now
  bool FolderChecks = false; // refuse the demo folder and read-only folders
  MirrorFailure OnMirrorFailure = MirrorFailure::Stops;
};

// Checks on the record as read under the tape lock, then the change itself;
// a non-zero result refuses the change and nothing is written.
using AttributeChange = std::function<DWORD(TapeFields &)>;

// The course of a setter for a local tape (1 to 8000): 1008 for another ID,
// 1009 for a free slot, 14018 the demo folder, 14012 a read-only folder,
// 9003, the change's own refusals, 7001 and 7014 from the table write, the
// record file's codes (7021 to 7024) as the rule says, and the notice's
// result. A setter without notice returns the record file's result.
DWORD setLocalAttribute(HWND Window, DWORD TapeID, const AttributeRule &Rule, const AttributeChange &Change);

// 14018 for the demo folder, 14012 for a read-only one.
DWORD checkTapeFolder(DWORD TapeID);

// Writes the tape's record file again from the table record (read with the
// memo kept in the file now). 1009, 7021 to 7024, the read codes.
DWORD mirrorRecordFile(HWND Window, DWORD TapeID);

// Where a tape lies, for the setters' routing.
enum class TapePlace { Local, Server, Removable, Invalid };
TapePlace placeOfTape(DWORD TapeID);

// Setters that other operations of the library use (no export). Each
// refuses what the exports refuse for a bad or free tape ID.

// The record date of a reserved tape: the table only (no record file, no
// notice); 1016 for a date that fails the date check (all zeros clears it).
DWORD setTapeRecordDateForReserve(HWND Window, DWORD TapeID, const KavoDateParts &Date);
// Movie and index sizes, in the table and the record file; no notice. 7014
// for a size wider than its eleven digits.
DWORD setTapeSizes(HWND Window, DWORD TapeID, int64_t MovieSize, int64_t IndexSize);
// The tape's quality: 1003 without multiplex bit rate; the table only;
// notice 10.
DWORD setTapeQuality(HWND Window, DWORD TapeID, DWORD Quality);
// The not-played flag (0 or 1), in the table and the record file; notice
// 12 only when the table write fails (clients read the record again).
DWORD setTapeNotPlayed(HWND Window, DWORD TapeID, DWORD NotPlayed);
// Clears a stale open state (both open counters 0, state character blank)
// in the table and the record file. The caller holds the tape lock (the
// first client's pass over all tapes).
DWORD clearTapeOpenState(HWND Window, DWORD TapeID);

} // namespace vaultdb

// The first client's pass over all tapes at set-up (nothing without the
// first-client flag: another process may then hold tapes open). No process
// can hold a tape open yet, so an open state still shown by a tape's table
// record or by its record file was left by a process that ended without
// closing; both are cleared. Tapes that cannot be read are passed over.
// 0, 9003 when the tape lock times out, or the header's read code.
DWORD _KavoResetStaleOpenStates(HWND Window, DWORD FirstClient);
