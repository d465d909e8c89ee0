// The server's main window: the dialog from template 102 of the resource
// library, or, when that template cannot be made, a plain hidden window
// doing the same work. It owns the command listener and the browse
// responder, moves the connection log into its log list, shows one icon per
// logged-in user, refuses suspend and log-off while connections are open,
// and runs the quit procedure. A second start finds it by its window
// property.
#pragma once

#include "tvserver/app/browse_responder.h"
#include "tvserver/app/event_hook.h"
#include "tvserver/app/log_list.h"

#include "platform/user/user.h"

#include <string>

namespace tvserver {

class CSrvDlg {
public:
  static constexpr int UserIconCount = 10;
  static constexpr UINT FirstUserIconId = 1005;
  static constexpr UINT LogListId = 1000;
  static constexpr UINT_PTR QuitTimer = 12345;
  // Log lines reach the list at most once per interval: a peer that makes
  // the server log without pause costs the main thread a small share.
  static constexpr UINT_PTR LogTimer = 12346;
  static constexpr UINT LogIntervalMs = 100;
  static constexpr UINT CommandAbout = 16;
  static constexpr UINT CommandSetPassword = 32771;
  static constexpr UINT CommandClearLog = 32775;
  static constexpr DWORD HelpContext = 9000;

  explicit CSrvDlg(bool Hide);
  ~CSrvDlg();
  CSrvDlg(const CSrvDlg &) = delete;
  CSrvDlg &operator=(const CSrvDlg &) = delete;

  // Creates the window, starts serving and runs the message loop until the
  // window has ended. False when no window can be created.
  bool runModal();

  // The log file: the program's own path with the extension ".log".
  static std::string logFilePath();

private:
  static INT_PTR CALLBACK dialogProc(HWND Window, UINT Message, WPARAM W, LPARAM L);
  static LRESULT CALLBACK windowProc(HWND Window, UINT Message, WPARAM W, LPARAM L);
  // True when the message was handled, with its answer in *Result.
  bool handle(UINT Message, WPARAM W, LPARAM L, LRESULT *Result);
  bool createPlainWindow();
  void initialise();
  void onCommand(UINT Id);
  void quit();
  // A log notice: the lines now, or when the interval since the last move
  // has passed.
  void onLogNotice();
  void moveLogLines();
  // Adds one line to the list, measured in Dc (the list's font selected).
  void addLogLine(const std::string &Text, HDC Dc);
  void clearLog();
  void showUserIcons();
  void writeLogFile() const;
  void showNotice(UINT TextId);
  void paintMinimised();
  void showAbout();
  void restoreFromTray();
  void setPassword();

  HWND m_hWnd = nullptr;
  bool m_bHide;
  bool m_bDialog = false;
  LogList m_Log;
  HWND m_hLogList = nullptr;
  int m_nWidestLine = 0;
  ULONGLONG m_LastLogMove = 0; // GetTickCount64 of the last move; 0: none yet
  bool m_bLogTimer = false;
  HICON m_hIcon = nullptr;
  BrowseResponder m_Responder;
  EventHook m_Hook;
  HWND m_UserIcons[UserIconCount] = {};
  int m_nShownIcons = 0;
  bool m_bSuspendNoticeShown = false;
  // The password dialog, its notice or the about box while one is open:
  // a second request brings it forward instead of opening another.
  HWND m_hOpenDialog = nullptr;

  // The registered messages.
  UINT m_UpdateMessages;
  UINT m_ModifyConnectingUser;
  UINT m_TrayIconNotify;
  UINT m_DenySuspend;
  UINT m_DenyQueryEndSession;
};

} // namespace tvserver
