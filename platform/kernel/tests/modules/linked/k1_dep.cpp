// A library that k1_user links: its load hook logs its calls to the file
// named by K1_HOOK_LOG and refuses the load while K1_DEP_REFUSE is set.
#include "platform/kernel/types.h"

#include <cstdio>
#include <cstdlib>

TAVISK_EXPORT BOOL DllMain(HINSTANCE, DWORD Reason, LPVOID) {
  if (const char *Path = std::getenv("K1_HOOK_LOG"))
    if (FILE *Log = std::fopen(Path, "a")) {
      std::fprintf(Log, "dep:%u\n", Reason);
      std::fclose(Log);
    }
  return Reason == 1 && std::getenv("K1_DEP_REFUSE") ? FALSE : TRUE;
}

TAVISK_EXPORT int DepValue() { return 7; }
