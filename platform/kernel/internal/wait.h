// The one wait loop behind WaitForSingleObject, WaitForMultipleObjects and the
// user family's MsgWaitForMultipleObjects.
//
// One of the kernel's seams with the platform's other families (waits,
// clocks, the shared object table, the machine root: wait.h, clock.h,
// shared_table.h, root.h), which the user and net families build on and the
// later ones will. Only platform/ includes it (cmake/check_seam.sh).
//
// Every waitable object has its own wake word (internal/wake.h): a change of
// the object (a mutex released, an event set, a thread ending) moves that word
// and wakes only the threads sleeping on it; a wait on several objects sleeps
// on all their words at once. A waiter re-checks its objects on each wake-up,
// so a spurious wake costs one check and nothing else.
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

// Makes every current wait of this process that has an ExtraReady condition
// re-check it promptly. Callable from any thread, also while the caller holds
// its own locks: it takes no lock. Call it after making an ExtraReady
// condition true (a message queued).
TAVISK_PLATFORM_API void wakeWaiters();

// Sets the function called on a thread before it waits (every wait, Sleep),
// starts a process or signals a kernel object: the points after which
// another thread or process may act on what the thread did so far. The user
// family commits its window directory's pending changes there. One hook per
// process; it must be cheap when there is nothing to do.
TAVISK_PLATFORM_API void setBeforeYieldHook(void (*Hook)());
void beforeYield();

} // namespace tavisk::kernel
