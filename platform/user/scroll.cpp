// Scroll bars: the calls on a window's own bars and on "ScrollBar"
// controls, the window's bars in its frame, and the following of a press.
#include "platform/user/internal/scroll.h"

#include "platform/gdi/gdi.h"
#include "platform/user/internal/metrics.h"
#include "platform/user/internal/own_window.h"
#include "platform/user/internal/state.h"

#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace tavisk::user::scroll {

namespace {

constexpr int BarSize = 16; // SM_CXVSCROLL, SM_CYHSCROLL

// Holds the state of windows' own bars, keyed by window and SB_HORZ or SB_VERT, under one lock.
// windowDestroyed removes the entries.
struct WindowBars {
  std::mutex Lock;
  std::map<std::pair<HWND, int>, State> ByWindow;
};

WindowBars &windowBars() {
  static WindowBars *W = new WindowBars; // never destroyed: used from any thread
  return *W;
}

// Runs Use on the stored state with the lock held; a bar not seen before gets a default State. Use
// must not send messages or call withState or windowState, because the mutex is not recursive and
// the thread would wait for itself.
template <class F> auto withState(HWND Window, int Bar, F &&Use) {
  WindowBars &All = windowBars();
  std::lock_guard<std::mutex> Guard(All.Lock);
  return Use(All.ByWindow[{Window, Bar}]);
}

DWORD styleBit(int Bar) { return Bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL; }

void redrawFrame(HWND Window) {
  RedrawWindow(Window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOERASE | RDW_NOCHILDREN);
}

// Shows or hides a window's bars; the client area follows.
bool showBars(HWND Window, DWORD Bits, bool Show) {
  std::shared_ptr<tavisk::user::Window> Own = localWindow(Window);
  if (!Own)
    return false;
  // updateOwnStyle hands back the style from before the change, so the new one is worked out again
  // below to see whether anything changed.
  const uint32_t Old = updateOwnStyle(*Own, false, [&](uint32_t Style) {
    return Show ? Style | Bits : Style & ~static_cast<uint32_t>(Bits);
  });
  const uint32_t New = Show ? Old | Bits : Old & ~static_cast<uint32_t>(Bits);
  // SWP_FRAMECHANGED makes the window work out its client area again. It is skipped when the style
  // is the same, which spares a needless layout on each SetScrollInfo.
  if (New != Old)
    SetWindowPos(Window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return true;
}

bool validBar(HWND Window, int Bar) {
  if (!IsWindow(Window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (Bar != SB_HORZ && Bar != SB_VERT && Bar != SB_CTL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The state of a window's own bars lives in this process, so another process's window is
  // refused. A control is reached by message and passes.
  if (Bar != SB_CTL && !localWindow(Window)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return true;
}

// The thumb being dragged by this thread.
struct Drag {
  Press P;
  Layout L;
  // Layout and state are kept as they were at the press. positionAt measures from there, so the
  // thumb does not jump if the program changes the scroll state during the drag.
  State Start;
  int Last = 0;
};
thread_local std::optional<Drag> Dragging;

// The message has just 16 bits for the position: 70000 arrives as 4464. The full value is given to
// SetTrack before the tracking message is sent.
void send(const Press &P, WORD Code, int Pos) {
  SendMessage(P.Target, P.Message, MAKEWPARAM(Code, static_cast<WORD>(Pos)),
              reinterpret_cast<LPARAM>(P.Control));
}

} // namespace

State windowState(HWND Window, int Bar) {
  return withState(Window, Bar, [](State &S) { return S; });
}

RECT windowBarRect(HWND Window, int Bar) {
  std::optional<WindowRecord> R = windowRecord(Window);
  std::shared_ptr<tavisk::user::Window> Own = localWindow(Window);
  if (!R || !(R->Style & styleBit(Bar)))
    return RECT{};
  // Coordinates are relative to the window's corner, not the screen. With both bars each stops
  // short of the shared corner: in a 200 by 100 window without insets the vertical bar is (184, 0,
  // 200, 84) and the horizontal one (0, 84, 184, 100).
  const RECT In = frameInsets(R->Style, R->ExStyle, Own && Own->Menu && !Own->Child);
  const LONG W = R->Rect.right - R->Rect.left, H = R->Rect.bottom - R->Rect.top;
  const RECT Inner{In.left, In.top, W - In.right, H - In.bottom};
  const bool Both = (R->Style & (WS_HSCROLL | WS_VSCROLL)) == (WS_HSCROLL | WS_VSCROLL);
  if (Bar == SB_VERT)
    return RECT{Inner.right - BarSize, Inner.top, Inner.right, Inner.bottom - (Both ? BarSize : 0)};
  return RECT{Inner.left, Inner.bottom - BarSize, Inner.right - (Both ? BarSize : 0), Inner.bottom};
}

void paintWindowBars(HWND Window, HDC Dc) {
  RECT Vertical = windowBarRect(Window, SB_VERT), Horizontal = windowBarRect(Window, SB_HORZ);
  const bool Enabled = !(GetWindowLong(Window, GWL_STYLE) & WS_DISABLED);
  // windowBarRect returns an empty rectangle for a bar the style lacks, and that is the test for
  // skipping it.
  if (Vertical.right > Vertical.left) {
    State S = windowState(Window, SB_VERT);
    paint(Dc, Vertical, true, S, Enabled && S.Disabled != ESB_DISABLE_BOTH);
  }
  if (Horizontal.right > Horizontal.left) {
    State S = windowState(Window, SB_HORZ);
    paint(Dc, Horizontal, false, S, Enabled && S.Disabled != ESB_DISABLE_BOTH);
  }
  // With both bars shown neither covers the square where they meet, so it is filled here;
  // otherwise old pixels would stay in it.
  if (Vertical.right > Vertical.left && Horizontal.right > Horizontal.left) {
    RECT Corner{Vertical.left, Horizontal.top, Vertical.right, Horizontal.bottom};
    FillRect(Dc, &Corner, GetSysColorBrush(COLOR_3DFACE));
  }
}

// Without this, a later window given the same handle would start with the old window's range and
// position.
void windowDestroyed(HWND Window) {
  WindowBars &All = windowBars();
  std::lock_guard<std::mutex> Guard(All.Lock);
  All.ByWindow.erase({Window, SB_HORZ});
  All.ByWindow.erase({Window, SB_VERT});
}

void press(const Press &P) {
  const State S = P.Read();
  const Layout L = layout(P.Bar, P.Vertical, S);
  const Part Hit = partAt(L, P.Vertical, P.At);
  if (Hit == Part::None)
    return;
  // A press on an arrow or the track is one complete scroll: its code and the end are sent at
  // once, and no drag begins.
  if (Hit != Part::Thumb) {
    send(P, codeOf(Hit), 0);
    send(P, SB_ENDSCROLL, 0);
    return;
  }
  // Tracking starts at the current position, so a release without movement reports that position.
  // The capture brings later mouse messages to this thread's drag, which dragTakesMessage follows.
  P.SetTrack(S.Pos);
  Dragging = Drag{P, L, S, S.Pos};
  SetCapture(P.Capture);
}

bool dragTakesMessage(const MSG &M) {
  if (!Dragging)
    return false;
  const bool Move = M.message == WM_MOUSEMOVE || M.message == WM_NCMOUSEMOVE;
  const bool Up = M.message == WM_LBUTTONUP || M.message == WM_NCLBUTTONUP;
  if (!Move && !Up)
    return false;
  POINT At{GET_X_LPARAM(M.lParam), GET_Y_LPARAM(M.lParam)};
  // Client-area messages carry client coordinates, while the non-client ones are already in screen
  // coordinates, as is the point of the press.
  if (M.message == WM_MOUSEMOVE || M.message == WM_LBUTTONUP)
    ClientToScreen(M.hwnd, &At);
  // Works on a copy, because the messages sent below run program code that may end or replace the
  // drag.
  Drag D = *Dragging;
  if (Move) {
    const int Pos = positionAt(D.L, D.P.Vertical, D.Start, At, D.P.At);
    // Movement that leaves the position unchanged sends nothing. Last is stored before the send,
    // so a message loop inside the handler sees the new value.
    if (Pos != D.Last) {
      Dragging->Last = Pos;
      D.P.SetTrack(Pos);
      send(D.P, SB_THUMBTRACK, Pos);
    }
    return true;
  }
  // The drag is ended before the final messages go out, so a handler that runs its own message
  // loop does not have its mouse input taken. The position reported is the last one tracked; the
  // release point is not measured.
  Dragging.reset();
  ReleaseCapture();
  send(D.P, SB_THUMBPOSITION, D.Last);
  send(D.P, SB_ENDSCROLL, 0);
  return true;
}

bool defaultMessage(HWND Window, UINT Message, WPARAM W, LPARAM L, LRESULT &Result) {
  Result = 0;
  // A second quick press on a bar is another press, not a double click.
  if ((Message != WM_NCLBUTTONDOWN && Message != WM_NCLBUTTONDBLCLK) ||
      (W != HTVSCROLL && W != HTHSCROLL))
    return false;
  const int Bar = W == HTVSCROLL ? SB_VERT : SB_HORZ;
  RECT Rect;
  GetWindowRect(Window, &Rect);
  RECT BarRect = windowBarRect(Window, Bar);
  // The press arrives in screen coordinates, so the bar is moved from window to screen coordinates
  // to match.
  OffsetRect(&BarRect, Rect.left, Rect.top);
  Press P;
  P.Capture = Window;
  P.Target = Window;
  P.Message = Bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
  P.Bar = BarRect;
  P.Vertical = Bar == SB_VERT;
  P.At = POINT{GET_X_LPARAM(L), GET_Y_LPARAM(L)};
  P.Read = [Window, Bar] { return windowState(Window, Bar); };
  P.SetTrack = [Window, Bar](int Pos) {
    withState(Window, Bar, [Pos](State &S) { S.TrackPos = Pos; });
  };
  // A disabled bar still reports the message as handled, so the click does nothing and goes no
  // further.
  if (windowState(Window, Bar).Disabled != ESB_DISABLE_BOTH)
    press(P);
  return true;
}

} // namespace tavisk::user::scroll

using namespace tavisk::user;
using namespace tavisk::user::scroll;

extern "C" {

int SetScrollInfo(HWND Window, int Bar, LPCSCROLLINFO Info, BOOL Redraw) {
  if (!Info || !validBar(Window, Bar)) {
    if (!Info)
      SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (Bar == SB_CTL)
    return static_cast<int>(SendMessage(Window, SBM_SETSCROLLINFO, Redraw, reinterpret_cast<LPARAM>(Info)));
  // A copy is taken out of the locked section because showing or hiding a bar below sends
  // messages, and painting the frame reads this state under the same lock.
  State After;
  const int Pos = withState(Window, Bar, [&](State &S) {
    const int P = apply(S, *Info);
    After = S;
    return P;
  });
  // A change of position alone leaves the bar's visibility as it is. A new range or page hides a
  // bar that has nothing to scroll, unless SIF_DISABLENOSCROLL asks for it to be kept and
  // disabled.
  if (Info->fMask & (SIF_RANGE | SIF_PAGE)) {
    const bool Needed = scrolls(After);
    if (Info->fMask & SIF_DISABLENOSCROLL) {
      // Kept shown, and disabled while there is nothing to scroll.
      withState(Window, Bar, [&](State &S) { S.Disabled = Needed ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH; });
      showBars(Window, styleBit(Bar), true);
    } else {
      showBars(Window, styleBit(Bar), Needed);
    }
  }
  if (Redraw)
    redrawFrame(Window);
  return Pos;
}

BOOL GetScrollInfo(HWND Window, int Bar, LPSCROLLINFO Info) {
  if (!Info || !validBar(Window, Bar)) {
    if (!Info)
      SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (Bar == SB_CTL)
    return static_cast<BOOL>(SendMessage(Window, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(Info)));
  fill(windowState(Window, Bar), *Info);
  return TRUE;
}

int SetScrollPos(HWND Window, int Bar, int Position, BOOL Redraw) {
  if (!validBar(Window, Bar))
    return 0;
  if (Bar == SB_CTL)
    return static_cast<int>(SendMessage(Window, SBM_SETPOS, static_cast<WPARAM>(Position), Redraw));
  const int Old = withState(Window, Bar, [&](State &S) {
    // Read before apply changes the state, since the caller is owed the earlier position.
    const int Was = S.Pos;
    SCROLLINFO Info{sizeof Info, SIF_POS, 0, 0, 0, Position, 0};
    apply(S, Info);
    return Was;
  });
  if (Redraw)
    redrawFrame(Window);
  return Old;
}

int GetScrollPos(HWND Window, int Bar) {
  if (!validBar(Window, Bar))
    return 0;
  if (Bar == SB_CTL)
    return static_cast<int>(SendMessage(Window, SBM_GETPOS, 0, 0));
  return windowState(Window, Bar).Pos;
}

BOOL SetScrollRange(HWND Window, int Bar, int Min, int Max, BOOL Redraw) {
  if (!validBar(Window, Bar))
    return FALSE;
  if (Bar == SB_CTL) {
    SendMessage(Window, Redraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, static_cast<WPARAM>(Min), Max);
    return TRUE;
  }
  // Goes through SetScrollInfo, so a new range also shows or hides the bar. The page and position
  // are not in the mask.
  SCROLLINFO Info{sizeof Info, SIF_RANGE, Min, Max, 0, 0, 0};
  SetScrollInfo(Window, Bar, &Info, Redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND Window, int Bar, int *Min, int *Max) {
  if (!Min || !Max || !validBar(Window, Bar))
    return FALSE;
  if (Bar == SB_CTL) {
    SendMessage(Window, SBM_GETRANGE, reinterpret_cast<WPARAM>(Min), reinterpret_cast<LPARAM>(Max));
    return TRUE;
  }
  const State S = windowState(Window, Bar);
  *Min = S.Min;
  *Max = S.Max;
  return TRUE;
}

BOOL ShowScrollBar(HWND Window, int Bar, BOOL Show) {
  if (Bar == SB_BOTH) {
    // Checking one bar is enough, as both have the same conditions on the window.
    if (!validBar(Window, SB_VERT))
      return FALSE;
    return showBars(Window, WS_HSCROLL | WS_VSCROLL, Show) ? TRUE : FALSE;
  }
  if (!validBar(Window, Bar))
    return FALSE;
  if (Bar == SB_CTL) {
    ShowWindow(Window, Show ? SW_SHOW : SW_HIDE);
    return TRUE;
  }
  return showBars(Window, styleBit(Bar), Show) ? TRUE : FALSE;
}

BOOL EnableScrollBar(HWND Window, int Bar, UINT Arrows) {
  // The single | makes both calls run; with || the horizontal bar would be left alone whenever the
  // vertical one changed.
  if (Bar == SB_BOTH)
    return EnableScrollBar(Window, SB_VERT, Arrows) | EnableScrollBar(Window, SB_HORZ, Arrows);
  if (!validBar(Window, Bar))
    return FALSE;
  if (Bar == SB_CTL)
    return static_cast<BOOL>(SendMessage(Window, SBM_ENABLE_ARROWS, Arrows, 0));
  // exchange stores the new setting and returns the old one, so the comparison tells whether it
  // changed. Setting the same arrows again returns FALSE and redraws nothing.
  const bool Changed = withState(Window, Bar, [&](State &S) {
    return std::exchange(S.Disabled, Arrows & ESB_DISABLE_BOTH) != (Arrows & ESB_DISABLE_BOTH);
  });
  if (Changed)
    redrawFrame(Window);
  return Changed ? TRUE : FALSE;
}
}
