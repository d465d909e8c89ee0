// The outside system-event hook that models with hardware codes 6 and 7
// carry: the library announces itself once per process so the hook can tell
// the viewer's thread about power and session events, and takes the
// announcement back when it unloads. A hook that is not installed is normal
// and reported nowhere.
#pragma once

#include "platform/kernel/types.h"

namespace tunerprefs {

// 0 not registered, 1 with the older hook object, 2 with the current one.
int outsideHookState();
// Registers when the model's hardware code (6 or 7) asks for it and nothing
// is registered yet; Resources holds the message shown when OLE cannot start.
void registerOutsideHook(int HardwareCode, HINSTANCE Library, HMODULE Resources, DWORD LoadThreadId);
void unregisterOutsideHook();

} // namespace tunerprefs
