// A library explorer process that copies a capsule into a cabinet and
// stands still in the middle of it, for a test to kill:
//   shelfview_copy_helper SOURCE CABINET MARKER
// MARKER (a host path) is written once three blocks were copied.
#include "shelfview/lib/capsule_workers.h"

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class StallingProgress : public shelfview::WorkerProgress {
public:
  explicit StallingProgress(std::string Marker) : Marker(std::move(Marker)) {}
  void SetPos(int) override {
    if (++Blocks < 3)
      return;
    if (FILE *F = std::fopen(Marker.c_str(), "w"))
      std::fclose(F);
    for (;;)
      Sleep(1000);
  }

private:
  std::string Marker;
  int Blocks = 0;
};

} // namespace

int main(int argc, char **argv) {
  if (argc != 4)
    return 1;
  TaviskAttachLinkedLibraries();
  HWND Window = CreateWindowEx(0, "STATIC", "copy helper", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  SetProp(Window, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  shelfview::CTapeApi Api;
  if (!Api.InitializeClient(Window))
    return 2;
  const std::string Marker = argv[3];
  shelfview::CCapsuleWorkers Workers(Api, shelfview::WorkerDb::real(),
                                     [&](UINT) { return std::make_unique<StallingProgress>(Marker); });
  return Workers.CopyToCabinet(DWORD(std::atoi(argv[1])), DWORD(std::atoi(argv[2])), "Half", false) == 1 ? 0 : 3;
}
