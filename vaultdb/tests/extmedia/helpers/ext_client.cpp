// A second database process for the removable-media tests.
//   vaultdb_ext_client REPORTFILE LETTER PENDINGTAPEID SOURCETAPEID
// It registers a client window and writes one line per check to REPORTFILE
// (a host path): "ready RESULT", "mounted ISMOUNTED", "openwrite RESULT" for
// the pending tape another process created, "create RESULT TAPEID" for a
// tape of its own on the same medium, then ends.
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "vaultdb/extmedia/ext_tapes.h"
#include "vaultdb/vaultdb.h"

#include <cstdio>
#include <cstdlib>

static LRESULT CALLBACK clientProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  return DefWindowProc(Window, Message, W, L);
}

int main(int argc, char **argv) {
  if (argc < 5)
    return 2;
  FILE *Report = std::fopen(argv[1], "a");
  if (!Report)
    return 3;
  const char Drive[2] = {argv[2][0], 0};
  DWORD Pending = DWORD(std::strtoul(argv[3], nullptr, 10));
  DWORD Source = DWORD(std::strtoul(argv[4], nullptr, 10));
  WNDCLASS Class{};
  Class.lpfnWndProc = clientProc;
  Class.lpszClassName = "VaultdbExtClient";
  RegisterClass(&Class);
  HWND Window =
      CreateWindowEx(0, "VaultdbExtClient", "client", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!Window)
    return 4;
  SetProp(Window, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  std::fprintf(Report, "ready %lu\n", (unsigned long)KavoDBInitialize(Window, KAVO_CLIENT_EXPLORER));

  ExtMediaTableInfo *Entry = nullptr;
  KavoGetExtMediaTableInfo(Window, Drive, &Entry);
  std::fprintf(Report, "mounted %lu\n", Entry ? (unsigned long)Entry->IsMounted : 99ul);
  KavoFreeExtMediaTableInfo(Window, Entry);

  TapeInfo *Tape = nullptr;
  std::fprintf(Report, "openwrite %lu\n", (unsigned long)_KavoOpenExtTape(Window, Pending, 1, 0, &Tape));
  if (Tape)
    _KavoCloseExtTape(Window, Tape);

  DWORD Created = 0;
  DWORD Result = KavoCreateExternalTape(Window, &Created, "Second process", Drive, 3, 1000, 0, 100, 0, Source);
  std::fprintf(Report, "create %lu %lu\n", (unsigned long)Result, (unsigned long)Created);
  KavoDBClose(Window);
  std::fclose(Report);
  return 0;
}
