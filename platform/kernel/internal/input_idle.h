// The input-idle mark of a process, for WaitForInputIdle in another one.
//
// A process becomes idle once, the first time one of its threads waits for
// messages with none pending. It says so through a named manual-reset event of
// the machine root, named after its pid and start time, which it sets and keeps
// open for the rest of its life; a waiter opens the same event and waits on it
// together with the process's end. Only platform/ includes this header.
#pragma once

#include "platform/kernel/types.h"

#include <cstdint>
#include <string>

namespace tavisk::kernel {

// The name of the idle event of the process with this pid and start time.
std::string inputIdleEventName(int32_t Pid, uint64_t Start);

// Marks the calling process idle. Called by the user family at every message
// wait that finds nothing pending; after the first call it is one flag check.
TAVISK_PLATFORM_API void markInputIdle();
// True once the calling process has marked itself idle.
TAVISK_PLATFORM_API bool inputIdleMarked();

} // namespace tavisk::kernel
