/*
 * Loads a component file, calls its registration or unregistration entry point and turns the step
 * that failed into a result code. OLE is started first and ended last, and the file stays loaded
 * only for the call.
 */
#include "roamview/graph/component_registration.h"

#include "platform/com/com.h"
#include "platform/kernel/kernel.h"

namespace roamview {
namespace {

typedef HRESULT (*RegistrationEntry)();

struct OleSession {
  bool Started = false;
  OleSession() { Started = SUCCEEDED(OleInitialize(nullptr)); }
  ~OleSession() {
    if (Started)
      OleUninitialize();
  }
};

struct Library {
  HMODULE Module = nullptr;
  ~Library() {
    if (Module)
      FreeLibrary(Module);
  }
};

} // namespace

int RegisterComponentFile(const std::string &Path, int Register) {
  OleSession Ole;
  if (!Ole.Started)
    return ComponentOleFailed;
  // A missing or damaged file must not stop the start-up with a system box.
  SetErrorMode(SEM_FAILCRITICALERRORS);
  // Declared after Ole, so it is destroyed first: the library is freed while OLE is still running.
  Library File;
  // With this flag the file's own dependencies are searched for in its folder, not in the
  // player's.
  File.Module = LoadLibraryEx(Path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!File.Module)
    return ComponentNotLoaded;
  auto Entry = reinterpret_cast<RegistrationEntry>(
      GetProcAddress(File.Module, Register ? "DllRegisterServer" : "DllUnregisterServer"));
  if (!Entry)
    return ComponentNoEntryPoint;
  return FAILED(Entry()) ? ComponentEntryFailed : ComponentRegistered;
}

} // namespace roamview
