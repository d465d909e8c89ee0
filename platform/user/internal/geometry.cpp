/*
 * Carries out moves, resizes, restacking, showing, hiding and enabling of this process's windows,
 * and works out their screen origins and their minimised, maximised and restored rectangles. A
 * position change runs on the owner thread: it lets the window procedure amend the proposal,
 * computes the client area, restacks, stores the result, then tells the display and the procedure.
 * A request sent by another thread is unpacked and ends in the same owner-side calls. Rectangles
 * and stacking numbers live both in the process state, under its lock, and in the window
 * directory. Window procedures are called with that lock released, since a handler may call back
 * into this code.
 */
#include "platform/user/internal/geometry.h"

#include "platform/user/internal/dialog.h"
#include "platform/user/internal/directory.h"
#include "platform/user/internal/display_notify.h"
#include "platform/user/internal/metrics.h"
#include "platform/user/internal/own_tree.h"
#include "platform/user/internal/own_window.h"
#include "platform/user/internal/paint.h"
#include "platform/user/user.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace tavisk::user {

// Where a minimised window is parked when it has no position of its own:
// far off the screen, so it neither shows nor takes clicks.
static constexpr int ParkedX = -32000;
static constexpr int ParkedY = -32000;

static LONG width(const RECT &R) { return R.right - R.left; }
static LONG height(const RECT &R) { return R.bottom - R.top; }

// The result is relative to the window's own top-left corner, so only the size of Rect matters.
// With Rect {100, 100, 300, 250} and insets of 4, 23, 4 and 4, the client is {4, 23, 196, 146}.
RECT defaultClientOf(uint32_t Style, uint32_t ExStyle, bool HasMenu, const RECT &Rect) {
  // A minimised window has no client area.
  if (Style & WS_MINIMIZE)
    return RECT{0, 0, 0, 0};
  RECT In = clientInsets(Style, ExStyle, HasMenu);
  RECT Client{In.left, In.top, width(Rect) - In.right, height(Rect) - In.bottom};
  // A window smaller than its frame gets an empty client, not an inverted one: width 5 with insets
  // of 4 gives left 4 and right 1, which is raised to 4.
  Client.right = std::max(Client.right, Client.left);
  Client.bottom = std::max(Client.bottom, Client.top);
  return Client;
}

// WriteThrough is held across both writes, so two concurrent stores reach the directory in the
// order they reached memory. It is taken before Lock, and Lock is let go before the directory
// call. A caller must hold neither, as std::mutex does not nest.
void storeGeometry(Window &W, const RECT &Rect, const RECT &Client) {
  ProcessState &P = processState();
  std::lock_guard<std::mutex> Write(P.WriteThrough);
  {
    std::lock_guard<std::mutex> Guard(P.Lock);
    W.Rect = Rect;
    W.Client = Client;
  }
  directory::setGeometry(handleValue(W.Handle), Rect, Client);
}

// A child's Rect is relative to its parent's client area, so the walk adds each parent's corner
// and client offset. A child at (10, 20) in a parent at (100, 100) whose client starts at (4, 23)
// has its origin at (114, 143). When a window in the chain is missing, Origin is left as it was.
bool windowOrigin(HWND Handle, POINT &Origin, POINT *ClientOrigin) {
  // The desktop's client area is the screen.
  if (handleValue(Handle) == DesktopHandle) {
    Origin = {0, 0};
    if (ClientOrigin)
      *ClientOrigin = {0, 0};
    return true;
  }
  std::optional<WindowFacts> R = windowFacts(Handle);
  if (!R) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  POINT Sum{R->Rect.left, R->Rect.top};
  // Holds only the offset inside the window for now. It has to be taken before the loop, which
  // reuses R for the parents; the sum is added at the end.
  if (ClientOrigin)
    *ClientOrigin = {R->Client.left, R->Client.top};
  // A parent chain is a few windows deep; the bound only guards against a
  // directory row pointing at itself.
  for (int Depth = 0; R->Kind == WindowKind::Child && Depth < 1000; ++Depth) {
    R = windowFacts(handleOf(R->Parent));
    if (!R) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    Sum.x += R->Rect.left + R->Client.left;
    Sum.y += R->Rect.top + R->Client.top;
  }
  Origin = Sum;
  if (ClientOrigin) {
    ClientOrigin->x += Sum.x;
    ClientOrigin->y += Sum.y;
  }
  return true;
}

