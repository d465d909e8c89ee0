// What playing costs the processor:
//   media_bench [benchmark options]
// 1. AudioRendererPerSoundSecond: stereo 48 kHz 16-bit sound through a
//    graph into the audio renderer, which mixes it and writes it to ALSA
//    (the machine root sends "default" to the null device). The counter
//    CorePercent is the processor time (all threads of the process) per
//    second of sound, as a percentage of one core; target: at most 0.5.
//    ...OnTheClock plays it at real time on the renderer's clock, the
//    start's cost (device opening) apart; HostWakeFloorPerSecond/N is what
//    the host charges for N wake-ups a second, for comparison.
// 2. Yuy2IntoWindow/W/H/Key: a 720x480 YUY2 picture converted and drawn
//    into a window's surface at W x H (720x480 is the 1:1 copy), with or
//    without the colour key; time per picture.
#include "media_bench_paint.h"

#include "filters/test_filters.h"
#include "platform/dshow/render/frame_painter.h"
#include "platform/dshow/render_interfaces.h"
#include "platform/dshow/tvcard/picture.h"
#include "platform/kernel/machine.h"
#include "platform/user/user.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace tavisk::dshow;
using namespace tavisk::dshow::test;

namespace {

double processSeconds() {
  timespec T{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
  return double(T.tv_sec) + double(T.tv_nsec) / 1e9;
}

CMediaType stereo48k() {
  CMediaType Pcm(&MEDIATYPE_Audio);
  Pcm.SetSubtype(&MEDIASUBTYPE_PCM);
  Pcm.SetFormatType(&FORMAT_WaveFormatEx);
  auto *Wave = reinterpret_cast<WAVEFORMATEX *>(Pcm.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  *Wave = WAVEFORMATEX{WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
  Pcm.SetSampleSize(1600 * 4); // a frame time of sound per block
  return Pcm;
}

// Seconds of sound through the renderer, without a clock (as fast as the
// device takes it) or on the renderer's own clock (at real time, waits and
// wake-ups included); the processor time it took.
double playSound(int Seconds, bool OnTheClock) {
  IGraphBuilder *Graph = nullptr;
  CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                   reinterpret_cast<void **>(&Graph));
  IBaseFilter *Renderer = nullptr;
  CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                   reinterpret_cast<void **>(&Renderer));
  if (!Graph || !Renderer) {
    std::fprintf(stderr, "no graph or no audio renderer\n");
    std::exit(1);
  }
  IBaseFilter *Source = asFilter(new NumberedSource(Seconds * 30, stereo48k()));
  Graph->AddFilter(Source, "Source");
  Graph->AddFilter(Renderer, "Audio Renderer");
  IPin *Out = pinOf(Source, PINDIR_OUTPUT), *In = pinOf(Renderer, PINDIR_INPUT);
  Graph->ConnectDirect(Out, In, nullptr);
  Out->Release();
  In->Release();
  IMediaFilter *Filter = nullptr;
  IMediaControl *Control = nullptr;
  IMediaEvent *Events = nullptr;
  Graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void **>(&Filter));
  Graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void **>(&Control));
  Graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void **>(&Events));
  if (OnTheClock)
    Graph->SetDefaultSyncSource();
  else
    Filter->SetSyncSource(nullptr);
  const double Before = processSeconds();
  Control->Run();
  LONG Code = 0;
  Events->WaitForCompletion(60000, &Code);
  Control->Stop();
  const double Used = processSeconds() - Before;
  for (IUnknown *I : {static_cast<IUnknown *>(Filter), static_cast<IUnknown *>(Control),
                      static_cast<IUnknown *>(Events), static_cast<IUnknown *>(Source),
                      static_cast<IUnknown *>(Renderer), static_cast<IUnknown *>(Graph)})
    I->Release();
  return Used;
}

