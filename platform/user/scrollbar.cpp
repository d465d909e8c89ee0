// "ScrollBar": a scroll bar as a control of its own (SBS_HORZ or SBS_VERT),
// telling its parent with WM_HSCROLL or WM_VSCROLL, from clicks and, with
// the focus, from the arrow, page, Home and End keys.
#include "platform/user/user.h"

#include "platform/gdi/gdi.h"
#include "platform/user/internal/control_state.h"
#include "platform/user/internal/scroll.h"
#include "platform/user/internal/system_classes.h"

#include <utility>

namespace tavisk::user {

namespace {

// Made on first use and held by pointer, so no destructor runs at exit and a window procedure
// called late still finds it.
ControlStates<scroll::State> &states() {
  static auto *S = new ControlStates<scroll::State>; // never destroyed
  return *S;
}

bool vertical(HWND Bar) { return styleOf(Bar) & SBS_VERT; }

// Sent, not posted: the parent has handled the code, and may have moved the position, by the time
// this returns. A bar without a parent tells nobody.
void tellParent(HWND Bar, WORD Code, int Pos) {
  if (HWND Parent = GetParent(Bar))
    SendMessage(Parent, vertical(Bar) ? WM_VSCROLL : WM_HSCROLL,
                MAKEWPARAM(Code, static_cast<WORD>(Pos)), reinterpret_cast<LPARAM>(Bar));
}

void redraw(HWND Bar, WPARAM Redraw) {
  if (Redraw)
    InvalidateRect(Bar, nullptr, FALSE);
}

// Known is separate from the result because SB_LINEUP is 0, the same value an unknown key returns.
WORD keyCode(WPARAM Key, bool &Known) {
  Known = true;
  switch (Key) {
  case VK_UP:
  case VK_LEFT: return SB_LINEUP;
  case VK_DOWN:
  case VK_RIGHT: return SB_LINEDOWN;
  case VK_PRIOR: return SB_PAGEUP;
  case VK_NEXT: return SB_PAGEDOWN;
  case VK_HOME: return SB_TOP;
  case VK_END: return SB_BOTTOM;
  default: Known = false; return 0;
  }
}

} // namespace

LRESULT CALLBACK scrollBarProc(HWND Bar, UINT Message, WPARAM W, LPARAM L) {
  // Held for the whole call, so the state outlives a drop made while a message is still being
  // handled.
  std::shared_ptr<scroll::State> S = states().get(Bar);
  switch (Message) {
  case WM_NCDESTROY:
    states().drop(Bar);
    return DefWindowProc(Bar, Message, W, L);
  case WM_GETDLGCODE:
    // Keeps a dialog from taking the arrow keys to move the focus, so they arrive as WM_KEYDOWN.
    return DLGC_WANTARROWS;
  // The answer is the old position, and the new one is clamped: 200 on 0 to 99 with a page of 10
  // becomes 90.
  case SBM_SETPOS: {
    const int Old = S->Pos;
    SCROLLINFO Info{sizeof Info, SIF_POS, 0, 0, 0, static_cast<int>(W), 0};
    scroll::apply(*S, Info);
    redraw(Bar, L);
    return Old;
  }
  case SBM_GETPOS:
    return S->Pos;
  case SBM_SETRANGE:
  case SBM_SETRANGEREDRAW: {
    const int Old = S->Pos;
    // The page stays as it was unless the new range is smaller, and the position is clamped again.
    SCROLLINFO Info{sizeof Info, SIF_RANGE, static_cast<int>(W), static_cast<int>(L), 0, 0, 0};
    scroll::apply(*S, Info);
    redraw(Bar, Message == SBM_SETRANGEREDRAW);
    return Old;
  }
  case SBM_GETRANGE:
    if (W)
      *reinterpret_cast<int *>(W) = S->Min;
    if (L)
      *reinterpret_cast<int *>(L) = S->Max;
    return 0;
  case SBM_ENABLE_ARROWS: {
    const UINT Old = std::exchange(S->Disabled, static_cast<UINT>(W) & ESB_DISABLE_BOTH);
    InvalidateRect(Bar, nullptr, FALSE);
    return Old != S->Disabled;
  }
  case SBM_SETSCROLLINFO: {
    const auto *Info = reinterpret_cast<const SCROLLINFO *>(L);
    if (!Info)
      return S->Pos;
    // Unlike SBM_SETPOS, this answers the position after clamping.
    const int Pos = scroll::apply(*S, *Info);
    redraw(Bar, W);
    return Pos;
  }
  case SBM_GETSCROLLINFO: {
    auto *Info = reinterpret_cast<SCROLLINFO *>(L);
    if (!Info)
      return FALSE;
    scroll::fill(*S, *Info);
    return TRUE;
  }
  case WM_ENABLE:
    InvalidateRect(Bar, nullptr, FALSE);
    return 0;
  case WM_PAINT: {
    PAINTSTRUCT Paint;
    HDC Dc = BeginPaint(Bar, &Paint);
    RECT Client;
    GetClientRect(Bar, &Client);
    controlColors(Bar, Dc, WM_CTLCOLORSCROLLBAR);
    scroll::paint(Dc, Client, vertical(Bar), *S, IsWindowEnabled(Bar));
    EndPaint(Bar, &Paint);
    return 0;
  }
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK: {
    if (GetWindowLong(Bar, GWL_STYLE) & WS_TABSTOP)
      SetFocus(Bar);
    RECT Client;
    GetClientRect(Bar, &Client);
    // Client and At both go to screen coordinates, so the press compares like with like.
    MapWindowPoints(Bar, nullptr, reinterpret_cast<POINT *>(&Client), 2);
    POINT At{GET_X_LPARAM(L), GET_Y_LPARAM(L)};
    ClientToScreen(Bar, &At);
    scroll::Press P;
    P.Capture = Bar;
    P.Target = GetParent(Bar);
    P.Message = vertical(Bar) ? WM_VSCROLL : WM_HSCROLL;
    P.Control = Bar;
    P.Bar = Client;
    P.Vertical = vertical(Bar);
    P.At = At;
    // The lambdas share ownership of the state, so they stay valid even if the parent destroys the
    // bar during the press. Read copies the state afresh at each call and so sees a position the
    // parent has just set; SetTrack leaves Pos alone.
    P.Read = [S] { return *S; };
    P.SetTrack = [S](int Pos) { S->TrackPos = Pos; };
    if (P.Target && S->Disabled != ESB_DISABLE_BOTH)
      scroll::press(P);
    return 0;
  }
  case WM_KEYDOWN: {
    bool Known = false;
    const WORD Code = keyCode(W, Known);
    if (!Known)
      return 0;
    // One key makes a whole scroll: the code, then its end. The position changes only if the
    // parent sets it.
    tellParent(Bar, Code, 0);
    tellParent(Bar, SB_ENDSCROLL, 0);
    return 0;
  }
  default:
    return DefWindowProc(Bar, Message, W, L);
  }
}

} // namespace tavisk::user
