// What the frequency sweep tells the scan page, and the event that stops it.
#pragma once

#include "platform/user/user.h"

namespace areasetup {

inline constexpr UINT WM_AUTOTUNE_PROGRESS = 1324;  // wParam: percent 0-100
inline constexpr UINT WM_AUTOTUNE_FREQUENCY = 1325; // wParam: the measured frequency in Hz
inline constexpr UINT WM_AUTOTUNE_DONE = 1326;
inline constexpr UINT WM_AUTOTUNE_FAILED = 1327;    // wParam: 0, or why the scan did not start

// A manual-reset event the scan wizard creates and sets to stop a sweep. The
// name is this program's own: nothing else opens it.
inline constexpr const char *AutoTuneStopEventName = "TaviskAutoTuneStop";

} // namespace areasetup
