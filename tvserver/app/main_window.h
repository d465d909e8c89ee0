// The server's main window: a hidden top-level window on the main thread
// that stands in for the main dialog until the user-interface layer exists.
// It owns the command listener and the browse responder, moves the
// connection log into its log list, keeps the count of user icons shown,
// refuses suspend and log-off while connections are open, and runs the quit
// procedure. A second start finds it by its window property.
#pragma once

#include "tvserver/app/browse_responder.h"
#include "tvserver/app/log_list.h"

#include "platform/user/user.h"

#include <string>

namespace tvserver {

class CSrvDlg {
public:
  static constexpr int UserIconCount = 10;
  static constexpr UINT FirstUserIconId = 1005;
  static constexpr UINT_PTR QuitTimer = 12345;
  static constexpr UINT CommandSetPassword = 32771;
  static constexpr UINT CommandClearLog = 32775;

  explicit CSrvDlg(bool Hide);
  ~CSrvDlg();
  CSrvDlg(const CSrvDlg &) = delete;
  CSrvDlg &operator=(const CSrvDlg &) = delete;

  // Creates the window, starts serving and runs the message loop until the
  // window has ended. False when the window cannot be created.
  bool runModal();

  // The log file: the program's own path with the extension ".log".
  static std::string logFilePath();

private:
  static LRESULT CALLBACK windowProc(HWND Window, UINT Message, WPARAM W, LPARAM L);
  LRESULT handle(UINT Message, WPARAM W, LPARAM L);
  bool create();
  void initialise();
  void onCommand(UINT Id);
  void quit();
  void moveLogLines();
  void showUserIcons();
  void writeLogFile() const;
  void showNotice(UINT TextId);

  HWND m_hWnd = nullptr;
  bool m_bHide;
  LogList m_Log;
  BrowseResponder m_Responder;
  HWND m_UserIcons[UserIconCount] = {};
  int m_nShownIcons = 0;
  bool m_bSuspendNoticeShown = false;

  // The registered messages.
  UINT m_UpdateMessages;
  UINT m_ModifyConnectingUser;
  UINT m_TrayIconNotify;
  UINT m_DenySuspend;
  UINT m_DenyQueryEndSession;
};

} // namespace tvserver
