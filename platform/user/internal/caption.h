// The caption bar's parts: where its buttons and icon lie (for drawing and
// for hit testing alike), which icon it shows, and what DefWindowProc does
// with the window icon messages and with clicks on the buttons.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/user/user.h"

#include <cstdint>
#include <string>

namespace tavisk::user::caption {

// The caption bar of a window of this style and size, in window
// coordinates, less the line beneath it; empty when the window has none.
// A minimised window is all caption bar inside a fixed frame.
RECT barRect(uint32_t Style, uint32_t ExStyle, LONG Width, LONG Height);

// The buttons on a caption bar, from the right: close, then maximise and
// minimise as a pair (either may be drawn inactive). Left is where the
// title has to stop.
struct Buttons {
  bool Close = false;
  bool Pair = false;
  RECT CloseRect{}, MaxRect{}, MinRect{};
  LONG Left = 0;
};
Buttons buttonsOf(const RECT &Bar, uint32_t Style, uint32_t ExStyle);

// Whether a restored window's caption shows its icon: one of its own
// (WM_SETICON) or its class's. A dialog in a modal frame shows none.
bool showsOwnIcon(HWND Window, uint32_t Style);

// Where the icon (the system menu's button) lies, on a caption with a
// system menu: always on a minimised window's; on a restored one's when it
// has an icon to show (OwnIcon), unless it is a tool window or has a modal
// dialog frame.
bool iconRect(const RECT &Bar, uint32_t Style, uint32_t ExStyle, bool OwnIcon, RECT &Out);

// The caption title's bold face (the smaller one of a tool window), made
// once and kept for the process.
HFONT titleFont(bool Small);

// How wide a caption bar must be for the whole of Title to show beside the
// buttons that Style gives it.
LONG barWidthFor(const std::string &Title, uint32_t Style, uint32_t ExStyle);

// The caption part under a point in window coordinates: HTCLOSE,
// HTMAXBUTTON, HTMINBUTTON, HTSYSMENU, HTCAPTION, or HTNOWHERE off the bar.
LRESULT hitTest(uint32_t Style, uint32_t ExStyle, bool OwnIcon, LONG Width, LONG Height, POINT At);

// The small icon the caption shows: the window's own, its class's, or the
// system's application icon.
HICON smallIcon(HWND Window);

// WM_SETICON, WM_GETICON, and a press and release of the left button on
// one caption button, which sends the system command of that button.
bool defaultMessage(HWND Window, UINT Message, WPARAM W, LPARAM L, LRESULT &Result);

} // namespace tavisk::user::caption
