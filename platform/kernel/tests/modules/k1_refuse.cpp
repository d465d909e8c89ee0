// A loadable test module whose load hook refuses the load.
#include "platform/kernel/types.h"

#include <cstdio>
#include <cstdlib>

TAVISK_EXPORT BOOL DllMain(HINSTANCE, DWORD Reason, LPVOID) {
  if (const char *Path = std::getenv("K1_HOOK_LOG"))
    if (FILE *Log = std::fopen(Path, "a")) {
      std::fprintf(Log, "refuse:%u\n", Reason);
      std::fclose(Log);
    }
  return Reason == 1 ? FALSE : TRUE;
}

TAVISK_EXPORT int Refused() { return 1; }