void AudioRendererPerSoundSecond(benchmark::State &State) {
  constexpr int Seconds = 20;
  double Used = 0;
  for (auto _ : State)
    Used += playSound(Seconds, false);
  State.counters["CorePercent"] = 100.0 * Used / (double(State.iterations()) * Seconds);
}
BENCHMARK(AudioRendererPerSoundSecond)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same at real time on the renderer's clock: what playing costs while
// a person listens, the renderer's waits for each block's time included.
// Opening the device and starting the graph cost the same however long
// the sound, so a short and a long play apart give the cost of a second:
// CorePercent; StartMs is what the start costs once.
void AudioRendererPerSoundSecondOnTheClock(benchmark::State &State) {
  constexpr int Short = 2, Long = 8;
  double ShortUsed = 0, LongUsed = 0;
  for (auto _ : State) {
    ShortUsed += playSound(Short, true);
    LongUsed += playSound(Long, true);
  }
  const double Runs = double(State.iterations()), PerSecond = (LongUsed - ShortUsed) / (Runs * (Long - Short));
  State.counters["CorePercent"] = 100.0 * PerSecond;
  State.counters["StartMs"] = 1000.0 * (ShortUsed / Runs - PerSecond * Short);
}
BENCHMARK(AudioRendererPerSoundSecondOnTheClock)->Unit(benchmark::kMillisecond)->Iterations(2);

// The host's own price of waking a thread: a plain sleep, Wakes times a
// second, without any of the suite. Playing on a device wakes the
// streaming thread once for two blocks of a frame time (15 a second; the
// clock's advises took three wake-ups a block, 90), so on a host where a
// wake-up is dear (a virtual machine under load) the floor at 15 says how
// much of the figure above is the host's.
void HostWakeFloorPerSecond(benchmark::State &State) {
  constexpr int Seconds = 4;
  const int Wakes = int(State.range(0));
  double Used = 0;
  for (auto _ : State) {
    const double Before = processSeconds();
    for (int Wake = 0; Wake < Seconds * Wakes; ++Wake)
      std::this_thread::sleep_for(std::chrono::microseconds(1000000 / Wakes));
    Used += processSeconds() - Before;
  }
  State.counters["CorePercent"] = 100.0 * Used / (double(State.iterations()) * Seconds);
}
BENCHMARK(HostWakeFloorPerSecond)->Arg(15)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(1);

void Yuy2IntoWindow(benchmark::State &State) {
  const int Width = int(State.range(0)), Height = int(State.range(1));
  const bool Keyed = State.range(2) != 0;
  std::vector<uint8_t> Picture(tavisk::tvcard::pictureBytes(tavisk::tvcard::PictureFormat::Yuy2, 720, 480));
  tavisk::tvcard::PictureParams Params;
  Params.Signal = true;
  Params.Station = 1;
  tavisk::tvcard::drawPicture(Params, Picture.data());
  tavisk::dshow::render::FrameLayout Layout;
  Layout.Kind = tavisk::dshow::render::FrameLayout::Packing::Yuy2;
  Layout.Width = 720;
  Layout.Rows = 480;
  Layout.Stride = 720 * 2;
  HWND Window = benchWindow(Width, Height);
  if (Keyed)
    paintKey(Window);
  tavisk::dshow::render::FramePainter Painter;
  const RECT Target{0, 0, Width, Height};
  for (auto _ : State) {
    Painter.take(Layout, Picture.data(), Picture.size());
    HDC Dc = GetDC(Window);
    Painter.draw(Dc, RECT{}, Target, Keyed ? std::optional<COLORREF>(0x100010) : std::nullopt);
    ReleaseDC(Window, Dc);
  }
  DestroyWindow(Window);
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(Yuy2IntoWindow)
    ->Args({720, 480, 0})
    ->Args({640, 360, 0})
    ->Args({1280, 720, 0})
    ->Args({640, 360, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  std::string Root = (std::filesystem::temp_directory_path() / "media-bench-XXXXXX").string();
  if (!mkdtemp(Root.data()))
    return 1;
  setenv("TAVISK_ROOT", Root.c_str(), 1);
  tavisk::kernel::resetMachineRootForTests();
  tavisk::kernel::writeDefaultDrives();
  std::ofstream(Root + "/asoundrc") << "pcm.!default { type null }\n";
  CoInitialize(nullptr);
  for (const char *Module : {"dshowgraph.so", "dshowrender.so"}) {
    HMODULE Loaded = LoadLibrary((std::string("Z:") + MEDIA_BENCH_BIN_DIR + "/" + Module).c_str());
    auto Register = Loaded ? reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void *>(GetProcAddress(Loaded, "DllRegisterServer")))
                           : nullptr;
    if (!Register || FAILED(Register())) {
      std::fprintf(stderr, "cannot register %s\n", Module);
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  CoUninitialize();
  std::filesystem::remove_all(Root);
  return 0;
}
