// Module start and exit: the resource library that "RESOURCEPATH" names.
// Without the value the library refuses to load, and so does every module
// that links it.
#include "setup/tunerprefs/module_state.h"

#include "setup/tunerprefs/outside_hook.h"

#include "platform/kernel/kernel.h"

#include <atomic>
#include <string>

namespace tunerprefs {

namespace {

constexpr const char *SuiteKey = "Software\\Corvane Corporation\\Tavisk";

std::atomic<HMODULE> ResourceModule{nullptr};
HINSTANCE Library = nullptr;
DWORD LoadThread = 0;

// The "RESOURCEPATH" value; false when the key or the value is missing.
bool readResourcePath(std::string *Path) {
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, SuiteKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return false;
  char Text[256] = {};
  DWORD Size = sizeof Text - 1;
  DWORD Type = 0;
  LONG Status = RegQueryValueEx(Key, "RESOURCEPATH", nullptr, &Type, reinterpret_cast<BYTE *>(Text), &Size);
  RegCloseKey(Key);
  if (Status != ERROR_SUCCESS || Type != REG_SZ)
    return false;
  *Path = Text;
  return true;
}

bool start() {
  std::string Path;
  if (!readResourcePath(&Path))
    return false;
  // A path that does not load leaves the resources with this library.
  ResourceModule = Path.empty() ? nullptr : LoadLibrary(Path.c_str());
  return true;
}

void stop() {
  unregisterOutsideHook();
  if (HMODULE Module = ResourceModule.exchange(nullptr))
    FreeLibrary(Module);
}

} // namespace

HMODULE resourceModule() { return ResourceModule; }
HINSTANCE libraryInstance() { return Library; }
DWORD loadThreadId() { return LoadThread; }

} // namespace tunerprefs

TAVISK_EXPORT BOOL DllMain(HINSTANCE Instance, DWORD Reason, LPVOID) {
  if (Reason == DLL_PROCESS_ATTACH) {
    tunerprefs::Library = Instance;
    tunerprefs::LoadThread = GetCurrentThreadId();
    return tunerprefs::start() ? TRUE : FALSE;
  }
  if (Reason == DLL_PROCESS_DETACH)
    tunerprefs::stop();
  return TRUE;
}