// Reads the stacking numbers of a parent's children back from the
// directory after a restack shifted some of them.
static void refreshSiblingOrder(HWND Parent) {
  WindowFilter Filter;
  Filter.Kind = WindowKind::Child;
  Filter.Parent = handleValue(Parent);
  std::vector<WindowRecord> Rows = directory::list(Filter);
  ProcessState &P = processState();
  std::lock_guard<std::mutex> Guard(P.Lock);
  for (const WindowRecord &R : Rows) {
    // The directory also lists children that other processes own; those have no entry here and are
    // skipped.
    auto It = P.Windows.find(R.Handle);
    if (It != P.Windows.end())
      It->second->Seq = R.Seq;
  }
}

static void setTopmost(Window &W, bool Topmost) {
  updateOwnStyle(W, true, [Topmost](uint32_t Ex) {
    return Topmost ? Ex | WS_EX_TOPMOST : Ex & ~static_cast<uint32_t>(WS_EX_TOPMOST);
  });
}

// Moves a window in the stacking order of its siblings. Only top-level
// windows can be topmost: they stack above every other top-level window.
static void restackOwn(const std::shared_ptr<Window> &W, HWND After) {
  bool Child, Topmost;
  HWND Parent;
  {
    // The facts are copied under the lock so that the style and directory calls below run without
    // it.
    ProcessState &P = processState();
    std::lock_guard<std::mutex> Guard(P.Lock);
    Child = W->Child;
    Parent = W->Parent;
    Topmost = W->ExStyle & WS_EX_TOPMOST;
  }
  directory::Stack Where = directory::Stack::Top;
  uint32_t AfterValue = 0;
  if (After == HWND_TOPMOST || After == HWND_NOTOPMOST) {
    if (Child)
      return;
    // Leaving the topmost band when not in it changes nothing.
    if (After == HWND_NOTOPMOST && !Topmost)
      return;
    // Where keeps its initial Stack::Top for both values, so the window is restacked as well as
    // changing band.
    setTopmost(*W, After == HWND_TOPMOST);
  } else if (After == HWND_BOTTOM) {
    // The topmost bit has to go, or the style would still claim a place above the ordinary
    // windows.
    if (!Child && Topmost)
      setTopmost(*W, false);
    Where = directory::Stack::Bottom;
  } else if (After != HWND_TOP) {
    if (After == W->Handle)
      return;
    std::optional<WindowRecord> Other = windowRecord(After);
    const bool OtherChild = Other && Other->Kind == WindowKind::Child;
    // Only a sibling gives a place; anything else leaves the order alone.
    if (!Other || OtherChild != Child || (Child && Other->Parent != handleValue(Parent)) ||
        Other->Kind == WindowKind::MessageOnly)
      return;
    if (!Child) {
      // Below a topmost window is inside the topmost band, below an
      // ordinary one is outside it.
      bool OtherTopmost = Other->ExStyle & WS_EX_TOPMOST;
      if (OtherTopmost != Topmost)
        setTopmost(*W, OtherTopmost);
    }
    Where = directory::Stack::After;
    AfterValue = Other->Handle;
  }
  // Without a number from the directory the cached Seq stays as it was.
  std::optional<int64_t> Seq = directory::restack(handleValue(W->Handle), Where, AfterValue);
  if (!Seq)
    return;
  {
    ProcessState &P = processState();
    std::lock_guard<std::mutex> Guard(P.Lock);
    W->Seq = *Seq;
  }
  // Placing a child after a sibling can renumber others; for the top or bottom only this window's
  // own Seq is updated.
  if (Child && Where == directory::Stack::After)
    refreshSiblingOrder(Parent);
}

