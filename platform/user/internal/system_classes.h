// The platform's own window classes: the dialog class and the standard
// controls, registered in a process the first time a window of one is made.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/user/user.h"

#include <string>

namespace tavisk::user {

// Registers the system class of that name (case-insensitive) when it is one;
// false for any other name.
bool registerSystemClass(const std::string &Name);

inline constexpr const char *DialogClassName = "#32770";

// The procedures of the system classes, each in its own file.
LRESULT CALLBACK dialogClassProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK buttonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK staticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK editProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK listBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK comboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK scrollBarProc(HWND, UINT, WPARAM, LPARAM);

// Whether Window is one of this process's dialogs.
bool isDialog(HWND Window);

// The colours a control paints with: what its parent answers to
// WM_CTLCOLOR*, set into Dc (a system brush when the parent answers none).
HBRUSH controlColors(HWND Control, HDC Dc, UINT Message);

// The font a control was given with WM_SETFONT, or the dialog font.
HFONT dialogFont(int PointSize);

} // namespace tavisk::user
