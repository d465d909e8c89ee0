// The explorer's registered window messages. Every part of the explorer
// registers all twenty by name when the program starts; the start-up and the
// hand-over to a running explorer use two of them.
#pragma once

#include "platform/user/user.h"

namespace shelfview {

// WmSelectTape: select the capsule in wParam. WmMountCabinet: mount the
// removable library in the drive whose upper-case letter is wParam; lParam
// 1 only when the drive passes the removable-library test.
extern UINT WmSelectTape;
extern UINT WmMountCabinet;
// WmShowMessage: the main frame explains a refused end of the session.
extern UINT WmShowMessage;
// The three hold their numbers from the first explorerMessages() call on
// (the main frame makes it), and match no message before. They are not
// registered while the program's statics are made: the machine root, whose
// table the numbers come from, is not chosen yet then (a test chooses its
// own), and everything the process did in windows would go to the user's.

// All twenty, in their order; the numbers a process registered.
const UINT *explorerMessages();
// The name string of number Index (0 to 19), as other programs register it.
const char *explorerMessageName(int Index);
inline constexpr int ExplorerMessageCount = 20;

} // namespace shelfview
