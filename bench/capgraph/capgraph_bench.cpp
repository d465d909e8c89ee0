// A recording and its playback through the capture component, on the real
// clock, in a machine root of its own:
//   capgraph_bench [SECONDS]
// SECONDS (default 60) of the synthetic TV card's stereo station recorded
// at the model's default quality (720x480 MPEG-2) as the timer recording
// manager records, then played back as the viewer plays it. Prints, for
// each, the process's processor time over the elapsed time (target: at
// most 0.35 of one core each) and the recording's processor time per
// stream second, to set beside the recording filters' figure.
#include "capgraph/capgraph.h"
#include "capgraph/graph_probe.h"
#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"
#include "tools/setup/setup.h"
#include "vaultdb/vaultdb.h"

#include "platform/com/com.h"
#include "platform/kernel/machine.h"
#include "platform/user/user.h"
#include "tools/testing/pump.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr uint16_t StereoChannel = 4;

// Both are filled by noticeProc while this thread pumps messages, and neither is ever cleared.
// record() takes a non-empty list as the first notice and a second entry as the end, and play()
// counts events from zero, so each can run only once in a process.
std::vector<WPARAM> EncoderNotices;
size_t CapsuleEvents = 0;

LRESULT CALLBACK noticeProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (Message == WM_ENCODE_NOTIFY)
    EncoderNotices.push_back(W);
  else if (Message == WM_CAPSULE_EVENT)
    ++CapsuleEvents;
  return DefWindowProc(Window, Message, W, L);
}

using tavisk::testing::pumpUntil;

// Covers every thread of the process, so the work done on the component's own threads counts too,
// and the figure can exceed the wall time when several cores are busy.
double processSeconds() {
  timespec T{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
  return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
}
double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A negative Processor marks a run that failed or never took place; main tests that sign. Elapsed
// starts at 1 so that ratio() never divides by zero on such a result.
struct Share {
  double Processor = -1, Elapsed = 1;
  double ratio() const { return Processor / Elapsed; }
};

// The caller owns the reference returned; an interface the object does not offer comes back as
// null.
template <class I> I *query(IUnknown *Object, REFIID Iid) {
  I *Out = nullptr;
  Object->QueryInterface(Iid, reinterpret_cast<void **>(&Out));
  return Out;
}

ICapgraph *component() {
  GUID Clsid{};
  ICapgraph *Capgraph = nullptr;
  if (QualtabGetQvxcomGUID(&Clsid) != 0 ||
      FAILED(CoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICapgraph, reinterpret_cast<void **>(&Capgraph))))
    return nullptr;
  return Capgraph;
}

