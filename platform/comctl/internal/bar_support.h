// What the bar controls share: their state kept beside the window, the
// notifications they send their parent, and the parent's background.
#pragma once

#include "platform/comctl/controls.h"
#include "platform/gdi/gdi.h"
#include "platform/user/internal/control_state.h"

#include <algorithm>
#include <string>

namespace tavisk::comctl {

using tavisk::user::ControlStates;
using tavisk::user::styleOf;

// Sends WM_NOTIFY with Header (filled in here) to the control's parent, or to
// Target when given; the parent's answer.
inline LRESULT sendNotify(HWND Control, UINT Code, NMHDR *Header, HWND Target = nullptr) {
  Header->hwndFrom = Control;
  Header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(Control));
  Header->code = Code;
  if (!Target)
    Target = GetParent(Control);
  if (!Target)
    return 0;
  return SendMessage(Target, WM_NOTIFY, Header->idFrom, reinterpret_cast<LPARAM>(Header));
}

inline LRESULT sendNotify(HWND Control, UINT Code) {
  NMHDR Header{};
  return sendNotify(Control, Code, &Header);
}

// The brush the parent paints this control's background with
// (WM_CTLCOLORSTATIC), the dialog face when it names none.
inline HBRUSH parentBackground(HWND Control, HDC Dc) {
  if (HWND Parent = GetParent(Control)) {
    LRESULT Brush = SendMessage(Parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(Dc),
                                reinterpret_cast<LPARAM>(Control));
    if (Brush)
      return reinterpret_cast<HBRUSH>(Brush);
  }
  return GetSysColorBrush(COLOR_BTNFACE);
}

// The font to draw a control's text with: its own (WM_SETFONT) or the
// system's dialog font.
inline HFONT controlFont(HFONT Own) {
  return Own ? Own : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// WM_PAINT of a control that paints its whole client area itself.
inline LRESULT paintWhole(HWND Window, void (*Paint)(HWND, HDC)) {
  PAINTSTRUCT Ps;
  if (HDC Dc = BeginPaint(Window, &Ps))
    Paint(Window, Dc);
  EndPaint(Window, &Ps);
  return 0;
}

// WM_GETTEXT answered from a control's own text: copied whole or cut to the
// buffer, always terminated; the characters copied.
inline LRESULT copyText(const std::string &Text, WPARAM Size, LPARAM Buffer) {
  if (!Size || !Buffer)
    return 0;
  const size_t N = std::min<size_t>(Text.size(), Size - 1);
  std::copy_n(Text.data(), N, reinterpret_cast<char *>(Buffer));
  reinterpret_cast<char *>(Buffer)[N] = '\0';
  return static_cast<LRESULT>(N);
}

// WM_SETFONT or WM_GETFONT, for a control that keeps its font in Font.
inline LRESULT fontMessage(HWND Window, UINT Message, WPARAM W, LPARAM L, HFONT &Font) {
  if (Message == WM_GETFONT)
    return reinterpret_cast<LRESULT>(Font);
  Font = reinterpret_cast<HFONT>(W);
  if (L)
    InvalidateRect(Window, nullptr, TRUE);
  return 0;
}

inline RECT clientRect(HWND Window) {
  RECT R{};
  GetClientRect(Window, &R);
  return R;
}

// The window procedures of the bar classes (bar_classes.cpp registers them).
LRESULT CALLBACK trackbarProc(HWND Window, UINT Message, WPARAM W, LPARAM L);
LRESULT CALLBACK upDownProc(HWND Window, UINT Message, WPARAM W, LPARAM L);
LRESULT CALLBACK progressProc(HWND Window, UINT Message, WPARAM W, LPARAM L);
LRESULT CALLBACK dateTimeProc(HWND Window, UINT Message, WPARAM W, LPARAM L);
LRESULT CALLBACK tooltipProc(HWND Window, UINT Message, WPARAM W, LPARAM L);
LRESULT CALLBACK statusBarProc(HWND Window, UINT Message, WPARAM W, LPARAM L);
LRESULT CALLBACK toolbarProc(HWND Window, UINT Message, WPARAM W, LPARAM L);

} // namespace tavisk::comctl
