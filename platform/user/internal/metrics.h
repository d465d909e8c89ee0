// The screen and the classic non-client layout: what GetSystemMetrics
// reports, and how much of a window its frame, caption and menu bar take.
#pragma once

#include "platform/kernel/types.h"
#include "platform/user/windef.h"

namespace tavisk::user {

struct ScreenSize {
  int Width;
  int Height;
};

// The host's screen where a display backend found one; else 1024 x 768, or
// what TAVISK_SCREEN says ("WxH"), read once.
ScreenSize screenSize();

// The host's work area; else the screen minus the taskbar along its bottom
// edge.
RECT workArea();

// What a display backend found on the host (display.h).
void setHostScreen(int Width, int Height, const RECT &Work);

// What a frame of the style takes on each side of the client area, caption
// and menu bar included (scroll bars are not: they are inside the client
// edge in the window's own calculation, see clientInsets).
RECT frameInsets(uint32_t Style, uint32_t ExStyle, bool HasMenu);

// frameInsets plus the scroll bars the style shows: the default answer to
// WM_NCCALCSIZE.
RECT clientInsets(uint32_t Style, uint32_t ExStyle, bool HasMenu);

} // namespace tavisk::user
