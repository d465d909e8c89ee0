// Which process records a tape, so that the others notice when it died.
// A write open leaves a marker beside the tables ("VAULTDBWriter0042.PID"
// for tape 42) holding the writer's process token; it is made before the
// tape is marked being recorded and removed after the write close. A
// process that meets a tape being recorded, and the registration purge,
// look at the marker: a writer that is gone leaves its tape repaired at once
// (measured, damaged, no longer being recorded), so that it can be opened
// and deleted again and readers following it reach its end.
#pragma once

#include "vaultdb/kavo_records.h"

#include "platform/kernel/types.h"

#include <cstdint>

namespace vaultdb {

// Leaves this process's marker for TapeID (the caller holds the tape lock).
// 0, or 7021 when it cannot be written.
DWORD markTapeWriter(uint32_t TapeID);
// Removes the marker after the write close.
void clearTapeWriter(uint32_t TapeID);
// Whether TapeID has a writer's marker. A forced delete of a tape being
// recorded takes the marker away: the writer's open files stay writable
// after the delete, so this is how the writer learns that its tape is gone.
// Asks only whether the file is there (no counted file call).
bool tapeWriterMarked(uint32_t TapeID);
// Removes the marker when it is this process's (a tape whose slot another
// tape took since keeps that writer's marker).
void clearOwnTapeWriter(uint32_t TapeID);

struct TapeFields;

// Whether a tape record still describes the tape a handle opened: a slot
// freed by a delete reads blank, and a tape made since in the slot lies in
// another capsule.
bool recordIsOpenTape(const TapeFields &Fields, const TapeInfo &Tape);

// A writer's look at whether its tape still stands, at most every
// WriterCheckMs: false (and WriterLost set) once the marker is gone.
// Cheap enough for every write.
inline constexpr uint64_t WriterCheckMs = 20;
bool writerTapeStands(TapeInfo &Tape);

// Repairs TapeID when its marker names a process that is gone; true when it
// did. A tape without marker is left to the first client's check. Takes
// the tape lock.
bool repairIfWriterGone(HWND Window, uint32_t TapeID);

// The same for every marker there is: run by the registration purge.
void repairTapesOfGoneWriters(HWND Window);

} // namespace vaultdb
