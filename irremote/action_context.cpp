/*
 * Windows helpers for the target actions: bringing a window forward, starting a program and
 * finding out whether a file, a named mutex or a stored window handle is there. They keep no state
 * between calls and report failure through their results, not by exceptions or messages.
 */
#include "irremote/action_context.h"

#include "irremote/registry_read.h"
#include "platform/user/user.h"

#include <vector>

namespace irremote {

void forceForeground(HWND Window) {
  const DWORD Mine = GetCurrentThreadId();
  const DWORD Theirs = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
  // There may be no foreground window, which gives thread 0, and a thread cannot be attached to
  // itself.
  const bool Attach = Theirs != 0 && Theirs != Mine;
  if (Attach)
    AttachThreadInput(Mine, Theirs, TRUE);
  SetForegroundWindow(Window);
  if (Attach)
    AttachThreadInput(Mine, Theirs, FALSE);
}

bool startProgram(const std::string &Path, DWORD WaitMs) {
  // The quotes keep a path with spaces together as a single argument.
  std::string Line = "\"" + Path + "\"";
  std::vector<char> Command(Line.begin(), Line.end());
  Command.push_back(0);
  STARTUPINFOA Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Info{};
  if (!CreateProcessA(Path.c_str(), Command.data(), nullptr, nullptr, FALSE,
                      CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &Startup, &Info))
    return false;
  if (WaitMs)
    WaitForInputIdle(Info.hProcess, WaitMs);
  CloseHandle(Info.hThread);
  CloseHandle(Info.hProcess);
  return true;
}

bool programFileExists(const std::string &Path) {
  const DWORD Attributes = GetFileAttributesA(Path.c_str());
  return Attributes != INVALID_FILE_ATTRIBUTES && !(Attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool namedMutexExists(const char *Name) {
  SECURITY_DESCRIPTOR Descriptor;
  InitializeSecurityDescriptor(&Descriptor, SECURITY_DESCRIPTOR_REVISION);
  // A present but null access list grants everyone access, so the probe does not lock out the
  // program that uses the mutex if it starts meanwhile.
  SetSecurityDescriptorDacl(&Descriptor, TRUE, nullptr, FALSE);
  SECURITY_ATTRIBUTES Attributes{};
  Attributes.nLength = sizeof Attributes;
  Attributes.lpSecurityDescriptor = &Descriptor;
  HANDLE Mutex = CreateMutexA(&Attributes, FALSE, Name);
  // The error code has to be read before CloseHandle, which may change it.
  const bool Existed = Mutex && GetLastError() == ERROR_ALREADY_EXISTS;
  if (Mutex)
    CloseHandle(Mutex);
  return Existed;
}

HWND windowFromRegistry(HKEY Root, const char *Key, const char *Name) {
  const auto Value = readRegistryDword(Root, Key, Name);
  if (!Value)
    return nullptr;
  // A stored 0 gives a null handle, the same answer as a missing value.
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(*Value));
}

} // namespace irremote
