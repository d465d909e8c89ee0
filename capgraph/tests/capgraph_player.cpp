// A viewer in a process of its own for the chasing test: plays a tape that
// another process is recording, through the capture component, until the
// playback graph reports the end.
//   capgraph_player TAPEID [COUNTS]
// Exit code 0 after EC_COMPLETE, 2 after EC_ERRORABORT, 3 when a step
// failed, 4 when nothing ended within 120 s. Prints the pictures drawn.
// With COUNTS (a host path), writes there, once a second from StartPlay on,
// the pictures drawn so far, one number a line.
#include "capgraph/capgraph.h"
#include "capgraph/graph_probe.h"
#include "lookup/qualtab/qualtab.h"
#include "vaultdb/vaultdb.h"

#include "platform/com/com.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "tools/testing/pump.h"

#include <cstdio>
#include <cstdlib>

namespace {

size_t Events = 0;

LRESULT CALLBACK noticeProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (Message == WM_CAPSULE_EVENT)
    ++Events;
  return DefWindowProc(Window, Message, W, L);
}

} // namespace

int main(int Argc, char **Argv) {
  TaviskAttachLinkedLibraries();
  if (Argc < 2)
    return 3;
  const DWORD TapeID = DWORD(std::strtoul(Argv[1], nullptr, 10));
  CoInitialize(nullptr);
  WNDCLASS Class{};
  Class.lpfnWndProc = noticeProc;
  Class.lpszClassName = "CapgraphPlayer";
  RegisterClass(&Class);
  HWND Me = CreateWindowEx(0, "CapgraphPlayer", "player", WS_POPUP, 0, 0, 720, 480, nullptr, nullptr, nullptr,
                           nullptr);
  SetProp(Me, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  if (KavoDBInitialize(Me, 4) != 0)
    return 3;
  GUID Clsid{};
  ICapgraph *Capgraph = nullptr;
  if (QualtabGetQvxcomGUID(&Clsid) != 0 ||
      FAILED(CoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICapgraph, reinterpret_cast<void **>(&Capgraph))) ||
      FAILED(Capgraph->InitCapgraph(Me, CAPGRAPH_CLIENT_VIEWER)))
    return 3;
  IQvxlVideoCapsule *Capsule = nullptr;
  Capgraph->QueryInterface(IID_IQvxlVideoCapsule, reinterpret_cast<void **>(&Capsule));
  HWND Holder = nullptr;
  // Open mode 2: the tape is being recorded, the source follows it.
  HRESULT Result;
  const char *Step = nullptr;
  if (FAILED(Result = Capsule->InitGraph(Me, 0, &Holder, TapeID, 0, 0, 0)))
    Step = "InitGraph";
  else if (FAILED(Result = Capsule->InitVideoCapsuleSource(Me, TapeID, 2)))
    Step = "InitVideoCapsuleSource";
  else if (FAILED(Result = Capsule->SetNotifyWindow(Me)))
    Step = "SetNotifyWindow";
  else if (FAILED(Result = Capsule->StartPlay()))
    Step = "StartPlay";
  if (Step) {
    std::fprintf(stderr, "capgraph_player: %s failed (0x%08x)\n", Step, unsigned(Result));
    return 3;
  }
  ITaviskGraphProbe *Probe = nullptr;
  IFilterGraph *Graph = nullptr;
  IBaseFilter *Renderer = nullptr;
  ITaviskRenderProbe *Drawn = nullptr;
  if (SUCCEEDED(Capgraph->QueryInterface(IID_ITaviskGraphProbe, reinterpret_cast<void **>(&Probe))) &&
      Probe->GetCapsuleGraph(&Graph) == S_OK && Graph->FindFilterByName("Video Renderer", &Renderer) == S_OK)
    Renderer->QueryInterface(IID_ITaviskRenderProbe, reinterpret_cast<void **>(&Drawn));
  FILE *Counts = Argc > 2 && Drawn ? std::fopen(Argv[2], "w") : nullptr;
  const DWORD Started = GetTickCount();
  DWORD Logged = 0;
  auto LogSeconds = [&] {
    for (; Counts && GetTickCount() - Started >= (Logged + 1) * 1000; ++Logged) {
      LONG Now = 0;
      Drawn->GetRenderedCount(&Now);
      std::fprintf(Counts, "%ld\n", long(Now));
      std::fflush(Counts);
    }
  };
  int Status = 4;
  size_t Drained = 0;
  tavisk::testing::pumpUntil(120000, [&] {
    LogSeconds();
    for (; Drained < Events; ++Drained) {
      LONG Code = 0;
      while (Capsule->GetEvent(&Code) == S_OK) {
        if (Code == EC_COMPLETE)
          Status = 0;
        else if (Code == EC_ERRORABORT)
          Status = 2;
      }
    }
    return Status != 4;
  });
  if (Counts)
    std::fclose(Counts);
  LONG Pictures = 0;
  if (Drawn)
    Drawn->GetRenderedCount(&Pictures);
  std::printf("%ld pictures\n", long(Pictures));
  std::fflush(stdout);
  for (IUnknown *I : {static_cast<IUnknown *>(Drawn), static_cast<IUnknown *>(Renderer),
                      static_cast<IUnknown *>(Graph), static_cast<IUnknown *>(Probe)})
    if (I)
      I->Release();
  Capsule->StopPlay();
  Capsule->ExitGraph(Me);
  Capgraph->ExitCapgraph(CAPGRAPH_CLIENT_VIEWER);
  Capsule->Release();
  Capgraph->Release();
  KavoDBClose(Me);
  CoUninitialize();
  return Status;
}
