/*
 * Reads the driver's path from the machine-wide registry key and launches it without waiting for
 * it. An empty path means there is nothing to start.
 */
#include "tvdeck/app/remote_driver.h"

#include "platform/kernel/kernel.h"

#include <cstring>
#include <string>

namespace tvdeck {

namespace {
constexpr const char *SuiteKey = "Software\\Corvane Corporation\\Tavisk";
constexpr DWORD PathBytes = 260;

std::string driverPath() {
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, SuiteKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return {};
  // A registry string may lack its closing zero. The read may fill 260 of the 261 bytes, so a zero
  // always remains for strlen; a longer value fails the query and gives an empty path.
  std::string Text(PathBytes + 1, '\0');
  DWORD Type = 0, Size = PathBytes;
  const LONG Read = RegQueryValueEx(Key, "IrremotePath", nullptr, &Type, reinterpret_cast<BYTE *>(Text.data()), &Size);
  RegCloseKey(Key);
  if (Read != ERROR_SUCCESS || (Type != REG_SZ && Type != REG_EXPAND_SZ))
    return {};
  Text.resize(std::strlen(Text.c_str()));
  return Text;
}
} // namespace

bool startRemoteDriver() {
  const std::string Program = driverPath();
  if (Program.empty())
    return false;
  // The path is the program and its only argument: quoted, so blanks in it
  // stay part of it.
  std::string Line = "\"" + Program + "\"";
  STARTUPINFO Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Started{};
  if (!CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP, nullptr, nullptr,
                     &Startup, &Started))
    return false;
  // Closing both handles leaves the driver running; keeping them would leak them.
  CloseHandle(Started.hThread);
  CloseHandle(Started.hProcess);
  return true;
}

} // namespace tvdeck
