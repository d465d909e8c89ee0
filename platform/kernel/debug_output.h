// The debugger output. There is no debugger to listen here: a machine root
// that wants the lines has a folder "debug-trace" (create it to switch the
// trace on, remove it to switch it off), and each process appends its lines
// to "debug-trace/<process id>.log" in it. Without the folder the lines are
// discarded, as they are on a machine where no debugger listens.
#pragma once

#include "platform/kernel/types.h"

#include <string>

extern "C" {

// Writes Text as it is (callers end their lines with "\n"). Never fails and
// never blocks on anything but the file.
TAVISK_PLATFORM_API void OutputDebugString(LPCSTR Text);

} // extern "C"

#define OutputDebugStringA OutputDebugString

namespace tavisk::kernel {

// The host path of the process's trace file, whether or not the machine root
// keeps one ("<root>/debug-trace/<process id>.log").
TAVISK_PLATFORM_API std::string debugTraceFile();

} // namespace tavisk::kernel