// The steps depend on their order. Handlers run in the middle and may destroy the window, so its
// handle is looked up again after each of the first two messages. The caller must not hold P.Lock,
// which this function takes itself.
DWORD setOwnWindowPos(const std::shared_ptr<Window> &W, HWND InsertAfter, int X, int Y, int Cx,
                      int Cy, UINT Flags) {
  RECT OldRect, OldClient;
  {
    ProcessState &P = processState();
    std::lock_guard<std::mutex> Guard(P.Lock);
    OldRect = W->Rect;
    OldClient = W->Client;
  }
  WINDOWPOS Pos{W->Handle, InsertAfter, X, Y, Cx, Cy, Flags};
  // Unused coordinates are replaced by the current ones, so the handler sees real numbers and the
  // later comparisons work without looking at these flags.
  if (Flags & SWP_NOMOVE) {
    Pos.x = OldRect.left;
    Pos.y = OldRect.top;
  }
  if (Flags & SWP_NOSIZE) {
    Pos.cx = width(OldRect);
    Pos.cy = height(OldRect);
  }
  if (!(Flags & SWP_NOSENDCHANGING))
    callWindow(W, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&Pos));
  if (!localWindow(W->Handle))
    return ERROR_INVALID_WINDOW_HANDLE; // destroyed by its own handler
  // From here on Pos counts, not the arguments, because the WM_WINDOWPOSCHANGING handler may have
  // rewritten place, size, order or flags. A negative size becomes zero.
  RECT NewRect{Pos.x, Pos.y, Pos.x + std::max(Pos.cx, 0), Pos.y + std::max(Pos.cy, 0)};

  if (Pos.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) {
    const bool Show = Pos.flags & SWP_SHOWWINDOW;
    updateOwnStyle(*W, false, [Show](uint32_t S) {
      return Show ? S | WS_VISIBLE : S & ~static_cast<uint32_t>(WS_VISIBLE);
    });
  }

  // The client rectangle is relative to the window, so a plain move leaves it valid and needs no
  // WM_NCCALCSIZE.
  RECT NewClient = OldClient;
  const bool Sized = width(NewRect) != width(OldRect) || height(NewRect) != height(OldRect);
  if (Sized || (Pos.flags & SWP_FRAMECHANGED)) {
    NCCALCSIZE_PARAMS Params{};
    Params.rgrc[0] = NewRect;
    Params.rgrc[1] = OldRect;
    // The old client is shifted out of window-relative form, to match the coordinates of the other
    // two rectangles.
    Params.rgrc[2] = RECT{OldRect.left + OldClient.left, OldRect.top + OldClient.top,
                          OldRect.left + OldClient.right, OldRect.top + OldClient.bottom};
    Params.lppos = &Pos;
    callWindow(W, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&Params));
    if (!localWindow(W->Handle))
      return ERROR_INVALID_WINDOW_HANDLE;
    const RECT &C = Params.rgrc[0];
    // The handler has turned the first rectangle from the new window into the new client; this
    // makes it window-relative again. For a window at (100, 100), {104, 123, 296, 246} becomes {4,
    // 23, 196, 146}.
    NewClient = RECT{C.left - NewRect.left, C.top - NewRect.top, C.right - NewRect.left,
                     C.bottom - NewRect.top};
    NewClient.right = std::max(NewClient.right, NewClient.left);
    NewClient.bottom = std::max(NewClient.bottom, NewClient.top);
  }

  if (!(Pos.flags & SWP_NOZORDER))
    restackOwn(W, Pos.hwndInsertAfter);
  const bool Moved = NewRect.left != OldRect.left || NewRect.top != OldRect.top;
  // Comes before storeGeometry because exposeUnder is given only the window, whose stored
  // rectangle is still the old one here.
  if (!(Pos.flags & SWP_NOREDRAW) && (Moved || Sized))
    exposeUnder(W); // where a child was, its parent shows again
  storeGeometry(*W, NewRect, NewClient);
  if (!(Pos.flags & SWP_NOREDRAW) &&
      (Sized || Moved || (Pos.flags & (SWP_FRAMECHANGED | SWP_SHOWWINDOW)))) {
    // A top-level window that only moved keeps its surface as it is.
    const bool OnlyMovedTop = !W->Child && !Sized && !(Pos.flags & (SWP_FRAMECHANGED | SWP_SHOWWINDOW));
    if (!OnlyMovedTop)
      invalidateOwn(W, nullptr, nullptr, true, true, true);
  }
  if (Pos.flags & SWP_HIDEWINDOW) {
    // By now the new rectangle is stored. This runs even with SWP_NOREDRAW, unlike the call above.
    exposeUnder(W);
    if (W->Tid == currentTid())
      moveFocusFromUnusable(W->Handle);
  }
  // The display gets at most one of these three notices; showing or hiding takes the place of a
  // move notice.
  if (Pos.flags & SWP_SHOWWINDOW)
    displayShown(W->Handle);
  else if (Pos.flags & SWP_HIDEWINDOW)
    displayHidden(W->Handle);
  else if (Moved || Sized)
    displayMoved(W->Handle);
  // Where the host shows it above or below others follows the platform's
  // order, which routes the clicks.
  if (!(Pos.flags & (SWP_NOZORDER | SWP_HIDEWINDOW)))
    displayRestacked(W->Handle);

  // The flags now report what really changed. The client corner is compared in absolute terms: a
  // window that moves 5 right while its left inset shrinks by 5 has not moved its client.
  if (NewRect.left + NewClient.left == OldRect.left + OldClient.left &&
      NewRect.top + NewClient.top == OldRect.top + OldClient.top)
    Pos.flags |= SWP_NOCLIENTMOVE;
  if (width(NewClient) == width(OldClient) && height(NewClient) == height(OldClient))
    Pos.flags |= SWP_NOCLIENTSIZE;
  if (NewRect.left == OldRect.left && NewRect.top == OldRect.top)
    Pos.flags |= SWP_NOMOVE;
  if (!Sized)
    Pos.flags |= SWP_NOSIZE;
  // Sent last, when geometry, order and style are already stored, so a handler that asks for them
  // gets the new values.
  callWindow(W, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&Pos));
  return 0;
}

