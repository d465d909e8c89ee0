// A loadable test module: a load hook that logs its calls to the file named
// by K1_HOOK_LOG, an export with a decorated twin, and a string table.
#include "platform/kernel/resource.h"

#include <cstdio>
#include <cstdlib>

static void logReason(const char *Module, DWORD Reason) {
  if (const char *Path = std::getenv("K1_HOOK_LOG"))
    if (FILE *Log = std::fopen(Path, "a")) {
      std::fprintf(Log, "%s:%u\n", Module, Reason);
      std::fclose(Log);
    }
}

TAVISK_EXPORT BOOL DllMain(HINSTANCE, DWORD Reason, LPVOID) {
  logReason("module", Reason);
  return TRUE;
}

TAVISK_EXPORT int Add(int A, int B) { return A + B; }

TAVISK_STRING_TABLE({1, "Hello"},
                    {2, "Gr\xC3\xB6\xC3\x9F" "e"}, // "Größe": 7 bytes
                    {3, ""},
                    {0xFFFF, "last id"});
