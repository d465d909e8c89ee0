// A second recorder in a process of its own: drives the capture component
// as the timer recording manager does, on a channel of its choosing, while
// another process records.
//   capgraph_recorder TAPEID CHANNELID [hold]
// Prints the result of each step. Exit code 0 when it was refused: the TV
// graph held by the recording's window, or both the tuning and the
// recording refused as the tuner being busy; 1 when it was let through, 3
// when the component could not be set up. With "hold", a
// recording that starts runs until the process is killed.
#include "capgraph/capgraph.h"
#include "lookup/qualtab/qualtab.h"
#include "vaultdb/vaultdb.h"

#include "platform/com/com.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "tools/testing/pump.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int Argc, char **Argv) {
  TaviskAttachLinkedLibraries();
  if (Argc < 3)
    return 3;
  const DWORD TapeID = DWORD(std::strtoul(Argv[1], nullptr, 10));
  const DWORD Channel = DWORD(std::strtoul(Argv[2], nullptr, 10));
  CoInitialize(nullptr);
  WNDCLASS Class{};
  Class.lpfnWndProc = DefWindowProc;
  Class.lpszClassName = "CapgraphSecondRecorder";
  RegisterClass(&Class);
  HWND Me = CreateWindowEx(0, "CapgraphSecondRecorder", "recorder", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                           nullptr);
  SetProp(Me, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  if (KavoDBInitialize(Me, 4) != 0)
    return 3;
  GUID Clsid{};
  ICapgraph *Capgraph = nullptr;
  if (QualtabGetQvxcomGUID(&Clsid) != 0 ||
      FAILED(CoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICapgraph, reinterpret_cast<void **>(&Capgraph))) ||
      FAILED(Capgraph->InitCapgraph(Me, CAPGRAPH_CLIENT_RECORDER)))
    return 3;
  IQvxlTVTuner *Tuner = nullptr;
  Capgraph->QueryInterface(IID_IQvxlTVTuner, reinterpret_cast<void **>(&Tuner));
  HWND Holder = nullptr;
  HRESULT Built = Tuner->InitGraph(Me, CAPGRAPH_CLIENT_RECORDER, &Holder);
  if (FAILED(Built)) {
    // A recorder goes no further without the graph.
    std::printf("InitGraph 0x%08x holder 0x%x\n", unsigned(Built), unsigned(reinterpret_cast<uintptr_t>(Holder)));
    std::fflush(stdout);
    Capgraph->ExitCapgraph(CAPGRAPH_CLIENT_RECORDER);
    Tuner->Release();
    Capgraph->Release();
    KavoDBClose(Me);
    CoUninitialize();
    return Holder ? 0 : 1;
  }
  HRESULT Tuned = Tuner->SetTVChannel(Channel);
  HRESULT Params = Tuner->SetEncParams(DWORD(QualtabGetDefaultTapeQuality()));
  DWORD Opened = 0;
  HRESULT Started = Tuner->StartCapture1stStep(Me, &Opened, TapeID);
  std::printf("InitGraph 0x%08x SetTVChannel 0x%08x SetEncParams 0x%08x StartCapture1stStep 0x%08x\n",
              unsigned(Built), unsigned(Tuned), unsigned(Params), unsigned(Started));
  std::fflush(stdout);
  const bool Hold = Argc > 3 && std::string(Argv[3]) == "hold";
  if (SUCCEEDED(Started) && Hold) {
    Tuner->StartCapture2ndStep();
    tavisk::testing::pumpUntil(600000, [] { return false; });
  }
  if (SUCCEEDED(Started)) {
    // Let through: record a moment, as a recorder would.
    Tuner->StartCapture2ndStep();
    tavisk::testing::pumpUntil(1500, [] { return false; });
    Tuner->StopCapture1stStep();
    DWORD Closed = 0;
    Tuner->StopCapture2ndStep(&Closed);
  }
  Tuner->ExitGraph(Me);
  Capgraph->ExitCapgraph(CAPGRAPH_CLIENT_RECORDER);
  Tuner->Release();
  Capgraph->Release();
  KavoDBClose(Me);
  CoUninitialize();
  return Tuned == CAPGRAPH_E_TUNER_RECORDING && Started == CAPGRAPH_E_TUNER_RECORDING ? 0 : 1;
}
