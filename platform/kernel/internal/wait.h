// The one wait loop behind WaitForSingleObject, WaitForMultipleObjects and the
// user family's MsgWaitForMultipleObjects.
//
// Every state change of a kernel object of the machine root (a mutex released,
// an event set, a semaphore released, a thread or process ending) bumps one
// generation word in the root's shared object table and wakes everything
// sleeping on it, in every process. A waiter re-checks its objects on each
// wake-up, so a spurious wake costs one check and nothing else.
#pragma once

#include "platform/kernel/types.h"

#include <functional>

namespace tavisk::kernel {

// Waits on Count handles (1..MAXIMUM_WAIT_OBJECTS) as WaitForMultipleObjects
// does, and returns WAIT_OBJECT_0 + Count as soon as ExtraReady() is true.
//
// - Objects are checked before ExtraReady, so a signalled object wins over a
//   pending extra condition; with WaitAll every object must be signalled.
// - ExtraReady is called on the waiting thread, without any kernel lock held,
//   once before the first sleep and again after every wake-up. It may take its
//   own locks. An empty function means no extra condition.
// - Count may be 0 when ExtraReady is given: the call then waits only for it
//   (or the time-out).
// - Returns WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i, WAIT_OBJECT_0 + Count,
//   WAIT_TIMEOUT, or WAIT_FAILED with the last error set.
TAVISK_PLATFORM_API DWORD waitForObjects(DWORD Count, const HANDLE *Handles, BOOL WaitAll,
                                         DWORD TimeoutMs,
                                         const std::function<bool()> &ExtraReady);

// Makes every current wait of this process (and, harmlessly, of the machine
// root) re-check its objects and its ExtraReady promptly. Callable from any
// thread, also while the caller holds its own locks: it takes no lock.
// Call it after making an ExtraReady condition true (a message queued).
TAVISK_PLATFORM_API void wakeWaiters();

} // namespace tavisk::kernel
