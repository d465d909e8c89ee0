// The window side of the media benchmark, kept apart from the media types.
#pragma once

#include "platform/user/windef.h"

// A shown frameless top-level window of Width x Height.
HWND benchWindow(int Width, int Height);
// Paints all of Window's client area in the colour key RGB(16, 0, 16).
void paintKey(HWND Window);
