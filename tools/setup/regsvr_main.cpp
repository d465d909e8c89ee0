// tavisk-regsvr MODULE [/u]: registers (or with /u unregisters) an in-process
// COM server by calling its DllRegisterServer (DllUnregisterServer). The
// machine set-up runs it as a process of its own, so that loading a server,
// and what its load does, stays out of the process that sets the machine up.
// Exit code 0 on success, 1 when the call failed, 2 for bad arguments, 3
// when the module or its entry point cannot be found.
#include "platform/kernel/kernel.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
  TaviskAttachLinkedLibraries();
  if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "/u") != 0)) {
    std::fprintf(stderr, "usage: tavisk-regsvr MODULE [/u]\n");
    return 2;
  }
  const char *Entry = argc == 3 ? "DllUnregisterServer" : "DllRegisterServer";
  HMODULE Module = LoadLibrary(argv[1]);
  if (!Module) {
    std::fprintf(stderr, "tavisk-regsvr: cannot load %s\n", argv[1]);
    return 3;
  }
  auto Call = reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void *>(GetProcAddress(Module, Entry)));
  if (!Call) {
    std::fprintf(stderr, "tavisk-regsvr: %s has no %s\n", argv[1], Entry);
    FreeLibrary(Module);
    return 3;
  }
  HRESULT Result = Call();
  FreeLibrary(Module);
  if (FAILED(Result)) {
    std::fprintf(stderr, "tavisk-regsvr: %s of %s failed (0x%08X)\n", Entry, argv[1], unsigned(Result));
    return 1;
  }
  return 0;
}
