// The user family's umbrella header: windows, window classes, properties,
// message queues, cross-process messages, registered messages and timers.
//
// Windows are real across the processes of a machine root: a window handle is
// a 32-bit number unique in the root, and a shared directory records each
// window's owner, class, title, parent, style and properties, so another
// process can find, query and message it. A window whose process died is no
// longer a window.
//
// Messages between processes carry wParam and lParam as plain numbers. A
// pointer in lParam means nothing in another process, except for the three
// messages whose data is carried along: WM_COPYDATA (the COPYDATASTRUCT and
// its buffer), WM_SETTEXT (the text) and WM_GETTEXT (the text comes back into
// the caller's buffer). Those three cannot be posted (ERROR_MESSAGE_SYNC_ONLY).
#pragma once

#include "platform/kernel/types.h"
#include "platform/user/user_types.h"
#include "platform/user/windef.h"
#include "platform/user/control_types.h"
#include "platform/user/menu_types.h"
#include "platform/user/menu_calls.h"
#include "platform/user/scroll_calls.h"
#include "platform/user/resource_calls.h"
#include "platform/user/dialog_types.h"
#include "platform/user/control_messages.h"
#include "platform/user/rect_calls.h"
#include "platform/user/clipboard.h"

extern "C" {

// ---- Window classes ------------------------------------------------------------
TAVISK_PLATFORM_API ATOM RegisterClass(const WNDCLASS *Class);
TAVISK_PLATFORM_API ATOM RegisterClassEx(const WNDCLASSEX *Class);
TAVISK_PLATFORM_API BOOL UnregisterClass(LPCSTR ClassName, HINSTANCE Instance);
TAVISK_PLATFORM_API BOOL GetClassInfo(HINSTANCE Instance, LPCSTR ClassName, LPWNDCLASS Class);

// ---- Windows --------------------------------------------------------------------
TAVISK_PLATFORM_API HWND CreateWindowEx(DWORD ExStyle, LPCSTR ClassName, LPCSTR WindowName,
                                        DWORD Style, int X, int Y, int Width, int Height,
                                        HWND Parent, HMENU Menu, HINSTANCE Instance,
                                        LPVOID Param);
TAVISK_PLATFORM_API BOOL DestroyWindow(HWND Window);
TAVISK_PLATFORM_API BOOL IsWindow(HWND Window);
TAVISK_PLATFORM_API LRESULT DefWindowProc(HWND Window, UINT Message, WPARAM W, LPARAM L);
TAVISK_PLATFORM_API LRESULT CallWindowProc(WNDPROC Proc, HWND Window, UINT Message, WPARAM W,
                                           LPARAM L);

TAVISK_PLATFORM_API LONG GetWindowLong(HWND Window, int Index);
TAVISK_PLATFORM_API LONG SetWindowLong(HWND Window, int Index, LONG Value);
TAVISK_PLATFORM_API LONG_PTR GetWindowLongPtr(HWND Window, int Index);
TAVISK_PLATFORM_API LONG_PTR SetWindowLongPtr(HWND Window, int Index, LONG_PTR Value);

TAVISK_PLATFORM_API int GetClassName(HWND Window, LPSTR Buffer, int BufferSize);
TAVISK_PLATFORM_API int GetWindowText(HWND Window, LPSTR Buffer, int BufferSize);
TAVISK_PLATFORM_API int GetWindowTextLength(HWND Window);
TAVISK_PLATFORM_API BOOL SetWindowText(HWND Window, LPCSTR Text);
TAVISK_PLATFORM_API DWORD GetWindowThreadProcessId(HWND Window, LPDWORD ProcessId);

TAVISK_PLATFORM_API HWND GetParent(HWND Window);
TAVISK_PLATFORM_API BOOL IsChild(HWND Parent, HWND Window);
TAVISK_PLATFORM_API BOOL IsWindowVisible(HWND Window);
TAVISK_PLATFORM_API BOOL ShowWindow(HWND Window, int Command);
// Minimises a window (it is not destroyed).
TAVISK_PLATFORM_API BOOL CloseWindow(HWND Window);
TAVISK_PLATFORM_API int GetDlgCtrlID(HWND Window);

// ---- Geometry, stacking and placement -----------------------------------------------
// Rectangles are in screen coordinates unless named client. A change of
// another thread's window is made by its owner thread, which hears the
// messages of the change; the call waits for it.
TAVISK_PLATFORM_API BOOL GetWindowRect(HWND Window, LPRECT Rect);
TAVISK_PLATFORM_API BOOL GetClientRect(HWND Window, LPRECT Rect);
TAVISK_PLATFORM_API BOOL MoveWindow(HWND Window, int X, int Y, int Width, int Height, BOOL Repaint);
TAVISK_PLATFORM_API BOOL SetWindowPos(HWND Window, HWND InsertAfter, int X, int Y, int Width,
                                      int Height, UINT Flags);
TAVISK_PLATFORM_API BOOL AdjustWindowRect(LPRECT Rect, DWORD Style, BOOL Menu);
TAVISK_PLATFORM_API BOOL AdjustWindowRectEx(LPRECT Rect, DWORD Style, BOOL Menu, DWORD ExStyle);
TAVISK_PLATFORM_API BOOL ClientToScreen(HWND Window, LPPOINT Point);
TAVISK_PLATFORM_API BOOL ScreenToClient(HWND Window, LPPOINT Point);
TAVISK_PLATFORM_API int MapWindowPoints(HWND From, HWND To, LPPOINT Points, UINT Count);
TAVISK_PLATFORM_API BOOL GetWindowPlacement(HWND Window, WINDOWPLACEMENT *Placement);
TAVISK_PLATFORM_API BOOL SetWindowPlacement(HWND Window, const WINDOWPLACEMENT *Placement);
TAVISK_PLATFORM_API BOOL IsIconic(HWND Window);
TAVISK_PLATFORM_API BOOL IsZoomed(HWND Window);
TAVISK_PLATFORM_API BOOL EnableWindow(HWND Window, BOOL Enable);
TAVISK_PLATFORM_API BOOL IsWindowEnabled(HWND Window);
TAVISK_PLATFORM_API HWND WindowFromPoint(POINT Point);
TAVISK_PLATFORM_API HWND ChildWindowFromPoint(HWND Parent, POINT Point);
TAVISK_PLATFORM_API HWND ChildWindowFromPointEx(HWND Parent, POINT Point, UINT Flags);
TAVISK_PLATFORM_API HWND GetWindow(HWND Window, UINT Command);
TAVISK_PLATFORM_API HWND GetAncestor(HWND Window, UINT Flags);
TAVISK_PLATFORM_API HWND GetTopWindow(HWND Window);
TAVISK_PLATFORM_API HWND SetParent(HWND Window, HWND NewParent);
TAVISK_PLATFORM_API HWND GetDesktopWindow(void);

// ---- Screen metrics and system colours ------------------------------------------------
TAVISK_PLATFORM_API int GetSystemMetrics(int Index);
TAVISK_PLATFORM_API BOOL SystemParametersInfo(UINT Action, UINT UiParam, PVOID Param, UINT WinIni);
TAVISK_PLATFORM_API DWORD GetSysColor(int Index);

// ---- Painting -------------------------------------------------------------------------------
// Each top-level window paints into a backing surface of its size that keeps
// what was drawn until it is invalidated; its children paint into the same
// surface through their visible region. WM_PAINT comes when a thread's
// queue holds nothing else for it.
TAVISK_PLATFORM_API HDC BeginPaint(HWND Window, LPPAINTSTRUCT Paint);
TAVISK_PLATFORM_API BOOL EndPaint(HWND Window, const PAINTSTRUCT *Paint);
TAVISK_PLATFORM_API HDC GetDC(HWND Window);
TAVISK_PLATFORM_API HDC GetWindowDC(HWND Window);
TAVISK_PLATFORM_API int ReleaseDC(HWND Window, HDC Dc);
TAVISK_PLATFORM_API BOOL InvalidateRect(HWND Window, const RECT *Rect, BOOL Erase);
TAVISK_PLATFORM_API BOOL InvalidateRgn(HWND Window, HRGN Region, BOOL Erase);
TAVISK_PLATFORM_API BOOL ValidateRect(HWND Window, const RECT *Rect);
TAVISK_PLATFORM_API BOOL ValidateRgn(HWND Window, HRGN Region);
TAVISK_PLATFORM_API BOOL GetUpdateRect(HWND Window, LPRECT Rect, BOOL Erase);
TAVISK_PLATFORM_API int GetUpdateRgn(HWND Window, HRGN Region, BOOL Erase);
TAVISK_PLATFORM_API BOOL UpdateWindow(HWND Window);
TAVISK_PLATFORM_API BOOL RedrawWindow(HWND Window, const RECT *Rect, HRGN Region, UINT Flags);
// The region (window coordinates) becomes the system's; null removes it.
TAVISK_PLATFORM_API int SetWindowRgn(HWND Window, HRGN Region, BOOL Redraw);
TAVISK_PLATFORM_API int GetWindowRgn(HWND Window, HRGN Region);
TAVISK_PLATFORM_API BOOL SetLayeredWindowAttributes(HWND Window, COLORREF Key, BYTE Alpha,
                                                    DWORD Flags);
TAVISK_PLATFORM_API BOOL GetLayeredWindowAttributes(HWND Window, COLORREF *Key, BYTE *Alpha,
                                                    DWORD *Flags);

// ---- Drawing helpers (classic look, colours from GetSysColor) -------------------------------
// The brush of a system colour, made once and kept for the process;
// deleting it does nothing.
TAVISK_PLATFORM_API HBRUSH GetSysColorBrush(int Index);
TAVISK_PLATFORM_API BOOL DrawEdge(HDC Dc, LPRECT Rect, UINT Edge, UINT Flags);
// An inverting dotted frame: drawing it twice restores the pixels.
TAVISK_PLATFORM_API BOOL DrawFocusRect(HDC Dc, const RECT *Rect);
TAVISK_PLATFORM_API BOOL DrawFrameControl(HDC Dc, LPRECT Rect, UINT Type, UINT State);
// Text is UTF-8; Count is in bytes, -1 for a terminated string. Returns the
// height of the text drawn (with DT_VCENTER or DT_BOTTOM, from the top of
// the rectangle to the bottom of the text).
TAVISK_PLATFORM_API int DrawText(HDC Dc, LPCSTR Text, int Count, LPRECT Rect, UINT Format);

// ---- Keyboard ------------------------------------------------------------------------------
// Each thread keeps the state of the keys as the key messages it has taken
// from its queue left it. TranslateMessage turns a key-down into the
// character of the US layout, with Shift and Caps Lock.
TAVISK_PLATFORM_API SHORT GetKeyState(int Key);
TAVISK_PLATFORM_API BOOL GetKeyboardState(LPBYTE State);
TAVISK_PLATFORM_API HWND SetFocus(HWND Window);
TAVISK_PLATFORM_API HWND GetFocus(void);

// ---- Input ---------------------------------------------------------------------------------
// One router per process takes input (SendInput, keybd_event, mouse_event):
// keys go to the focus window of the foreground window's thread, mouse
// events to the window under the cursor as WM_NCHITTEST answers (or to the
// capture window); input for another process's window is forwarded to it.
// Disabled windows take no input. Double clicks follow the kernel clock.
TAVISK_PLATFORM_API UINT SendInput(UINT Count, LPINPUT Inputs, int Size);
TAVISK_PLATFORM_API void keybd_event(BYTE Key, BYTE Scan, DWORD Flags, ULONG_PTR Extra);
TAVISK_PLATFORM_API void mouse_event(DWORD Flags, DWORD Dx, DWORD Dy, DWORD Data, ULONG_PTR Extra);
TAVISK_PLATFORM_API BOOL GetCursorPos(LPPOINT Point);
TAVISK_PLATFORM_API BOOL SetCursorPos(int X, int Y);
TAVISK_PLATFORM_API HWND SetCapture(HWND Window);
TAVISK_PLATFORM_API BOOL ReleaseCapture(void);
TAVISK_PLATFORM_API HWND GetCapture(void);
TAVISK_PLATFORM_API UINT GetDoubleClickTime(void);
// Always allowed here; one foreground window per machine root.
TAVISK_PLATFORM_API BOOL SetForegroundWindow(HWND Window);
TAVISK_PLATFORM_API HWND GetForegroundWindow(void);
// The popup owned by Owner that was active last (the uppermost shown and
// enabled one), or Owner itself.
TAVISK_PLATFORM_API HWND GetLastActivePopup(HWND Owner);
// Accepted: the router already serves every thread of the process alike.
TAVISK_PLATFORM_API BOOL AttachThreadInput(DWORD AttachFrom, DWORD AttachTo, BOOL Attach);

// ---- Input method --------------------------------------------------------------------------
// There is no input method: windows get no context, and every call that
// would change one is accepted and does nothing.
TAVISK_PLATFORM_API HIMC ImmGetContext(HWND Window);
TAVISK_PLATFORM_API BOOL ImmReleaseContext(HWND Window, HIMC Context);
TAVISK_PLATFORM_API HIMC ImmAssociateContext(HWND Window, HIMC Context);
TAVISK_PLATFORM_API BOOL ImmAssociateContextEx(HWND Window, HIMC Context, DWORD Flags);
TAVISK_PLATFORM_API BOOL ImmGetOpenStatus(HIMC Context);
TAVISK_PLATFORM_API BOOL ImmSetOpenStatus(HIMC Context, BOOL Open);
TAVISK_PLATFORM_API BOOL ImmSetCompositionWindow(HIMC Context, LPCOMPOSITIONFORM Form);
TAVISK_PLATFORM_API BOOL ImmNotifyIME(HIMC Context, DWORD Action, DWORD Index, DWORD Value);
TAVISK_PLATFORM_API BOOL ImmDisableIME(DWORD ThreadId);

// ---- Icons and cursors ---------------------------------------------------------------------
// Made from PNG data (at most 256 pixels a side; a cursor with its hot spot,
// an icon's is its centre), or the system's (LoadIcon and LoadCursor with no
// instance and an IDI_ or IDC_ id), which are shared and never destroyed.
TAVISK_PLATFORM_API HICON CreateIconFromPng(const BYTE *Data, DWORD Size, BOOL Icon, int HotX,
                                            int HotY);
// The size and hot spot of an icon or cursor.
TAVISK_PLATFORM_API BOOL GetIconGeometry(HICON Icon, SIZE *Size, POINT *HotSpot);
TAVISK_PLATFORM_API HICON LoadIcon(HINSTANCE Instance, LPCSTR Name);
TAVISK_PLATFORM_API HCURSOR LoadCursor(HINSTANCE Instance, LPCSTR Name);
TAVISK_PLATFORM_API BOOL DestroyIcon(HICON Icon);
TAVISK_PLATFORM_API BOOL DestroyCursor(HCURSOR Cursor);
// Draws with the icon's alpha over what the DC holds (or over Background
// when given), scaled to Width x Height (0: the image's size, or the
// system's icon or cursor size with DI_DEFAULTSIZE).
TAVISK_PLATFORM_API BOOL DrawIconEx(HDC Dc, int X, int Y, HICON Icon, int Width, int Height,
                                    UINT Step, HBRUSH Background, UINT Flags);
TAVISK_PLATFORM_API BOOL DrawIcon(HDC Dc, int X, int Y, HICON Icon);
// The cursor of the process, chosen by the windows under it through
// WM_SETCURSOR as the mouse moves; it shows while the display count that
// ShowCursor raises and lowers is 0 or more.
TAVISK_PLATFORM_API HCURSOR SetCursor(HCURSOR Cursor);
TAVISK_PLATFORM_API HCURSOR GetCursor(void);
TAVISK_PLATFORM_API int ShowCursor(BOOL Show);

// ---- Properties -------------------------------------------------------------------
TAVISK_PLATFORM_API BOOL SetProp(HWND Window, LPCSTR Name, HANDLE Data);
TAVISK_PLATFORM_API HANDLE GetProp(HWND Window, LPCSTR Name);
TAVISK_PLATFORM_API HANDLE RemoveProp(HWND Window, LPCSTR Name);

// ---- Finding and enumerating ---------------------------------------------------------
TAVISK_PLATFORM_API HWND FindWindow(LPCSTR ClassName, LPCSTR WindowName);
TAVISK_PLATFORM_API HWND FindWindowEx(HWND Parent, HWND ChildAfter, LPCSTR ClassName,
                                      LPCSTR WindowName);
TAVISK_PLATFORM_API BOOL EnumWindows(WNDENUMPROC Proc, LPARAM Param);
TAVISK_PLATFORM_API BOOL EnumChildWindows(HWND Parent, WNDENUMPROC Proc, LPARAM Param);

// ---- Messages ----------------------------------------------------------------------------
TAVISK_PLATFORM_API BOOL PostMessage(HWND Window, UINT Message, WPARAM W, LPARAM L);
TAVISK_PLATFORM_API BOOL PostThreadMessage(DWORD ThreadId, UINT Message, WPARAM W, LPARAM L);
TAVISK_PLATFORM_API LRESULT SendMessage(HWND Window, UINT Message, WPARAM W, LPARAM L);
TAVISK_PLATFORM_API LRESULT SendMessageTimeout(HWND Window, UINT Message, WPARAM W, LPARAM L,
                                               UINT Flags, UINT TimeoutMs,
                                               PDWORD_PTR Result);
TAVISK_PLATFORM_API BOOL SendNotifyMessage(HWND Window, UINT Message, WPARAM W, LPARAM L);
TAVISK_PLATFORM_API BOOL GetMessage(LPMSG Msg, HWND Window, UINT FilterMin, UINT FilterMax);
TAVISK_PLATFORM_API BOOL PeekMessage(LPMSG Msg, HWND Window, UINT FilterMin, UINT FilterMax,
                                     UINT RemoveFlags);
TAVISK_PLATFORM_API LRESULT DispatchMessage(const MSG *Msg);
TAVISK_PLATFORM_API BOOL TranslateMessage(const MSG *Msg);
TAVISK_PLATFORM_API void PostQuitMessage(int ExitCode);
TAVISK_PLATFORM_API BOOL WaitMessage(void);
TAVISK_PLATFORM_API DWORD MsgWaitForMultipleObjects(DWORD Count, const HANDLE *Handles,
                                                    BOOL WaitAll, DWORD Milliseconds,
                                                    DWORD WakeMask);
TAVISK_PLATFORM_API DWORD MsgWaitForMultipleObjectsEx(DWORD Count, const HANDLE *Handles,
                                                      DWORD Milliseconds, DWORD WakeMask,
                                                      DWORD Flags);
TAVISK_PLATFORM_API BOOL InSendMessage(void);
TAVISK_PLATFORM_API DWORD InSendMessageEx(LPVOID Reserved);
TAVISK_PLATFORM_API BOOL ReplyMessage(LRESULT Result);
TAVISK_PLATFORM_API DWORD GetQueueStatus(UINT Flags);

TAVISK_PLATFORM_API UINT RegisterWindowMessage(LPCSTR Name);

// ---- Timers ------------------------------------------------------------------------------
TAVISK_PLATFORM_API UINT_PTR SetTimer(HWND Window, UINT_PTR Id, UINT ElapseMs, TIMERPROC Proc);
TAVISK_PLATFORM_API BOOL KillTimer(HWND Window, UINT_PTR Id);

} // extern "C"

