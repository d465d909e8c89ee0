#include "schedmgr/app/area_setup.h"

#include "common/registry_key.h"

#include "platform/kernel/kernel.h"

#include <string>

namespace schedmgr {

namespace {

constexpr const char *SuiteKey = "Software\\Corvane Corporation\\Tavisk";
constexpr const char *AreaSetupKey = "Software\\Corvane Corporation\\Tavisk\\AreaSetup";

} // namespace

int ChannelTableExists() {
  CRegistryKey Key;
  if (Key.Open(HKEY_LOCAL_MACHINE, SuiteKey) != ERROR_SUCCESS)
    return 0;
  std::string Path;
  if (Key.ReadString("ChannelDB", Path) != ERROR_SUCCESS || Path.empty())
    return 0;
  const DWORD Attributes = GetFileAttributes(Path.c_str());
  return Attributes != INVALID_FILE_ATTRIBUTES && !(Attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

int RunAreaSetup(bool Wait) {
  CRegistryKey Key;
  if (Key.Open(HKEY_LOCAL_MACHINE, AreaSetupKey) != ERROR_SUCCESS)
    return 0;
  // A missing value leaves the path empty, and the start fails.
  std::string Program;
  Key.ReadString("ApplicationName", Program);
  if (Program.empty())
    return 0;
  // The program is named apart from its command line, so blanks in the
  // path cannot make another program start.
  std::string CommandLine = "\"" + Program + "\"";
  STARTUPINFO Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Process{};
  if (!CreateProcess(Program.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP,
                     nullptr, nullptr, &Startup, &Process))
    return 0;
  CloseHandle(Process.hThread);
  if (Wait)
    WaitForSingleObject(Process.hProcess, INFINITE);
  CloseHandle(Process.hProcess);
  return 1;
}

int EnsureChannelTable() {
  if (ChannelTableExists() == 1)
    return 0;
  RunAreaSetup(true);
  return 1;
}

} // namespace schedmgr
