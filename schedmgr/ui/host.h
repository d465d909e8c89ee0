// What the manager's dialogs need of the Rostrel window (CSchedmgrWnd), and
// the entry points through which the window shows them.
//
// The dialogs never reach into the window: they read the task list and the
// recording state through RostrelHost, tell it what the user did, and send
// it the commands they do not answer themselves (power action, stop, quit,
// help) as WM_COMMAND, so the window's own handlers and their checks run.
// A test gives a fake host.
//
// Threading: every call runs on the window's (and the dialogs') thread.
// The reads take the window's task-list lock themselves.
#pragma once

#include "schedmgr/sched/reserve.h"

#include "platform/kernel/types.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace schedmgr::ui {

// The window's commands (WM_COMMAND ids of the Rostrel window and menu 130).
inline constexpr UINT ID_RM_EXIT = 32771;
inline constexpr UINT ID_RM_SHOW_MAIN = 32772;
inline constexpr UINT ID_RM_STOP_REC = 32774;
inline constexpr UINT ID_RM_CLOSE_MAIN = 32775;
inline constexpr UINT ID_RM_NEW = 32776;
inline constexpr UINT ID_RM_CHANGE = 32777;
inline constexpr UINT ID_RM_MOVE = 32778;
inline constexpr UINT ID_RM_EXTEND = 32779;
inline constexpr UINT ID_RM_DELETE = 32780;
inline constexpr UINT ID_RM_PLAY = 32781;
inline constexpr UINT ID_RM_HELP = 32782;
inline constexpr UINT ID_RM_ABOUT = 32784;
inline constexpr UINT ID_RM_POWER_ACTION = 32785;
inline constexpr UINT ID_RM_VIEW = 32790;
inline constexpr UINT ID_RM_TEST2 = 32791;
inline constexpr UINT ID_RM_POWER_SETTINGS = 32793;

// The tray icon's id and callback message.
inline constexpr UINT TrayIconId = 100;
inline constexpr UINT WM_TRAY_NOTIFY = 1524;

// The open message dialogs of the process, so the same text is never shown
// twice at a time (CSchedmgrApp keeps one; the dialogs add and remove
// themselves under its lock).
class NoticeWindowList {
public:
  // True when another window of the list shows Text (byte for byte).
  bool showsText(const std::string &Text, HWND Except);
  void add(HWND Window, const std::string &Text);
  void remove(HWND Window);
  size_t size();

private:
  struct Item {
    HWND Window;
    std::string Text;
  };
  std::mutex Lock;
  std::vector<Item> Items;
};

class RostrelHost {
public:
  virtual ~RostrelHost() = default;

  // ---- The window ----------------------------------------------------------------
  // The Rostrel window: the dialogs' parent, where their commands go.
  virtual HWND window() = 0;
  // The application's list of open message dialogs.
  virtual NoticeWindowList &noticeWindows() = 0;

  // ---- Task list and recording state (CTaskList, CRecThread) ------------------------
  // The task list's reservations in their order (a copy taken under the
  // task-list lock); the main list shows every one of them.
  virtual std::vector<CReserve> reservations() = 0;
  // One reservation of the task list; false when it is not there.
  virtual bool findReservation(DWORD ReserveID, CReserve &Out) = 0;
  // RecheckArea of the task list: 1 when the disk space is now secured.
  virtual DWORD recheckArea(DWORD ReserveID) = 0;
  // IsReserveRecording and GetElapsedMs of the recording thread.
  virtual bool isReserveRecording() = 0;
  virtual DWORD elapsedMs() = 0;

  // ---- The window's conditions ---------------------------------------------------
  // "Power allowed": no reservation records, not (hardware value 1 and the
  // viewer runs), and the scheduler is idle.
  virtual bool powerActionAllowed() = 0;
  // "May quit": nothing records or starts, not (hardware value 1 and the
  // viewer runs).
  virtual bool mayQuit() = 0;