// From the running graph to the end notice.
Share record(HWND Me, DWORD TapeID, int Seconds) {
  // Stays at its failure value until the recording has been started and stopped, so every early
  // way out reports -1.
  Share Measured;
  ICapgraph *Capgraph = component();
  if (!Capgraph || FAILED(Capgraph->InitCapgraph(Me, CAPGRAPH_CLIENT_RECORDER)))
    return Measured;
  IQvxlTVTuner *Tuner = query<IQvxlTVTuner>(Capgraph, IID_IQvxlTVTuner);
  HWND Holder = nullptr;
  uint16_t Channel = 0;
  // The tuner takes the channel number as the channel database converts it, not StereoChannel
  // itself.
  CHANDB_CHANDBtoKavo(StereoChannel, 0, &Channel);
  DWORD Opened = 0, Closed = 0;
  // The chain stops at the first step that fails. The second step may only follow the encoder's
  // first notice, which arrives as a window message, hence the pumping wait of up to 10 seconds.
  if (SUCCEEDED(Tuner->InitGraph(Me, CAPGRAPH_CLIENT_RECORDER, &Holder)) && SUCCEEDED(Tuner->SetTVChannel(Channel)) &&
      SUCCEEDED(Tuner->SetEncParams(DWORD(QualtabGetDefaultTapeQuality()))) &&
      SUCCEEDED(Tuner->StartCapture1stStep(Me, &Opened, TapeID)) &&
      pumpUntil(10000, [] { return !EncoderNotices.empty(); })) {
    // Read after the graph is built and the first step is through, so that set-up is left out of
    // the share.
    double Cpu = processSeconds(), Wall = wallSeconds();
    if (SUCCEEDED(Tuner->StartCapture2ndStep())) {
      // The condition never holds, so this pumps messages for the whole recording time, 60 s
      // giving 60000 ms, instead of sleeping through them.
      pumpUntil(DWORD(Seconds) * 1000, [] { return false; });
      Tuner->StopCapture1stStep();
      // The stop is only finished with the second notice, and the time spent waiting for it
      // belongs to the measurement.
      pumpUntil(60000, [] { return EncoderNotices.size() >= 2; });
      Measured = {processSeconds() - Cpu, wallSeconds() - Wall};
    }
    // Outside the inner test, so that a first step that succeeded is closed even when the second
    // one did not start.
    Tuner->StopCapture2ndStep(&Closed);
  }
  // The tuner's graph goes before the component it belongs to, and the references are released
  // only after both exits.
  Tuner->ExitGraph(Me);
  Capgraph->ExitCapgraph(CAPGRAPH_CLIENT_RECORDER);
  Tuner->Release();
  Capgraph->Release();
  return Measured;
}

// From StartPlay to the end of the tape.
Share play(HWND Me, DWORD TapeID, LONG *Pictures) {
  Share Measured;
  ICapgraph *Capgraph = component();
  if (!Capgraph || FAILED(Capgraph->InitCapgraph(Me, CAPGRAPH_CLIENT_VIEWER)))
    return Measured;
  IQvxlVideoCapsule *Capsule = query<IQvxlVideoCapsule>(Capgraph, IID_IQvxlVideoCapsule);
  HWND Holder = nullptr;
  if (SUCCEEDED(Capsule->InitGraph(Me, 0, &Holder, TapeID, 0, 0, 0)) &&
      SUCCEEDED(Capsule->InitVideoCapsuleSource(Me, TapeID, 1))) {
    Capsule->SetVideoPosition(Me, 0, 0, 720, 480, 0);
    Capsule->SetNotifyWindow(Me);
    double Cpu = processSeconds(), Wall = wallSeconds();
    bool Complete = false;
    // How many of the counted event messages have been handled. Each one empties the event queue
    // until GetEvent has no more, so events that share a message are not lost, and a later message
    // may find the queue already empty.
    size_t Drained = 0;
    if (SUCCEEDED(Capsule->StartPlay()))
      pumpUntil(600000, [&] {
        for (; Drained < CapsuleEvents; ++Drained) {
          LONG Code = 0;
          while (Capsule->GetEvent(&Code) == S_OK)
            Complete = Complete || Code == EC_COMPLETE;
        }
        return Complete;
      });
    // A play that did not start, or did not reach its end within ten minutes, keeps the -1.
    if (Complete)
      Measured = {processSeconds() - Cpu, wallSeconds() - Wall};
    // The picture count is fetched after the clocks are read, so it costs the measurement nothing,
    // and before StopPlay, while the graph still stands. If any link of the probe chain is absent,
    // Pictures keeps the caller's value.
    ITaviskGraphProbe *Probe = query<ITaviskGraphProbe>(Capgraph, IID_ITaviskGraphProbe);
    IFilterGraph *Graph = nullptr;
    IBaseFilter *Renderer = nullptr;
    if (Probe && Probe->GetCapsuleGraph(&Graph) == S_OK && Graph->FindFilterByName("Video Renderer", &Renderer) == S_OK) {
      if (ITaviskRenderProbe *Drawn = query<ITaviskRenderProbe>(Renderer, IID_ITaviskRenderProbe)) {
        Drawn->GetRenderedCount(Pictures);
        Drawn->Release();
      }
      Renderer->Release();
    }
    if (Graph)
      Graph->Release();
    if (Probe)
      Probe->Release();
    Capsule->StopPlay();
  }
  Capsule->ExitGraph(Me);
  Capgraph->ExitCapgraph(CAPGRAPH_CLIENT_VIEWER);
  Capsule->Release();
  Capgraph->Release();
  return Measured;
}

} // namespace

