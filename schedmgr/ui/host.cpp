// The window's defaults for the outside programs the main dialog starts, and
// the list of open message dialogs.
#include "schedmgr/ui/host.h"

#include "common/registry_key.h"
#include "schedmgr/app/area_setup.h"
#include "schedmgr/app/outside_objects.h"
#include "schedmgr/res_text.h"

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

#include <algorithm>
#include <string>

namespace schedmgr::ui {

namespace {

constexpr const char *SuiteKey = "Software\\Corvane Corporation\\Tavisk";

// Message boxes of the manager take string 10000 as their title.
void report(HWND Owner, const std::string &Text) {
  const std::string Title = resText(10000);
  MessageBox(Owner, Text.c_str(), Title.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

bool NoticeWindowList::showsText(const std::string &Text, HWND Except) {
  std::lock_guard Guard(Lock);
  return std::any_of(Items.begin(), Items.end(),
                     [&](const Item &I) { return I.Window != Except && I.Text == Text; });
}

void NoticeWindowList::add(HWND Window, const std::string &Text) {
  std::lock_guard Guard(Lock);
  Items.push_back({Window, Text});
}

void NoticeWindowList::remove(HWND Window) {
  std::lock_guard Guard(Lock);
  std::erase_if(Items, [&](const Item &I) { return I.Window == Window; });
}

size_t NoticeWindowList::size() {
  std::lock_guard Guard(Lock);
  return Items.size();
}

int RostrelHost::startWizard(HWND Dialog, const char *Mode, const char *Arg) {
  using StartWiz3Fn = int (*)(HWND, const char *, const char *);
  // Loaded for each call and freed after it: the wizard is modal, and a
  // library installed while the manager runs is found the next time.
  HMODULE Library = LoadLibrary("schedwiz.dll");
  if (!Library) {
    report(Dialog, resText(5010));
    return -1;
  }
  auto *Start = reinterpret_cast<StartWiz3Fn>(reinterpret_cast<void *>(GetProcAddress(Library, "StartWiz3")));
  if (!Start) {
    FreeLibrary(Library);
    report(Dialog, resText(5010));
    return -1;
  }
  const int Result = Start(Dialog, Mode, Arg);
  FreeLibrary(Library);
  return Result;
}

bool RostrelHost::startViewer(HWND Dialog, DWORD TapeID) {
  std::string Program;
  CRegistryKey Key;
  if (Key.Open(HKEY_LOCAL_MACHINE, SuiteKey) == ERROR_SUCCESS)
    Key.ReadString("ZqrPath", Program);
  if (Program.empty()) {
    report(Dialog, resText(5011));
    return false;
  }
  // The program is named apart from its arguments, and the path is quoted,
  // so a path with blanks or a crafted value cannot start anything else.
  std::string CommandLine = "\"" + Program + "\" play " + std::to_string(TapeID);
  STARTUPINFO Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Process{};
  if (!CreateProcess(Program.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP,
                     nullptr, nullptr, &Startup, &Process)) {
    report(Dialog, resText(5011));
    return false;
  }
  CloseHandle(Process.hThread);
  CloseHandle(Process.hProcess);
  return true;
}

void RostrelHost::ensureChannelTable() { EnsureChannelTable(); }

void RostrelHost::callUiHelper(HWND Button) {
  LONG Out = 0;
  CallUiHelper(Button, Out);
}

} // namespace schedmgr::ui
