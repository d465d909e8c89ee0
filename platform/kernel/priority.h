// The priority class of this process. It is kept and recorded, never given
// to the host's scheduler, so a program cannot starve the other processes of
// a shared machine.
#pragma once

#include "platform/kernel/process.h"

#include <vector>

#define REALTIME_PRIORITY_CLASS 0x00000100u
#define BELOW_NORMAL_PRIORITY_CLASS 0x00004000u
#define ABOVE_NORMAL_PRIORITY_CLASS 0x00008000u

extern "C" {

// GetCurrentProcess only (another process: ERROR_ACCESS_DENIED); an unknown
// class fails with ERROR_INVALID_PARAMETER. NORMAL_PRIORITY_CLASS at start.
TAVISK_PLATFORM_API BOOL SetPriorityClass(HANDLE Process, DWORD PriorityClass);
TAVISK_PLATFORM_API DWORD GetPriorityClass(HANDLE Process);

} // extern "C"

namespace tavisk::kernel {
// The classes SetPriorityClass set in this process since the last call.
TAVISK_PLATFORM_API std::vector<DWORD> takePriorityClassChanges();
} // namespace tavisk::kernel