bool enableOwnWindow(const std::shared_ptr<Window> &W, bool Enable) {
  uint32_t Old = updateOwnStyle(*W, false, [Enable](uint32_t S) {
    return Enable ? S & ~static_cast<uint32_t>(WS_DISABLED) : S | WS_DISABLED;
  });
  const bool WasDisabled = Old & WS_DISABLED;
  // Equality here means a real change: a disabled window being enabled, or an enabled one being
  // disabled. Repeating the current state sends no WM_ENABLE.
  if (WasDisabled == Enable && W->Tid == currentTid()) {
    callWindow(W, WM_ENABLE, Enable ? TRUE : FALSE, 0);
    if (!Enable)
      moveFocusFromUnusable(W->Handle);
  }
  return WasDisabled;
}

LRESULT handleGeometryRequest(const std::shared_ptr<Window> &W, UINT Message, WPARAM Wp,
                              LPARAM Lp) {
  if (Message == WM_TAVISK_ENABLE)
    return enableOwnWindow(W, Wp != 0) ? 1 : 0;
  // The request may come from another process: its size is checked before
  // it is read.
  auto *Copy = reinterpret_cast<const COPYDATASTRUCT *>(Lp);
  if (Message == WM_TAVISK_REDRAW) {
    RedrawRequest R;
    if (!Copy || Copy->cbData != sizeof(R) || !Copy->lpData)
      return ERROR_INVALID_PARAMETER;
    std::memcpy(&R, Copy->lpData, sizeof(R));
    // Clears any older error, so that a code found after a failed RedrawWindow comes from that
    // call; if it set none, the generic code is returned.
    SetLastError(0);
    return RedrawWindow(W->Handle, R.HasRect ? &R.Rect : nullptr, nullptr, R.Flags)
               ? 0
               : static_cast<LRESULT>(GetLastError() ? GetLastError() : ERROR_INVALID_PARAMETER);
  }
  if (Message == WM_TAVISK_INPUT) {
    INPUT In;
    if (!Copy || Copy->cbData != sizeof(In) || !Copy->lpData)
      return ERROR_INVALID_PARAMETER;
    std::memcpy(&In, Copy->lpData, sizeof(In));
    routeForwardedInput(In);
    return 0;
  }
  if (Message == WM_TAVISK_RENDER) {
    if (!Copy || !Copy->lpData || Copy->cbData == 0 || Copy->cbData > 4096)
      return ERROR_INVALID_PARAMETER;
    std::string Path(static_cast<const char *>(Copy->lpData), Copy->cbData);
    // The text is built from the byte count, so it needs no terminator; if there is one, the path
    // ends at the first.
    Path = Path.substr(0, Path.find('\0'));
    return renderOwnToFile(W, static_cast<RenderKind>(Wp), Path);
  }
  // Every message not handled above is read as a PositionRequest, so a new kind of request needs
  // its own branch before this point.
  if (!Copy || Copy->cbData != sizeof(PositionRequest) || !Copy->lpData)
    return ERROR_INVALID_PARAMETER;
  PositionRequest R;
  std::memcpy(&R, Copy->lpData, sizeof(R));
  // The two special values are -1 and -2 cut to 32 bits. Widened to a 64-bit pointer without their
  // sign, they would no longer equal the HWND constants that restackOwn compares with.
  HWND After = R.InsertAfter == 0xFFFFFFFFu   ? HWND_TOPMOST
               : R.InsertAfter == 0xFFFFFFFEu ? HWND_NOTOPMOST
                                              : handleOf(R.InsertAfter);
  return static_cast<LRESULT>(setOwnWindowPos(W, After, R.X, R.Y, R.Cx, R.Cy, R.Flags));
}

