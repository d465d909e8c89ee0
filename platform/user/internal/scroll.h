// What a scroll bar is (range, page, position, disabled arrows), where its
// parts lie, how it looks, and how a click on it is followed: shared by a
// window's own bars and the "ScrollBar" control.
#pragma once

#include "platform/user/user.h"

#include <functional>

namespace tavisk::user::scroll {

struct State {
  int Min = 0, Max = 0;
  UINT Page = 0;
  int Pos = 0;
  int TrackPos = 0;
  UINT Disabled = 0; // ESB_DISABLE_* bits
};

// The last position the range and page allow.
int lastPos(const State &S);
// Applies the fields Info names, keeping the position in range; returns it.
int apply(State &S, const SCROLLINFO &Info);
void fill(const State &S, SCROLLINFO &Info);
// Whether the range is more than a page, so there is something to scroll.
bool scrolls(const State &S);

enum class Part { None, LineUp, PageUp, Thumb, PageDown, LineDown };

struct Layout {
  RECT Up{}, Down{}, Thumb{}, Track{};
  bool HasThumb = false;
};
Layout layout(const RECT &Bar, bool Vertical, const State &S);
Part partAt(const Layout &L, bool Vertical, POINT P);
// The position a thumb dragged to P (bar coordinates) stands for.
int positionAt(const Layout &L, bool Vertical, const State &S, POINT P, POINT Grab);
// Enabled: the bar as a whole (a window's bar may be disabled by
// SIF_DISABLENOSCROLL, a control by EnableWindow).
void paint(HDC Dc, const RECT &Bar, bool Vertical, const State &S, bool Enabled);

// The SB_ code of a part.
WORD codeOf(Part P);

// A window's own bar's state, made when missing.
State windowState(HWND Window, int Bar);
// The window's bars in window coordinates (empty when not shown).
RECT windowBarRect(HWND Window, int Bar);
void paintWindowBars(HWND Window, HDC Dc);
void windowDestroyed(HWND Window);

// A press on a bar: one step for an arrow or the track, or the start of a
// thumb drag that lasts until the button goes up (SB_THUMBTRACK on the way,
// then SB_THUMBPOSITION), then SB_ENDSCROLL, each sent to Target as Message
// with lParam Control. Bar and At are in screen coordinates; Capture takes
// the mouse while the thumb moves.
struct Press {
  HWND Capture = nullptr;
  HWND Target = nullptr;
  UINT Message = WM_VSCROLL;
  HWND Control = nullptr;
  RECT Bar{};
  bool Vertical = true;
  POINT At{};
  std::function<State()> Read;
  std::function<void(int)> SetTrack;
};
void press(const Press &P);
// While this thread drags a thumb, its mouse moves and the release are the
// drag's, whoever dispatches them: true when Msg was taken.
bool dragTakesMessage(const MSG &Msg);

// DefWindowProc's part for a window's own bars: clicks on them.
bool defaultMessage(HWND Window, UINT Message, WPARAM W, LPARAM L, LRESULT &Result);

} // namespace tavisk::user::scroll
