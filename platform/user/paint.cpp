// Painting: update regions, WM_PAINT and the DCs that paint on a window's
// backing surface; window shapes and layered colours.
#include "platform/user/user.h"

#include "platform/gdi/gdi.h"
#include "platform/gdi/surface_dc.h"
#include "platform/user/internal/display_notify.h"
#include "platform/user/internal/geometry.h"
#include "platform/user/internal/paint.h"
#include "platform/user/internal/state.h"

#include <algorithm>
#include <utility>

namespace tavisk::user {

// Tracks which parts of a window need painting, hands out the DCs to paint them with, and reports
// finished painting to the display backend. Invalidation and validation go through RedrawWindow,
// which changes an own window's records directly and sends a request to the owner of another
// process's window. BeginPaint turns the pending region into a clipped DC, and EndPaint releases
// that DC and reports the painted box. Window records are shared under the process lock, which is
// let go before a window procedure is called.
static constexpr UINT RequestTimeoutMs = 30000;

// An own window, or null with the last error set: another process's
// window is ERROR_ACCESS_DENIED (its DCs are not ours to paint on), a gone
// one ERROR_INVALID_WINDOW_HANDLE.
static std::shared_ptr<Window> ownOrFail(HWND Handle) {
  std::shared_ptr<Window> W = localWindow(Handle);
  if (!W)
    SetLastError(IsWindow(Handle) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
  return W;
}

// RedrawWindow of another process's window, made by its owner thread.
static BOOL redrawElsewhere(HWND Handle, const RECT *Rect, UINT Flags) {
  if (!IsWindow(Handle)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The first field tells the owner whether the rectangle counts; without one, the zeros that
  // follow are only filler.
  RedrawRequest Request{Rect ? 1 : 0, Rect ? *Rect : RECT{}, Flags};
  COPYDATASTRUCT Copy{0, sizeof(Request), &Request};
  DWORD_PTR Result = 0;
  if (!SendMessageTimeout(Handle, WM_TAVISK_REDRAW, 0, reinterpret_cast<LPARAM>(&Copy),
                          SMTO_NORMAL, RequestTimeoutMs, &Result)) {
    // The window may have gone during the wait, which then replaces the error left by the failed
    // send.
    if (!IsWindow(Handle))
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The owner replies with an error code, 0 meaning success, and that code becomes the caller's
  // last error.
  if (Result) {
    SetLastError(static_cast<DWORD>(Result));
    return FALSE;
  }
  return TRUE;
}

// The client area moved to origin 0,0. It takes the process lock itself, so callers must not
// already hold it.
static RECT clientBox(const std::shared_ptr<Window> &W) {
  std::lock_guard<std::mutex> Guard(processState().Lock);
  return RECT{0, 0, W->Client.right - W->Client.left, W->Client.bottom - W->Client.top};
}

} // namespace tavisk::user

using namespace tavisk::user;

extern "C" {

HDC BeginPaint(HWND Handle, LPPAINTSTRUCT Paint) {
  std::shared_ptr<Window> W = ownOrFail(Handle);
  if (!W)
    return nullptr;
  if (!Paint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool Frame, Erase;
  {
    std::lock_guard<std::mutex> Guard(processState().Lock);
    // Reading and clearing the flag in one locked step means one request leads to one WM_NCPAINT.
    // The message is sent after the lock is released, because the window procedure may call
    // functions here that take it again.
    Frame = std::exchange(W->FrameUpdate, false);
    Erase = W->EraseUpdate;
  }
  if (Frame)
    callWindow(W, WM_NCPAINT, 1, 0);
  // The DC reaches what was invalid when painting began; the region is
  // valid from here on.
  HRGN Limit = CreateRectRgn(0, 0, 0, 0);
  {
    std::lock_guard<std::mutex> Guard(processState().Lock);
    if (W->Update)
      CombineRgn(Limit, W->Update, nullptr, RGN_COPY);
  }
  // This has to follow the copy into Limit, or there would be no invalid region left to clip the
  // DC to.
  validateOwn(W, nullptr, nullptr);
  HDC Dc = windowDc(W, false, Limit);
  *Paint = PAINTSTRUCT{};
  Paint->hdc = Dc;
  RECT Box{};
  GetRgnBox(Limit, &Box);
  RECT Client = clientBox(W);
  // Intersects the region's box with the client area: a box of -5,10,50,300 in a 200 by 100 client
  // gives 0,10,50,100.
  Paint->rcPaint = RECT{std::max(Box.left, Client.left), std::max(Box.top, Client.top),
                        std::min(Box.right, Client.right), std::min(Box.bottom, Client.bottom)};
  // Boxes that do not meet come out inverted, such as left 250 with right 200, and are reported as
  // an empty rectangle.
  if (Paint->rcPaint.right < Paint->rcPaint.left || Paint->rcPaint.bottom < Paint->rcPaint.top)
    Paint->rcPaint = RECT{};
  DeleteObject(Limit);
  if (Dc && Erase) {
    // fErase tells the window it still has to erase: the background
    // message did not.
    Paint->fErase = callWindow(W, WM_ERASEBKGND, reinterpret_cast<WPARAM>(Dc), 0) ? FALSE : TRUE;
  }
  return Dc;
}

// Tells the display backend what part of a top-level window was painted:
// Dirty is in the client coordinates of W (null: all of W).
static void notePainted(const std::shared_ptr<Window> &W, const RECT *Dirty) {
  std::shared_ptr<Window> Top = topOf(W);
  if (!Top || Top->Child)
    return;
  // The offset is that of the client area when Dirty is given, and of the whole window otherwise,
  // to match the coordinates used below.
  POINT At = surfaceOffset(W, Dirty != nullptr);
  RECT Area;
  if (Dirty) {
    // With an offset of 4,23, a dirty box of 10,10,60,40 becomes 14,33,64,63 on the surface.
    Area = RECT{Dirty->left + At.x, Dirty->top + At.y, Dirty->right + At.x, Dirty->bottom + At.y};
  } else {
    std::lock_guard<std::mutex> Guard(processState().Lock);
    Area = RECT{At.x, At.y, At.x + W->Rect.right - W->Rect.left, At.y + W->Rect.bottom - W->Rect.top};
  }
  displayRepainted(Top->Handle, Area);
}

BOOL EndPaint(HWND Handle, const PAINTSTRUCT *Paint) {
  std::shared_ptr<Window> W = ownOrFail(Handle);
  if (!W || !Paint)
    return FALSE;
  // The DC is given back before the display is told. An empty rcPaint means nothing visible was
  // painted, so no report is made, but the call still succeeds.
  releaseWindowDc(W, Paint->hdc);
  if (Paint->rcPaint.right > Paint->rcPaint.left && Paint->rcPaint.bottom > Paint->rcPaint.top)
    notePainted(W, &Paint->rcPaint);
  return TRUE;
}

HDC GetDC(HWND Handle) {
  std::shared_ptr<Window> W = ownOrFail(Handle);
  return W ? windowDc(W, false) : nullptr;
}

HDC GetWindowDC(HWND Handle) {
  std::shared_ptr<Window> W = ownOrFail(Handle);
  return W ? windowDc(W, true) : nullptr;
}

// Returns 0 when the window is not this process's or the DC could not be released, and then
// reports no painting.
int ReleaseDC(HWND Handle, HDC Dc) {
  std::shared_ptr<Window> W = localWindow(Handle);
  if (!W || !releaseWindowDc(W, Dc))
    return 0;
  notePainted(W, nullptr); // a DC from GetDC may have drawn anywhere
  return 1;
}

// No child flag is passed, so RedrawWindow extends the invalidation to the children as well.
BOOL InvalidateRect(HWND Handle, const RECT *Rect, BOOL Erase) {
  return RedrawWindow(Handle, Rect, nullptr, RDW_INVALIDATE | (Erase ? RDW_ERASE : 0));
}

BOOL InvalidateRgn(HWND Handle, HRGN Region, BOOL Erase) {
  return RedrawWindow(Handle, nullptr, Region, RDW_INVALIDATE | (Erase ? RDW_ERASE : 0));
}

BOOL ValidateRect(HWND Handle, const RECT *Rect) {
  return RedrawWindow(Handle, Rect, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL ValidateRgn(HWND Handle, HRGN Region) {
  return RedrawWindow(Handle, nullptr, Region, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL RedrawWindow(HWND Handle, const RECT *Rect, HRGN Region, UINT Flags) {
  std::shared_ptr<Window> W = localWindow(Handle);
  if (!W) {
    if (!Handle)
      return TRUE; // the desktop: nothing of ours to paint
    // A region is this process's object: another process gets its box.
    RECT Box;
    if (!Rect && Region && GetRgnBox(Region, &Box) != ERROR)
      Rect = &Box;
    return redrawElsewhere(Handle, Rect, Flags);
  }
  // RDW_ALLCHILDREN wins over RDW_NOCHILDREN. With neither, invalidating includes the children.
  const bool Children = (Flags & RDW_ALLCHILDREN) ||
                        (!(Flags & RDW_NOCHILDREN) && (Flags & RDW_INVALIDATE));
  if (Flags & RDW_INVALIDATE)
    invalidateOwn(W, Rect, Region, (Flags & RDW_ERASE) && !(Flags & RDW_NOERASE), Children,
                  (Flags & RDW_FRAME) != 0);
  // Runs after the invalidation, so when both flags are given the validation has the last word.
  // Immediate painting comes last and sees the result of both.
  if (Flags & RDW_VALIDATE)
    validateOwn(W, Rect, Region);
  if ((Flags & (RDW_UPDATENOW | RDW_ERASENOW)) && W->Tid == currentTid())
    paintNow(W, (Flags & RDW_ALLCHILDREN) != 0);
  return TRUE;
}

BOOL GetUpdateRect(HWND Handle, LPRECT Rect, BOOL Erase) {
  std::shared_ptr<Window> W = ownOrFail(Handle);
  if (!W)
    return FALSE;
  RECT Box{};
  bool Any;
  {
    std::lock_guard<std::mutex> Guard(processState().Lock);
    // An update region can exist and still be empty, which counts as nothing to paint.
    Any = W->Update && GetRgnBox(W->Update, &Box) != NULLREGION;
  }
  if (Rect)
    *Rect = Any ? Box : RECT{};
  if (Any && Erase) {
    // Done without the lock, since the window procedure runs here and ReleaseDC takes the lock
    // when it reports the painting.
    HDC Dc = GetDC(Handle);
    callWindow(W, WM_ERASEBKGND, reinterpret_cast<WPARAM>(Dc), 0);
    ReleaseDC(Handle, Dc);
    std::lock_guard<std::mutex> Guard(processState().Lock);
    // Cleared so that the next BeginPaint does not send WM_ERASEBKGND again. The update region
    // itself stays pending.
    W->EraseUpdate = false;
  }
  return Any ? TRUE : FALSE;
}

int GetUpdateRgn(HWND Handle, HRGN Region, BOOL) {
  std::shared_ptr<Window> W = ownOrFail(Handle);
  if (!W)
    return ERROR;
  std::lock_guard<std::mutex> Guard(processState().Lock);
  // With nothing pending the caller's region is emptied, so it does not keep its old contents.
  if (!W->Update) {
    SetRectRgn(Region, 0, 0, 0, 0);
    return NULLREGION;
  }
  return CombineRgn(Region, W->Update, nullptr, RGN_COPY);
}

BOOL UpdateWindow(HWND Handle) {
  std::shared_ptr<Window> W = localWindow(Handle);
  if (!W)
    return RedrawWindow(Handle, nullptr, nullptr, RDW_UPDATENOW);
  // Painting belongs to the window's own thread, so another thread of this process also goes
  // through the message request.
  if (W->Tid != currentTid())
    return redrawElsewhere(Handle, nullptr, RDW_UPDATENOW);
  paintNow(W, false);
  return TRUE;
}

int SetWindowRgn(HWND Handle, HRGN Region, BOOL Redraw) {
  std::shared_ptr<Window> W = ownOrFail(Handle);
  if (!W)
    return 0;
  {
    std::lock_guard<std::mutex> Guard(processState().Lock);
    if (W->Shape)
      DeleteObject(W->Shape);
    // On success the window owns the region, and the caller must no longer use or delete it. A
    // null Region removes the shape. On failure the caller keeps ownership.
    W->Shape = Region;
  }
  if (Redraw)
    RedrawWindow(Handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
  return 1;
}

int GetWindowRgn(HWND Handle, HRGN Region) {
  std::shared_ptr<Window> W = ownOrFail(Handle);
  if (!W)
    return ERROR;
  std::lock_guard<std::mutex> Guard(processState().Lock);
  if (!W->Shape)
    return ERROR;
  // The caller gets a copy in its own region, as the stored one is deleted when the shape is
  // replaced.
  return CombineRgn(Region, W->Shape, nullptr, RGN_COPY);
}

BOOL SetLayeredWindowAttributes(HWND Handle, COLORREF Key, BYTE Alpha, DWORD Flags) {
  std::shared_ptr<Window> W = ownOrFail(Handle);
  if (!W)
    return FALSE;
  std::lock_guard<std::mutex> Guard(processState().Lock);
  if (!(W->ExStyle & WS_EX_LAYERED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  W->LayeredKey = Key;
  W->LayeredAlpha = Alpha;
  // Key and Alpha are stored even when their flag is absent; the flags kept here tell which of
  // them applies.
  W->LayeredFlags = Flags & (LWA_COLORKEY | LWA_ALPHA);
  return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND Handle, COLORREF *Key, BYTE *Alpha, DWORD *Flags) {
  std::shared_ptr<Window> W = ownOrFail(Handle);
  if (!W)
    return FALSE;
  std::lock_guard<std::mutex> Guard(processState().Lock);
  // Each output is optional, so a caller may pass null for values it does not want.
  if (Key)
    *Key = W->LayeredKey;
  if (Alpha)
    *Alpha = W->LayeredAlpha;
  if (Flags)
    *Flags = W->LayeredFlags;
  return TRUE;
}

} // extern "C"