int main(int argc, char **argv) {
  // atoi gives 0 for text that is not a number, so that, like zero or a negative count, falls back
  // to 60.
  int Seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  if (Seconds <= 0)
    Seconds = 60;
  setenv("TAVISK_LIBRARY_PATH", CAPGRAPH_BENCH_BIN_DIR, 1);
  std::string Root = (std::filesystem::temp_directory_path() / "capgraph-bench-XXXXXX").string();
  // mkdtemp replaces the X's inside Root itself, so from here on Root holds the real folder name.
  if (!mkdtemp(Root.data()))
    return 1;
  setenv("TAVISK_ROOT", Root.c_str(), 1);
  tavisk::kernel::resetMachineRootForTests();
  std::string Error;
  if (!tavisk::setup::setUpMachine(tavisk::setup::defaultInstallation(), &Error)) {
    std::printf("machine set-up failed: %s\n", Error.c_str());
    return 1;
  }
  // Now that the machine exists: the linked libraries stay attached when a
  // filter that loaded them by name lets them go.
  TaviskAttachLinkedLibraries();
  CoInitialize(nullptr);
  WNDCLASS Class{};
  Class.lpfnWndProc = noticeProc;
  Class.lpszClassName = "CapgraphBench";
  RegisterClass(&Class);
  HWND Me = CreateWindowEx(0, "CapgraphBench", "bench", WS_POPUP, 0, 0, 720, 480, nullptr, nullptr, nullptr, nullptr);
  SetProp(Me, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  DWORD TapeID = 0;
  if (KavoDBInitialize(Me, 4) != 0 ||
      KavoCreateTape(Me, &TapeID, "bench", 1, "bench", 0, DWORD(QualtabGetDefaultTapeQuality())) != 0) {
    std::printf("database set-up failed\n");
    return 1;
  }

  Share Recording = record(Me, TapeID, Seconds);
  LONG Pictures = 0;
  // Playback reads the tape just recorded, so it is skipped when the recording failed; the default
  // Share then leads to the failure message.
  Share Playback = Recording.Processor >= 0 ? play(Me, TapeID, &Pictures) : Share{};
  int Status = 0;
  if (Recording.Processor < 0 || Playback.Processor < 0) {
    std::printf("benchmark failed (recording %.3f s, playback %.3f s of processor time)\n", Recording.Processor,
                Playback.Processor);
    Status = 1;
  } else {
    std::printf("%d s of 720x480 MPEG-2 through the capture component on the real clock:\n", Seconds);
    // For example, 12 s of processor time for a 60 s recording that took 60.5 s prints a share of
    // 0.198 and 200.0 ms per stream second: the share divides by the elapsed time, the last figure
    // by the seconds asked for.
    std::printf("  recording  %6.1f s processor / %6.1f s elapsed = %.3f of a core (target <= 0.35);"
                " %.1f ms processor time per stream second\n",
                Recording.Processor, Recording.Elapsed, Recording.ratio(), Recording.Processor * 1000 / Seconds);
    std::printf("  playback   %6.1f s processor / %6.1f s elapsed = %.3f of a core (target <= 0.35);"
                " %ld pictures drawn\n",
                Playback.Processor, Playback.Elapsed, Playback.ratio(), long(Pictures));
  }
  KavoDBClose(Me);
  DestroyWindow(Me);
  CoFreeUnusedLibraries();
  CoUninitialize();
  std::error_code Ignored;
  // The database is closed before its folder is deleted. With the error code argument a failed
  // deletion does not throw, and the exit status stays that of the benchmark.
  std::filesystem::remove_all(Root, Ignored);
  return Status;
}
