// The one clock family every time function reads.
//
// One of the kernel's seams with the platform's other families (waits,
// clocks, the shared object table, the machine root: wait.h, clock.h,
// shared_table.h, root.h), which the user and net families build on and the
// later ones will. Only platform/ includes it (cmake/check_seam.sh).
//
// Wall time comes from the host's CLOCK_REALTIME (so whole processes can be
// moved in time with libfaketime), plus the machine root's offset that tests
// move for every process of the root at once (root_clock.h), plus an
// in-process test setting.
//
// Monotonic time (tick counts, the performance counter, wait time-outs,
// waitable timers, Sleep, message timers) comes from the host's
// CLOCK_MONOTONIC, or, once a test has taken it over, from a test clock of
// this process that runs at a chosen rate (0: it stands still) and can be
// stepped forward (testing.h). Every timed sleep also watches the test clock's change
// word, so a step or a new rate wakes sleepers at once and they measure again.
#pragma once

#include "platform/kernel/filetime.h"
#include "platform/kernel/internal/wake.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/types.h"

#include <cstdint>

namespace tavisk::kernel {

// Now, as a UTC FILETIME value (100 ns intervals since 1601-01-01).
TAVISK_PLATFORM_API int64_t currentFileTime();

// The host's wall clock as a UTC FILETIME value, whatever the tests set.
TAVISK_PLATFORM_API int64_t hostFileTime();

// The monotonic time of this process in nanoseconds; never goes back.
TAVISK_PLATFORM_API int64_t monotonicNs();

// The host's CLOCK_MONOTONIC in nanoseconds, whatever the test clock does.
TAVISK_PLATFORM_API int64_t hostMonotonicNs();

// The host CLOCK_MONOTONIC time at which the monotonic clock reaches
// Deadline at its present rate; -1 when it stands still (only a step gets
// it there).
TAVISK_PLATFORM_API int64_t hostDeadlineFor(int64_t Deadline);

// Moves whenever a test changes the monotonic clock; timed sleeps watch it.
TAVISK_PLATFORM_API WakeRef monotonicClockWord();

// Calls Hook after every change a test makes to the monotonic clock, for
// sleepers that cannot watch the word (the user family's message queues
// sleep in poll). Hooks stay for the life of the process; at most eight.
TAVISK_PLATFORM_API void addMonotonicClockHook(void (*Hook)());

} // namespace tavisk::kernel
