/*
 * Runs two modal dialogs from the resource library and stores what they gather: the notice keeps
 * the wish not to be asked again in the profile, and the password dialog passes the password to
 * writePassword and the start-with-logon choice to the user's Run key. Each DoModal hands its data
 * over as DialogBoxParam's last argument, so it is at hand when WM_INITDIALOG arrives. That
 * message publishes the window through the caller's pointer, and DoModal clears the pointer once
 * the dialog has ended. OK in the password dialog goes through confirm, which can refuse and keep
 * the dialog open.
 */
#include "tvserver/app/password_dialog.h"

#include "tvserver/app/app_state.h"
#include "tvserver/app/help_file.h"
#include "tvserver/app/registry_value.h"
#include "tvserver/res/resource_ids.h"

#include <cstdio>
#include <cstring>

namespace tvserver {

namespace {

constexpr int HelpButton = 9; // IDHELP
constexpr const char *RunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr size_t RunValueLimit = 259;

// GetModuleFileName returns the full buffer size when it had to cut the path, so a result of 260
// counts as a failure: a path of at most 259 characters comes back, otherwise an empty string.
std::string ownPath() {
  char Path[MAX_PATH] = "";
  DWORD Length = GetModuleFileName(nullptr, Path, sizeof Path);
  return Length > 0 && Length < sizeof Path ? std::string(Path, Length) : std::string();
}

// Writing through a volatile pointer keeps the compiler from dropping the zeroing of a buffer that
// is not read again.
void wipe(char *Text, size_t Size) {
  volatile char *Byte = Text;
  for (size_t I = 0; I < Size; ++I)
    Byte[I] = 0;
}

INT_PTR showMissing(const char *What) {
  fprintf(stderr, "tvserver: the %s's template cannot be made\n", What);
  return IDCANCEL;
}

INT_PTR CALLBACK noticeProc(HWND Dialog, UINT Message, WPARAM W, LPARAM L) {
  switch (Message) {
  case WM_INITDIALOG:
    *reinterpret_cast<HWND *>(L) = Dialog;
    return TRUE;
  case WM_COMMAND:
    if (LOWORD(W) == IDOK || LOWORD(W) == IDCANCEL) {
      // Either button keeps the wish not to be asked again.
      if (IsDlgButtonChecked(Dialog, CSrvPasswordNoticeDlg::DoNotShowAgainId) == BST_CHECKED)
        writeProfileSetting("SetPasswordMessage", 0);
      EndDialog(Dialog, LOWORD(W));
    }
    return TRUE;
  default:
    return FALSE;
  }
}

} // namespace

INT_PTR CSrvPasswordNoticeDlg::DoModal(HWND Owner, HWND *Open) {
  if (profileSetting("SetPasswordMessage", 1) == 0)
    return IDCANCEL;
  HMODULE Library = resourceLibrary();
  INT_PTR Result =
      Library ? DialogBoxParam(Library, MAKEINTRESOURCE(ids::PasswordNoticeDialog), Owner,
                               noticeProc, reinterpret_cast<LPARAM>(Open))
              : -1;
  *Open = nullptr;
  if (Result == -1)
    return showMissing("password notice");
  return Result == IDOK ? IDOK : IDCANCEL;
}

INT_PTR CSrvPasswordDlg::DoModal(HWND Owner, HWND *Open) {
  // Self lives on this stack frame; the dialog keeps its address in DWLP_USER, which holds good
  // because DialogBoxParam returns only after the dialog has ended.
  CSrvPasswordDlg Self;
  Self.m_pOpen = Open;
  HMODULE Library = resourceLibrary();
  INT_PTR Result = Library ? DialogBoxParam(Library, MAKEINTRESOURCE(ids::PasswordDialog), Owner,
                                            dialogProc, reinterpret_cast<LPARAM>(&Self))
                           : -1;
  *Open = nullptr;
  if (Result == -1)
    return showMissing("password dialog");
  // DialogBoxParam gives 0 for an invalid owner window; like every result other than IDOK it
  // becomes IDCANCEL.
  return Result == IDOK ? IDOK : IDCANCEL;
}

INT_PTR CALLBACK CSrvPasswordDlg::dialogProc(HWND Dialog, UINT Message, WPARAM W, LPARAM L) {
  switch (Message) {
  case WM_INITDIALOG: {
    auto *Self = reinterpret_cast<CSrvPasswordDlg *>(L);
    SetWindowLongPtr(Dialog, DWLP_USER, L);
    *Self->m_pOpen = Dialog;
    CheckDlgButton(Dialog, LogChangeId, Self->m_bLogChange ? BST_CHECKED : BST_UNCHECKED);
    HWND Edit = GetDlgItem(Dialog, PasswordId);
    SendMessage(Edit, EM_LIMITTEXT, PasswordLimit, 0);
    // The stored key cannot be shown: a set password shows as a mask, and
    // only a change of the edit's text counts as a new password.
    if (!readServerKey().empty())
      SetWindowText(Edit, SetPasswordMask);
    // Must follow the mask: confirm reads this flag, and OK on an untouched mask would otherwise
    // store the asterisks as the password.
    SendMessage(Edit, EM_SETMODIFY, FALSE, 0);
    CheckDlgButton(Dialog, StartWithLogonId, startsWithLogon() ? BST_CHECKED : BST_UNCHECKED);
    SetWindowContextHelpId(Dialog, HelpContext);
    return TRUE;
  }
  case WM_HELP:
    showHelp(Dialog, HelpContext);
    return TRUE;
  case WM_COMMAND:
    switch (LOWORD(W)) {
    case IDOK: {
      auto *Self = reinterpret_cast<CSrvPasswordDlg *>(GetWindowLongPtr(Dialog, DWLP_USER));
      if (Self && Self->confirm(Dialog))
        EndDialog(Dialog, IDOK);
      return TRUE;
    }
    case IDCANCEL:
      EndDialog(Dialog, IDCANCEL);
      return TRUE;
    case HelpButton:
      showHelp(Dialog, HelpContext);
      return TRUE;
    default:
      return FALSE;
    }
  default:
    return FALSE;
  }
}

// Writes what the dialog holds; false keeps it open.
bool CSrvPasswordDlg::confirm(HWND Dialog) {
  HWND Edit = GetDlgItem(Dialog, PasswordId);
  m_bLogChange = IsDlgButtonChecked(Dialog, LogChangeId) == BST_CHECKED;
  // Emptying the edit counts as a change too: writePassword then gets an empty text, which stands
  // for no password.
  if (SendMessage(Edit, EM_GETMODIFY, 0, 0)) {
    // Another program can set a longer text than the user may type.
    char Text[PasswordLimit + 2] = "";
    int Length = GetWindowTextLength(Edit);
    // With a limit of 16, a text of 17 characters is selected for retyping and the dialog stays
    // open; nothing has been written at this point.
    if (Length > int(PasswordLimit)) {
      SetFocus(Edit);
      SendMessage(Edit, EM_SETSEL, 0, -1);
      return false;
    }
    GetWindowText(Edit, Text, sizeof Text);
    std::string Password(Text, strnlen(Text, sizeof Text));
    wipe(Text, sizeof Text);
    // Read before writePassword replaces it; afterwards the two keys tell whether the password
    // really changed, so entering the same one again adds no log line.
    const std::string OldKey = readServerKey();
    // The line goes in before the restart's quit writes the log file.
    if (writePassword(Password) && m_bLogChange && readServerKey() != OldKey)
      appendLog("The connection password was changed");
    wipe(Password.data(), Password.size());
  }
  setStartWithLogon(IsDlgButtonChecked(Dialog, StartWithLogonId) == BST_CHECKED);
  return true;
}

// "C:\Tools\srv.exe" gives "srv.exe". When the own path cannot be read the name is empty, and
// setStartWithLogon then refuses to act.
std::string CSrvPasswordDlg::logonValueName() {
  std::string Path = ownPath();
  size_t Slash = Path.find_last_of("\\/");
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

bool CSrvPasswordDlg::startsWithLogon() {
  auto Value = readRegText(HKEY_CURRENT_USER, RunKey, logonValueName().c_str(), RunValueLimit);
  return Value && !Value->empty();
}

// An empty name would address the Run key's default value, hence the early return before the
// registry is touched.
bool CSrvPasswordDlg::setStartWithLogon(bool On) {
  const std::string Name = logonValueName();
  if (Name.empty())
    return false;
  HKEY Key = nullptr;
  if (!On) {
    if (RegOpenKeyEx(HKEY_CURRENT_USER, RunKey, 0, KEY_SET_VALUE, &Key) != ERROR_SUCCESS)
      return true;
    LONG Removed = RegDeleteValue(Key, Name.c_str());
    RegCloseKey(Key);
    // A value that was absent already counts as removed, so switching off twice succeeds.
    return Removed == ERROR_SUCCESS || Removed == ERROR_FILE_NOT_FOUND;
  }
  if (RegCreateKeyEx(HKEY_CURRENT_USER, RunKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                     nullptr, &Key, nullptr) != ERROR_SUCCESS)
    return false;
  // The quotes keep a path with spaces together as one program name when the command is run at
  // logon.
  const std::string Command = "\"" + ownPath() + "\"";
  LONG Stored = RegSetValueEx(Key, Name.c_str(), 0, REG_SZ,
                              reinterpret_cast<const BYTE *>(Command.c_str()),
                              DWORD(Command.size() + 1));
  RegCloseKey(Key);
  return Stored == ERROR_SUCCESS;
}

} // namespace tvserver