// The rectangle of a maximised window: its frame just off the work area (a
// child's: off its parent's client area), unless the window asked for
// another place.
static RECT maximisedRect(const Window &W) {
  // placementFor calls this with P.Lock held, so nothing called from here may take that lock.
  RECT Area = workArea();
  if (W.Child) {
    std::optional<WindowRecord> Parent = windowRecord(W.Parent);
    Area = Parent ? RECT{0, 0, width(Parent->Client), height(Parent->Client)} : RECT{};
  }
  // The left inset serves for all four sides. A work area of {0, 0, 1920, 1040} with a frame of 4
  // gives {-4, -4, 1924, 1044}.
  int Frame = frameInsets(W.Style, W.ExStyle, W.Menu != nullptr).left;
  RECT R{Area.left - Frame, Area.top - Frame, Area.right + Frame, Area.bottom + Frame};
  // Only (-1, -1) means that no place was asked for. A requested place moves the rectangle and
  // keeps its size.
  if (W.MaxPosition.x != -1 || W.MaxPosition.y != -1) {
    R = RECT{W.MaxPosition.x, W.MaxPosition.y, W.MaxPosition.x + width(R),
             W.MaxPosition.y + height(R)};
  }
  return R;
}

// The command is ignored: the change is read from the old style against the current one. On false,
// Rect is left untouched.
bool placementFor(const std::shared_ptr<Window> &W, int, uint32_t OldStyle, RECT &Rect) {
  const bool WasMin = OldStyle & WS_MINIMIZE;
  const bool WasMax = OldStyle & WS_MAXIMIZE;
  ProcessState &P = processState();
  RECT Max;
  {
    std::lock_guard<std::mutex> Guard(P.Lock);
    const bool Min = W->Style & WS_MINIMIZE;
    const bool Maxed = W->Style & WS_MAXIMIZE;
    if (Min && !WasMin) {
      // A maximised window's current rectangle is not its normal one, so Normal is then left alone
      // and only the flag is kept.
      W->RestoreMaximized = WasMax;
      if (!WasMax)
        W->Normal = W->Rect;
      POINT At = W->MinPosition.x == -1 && W->MinPosition.y == -1 ? POINT{ParkedX, ParkedY}
                                                                   : W->MinPosition;
      Rect = RECT{At.x, At.y, At.x + GetSystemMetrics(SM_CXMINIMIZED),
                  At.y + GetSystemMetrics(SM_CYMINIMIZED)};
      return true;
    }
    if (!Min && !Maxed) {
      if (!WasMin && !WasMax)
        return false;
      W->RestoreMaximized = false;
      Rect = W->Normal;
      return true;
    }
    // Only a window that has just become maximised goes on; one still minimised or already
    // maximised stays where it is.
    if (!Maxed || WasMax)
      return false;
    // Coming from minimised, W->Rect is the parking place, and Normal already holds the rectangle
    // to return to.
    if (!WasMin)
      W->Normal = W->Rect;
    Max = maximisedRect(*W);
  }
  Rect = Max;
  // The message can only be delivered on the owner's thread; elsewhere, and for a child, the
  // computed rectangle stands.
  if (W->Tid != currentTid() || W->Child)
    return true;
  // The window may change where it maximises to.
  MINMAXINFO Info{};
  Info.ptMaxSize = {width(Max), height(Max)};
  Info.ptMaxPosition = {Max.left, Max.top};
  Info.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  Info.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
  callWindow(W, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&Info));
  // Only the maximised position and size are read back; the track sizes are offered to the handler
  // but do not limit the result.
  Rect = RECT{Info.ptMaxPosition.x, Info.ptMaxPosition.y,
              Info.ptMaxPosition.x + std::max<LONG>(Info.ptMaxSize.x, 0),
              Info.ptMaxPosition.y + std::max<LONG>(Info.ptMaxSize.y, 0)};
  return true;
}

} // namespace tavisk::user