inline HWND CreateWindow(LPCSTR ClassName, LPCSTR WindowName, DWORD Style, int X, int Y,
                         int Width, int Height, HWND Parent, HMENU Menu, HINSTANCE Instance,
                         LPVOID Param) {
  return CreateWindowEx(0, ClassName, WindowName, Style, X, Y, Width, Height, Parent, Menu,
                        Instance, Param);
}

// The -A spellings the suite's code uses.
#define RegisterClassA RegisterClass
#define RegisterClassExA RegisterClassEx
#define UnregisterClassA UnregisterClass
#define GetClassInfoA GetClassInfo
#define CreateWindowA CreateWindow
#define CreateWindowExA CreateWindowEx
#define DefWindowProcA DefWindowProc
#define CallWindowProcA CallWindowProc
#define GetWindowLongA GetWindowLong
#define SetWindowLongA SetWindowLong
#define GetWindowLongPtrA GetWindowLongPtr
#define SetWindowLongPtrA SetWindowLongPtr
#define GetClassNameA GetClassName
#define GetWindowTextA GetWindowText
#define GetWindowTextLengthA GetWindowTextLength
#define SetWindowTextA SetWindowText
#define SetPropA SetProp
#define GetPropA GetProp
#define RemovePropA RemoveProp
#define FindWindowA FindWindow
#define FindWindowExA FindWindowEx
#define PostMessageA PostMessage
#define PostThreadMessageA PostThreadMessage
#define SendMessageA SendMessage
#define SendMessageTimeoutA SendMessageTimeout
#define SendNotifyMessageA SendNotifyMessage
#define GetMessageA GetMessage
#define PeekMessageA PeekMessage
#define DispatchMessageA DispatchMessage
#define RegisterWindowMessageA RegisterWindowMessage
#define SystemParametersInfoA SystemParametersInfo
#define DrawTextA DrawText
#define LoadIconA LoadIcon
#define LoadCursorA LoadCursor
