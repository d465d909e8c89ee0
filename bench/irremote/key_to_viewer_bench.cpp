// One remote key from the fake receiver to the viewer's WM_COMMAND handler,
// against a plain cross-process PostMessage to the same window. The viewer is
// a peer process that answers each command by posting back; both benchmarks
// time the round trip from handing the work over to the answer. The key's
// path: the receiver's read thread posts "Button Pressed", the main window's
// thread takes it through the key entry points, the dispatcher (with its log
// line and target probes) and the viewer action, which posts the screen-size
// command (WM_COMMAND 32813) to the viewer. The last line prints the ratio.
#include "irremote/key_input.h"
#include "irremote/receiver.h"
#include "irremote/target_actions.h"
#include "platform/hid/testing.h"
#include "platform/kernel/testing/temp_root.h"
#include "platform/user/user.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <string>

#ifndef IRREMOTE_BENCH_PEER
#error "IRREMOTE_BENCH_PEER names the viewer peer program (a host path)"
#endif

namespace {

irremote::KeyInput *BenchInput = nullptr;

LRESULT CALLBACK benchMainProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  LRESULT Result = 0;
  if (BenchInput && BenchInput->handleMessage(Message, Wp, Lp, Result))
    return Result;
  return DefWindowProcA(W, Message, Wp, Lp);
}

// The machine, the main window and the viewer peer, for one benchmark.
struct BenchMachine {
  HWND Main = nullptr;
  HWND Viewer = nullptr;
  PROCESS_INFORMATION Peer{};
  UINT Heard = RegisterWindowMessageA("Bench Viewer Heard");

  BenchMachine() {
    WNDCLASSA Class = {};
    Class.lpfnWndProc = benchMainProc;
    Class.lpszClassName = "IrremoteKeyBench";
    RegisterClassA(&Class);
    Main = CreateWindowExA(0, "IrremoteKeyBench", "irremote-bench-main", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                           nullptr, nullptr, nullptr);
    // The peer's host path as a path of the Z: drive.
    std::string Program = std::string("Z:") + IRREMOTE_BENCH_PEER;
    for (char &C : Program)
      if (C == '/')
        C = '\\';
    std::string Line = "\"" + Program + "\"";
    STARTUPINFOA Startup{};
    Startup.cb = sizeof Startup;
    if (CreateProcessA(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup,
                       &Peer))
      WaitForInputIdle(Peer.hProcess, 10000);
    else
      std::fprintf(stderr, "%s does not start: error %lu\n", Program.c_str(),
                   static_cast<unsigned long>(GetLastError()));
    for (int I = 0; I < 1000 && !Viewer; ++I) {
      Viewer = FindWindowA("VidmoraVideoRecorderFrame", "Vidmora TV");
      if (!Viewer)
        Sleep(10);
    }
    if (!Viewer) {
      DWORD Code = 0;
      GetExitCodeProcess(Peer.hProcess, &Code);
      std::fprintf(stderr, "no viewer window; peer exit code %lu\n", static_cast<unsigned long>(Code));
      for (HWND W = GetWindow(GetDesktopWindow(), GW_CHILD); W; W = GetWindow(W, GW_HWNDNEXT)) {
        char C[64] = {}, T[64] = {};
        GetClassNameA(W, C, sizeof C);
        GetWindowTextA(W, T, sizeof T);
        std::fprintf(stderr, "  window %p class %s title %s\n", static_cast<void *>(W), C, T);
      }
    }
  }
  ~BenchMachine() {
    if (Viewer)
      PostMessageA(Viewer, WM_CLOSE, 0, 0);
    if (Peer.hProcess) {
      if (WaitForSingleObject(Peer.hProcess, 5000) != WAIT_OBJECT_0)
        TerminateProcess(Peer.hProcess, 1);
      CloseHandle(Peer.hProcess);
      CloseHandle(Peer.hThread);
    }
    DestroyWindow(Main);
  }
  // Runs the main window's messages until the viewer's answer arrives.
  void awaitAnswer() {
    MSG Msg;
    while (GetMessageA(&Msg, nullptr, 0, 0) > 0) {
      if (Msg.message == Heard)
        return;
      DispatchMessageA(&Msg);
    }
  }
};

double KeyNs = 0, PlainNs = 0;

void BM_RemoteKeyToViewerCommand(benchmark::State &State) {
  BenchMachine M;
  if (!M.Viewer) {
    State.SkipWithError("the viewer peer did not start");
    return;
  }
  irremote::IrremoteLog Log;
  const irremote::RemoteKeyTable Table = irremote::makeRemoteKeyTable(RegisterWindowMessageA("Remlink"));
  irremote::ActionContext Ctx;
  Ctx.MainWindow = M.Main;
  Ctx.Log = &Log;
  Ctx.Table = &Table;
  Ctx.ViewerWindowTitle = "Vidmora TV";
  irremote::TargetActions Actions(Ctx);
  irremote::KeyDispatcher Dispatcher(Actions, Log);
  irremote::KeyInput Input(M.Main, Dispatcher, Log);
  BenchInput = &Input;

  tavisk::hid::DeviceInfo Info;
  Info.VendorId = irremote::DefaultMakerUsbVendorId;
  Info.ProductId = 0x0020;
  Info.UsagePage = 0xFF;
  Info.InputReportLength = 6;
  Info.ReportId = 1;
  tavisk::hid::testing::plugDevice("r", Info, false);
  {
    irremote::Receiver R(M.Main, Log, [](const std::string &) {});
    R.findHid(0);
    // Key 37 (screen size) of the PC category 5722.
    const std::vector<uint8_t> Report = {1, 0, 0x25, 0x1A, 0xB2, 0};
    for (auto _ : State) {
      tavisk::hid::testing::feedInput("r", Report);
      M.awaitAnswer();
    }
  }
  BenchInput = nullptr;
}

void BM_PlainPostToViewer(benchmark::State &State) {
  BenchMachine M;
  if (!M.Viewer) {
    State.SkipWithError("the viewer peer did not start");
    return;
  }
  for (auto _ : State) {
    PostMessageA(M.Viewer, WM_COMMAND, 32813, 0);
    M.awaitAnswer();
  }
}

BENCHMARK(BM_RemoteKeyToViewerCommand)->UseRealTime();
BENCHMARK(BM_PlainPostToViewer)->UseRealTime();

class KeyRatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run &R : Runs) {
      const double Ns = R.GetAdjustedRealTime();
      if (R.benchmark_name().find("RemoteKey") != std::string::npos)
        KeyNs = Ns;
      else if (R.benchmark_name().find("Plain") != std::string::npos)
        PlainNs = Ns;
    }
  }
};

} // namespace

int main(int Argc, char **Argv) {
  // One machine root for the whole run, set before the platform is first
  // used: the viewer peer must see the same window directory.
  tavisk::kernel::test::TempRoot Root("irremote-keybench");
  benchmark::Initialize(&Argc, Argv);
  KeyRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  if (KeyNs > 0 && PlainNs > 0)
    std::printf("remote key to viewer command / plain cross-process PostMessage: %.2fx (target 1.5x)\n",
                KeyNs / PlainNs);
  benchmark::Shutdown();
  return 0;
}
