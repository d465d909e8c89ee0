// The notification area ("tray"): icons that programs add with
// Shell_NotifyIcon, kept in one model per machine root that every process
// sees (run/shell/tray.sqlite). There is no tray to draw them on yet; the
// model holds what such a host would show, and clicks reach the owners
// through clickTrayIcon, as a host would send them.
#pragma once

#include "platform/kernel/types.h"
#include "platform/user/user.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#define NIM_ADD 0x00000000u
#define NIM_MODIFY 0x00000001u
#define NIM_DELETE 0x00000002u
#define NIM_SETFOCUS 0x00000003u
#define NIM_SETVERSION 0x00000004u

#define NIF_MESSAGE 0x00000001u
#define NIF_ICON 0x00000002u
#define NIF_TIP 0x00000004u
#define NIF_STATE 0x00000008u
#define NIF_INFO 0x00000010u
#define NIF_GUID 0x00000020u

#define NIS_HIDDEN 0x00000001u
#define NIS_SHAREDICON 0x00000002u

#define NOTIFYICON_VERSION 3
#define NOTIFYICON_VERSION_4 4

// Sent with the callback message under NOTIFYICON_VERSION and later.
#define NIN_SELECT (WM_USER + 0)
#define NIN_KEYSELECT (WM_USER + 1)

typedef struct _NOTIFYICONDATA {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  CHAR szTip[128];
  DWORD dwState;
  DWORD dwStateMask;
  CHAR szInfo[256];
  union {
    UINT uTimeout;
    UINT uVersion;
  };
  CHAR szInfoTitle[64];
  DWORD dwInfoFlags;
  GUID guidItem;
  HICON hBalloonIcon;
} NOTIFYICONDATA, *PNOTIFYICONDATA;

// The sizes of the record's earlier forms: the first had a 64-byte tip and
// ended there; the second ends before guidItem, the third before
// hBalloonIcon.
#define NOTIFYICONDATA_V1_SIZE (offsetof(NOTIFYICONDATA, szTip) + 64)
#define NOTIFYICONDATA_V2_SIZE offsetof(NOTIFYICONDATA, guidItem)
#define NOTIFYICONDATA_V3_SIZE offsetof(NOTIFYICONDATA, hBalloonIcon)

extern "C" {

// NIM_ADD needs a live owner window and a new (window, id) pair; NIM_MODIFY,
// NIM_DELETE, NIM_SETFOCUS and NIM_SETVERSION an icon that exists. Besides
// the sizes above, cbSize may be one of the sizes that programs built for
// 32-bit pass for the same forms (88, 488, 504 and 508 bytes); any other
// size fails. The tip is cut to its field less the terminating NUL (63 or
// 127 bytes) at a character boundary.
TAVISK_PLATFORM_API BOOL Shell_NotifyIcon(DWORD Message, PNOTIFYICONDATA Data);

} // extern "C"

#define Shell_NotifyIconA Shell_NotifyIcon
#define NOTIFYICONDATAA NOTIFYICONDATA

namespace tavisk::shell {

// One icon of the machine root's tray model.
struct TrayIcon {
  HWND Owner = nullptr;
  UINT Id = 0;
  UINT CallbackMessage = 0; // 0: the owner hears nothing
  uint64_t Icon = 0;        // the owner's icon handle, as a number
  std::string Tip;
  DWORD State = 0;          // NIS_ flags
  UINT Version = 0;         // 0, NOTIFYICON_VERSION or NOTIFYICON_VERSION_4
  std::string Info;         // balloon text and title
  std::string InfoTitle;
};

// The icons of live owners, in the order they were added. Icons of owners
// that are no longer windows are removed on the way.
TAVISK_PLATFORM_API std::vector<TrayIcon> trayIcons();

// What the tray host does when the user acts on an icon: posts the owner
// its callback message. Mouse is the mouse message (WM_LBUTTONDBLCLK, ...):
// before version 4, wParam is the icon's id and lParam the mouse message;
// with version 4, wParam holds the point and lParam the message in its low
// and the id in its high word. FALSE when there is no such icon or it has
// no callback message.
TAVISK_PLATFORM_API BOOL clickTrayIcon(HWND Owner, UINT Id, UINT Mouse, POINT At = {});

// The tray host started again: its icons are gone, and every top-level
// window of the machine root is posted the registered message
// "TaskbarCreated" so its program can add its icons again. Returns the
// number of windows told.
TAVISK_PLATFORM_API int restartTrayHost();

} // namespace tavisk::shell
