// Scroll bars: a window's own (WS_HSCROLL, WS_VSCROLL, in its frame) and the
// "ScrollBar" control, with one set of calls. A bar's position runs from its
// minimum to its maximum less the page plus one; a click or a key sends the
// owner WM_HSCROLL or WM_VSCROLL with an SB_ code, and the owner moves the
// position itself.
#pragma once

#include "platform/user/windef.h"

#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3

#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8

#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)

#define ESB_ENABLE_BOTH 0x0000
#define ESB_DISABLE_BOTH 0x0003
#define ESB_DISABLE_LEFT 0x0001
#define ESB_DISABLE_RIGHT 0x0002
#define ESB_DISABLE_UP 0x0001
#define ESB_DISABLE_DOWN 0x0002
#define ESB_DISABLE_LTUP ESB_DISABLE_LEFT
#define ESB_DISABLE_RTDN ESB_DISABLE_RIGHT

// The "ScrollBar" control's messages.
#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_GETRANGE 0x00E3
#define SBM_ENABLE_ARROWS 0x00E4
#define SBM_SETRANGEREDRAW 0x00E6
#define SBM_SETSCROLLINFO 0x00E9
#define SBM_GETSCROLLINFO 0x00EA

typedef struct tagSCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;
} SCROLLINFO, *LPSCROLLINFO;
typedef const SCROLLINFO *LPCSCROLLINFO;

extern "C" {

// Bar is SB_HORZ or SB_VERT (the window's own) or SB_CTL (Window is a
// "ScrollBar" control). Setting a window's range shows its bar when the
// range is more than a page and hides it otherwise, unless
// SIF_DISABLENOSCROLL keeps it, disabled. Returns the new position.
TAVISK_PLATFORM_API int SetScrollInfo(HWND Window, int Bar, LPCSCROLLINFO Info, BOOL Redraw);
TAVISK_PLATFORM_API BOOL GetScrollInfo(HWND Window, int Bar, LPSCROLLINFO Info);
// Returns the previous position.
TAVISK_PLATFORM_API int SetScrollPos(HWND Window, int Bar, int Position, BOOL Redraw);
TAVISK_PLATFORM_API int GetScrollPos(HWND Window, int Bar);
TAVISK_PLATFORM_API BOOL SetScrollRange(HWND Window, int Bar, int Min, int Max, BOOL Redraw);
TAVISK_PLATFORM_API BOOL GetScrollRange(HWND Window, int Bar, int *Min, int *Max);
TAVISK_PLATFORM_API BOOL ShowScrollBar(HWND Window, int Bar, BOOL Show);
// Arrows is an ESB_ value; FALSE when nothing changed.
TAVISK_PLATFORM_API BOOL EnableScrollBar(HWND Window, int Bar, UINT Arrows);
}
