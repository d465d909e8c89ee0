// The system's notices to top-level windows: power, end of session, console
// session changes, devices and display. tavisk-session sends them, playing
// the system's part; programs answer them in their window procedures.
//
// Console session notices go only to windows registered through
// "WTSRegisterSessionNotification" of the "wtsapi32" module, which programs
// load by name. The registration is a property of the window, so the tool
// (another process) finds it in the window directory.
#pragma once

#include "platform/kernel/types.h"
#include "platform/user/user.h"

// WM_POWERBROADCAST events (wParam).
#define PBT_APMQUERYSUSPEND 0x0000
#define PBT_APMQUERYSTANDBY 0x0001
#define PBT_APMQUERYSUSPENDFAILED 0x0002
#define PBT_APMQUERYSTANDBYFAILED 0x0003
#define PBT_APMSUSPEND 0x0004
#define PBT_APMSTANDBY 0x0005
#define PBT_APMRESUMECRITICAL 0x0006
#define PBT_APMRESUMESUSPEND 0x0007
#define PBT_APMRESUMESTANDBY 0x0008
#define PBT_APMBATTERYLOW 0x0009
#define PBT_APMPOWERSTATUSCHANGE 0x000A
#define PBT_APMOEMEVENT 0x000B
#define PBT_APMRESUMEAUTOMATIC 0x0012
// lParam of a query: the user may be asked.
#define PBTF_APMRESUMEFROMFAILURE 0x00000001
// The answer that refuses a suspend query.
#define BROADCAST_QUERY_DENY 0x424D5144

#define WM_DISPLAYCHANGE 0x007E
#define WM_WTSSESSION_CHANGE 0x02B1

// WM_DEVICECHANGE events (wParam).
#define DBT_DEVNODES_CHANGED 0x0007
#define DBT_DEVICEARRIVAL 0x8000
#define DBT_DEVICEREMOVECOMPLETE 0x8004

// WM_WTSSESSION_CHANGE events (wParam); lParam is the session id.
#define WTS_CONSOLE_CONNECT 0x1
#define WTS_CONSOLE_DISCONNECT 0x2
#define WTS_REMOTE_CONNECT 0x3
#define WTS_REMOTE_DISCONNECT 0x4
#define WTS_SESSION_LOGON 0x5
#define WTS_SESSION_LOGOFF 0x6
#define WTS_SESSION_LOCK 0x7
#define WTS_SESSION_UNLOCK 0x8

#define NOTIFY_FOR_THIS_SESSION 0
#define NOTIFY_FOR_ALL_SESSIONS 1

// The exports of the "wtsapi32" module, for GetProcAddress.
typedef BOOL(WINAPI *PWTSREGISTERSESSIONNOTIFICATION)(HWND Window, DWORD Flags);
typedef BOOL(WINAPI *PWTSUNREGISTERSESSIONNOTIFICATION)(HWND Window);

namespace tavisk::shell {

// The window property that marks a registered window; its value is the
// registration's flags plus one.
inline constexpr const char *SessionNotifyProperty = "TaviskSessionNotification";

} // namespace tavisk::shell
