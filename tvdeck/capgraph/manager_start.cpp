// Starting the timer recording manager when it does not run yet.
#include "tvdeck/capgraph/capgraph_binding.h"

#include <cstring>
#include <string>

namespace tvdeck {

namespace {

constexpr const char *SuiteKey = "Software\\Corvane Corporation\\Tavisk";
constexpr DWORD ManagerPathBytes = 256;

// The current component is asked for the recorder client's window. For the older one a named mutex
// is the sign: it is opened, not created, so the test cannot itself make the manager seem to run.
bool managerRuns(bool Current, ICapgraph *Capgraph) {
  if (Current) {
    HWND Manager = nullptr;
    return Capgraph && Capgraph->get_Hwnd(&Manager, CAPGRAPH_CLIENT_RECORDER) == S_OK && Manager;
  }
  HANDLE Mutex = OpenMutex(SYNCHRONIZE, FALSE, "Kvl_R");
  if (!Mutex)
    return false;
  CloseHandle(Mutex);
  return true;
}

std::string managerPath() {
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, SuiteKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return {};
  // The buffer has one zero byte more than the query may fill, because a registry string can be
  // stored without its terminator. The resize below cuts at the first zero, so an empty value
  // counts as no path.
  std::string Path(ManagerPathBytes + 1, '\0');
  DWORD Type = 0, Size = ManagerPathBytes;
  const LONG Read = RegQueryValueEx(Key, "ROSTRELPATH", nullptr, &Type, reinterpret_cast<BYTE *>(Path.data()), &Size);
  RegCloseKey(Key);
  if (Read != ERROR_SUCCESS || (Type != REG_SZ && Type != REG_EXPAND_SZ))
    return {};
  Path.resize(std::strlen(Path.c_str()));
  return Path;
}

} // namespace

bool CapgraphBinding::startSchedmgr(const MessageBoxFn &Box) {
  if (managerRuns(Current, Capgraph))
    return true;
  const std::string Path = managerPath();
  if (Path.empty()) {
    Box(63529, 0);
    return false;
  }
  // Named as the program, with no command line of its own.
  STARTUPINFO Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Started{};
  if (!CreateProcess(Path.c_str(), nullptr, nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP, nullptr, nullptr,
                     &Startup, &Started)) {
    Box(63528, 0);
    return false;
  }
  // Gives the new manager time to finish starting and wait for input before the caller goes on to
  // use it.
  WaitForInputIdle(Started.hProcess, INFINITE);
  // Closing the handles does not end the manager; it runs on independently.
  CloseHandle(Started.hThread);
  CloseHandle(Started.hProcess);
  return true;
}

} // namespace tvdeck
