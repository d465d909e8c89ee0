// One key from the receiver to the main window: the fake device's report is
// read by the receiver's thread and posted as "Button Pressed"; the baseline
// wakes a second thread that posts a plain message. Both time the window
// thread from handing the work over to taking the message from its queue.
// Both run in one process and one machine root; the last line prints the
// ratio.
#include "irremote/receiver.h"
#include "platform/hid/testing.h"
#include "platform/kernel/testing/temp_root.h"
#include "platform/user/user.h"

#include <benchmark/benchmark.h>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

HWND makeWindow() {
  WNDCLASSA Class = {};
  Class.lpfnWndProc = DefWindowProcA;
  Class.lpszClassName = "IrremoteBench";
  RegisterClassA(&Class);
  return CreateWindowExA(0, "IrremoteBench", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                         nullptr, nullptr);
}

void waitFor(HWND Window, UINT Message) {
  MSG Msg;
  while (GetMessageA(&Msg, Window, 0, 0) > 0)
    if (Msg.message == Message)
      return;
}

double FakeNs = 0, PlainNs = 0;

void BM_FakeReportToMessage(benchmark::State &State) {
  tavisk::kernel::test::TempRoot Root("irremote-bench");
  HWND Window = makeWindow();
  irremote::IrremoteLog Log;
  tavisk::hid::DeviceInfo Info;
  Info.VendorId = irremote::DefaultMakerUsbVendorId;
  Info.ProductId = 0x0020;
  Info.UsagePage = 0xFF;
  Info.InputReportLength = 6;
  Info.ReportId = 1;
  tavisk::hid::testing::plugDevice("r", Info, false);
  {
    irremote::Receiver R(Window, Log, [](const std::string &) {});
    R.findHid(0);
    const std::vector<uint8_t> Report = {1, 0, 0x1A, 0x1A, 0xB2, 0};
    for (auto _ : State) {
      tavisk::hid::testing::feedInput("r", Report);
      waitFor(Window, R.pressedMessage());
    }
  }
  DestroyWindow(Window);
}

void BM_PlainPostMessage(benchmark::State &State) {
  tavisk::kernel::test::TempRoot Root("irremote-bench");
  HWND Window = makeWindow();
  const UINT Message = RegisterWindowMessageA("Bench Plain");
  std::mutex Lock;
  std::condition_variable Wake;
  int Pending = 0;
  bool Stop = false;
  std::thread Poster([&] {
    std::unique_lock Guard(Lock);
    for (;;) {
      Wake.wait(Guard, [&] { return Pending > 0 || Stop; });
      if (Stop)
        return;
      --Pending;
      PostMessageA(Window, Message, 26, 5722);
    }
  });
  for (auto _ : State) {
    {
      std::lock_guard Guard(Lock);
      ++Pending;
    }
    Wake.notify_one();
    waitFor(Window, Message);
  }
  {
    std::lock_guard Guard(Lock);
    Stop = true;
  }
  Wake.notify_one();
  Poster.join();
  DestroyWindow(Window);
}

BENCHMARK(BM_FakeReportToMessage)->UseRealTime();
BENCHMARK(BM_PlainPostMessage)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run &R : Runs) {
      const double Ns = R.GetAdjustedRealTime();
      if (R.benchmark_name().find("Fake") != std::string::npos)
        FakeNs = Ns;
      else if (R.benchmark_name().find("Plain") != std::string::npos)
        PlainNs = Ns;
    }
  }
};

} // namespace

int main(int Argc, char **Argv) {
  benchmark::Initialize(&Argc, Argv);
  RatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  if (FakeNs > 0 && PlainNs > 0)
    std::printf("report to message / plain PostMessage: %.2fx (target 1.5x)\n", FakeNs / PlainNs);
  benchmark::Shutdown();
  return 0;
}
