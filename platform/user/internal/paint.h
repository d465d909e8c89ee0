// Painting of this process's own windows: update regions, the backing
// surface of each top-level window, the visible region of each window on
// it, and the DCs that paint there.
//
// Coordinates: a top-level window's surface covers its window rectangle,
// device pixel (0, 0) being its top-left corner; every window of the tree
// paints into it at its own offset, clipped to its visible region.
// Regions are gdi regions; the process lock guards the fields of Window
// that hold them (gdi's own lock is taken inside it, never around it).
#pragma once

#include "platform/user/internal/state.h"

#include <memory>
#include <optional>

namespace tavisk::user {

// Adds Rect (client coordinates; null: the whole client area) to a
// window's update region, and to its children's where they lie under it
// unless the window clips its children or Children is false. Frame marks
// the non-client area for WM_NCPAINT too.
void invalidateOwn(const std::shared_ptr<Window> &W, const RECT *Rect, HRGN Region, bool Erase,
                   bool Children, bool Frame = false);
// The window and every window inside it paint all of themselves again,
// frames too, whether or not they clip their children: a window back from
// minimised has nothing of what it showed before.
void exposeTree(const std::shared_ptr<Window> &W);
// A child hidden or moved away leaves its parent to paint where it was.
void exposeUnder(const std::shared_ptr<Window> &W);

// Takes Rect or Region (client coordinates) out of the update region; both
// null: all of it.
void validateOwn(const std::shared_ptr<Window> &W, const RECT *Rect, HRGN Region);

// The next window of thread Tid (passing Filter) that is due a WM_PAINT:
// visible, with a non-empty update region, and no ancestor due one first.
HWND paintDue(int32_t Tid, HWND Filter);

// Sends WM_PAINT to an own window of the calling thread now when it has an
// update region (UpdateWindow).
void paintNow(const std::shared_ptr<Window> &W, bool Children);

// A DC on the window's part of its top-level window's surface: the client
// area, or the whole window for the frame; confined also to Limit (client
// coordinates) when given. Recorded with the window until released.
HDC windowDc(const std::shared_ptr<Window> &W, bool WholeWindow, HRGN Limit = nullptr);
bool releaseWindowDc(const std::shared_ptr<Window> &W, HDC Dc);

// The top-level window's surface, made or resized to its window size.
HBITMAP surfaceOf(const std::shared_ptr<Window> &Top);

// Frees a gone window's regions, DCs and surface.
void dropPaintState(Window &W);

// The top-level window a window belongs to (itself for a top-level one),
// and a window's offset on that window's surface.
std::shared_ptr<Window> topOf(const std::shared_ptr<Window> &W);
POINT surfaceOffset(const std::shared_ptr<Window> &W, bool Client);

// Draws the classic frame of a window (border, caption, menu bar line and
// scroll bar areas) into a DC whose origin is the window's top-left.
void drawClassicFrame(HWND Window, HDC Dc);

} // namespace tavisk::user
