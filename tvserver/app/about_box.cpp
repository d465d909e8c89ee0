/*
 * Shows the modal about box, reads version numbers out of files and centres windows. The dialog
 * procedure receives an AboutState through the creation parameter, keeps it in the window's user
 * data and publishes the box's handle through it until the box is destroyed. fileVersionText
 * serves both the box and readPlayerVersion, and its empty result stands for every failure.
 */
#include "tvserver/app/about_box.h"

#include "tvserver/app/app_state.h"
#include "tvserver/app/registry_value.h"
#include "tvserver/res/resource_ids.h"

#include "platform/kernel/kernel.h"

#include <cstdio>
#include <vector>

namespace tvserver {

namespace {

// Lives on runAboutBox's stack, which suffices because DialogBoxParam returns only after the box
// has closed.
struct AboutState {
  HWND *Open;
};

std::string ownPath() {
  char Path[MAX_PATH] = "";
  DWORD Length = GetModuleFileName(nullptr, Path, sizeof Path);
  // A length equal to the buffer size means the path was cut off, so it counts as a failure too.
  return Length > 0 && Length < sizeof Path ? std::string(Path, Length) : std::string();
}

INT_PTR CALLBACK aboutProc(HWND Dialog, UINT Message, WPARAM W, LPARAM L) {
  switch (Message) {
  case WM_INITDIALOG: {
    auto *State = reinterpret_cast<AboutState *>(L);
    SetWindowLongPtr(Dialog, GWLP_USERDATA, L);
    *State->Open = Dialog;
    std::string Version = fileVersionText(ownPath());
    // Without a version the control keeps the text the template gave it.
    if (!Version.empty())
      SetDlgItemText(Dialog, ids::AboutVersionControl, ("Version " + Version).c_str());
    return TRUE;
  }
  case WM_COMMAND:
    if (LOWORD(W) == IDOK || LOWORD(W) == IDCANCEL)
      EndDialog(Dialog, LOWORD(W));
    return TRUE;
  case WM_DESTROY:
    // The user data is null until WM_INITDIALOG has stored the state.
    if (auto *State = reinterpret_cast<AboutState *>(GetWindowLongPtr(Dialog, GWLP_USERDATA)))
      *State->Open = nullptr;
    return FALSE;
  default:
    return FALSE;
  }
}

} // namespace

void runAboutBox(HWND Owner, HWND *Open) {
  AboutState State{Open};
  HMODULE Library = resourceLibrary();
  // A missing library takes the value DialogBoxParam returns on failure, so one test below reports
  // both cases.
  INT_PTR Result = Library ? DialogBoxParam(Library, MAKEINTRESOURCE(ids::AboutDialog), Owner,
                                            aboutProc, reinterpret_cast<LPARAM>(&State))
                           : -1;
  *Open = nullptr;
  if (Result == -1)
    fputs("tvserver: the about box's template (100) cannot be made\n", stderr);
}

std::string fileVersionText(const std::string &Path) {
  DWORD Handle = 0;
  DWORD Size = GetFileVersionInfoSize(Path.c_str(), &Handle);
  if (Size == 0)
    return {};
  std::vector<char> Block(Size);
  if (!GetFileVersionInfo(Path.c_str(), Handle, Size, Block.data()))
    return {};
  void *Fixed = nullptr;
  UINT Length = 0;
  // The root block holds the fixed version numbers; a shorter block is refused before its fields
  // are read.
  if (!VerQueryValue(Block.data(), "\\", &Fixed, &Length) || Length < sizeof(VS_FIXEDFILEINFO))
    return {};
  const auto *Info = static_cast<const VS_FIXEDFILEINFO *>(Fixed);
  char Text[64];
  snprintf(Text, sizeof Text, "%d.%d.%d.%d", int(HIWORD(Info->dwFileVersionMS)),
           int(LOWORD(Info->dwFileVersionMS)), int(HIWORD(Info->dwFileVersionLS)),
           int(LOWORD(Info->dwFileVersionLS)));
  return Text;
}

std::string readPlayerVersion() {
  auto Folder = readRegText(HKEY_LOCAL_MACHINE, SuiteKey, "InstalledPath", 259);
  auto Player = readRegText(HKEY_LOCAL_MACHINE, SuiteKey, "NimbelPlayerPath", 0);
  if (!Folder || !Player)
    return {};
  // Without a separator find gives npos and substr takes the whole text; a leading ";" gives an
  // empty name and no version.
  std::string File = Player->substr(0, Player->find(';'));
  if (File.empty())
    return {};
  // The set-up stores the folder without a closing backslash.
  std::string Path = *Folder;
  if (!Path.empty() && Path.back() != '\\' && Path.back() != '/')
    Path += '\\';
  return fileVersionText(Path + File);
}

void centreInWorkArea(HWND Window) {
  RECT Work{};
  if (!SystemParametersInfo(SPI_GETWORKAREA, 0, &Work, 0))
    return;
  RECT Frame{};
  if (!GetWindowRect(Window, &Frame))
    return;
  const int Width = Frame.right - Frame.left, Height = Frame.bottom - Frame.top;
  // The work area need not start at 0: from 60 to 1024, a window 400 wide goes to 60 + (964 - 400)
  // / 2 = 342.
  SetWindowPos(Window, nullptr, Work.left + (Work.right - Work.left - Width) / 2,
               Work.top + (Work.bottom - Work.top - Height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace tvserver
