// The wall clock of every process of the machine root, for tests: moved by
// Offset100ns from the host's (each process's own setting of testing.h still
// applies on top), or moved to FileTime now. Programs already running in the
// root follow within 200 ms; the monotonic clock never moves with it.
// rootClockMoved says whether a test has moved the root's clock, which makes
// it a test root (the power calls then move it instead of waiting).
#pragma once

#include "platform/kernel/types.h"

#include <cstdint>

namespace tavisk::kernel {

TAVISK_PLATFORM_API void setRootClockOffset(int64_t Offset100ns);
TAVISK_PLATFORM_API void moveRootClockTo(int64_t FileTime);
TAVISK_PLATFORM_API bool rootClockMoved();

} // namespace tavisk::kernel
