// The manager window's commands and messages: what its menu, its dialogs, a
// second start of the program and the recording thread send or post to it.
#pragma once

#include "platform/kernel/types.h"
#include "platform/user/user.h"

namespace schedmgr {

// Commands (WM_COMMAND) of the tray menu 130 and the dialogs.
inline constexpr UINT ID_RM_EXIT = 32771;
inline constexpr UINT ID_RM_SHOW_MAIN = 32772;
inline constexpr UINT ID_RM_STOP_REC = 32774;
inline constexpr UINT ID_RM_HELP = 32782;
inline constexpr UINT ID_RM_POWER_ACTION = 32785;
inline constexpr UINT ID_RM_POWER_SETTINGS = 32793;

// Messages of the window's interface.
inline constexpr UINT WM_SECOND_SWITCH = 1778;
inline constexpr UINT WM_STANDBY_REQUEST = 1779;
inline constexpr UINT WM_STOP_RECORDING = 1782;
inline constexpr UINT WM_FATAL_ERROR = 1784;
inline constexpr UINT WM_CLOSE_MANAGER = 1785;
inline constexpr UINT WM_EXIT_REQUEST = 1790;
inline constexpr UINT WM_WAKE_INIT = 1924;
// The tray icon: its id and callback message.
inline constexpr UINT TrayIconId = 100;
inline constexpr UINT WM_TRAY_NOTIFY = 1524;

// The window's class and title, by which other programs find it.
inline constexpr const char *RostrelName = "Rostrel";
// The process's single-instance mutex, and the one the network server
// tests before it starts a manager: the manager holds both.
inline constexpr const char *ManagerMutex = "Kvl_R";
inline constexpr const char *ServerSeenMutex = "schedmgr_is_Now_Running.";

// The manager's per-user settings.
inline constexpr const char *RostrelKey = "Software\\Corvane Corporation\\Tavisk\\Rostrel";
inline constexpr const char *SuiteKeyPath = "Software\\Corvane Corporation\\Tavisk";

// Scheduler timers of the window.
inline constexpr UINT_PTR TimerSchedule = 7;
inline constexpr UINT_PTR TimerKeepAwake = 8;

} // namespace schedmgr