  // ---- What the dialogs tell the window ------------------------------------------
  // User activity: clears the wake-boot flag and, when the computer was
  // woken for a task, the automatic return to standby (notice 508).
  virtual void userPresent() = 0;
  // The main dialog asks to be closed (button 1002, Esc, command 32775):
  // the window destroys it with DestroyMainDialog and forgets it.
  virtual void closeMainDialog() = 0;
  // The recording-soon notice is finished (OK or its countdown): the window
  // destroys it with CloseRecSoon and forgets it, under its lock.
  virtual void closeRecordingSoon() = 0;

  // ---- Power settings (CPowerCtrl's state in the window) ----------------------------
  // 1 standby, 0 hibernate.
  virtual void setPowerMode(int Mode) = 0;
  virtual int powerMode() = 0;
  // Whether the outside wake-up library's path is set.
  virtual bool wakeLibraryPresent() = 0;
  // The window's copy of "IsStandbyDlgOn".
  virtual void setStandbyDialogOn(bool On) = 0;

  // ---- Outside programs (defaults in host.cpp; tests replace them) -------------------
  // StartWiz3 of the "schedwiz" library, bound by name: Mode "N", "C", "M",
  // "E", "R" or "V", Arg the reservation ID as "%d" (null for "N"). A
  // missing library or function is reported with a message box; the answer
  // is then -1.
  virtual int startWizard(HWND Dialog, const char *Mode, const char *Arg);
  // The viewer from "ZqrPath" with the arguments "play" and the tape ID, as
  // an argument vector (never a shell); a missing path or a failed start is
  // reported with a message box. True when it started.
  virtual bool startViewer(HWND Dialog, DWORD TapeID);
  // EnsureChannelTable: runs area set-up (and waits) when the channel table
  // is missing.
  virtual void ensureChannelTable();
  // The user-interface helper object's call for button 1002.
  virtual void callUiHelper(HWND Button);
};

class CRWMainDlg;
class CRecSoonDlg;

// ---- Entry points the window calls ---------------------------------------------------
// Creates and shows the main dialog (modeless, the window as parent); null
// when it could not be made. The dialog deletes itself when destroyed.
CRWMainDlg *CreateMainDialog(RostrelHost &Host);
void DestroyMainDialog(CRWMainDlg *Dialog);
// The task list was rebuilt / one reservation changed stage.
void FillMainList(CRWMainDlg *Dialog);
void UpdateMainItemStage(CRWMainDlg *Dialog, DWORD Stage, DWORD ReserveID);
HWND MainDialogWindow(CRWMainDlg *Dialog);

// A message dialog: modeless (nothing when the same text is already shown)
// or modal. Icon is a system icon id (IDI_*; 32513 error, 32515 exclamation).
void ShowMessageDialog(RostrelHost &Host, const std::string &Text, UINT Icon, bool Modal);

// The recording-soon notice of Kind (0, 1, 2) for the task's Time; null when
// Time + 120 s has already passed.
CRecSoonDlg *ShowRecSoon(RostrelHost &Host, int Kind, int64_t Time);
void SetRecSoonDeadline(CRecSoonDlg *Dialog, int64_t Time);
void CloseRecSoon(CRecSoonDlg *Dialog);

// The check of a renewed reservation whose disk space is not secured; false
// when the task list does not hold it.
bool ShowReserveCheck(RostrelHost &Host, DWORD ReserveID);
bool ShowReserveCheckEntry(RostrelHost &Host, const CReserve &Entry);

// The power-action settings (modal); Warn when the hardware cannot wake the
// computer. The window writes "ShutDownMode" from powerMode() afterwards.
INT_PTR RunPowerActionDialog(RostrelHost &Host, bool Warn);
// The standby confirmation (modeless); it posts ID_RM_POWER_ACTION when
// confirmed.
bool ShowStandbyDialog(RostrelHost &Host);

} // namespace schedmgr::ui
