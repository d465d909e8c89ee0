// Positions, sizes and stacking of this process's own windows.
//
// A window's geometry changes on the thread that owns it, which hears the
// messages of the change (WM_WINDOWPOSCHANGING, WM_NCCALCSIZE,
// WM_WINDOWPOSCHANGED, then WM_MOVE and WM_SIZE from DefWindowProc). Another
// thread, of this process or another, sends the owner one of the private
// requests below, which the owner's message handling answers before the
// window procedure could see it. Every change is written through to the
// window directory before the changing call returns.
#pragma once

#include "platform/user/internal/state.h"
#include "platform/user/user_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavisk::user {

// Requests between threads; numbers the platform keeps for itself, never
// posted (they are sync-only, like WM_COPYDATA).
constexpr UINT WM_TAVISK_SETWINDOWPOS = 0x03F0; // lParam: COPYDATASTRUCT of a PositionRequest
constexpr UINT WM_TAVISK_ENABLE = 0x03F1;       // wParam: enable
constexpr UINT WM_TAVISK_REDRAW = 0x03F2;       // lParam: COPYDATASTRUCT of a RedrawRequest
constexpr UINT WM_TAVISK_RENDER = 0x03F3;       // lParam: COPYDATASTRUCT of a file path; wParam: RenderKind
constexpr UINT WM_TAVISK_INPUT = 0x03F4;        // lParam: COPYDATASTRUCT of one INPUT
inline bool isGeometryRequest(UINT Message) {
  return Message >= WM_TAVISK_SETWINDOWPOS && Message <= WM_TAVISK_INPUT;
}
// Work a display backend's reader thread hands to a window's own thread
// (runOnWindowThread); posted within this process, wParam its number.
constexpr UINT WM_TAVISK_HOSTWORK = 0x03F6;
// Requests whose lParam data travels with them.
inline bool requestCarriesData(UINT Message) {
  return Message == WM_TAVISK_SETWINDOWPOS || Message == WM_TAVISK_REDRAW ||
         Message == WM_TAVISK_RENDER || Message == WM_TAVISK_INPUT;
}

// RedrawWindow's arguments as they travel (no region: a rectangle or all).
struct RedrawRequest {
  int32_t HasRect;
  RECT Rect;
  uint32_t Flags;
};

// What WM_TAVISK_RENDER writes to its path.
enum class RenderKind : WPARAM { Png = 0, Description = 1 };

// SetWindowPos's arguments as they travel; InsertAfter is the 32-bit handle
// (HWND_TOPMOST and HWND_NOTOPMOST as their 32-bit patterns).
struct PositionRequest {
  uint32_t InsertAfter;
  int32_t X, Y, Cx, Cy;
  uint32_t Flags;
};

// Answers a request on the owner thread: 0 or a last-error code for
// WM_TAVISK_SETWINDOWPOS, WM_TAVISK_REDRAW and WM_TAVISK_RENDER; for
// WM_TAVISK_ENABLE, whether the window was disabled.
LRESULT handleGeometryRequest(const std::shared_ptr<Window> &W, UINT Message, WPARAM Wp,
                              LPARAM Lp);

// SetWindowPos on the owner thread; 0 or the last error.
DWORD setOwnWindowPos(const std::shared_ptr<Window> &W, HWND InsertAfter, int X, int Y, int Cx,
                      int Cy, UINT Flags);

// EnableWindow on the owner thread: whether the window was disabled.
bool enableOwnWindow(const std::shared_ptr<Window> &W, bool Enable);

// The client rectangle (relative to the window) that a window of this style
// gets at this size, as DefWindowProc computes it.
RECT defaultClientOf(uint32_t Style, uint32_t ExStyle, bool HasMenu, const RECT &Rect);

// Sets an own window's rectangles and writes them through.
void storeGeometry(Window &W, const RECT &Rect, const RECT &Client);

// Where ShowWindow(Command) puts a window whose style was OldStyle, and the
// placement it remembers for the way back; nothing when the window stays
// where it is. Called with the style already changed.
bool placementFor(const std::shared_ptr<Window> &W, int Command, uint32_t OldStyle, RECT &Rect);

// The screen position of a window's top-left corner and of its client
// area's; false when the window or one of its parents is gone.
bool windowOrigin(HWND Window, POINT &Origin, POINT *ClientOrigin = nullptr);

// Renders or describes an own window into a file (render.cpp), for
// another process that asked; 0 or the last error.
LRESULT renderOwnToFile(const std::shared_ptr<Window> &W, RenderKind Kind, const std::string &Path);

// Routes one input event forwarded by another process here, without
// forwarding it again (input.cpp).
void routeForwardedInput(const INPUT &In);

// The children of a window, top of the stacking order first (query.cpp).
std::vector<uint32_t> childrenOf(uint32_t Parent);

} // namespace tavisk::user
