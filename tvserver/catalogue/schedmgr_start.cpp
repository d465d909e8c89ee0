/*
 * Decides by a named mutex whether another program is already up and, if it is not, launches it
 * from a path read out of the registry. The mutex test comes first, so the registry is left alone
 * while the program runs. The launch is not waited for, and the caller gets no result.
 */
#include "tvserver/catalogue/schedmgr_start.h"

#include "platform/kernel/kernel.h"
#include "tvserver/app/server_app.h"

#include <cctype>
#include <string>

namespace tvserver::catalogue {

namespace {

constexpr const char *ManagerRunningMutex = "schedmgr_is_Now_Running.";
constexpr const char *ManagerPathValue = "rostrelpath";

// The registered path of the manager; empty when unset or unreadable.
std::string managerPath() {
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, SuiteKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return {};
  char Path[MAX_PATH] = {};
  DWORD Size = sizeof Path - 1; // always leaves a terminator
  DWORD Type = 0;
  LONG Read = RegQueryValueEx(Key, ManagerPathValue, nullptr, &Type, reinterpret_cast<BYTE *>(Path), &Size);
  RegCloseKey(Key);
  if (Read != ERROR_SUCCESS || (Type != REG_SZ && Type != REG_EXPAND_SZ))
    return {};
  return Path;
}

} // namespace

void startTimerRecordingManager() {
  // CreateMutex also succeeds when the name exists; GetLastError tells the two cases apart and
  // must be read before another call can change it. The handle is closed at once, since holding it
  // would keep the name alive and make the next call believe the manager is running.
  HANDLE Running = CreateMutex(nullptr, FALSE, ManagerRunningMutex);
  if (!Running)
    return;
  bool Existed = GetLastError() == ERROR_ALREADY_EXISTS;
  CloseHandle(Running);
  if (Existed)
    return;
  std::string Path = managerPath();
  if (Path.empty())
    return;
  std::string CommandLine = "\"" + Path + "\"";
  while (!CommandLine.empty() && std::isspace(static_cast<unsigned char>(CommandLine.back())))
    CommandLine.pop_back();
  STARTUPINFO Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Started{};
  // The command line must be a writable buffer, hence data(). Closing the two handles below does
  // not end the new process.
  if (!CreateProcess(Path.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP, nullptr,
                     nullptr, &Startup, &Started))
    return;
  CloseHandle(Started.hThread);
  CloseHandle(Started.hProcess);
}

} // namespace tvserver::catalogue
