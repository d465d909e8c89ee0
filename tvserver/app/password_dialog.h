// The password notice (template 140), shown at start-up while no password
// is set, and the password dialog (template 130), where the connection
// password is set. Both are modal; a missing template shows nothing and
// says so on standard error.
#pragma once

#include "platform/user/user.h"

#include <string>

namespace tvserver {

class CSrvPasswordNoticeDlg {
public:
  static constexpr int DoNotShowAgainId = 1009;

  // IDOK or IDCANCEL; IDCANCEL without showing anything when
  // "SetPasswordMessage" is 0 or the template is missing. *Open holds the
  // notice while it is shown.
  static INT_PTR DoModal(HWND Owner, HWND *Open);
};

class CSrvPasswordDlg {
public:
  static constexpr int StartWithLogonId = 1001;
  static constexpr int PasswordId = 1002;
  // Asks for a line in the connection log when the password changes; clear
  // each time the dialog opens.
  static constexpr int LogChangeId = 1003;
  static constexpr UINT PasswordLimit = 16;
  static constexpr DWORD HelpContext = 9101;
  // What edit 1002 shows for a password that is set: the password itself
  // is kept only as its derived key.
  static constexpr const char *SetPasswordMask = "********";

  // IDOK once the dialog confirmed (the password and the start-with-logon
  // value written as asked), IDCANCEL otherwise.
  static INT_PTR DoModal(HWND Owner, HWND *Open);

  // The start-with-logon value: named after the program's file name, it
  // holds the program's quoted path.
  static std::string logonValueName();
  static bool startsWithLogon();
  static bool setStartWithLogon(bool On);

private:
  static INT_PTR CALLBACK dialogProc(HWND Dialog, UINT Message, WPARAM W, LPARAM L);
  bool confirm(HWND Dialog);

  HWND *m_pOpen = nullptr;
  // Check box 1003, taken when the dialog is confirmed.
  bool m_bLogChange = false;
};

} // namespace tvserver
