// Whether a tape can be played now: its record readable, no password on it,
// its removable library mounted and its server connected.
#pragma once

#include "platform/user/user.h"

namespace tvdeck {

// The message that tells why tape TapeID cannot be played, asked of the
// database as client Window; 0 when it can.
inline constexpr UINT TapeReady = 0, TapeUnreachable = 62084, TapeLocked = 62082, TapeLibraryNotMounted = 62085;
UINT tapeReadiness(HWND Window, DWORD TapeID);

} // namespace tvdeck
