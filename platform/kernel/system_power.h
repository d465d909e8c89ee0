// The machine's sleep as the power calls of power.h play it. The host never
// suspends: SetSystemPowerState records the request and answers as a machine
// that suspended and resumed. In a test root (a test moved the root's wall
// clock, root_clock.h) the machine "sleeps" until the earliest armed resume
// timer: the root's clock moves there when it lies ahead. Then the root's
// windows hear the resume notices.
#pragma once

#include "platform/kernel/power.h"

#include <cstdint>
#include <string>
#include <vector>

#ifndef ERROR_SET_POWER_STATE_VETOED
#define ERROR_SET_POWER_STATE_VETOED 1140L
#endif

namespace tavisk::kernel {

// A named waitable timer of the root set with resume, still armed.
struct ResumeTimer {
  std::string Name;
  int64_t DueFileTime = 0; // UTC FILETIME of its first due time
  DWORD PeriodMs = 0;
};
// Every such timer of the machine root, earliest first.
TAVISK_PLATFORM_API std::vector<ResumeTimer> armedResumeTimers();

// What tells the root's windows that the machine resumed: the user family
// installs one that posts PBT_APMRESUMEAUTOMATIC and PBT_APMRESUMESUSPEND to
// every top-level window. Null: nobody is told.
using ResumeBroadcaster = void (*)();
TAVISK_PLATFORM_API void setResumeBroadcaster(ResumeBroadcaster Broadcaster);

} // namespace tavisk::kernel
