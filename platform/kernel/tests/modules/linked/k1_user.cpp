// A loadable module that links k1_dep: its own hook logs as "user".
#include "platform/kernel/types.h"

#include <cstdio>
#include <cstdlib>

extern "C" int DepValue();

TAVISK_EXPORT BOOL DllMain(HINSTANCE, DWORD Reason, LPVOID) {
  if (const char *Path = std::getenv("K1_HOOK_LOG"))
    if (FILE *Log = std::fopen(Path, "a")) {
      std::fprintf(Log, "user:%u\n", Reason);
      std::fclose(Log);
    }
  return TRUE;
}

TAVISK_EXPORT int UserValue() { return DepValue() + 1; }
