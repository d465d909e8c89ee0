// The one clock every time function reads. The wall clock comes from the
// host's CLOCK_REALTIME (so whole processes can be moved in time with
// libfaketime) plus an in-process test setting; intervals and tick counts come
// from CLOCK_MONOTONIC and are never moved.
#pragma once

#include "platform/kernel/types.h"

#include <cstdint>

namespace tavisk::kernel {

// 100 ns intervals between 1601-01-01 and 1970-01-01 (UTC).
constexpr int64_t FileTimeUnixEpoch = 116444736000000000LL;

// Now, as a UTC FILETIME value (100 ns intervals since 1601-01-01).
TAVISK_PLATFORM_API int64_t currentFileTime();

// CLOCK_MONOTONIC in nanoseconds.
TAVISK_PLATFORM_API int64_t monotonicNs();

// Test settings for this process: the wall clock runs Offset100ns ahead of the
// host's (negative: behind), or stands still at a fixed UTC FILETIME value.
// clearTestClock returns to the host clock.
TAVISK_PLATFORM_API void setTestClockOffset(int64_t Offset100ns);
TAVISK_PLATFORM_API void setTestClockFixed(int64_t FileTime);
TAVISK_PLATFORM_API void clearTestClock();

} // namespace tavisk::kernel
