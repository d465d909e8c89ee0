// How many posted messages each message queue of a process holds, in a small
// shared-memory file of that process (run/windows/counts-<pid>-<start>).
//
// A post to another process's window is counted in here by the poster before
// it is written to the owner's socket, and counted out when the owning thread
// takes it from its queue (or the owner drops it for a window that went
// meanwhile). So the poster learns of a full queue (ERROR_NOT_ENOUGH_QUOTA)
// at once, without waiting for the owner to answer. Local posts count in the
// same way, so the limit holds for every poster together.
//
// One entry per thread with a queue: its thread id and its count. Only the
// owning process writes the thread ids; anyone counts with atomic operations.
#pragma once

#include "platform/user/internal/owner.h"

#include <cstdint>

namespace tavisk::user::counts {

// The count of one queue; null means the queue has no entry (no table could
// be made), and then nobody counts.
using Counter = uint32_t *;

// Makes this process's table; false when it cannot be made.
bool openOwn();
// Removes this process's table (at exit) or a dead process's.
void removeTableOf(const OwnerKey &Owner);

// This process's entry for queue Tid, made on first use unless Make is
// false; null when there is none (the table is full or missing).
Counter ownCounter(int32_t Tid, bool Make = true);
// Ends the entry of a queue whose thread ended.
void dropOwn(int32_t Tid);

// The counter of thread Tid's queue in another process; null when that
// process has no such queue (or no table).
Counter peerCounter(const OwnerKey &Owner, int32_t Tid);

// True while C is still the counter of thread Tid's queue (the entry is
// given to another thread once its thread ends).
bool stillCounts(Counter C, int32_t Tid);

// How many of this process's windows have gone: bumped after each window is
// removed from the directory, so another process that remembers one of our
// windows knows, by one look, whether to ask the directory again.
void noteWindowGone();
// That number of another process; null when it has no table.
Counter windowsGoneOf(const OwnerKey &Owner);
uint32_t countValue(Counter C);

// Counts one message in; false when the queue already holds Limit.
bool countIn(Counter C, uint32_t Limit);
// Counts one message out.
void countOut(Counter C);

} // namespace tavisk::user::counts
