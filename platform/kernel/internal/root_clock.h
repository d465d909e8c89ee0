// The machine root's wall clock: one offset from the host's wall clock that
// every process of the root reads, so a test can move the time that a server,
// a manager and the test itself see, all at once. The monotonic clock never
// follows it: time-outs and intervals keep running as they were.
//
// The offset lives in one small shared file, run/wallclock, made by the first
// test that moves the clock. A process maps it on first use; while it is
// missing, a process looks again at most every 200 ms, so programs already
// running pick a newly moved clock up within that time.
#pragma once

#include "platform/kernel/root_clock.h"
#include "platform/kernel/types.h"

#include <cstdint>

namespace tavisk::kernel {

// The root's offset in 100 ns units; 0 while no test moved it.
int64_t rootClockOffset();

// Forgets the mapping (the machine root is being switched).
void forgetRootClock();

} // namespace tavisk::kernel
