// Power requests. Nothing here changes the host's power state: a program's
// requests to stay awake or to suspend the machine are recorded, for tests
// (takePowerRequests) and for tools that play the system's part
// (tavisk-session sends the suspend and resume notices).
#pragma once

#include "platform/kernel/types.h"

#include <string>
#include <vector>

typedef DWORD EXECUTION_STATE;
#define ES_SYSTEM_REQUIRED 0x00000001u
#define ES_DISPLAY_REQUIRED 0x00000002u
#define ES_USER_PRESENT 0x00000004u
#define ES_AWAYMODE_REQUIRED 0x00000040u
#define ES_CONTINUOUS 0x80000000u

extern "C" {

// The thread's previous state; 0 for flags that are not ES_ flags. Without
// ES_CONTINUOUS the request is a one-time reset of the idle timers and the
// thread's state stays as it was.
TAVISK_PLATFORM_API EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE Flags);
// Recorded only; answers as a machine that suspended and resumed at once.
TAVISK_PLATFORM_API BOOL SetSystemPowerState(BOOL Suspend, BOOL Force);

} // extern "C"

namespace tavisk::kernel {

struct PowerRequest {
  enum Kind { ExecutionState, SystemPowerState } What;
  DWORD Flags = 0;   // ExecutionState: the ES_ flags
  bool Suspend = false, Force = false; // SystemPowerState
};

// This process's requests since the last call, oldest first.
TAVISK_PLATFORM_API std::vector<PowerRequest> takePowerRequests();

} // namespace tavisk::kernel
