// Constants, callbacks and structures of windows and message queues.
#pragma once

#include "platform/kernel/errors.h"
#include "platform/kernel/types.h"
#include "platform/user/windef.h"

// A repeated typedef of the same type is harmless should the kernel family
// add it too.
typedef DWORD_PTR *PDWORD_PTR;

// ---- Callbacks ---------------------------------------------------------------

typedef LRESULT(CALLBACK *WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// Receives the window (null for a thread timer), WM_TIMER, the timer's id and a tick count in
// milliseconds. SetTimer stores the pointer with the timer, so the function must stay loaded until
// the timer is killed or replaced.
typedef void(CALLBACK *TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
// Returning FALSE ends the enumeration early; the LPARAM is the caller's own value handed through.
typedef BOOL(CALLBACK *WNDENUMPROC)(HWND, LPARAM);

// ---- Structures ----------------------------------------------------------------

typedef struct tagMSG {
  // Null for a message that belongs to the thread rather than to a window, such as WM_TIMER from a
  // timer set without a window.
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG, *PMSG, *LPMSG;

typedef struct tagWNDCLASS {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  // Extra bytes kept per window, reached through GetWindowLong with offsets from 0 up; the
  // negative GWL_ indices name the fixed values instead, so the two cannot collide.
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  // Besides a real brush this may hold a system colour index plus one, cast to HBRUSH; the added
  // one keeps colour 0 distinct from null.
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
} WNDCLASS, *PWNDCLASS, *LPWNDCLASS, WNDCLASSA;

// Not WNDCLASS with a tail: cbSize comes first and shifts the fields after it, so a pointer to one
// cannot be cast to the other.
typedef struct tagWNDCLASSEX {
  // The caller sets this to sizeof(WNDCLASSEX) before registering.
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
} WNDCLASSEX, *PWNDCLASSEX, *LPWNDCLASSEX, WNDCLASSEXA;

// The fields mirror CreateWindowEx's parameters in exactly reverse order, from Param back to
// ExStyle. Hence cy stands before cx and y before x, which a positional initialiser must respect.
typedef struct tagCREATESTRUCT {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  // Signed, unlike the DWORD passed to CreateWindowEx: a WS_POPUP style reads as negative here, so
  // test bits rather than compare sizes.
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCT, *LPCREATESTRUCT, CREATESTRUCTA;

// WM_COPYDATA's lParam. Between processes the cbData bytes at lpData travel
// with the message; the receiver sees a copy valid for the call.
typedef struct tagCOPYDATASTRUCT {
  ULONG_PTR dwData;
  DWORD cbData;
  PVOID lpData;
} COPYDATASTRUCT, *PCOPYDATASTRUCT;

// ---- Special window handles -------------------------------------------------

#define HWND_DESKTOP ((HWND)0)
// Same value as HWND_DESKTOP and as null; only the parameter it is passed to, such as InsertAfter
// of SetWindowPos, gives it this meaning.
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
// The step through LONG_PTR widens the negative number to pointer size before it becomes a handle.
#define HWND_TOPMOST ((HWND)(LONG_PTR)-1)
#define HWND_NOTOPMOST ((HWND)(LONG_PTR)-2)
#define HWND_MESSAGE ((HWND)(LONG_PTR)-3)
#define HWND_BROADCAST ((HWND)0xffff)

// The WORD cast keeps the low 16 bits, so the result passes IS_INTRESOURCE: 0x1C001 becomes
// 0xC001. It is a number in a pointer's place and must not be read as a string.
#define MAKEINTATOM(i) ((LPCSTR)((ULONG_PTR)((WORD)(i))))
#ifndef IS_INTRESOURCE
// True when nothing is set above bit 15: 0xC001 passes, 0x10000 does not. Null passes too, so
// check for it first where it means something else.
#define IS_INTRESOURCE(p) (((ULONG_PTR)(p) >> 16) == 0)
#endif
#define CW_USEDEFAULT ((int)0x80000000)

// ---- Messages -------------------------------------------------------------------

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUERYENDSESSION 0x0011
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_ENDSESSION 0x0016
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_TIMECHANGE 0x001E
#define WM_GETMINMAXINFO 0x0024
#define WM_COPYDATA 0x004A
#define WM_NOTIFY 0x004E
// The display's size or colour depth changed: wParam bits per pixel, lParam width and height.
#define WM_DISPLAYCHANGE 0x007E
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
// Inclusive bounds for the GetMessage and PeekMessage filters. WM_KEYFIRST equals WM_KEYDOWN, so
// both cannot be cases of one switch; the mouse range below starts the same way.
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_KEYLAST 0x0109
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_MOUSELAST 0x020D
#define WM_POWERBROADCAST 0x0218
#define WM_DEVICECHANGE 0x0219
// From here to 0x7FFF the numbers are private to a window class, so one number can mean different
// things to different classes. WM_APP starts the range for an application's own messages.
#define WM_USER 0x0400
#define WM_APP 0x8000

// ---- Window styles -------------------------------------------------------------

#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
// Two bits, WS_BORDER and WS_DLGFRAME together. Test it with (style & WS_CAPTION) == WS_CAPTION,
// since a window with only a border also gives a nonzero result.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
// Shares its bit with WS_GROUP, as WS_MAXIMIZEBOX does with WS_TABSTOP: the box styles apply to
// windows with a caption, the other two to controls in a dialog. Check the kind of window before
// reading either bit.
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
// Comes to 0x00CF0000; WS_OVERLAPPED adds no bit, so it cannot be tested for with a mask.
#define WS_OVERLAPPEDWINDOW \
  (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_CHILDWINDOW WS_CHILD

#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_APPWINDOW 0x00040000L

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_GLOBALCLASS 0x4000

// ---- Window data indices ----------------------------------------------------------

#define GWL_WNDPROC (-4)
#define GWL_HINSTANCE (-6)
#define GWL_HWNDPARENT (-8)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
// Same numbers as the GWL_ names, meant for GetWindowLongPtr and SetWindowLongPtr, whose LONG_PTR
// holds a whole pointer where LONG may cut it off.
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWLP_USERDATA (-21)

// ---- ShowWindow commands ------------------------------------------------------------

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// ---- Queue flags --------------------------------------------------------------------

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

#define SMTO_NORMAL 0x0000
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002
#define SMTO_NOTIMEOUTIFNOTHUNG 0x0008

#define QS_KEY 0x0001
#define QS_MOUSEMOVE 0x0002
#define QS_MOUSEBUTTON 0x0004
#define QS_POSTMESSAGE 0x0008
#define QS_TIMER 0x0010
#define QS_PAINT 0x0020
#define QS_SENDMESSAGE 0x0040
#define QS_HOTKEY 0x0080
#define QS_ALLPOSTMESSAGE 0x0100
#define QS_RAWINPUT 0x0400
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY | QS_RAWINPUT)
// Comes to 0x04BF. QS_SENDMESSAGE is left out and joins only in QS_ALLINPUT (0x04FF);
// QS_ALLPOSTMESSAGE is in neither.
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_ALLEVENTS | QS_SENDMESSAGE)

// Flags of MsgWaitForMultipleObjectsEx; the plain call takes a BOOL for waiting on all instead.
#define MWMO_WAITALL 0x0001
#define MWMO_ALERTABLE 0x0002
#define MWMO_INPUTAVAILABLE 0x0004

#define ISMEX_NOSEND 0x00000000
#define ISMEX_SEND 0x00000001
#define ISMEX_NOTIFY 0x00000002
// Combined with ISMEX_SEND once ReplyMessage has answered, so the sender still waits only if
// ISMEX_SEND is set and this is not.
#define ISMEX_REPLIED 0x00000008

// SetTimer clamps to these bounds instead of failing: 0 becomes 10 ms, and 0xFFFFFFFF becomes
// 0x7FFFFFFF, about 24.8 days.
#define USER_TIMER_MINIMUM 0x0000000A
#define USER_TIMER_MAXIMUM 0x7FFFFFFF

// The most messages one thread's queue holds posted at once; a further post
// fails with ERROR_NOT_ENOUGH_QUOTA.
#define USER_POSTED_MESSAGE_LIMIT 10000

// ---- Last-error codes of this family (those the kernel family does not list) ----------

#ifndef ERROR_MESSAGE_SYNC_ONLY
#define ERROR_MESSAGE_SYNC_ONLY 1159L
#endif
#ifndef ERROR_REVISION_MISMATCH
// The kernel family's errors.h is included above, so a definition there wins and the guard
// prevents a clashing second one.
#define ERROR_REVISION_MISMATCH 1306L
#endif
#ifndef ERROR_TLW_WITH_WSCHILD
#define ERROR_TLW_WITH_WSCHILD 1406L
#endif
#ifndef ERROR_CANNOT_FIND_WND_CLASS
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#endif
#ifndef ERROR_WINDOW_OF_OTHER_THREAD
#define ERROR_WINDOW_OF_OTHER_THREAD 1408L
#endif
#ifndef ERROR_CLASS_HAS_WINDOWS
#define ERROR_CLASS_HAS_WINDOWS 1412L
#endif
#ifndef ERROR_INVALID_INDEX
#define ERROR_INVALID_INDEX 1413L
#endif
#ifndef ERROR_INVALID_THREAD_ID
#define ERROR_INVALID_THREAD_ID 1444L
#endif
#ifndef ERROR_INVALID_MESSAGE
#define ERROR_INVALID_MESSAGE 1002L
#endif

#include "platform/user/geometry_types.h"
#include "platform/user/paint_types.h"
#include "platform/user/input_types.h"
#include "platform/user/icon_types.h"
#include "platform/user/notify_types.h"
