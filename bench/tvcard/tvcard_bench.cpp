// How fast the TV card makes its pictures and how fast its graph captures:
//   tvcard_bench [FRAMES]
// 1. FRAMES (default 900) 720x480 pictures of each format drawn in a loop,
//    each frame a new number, time and moving bar: frames per second and
//    the multiple of real time (29.97 fps; target for YUY2: at least 100).
// 2. Tuner, crossbar and video capture of a freshly set-up machine root,
//    the capture pin on the null renderer, run without a clock for FRAMES
//    frames: the multiple of real time (target: at least 50).
// Five runs each; prints min/median/max. The machine is shared: the figures
// move with its load.
#include "platform/dshow/base/base.h"
#include "platform/dshow/tv_interfaces.h"
#include "platform/dshow/tvcard/picture.h"
#include "platform/dshow/tvcard/tests/card_devices.h"
#include "platform/kernel/machine.h"
#include "tools/setup/setup.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace tavisk::tvcard;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double RealTimeFps = 30000.0 / 1001.0;

double seconds(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

void report(const char *What, std::vector<double> Fps, double Target) {
  std::sort(Fps.begin(), Fps.end());
  double Median = Fps[Fps.size() / 2];
  std::printf("%-34s fps min %9.1f median %9.1f max %9.1f   x real time (median) %7.1f  target %5.0f  %s\n", What,
              Fps.front(), Median, Fps.back(), Median / RealTimeFps, Target,
              Median / RealTimeFps >= Target ? "met" : "NOT MET");
}

double drawRun(PictureFormat Format, int Frames) {
  PictureParams Params;
  Params.Format = Format;
  Params.Signal = true;
  Params.Station = 3;
  Params.Input = PhysConn_Video_Tuner;
  std::vector<uint8_t> Buffer(pictureBytes(Format, Params.Width, Params.Height));
  Clock::time_point Start = Clock::now();
  for (int N = 0; N < Frames; ++N) {
    Params.Frame = uint32_t(N);
    Params.Time = int64_t(N) * 333667;
    drawPicture(Params, Buffer.data());
  }
  return Frames / seconds(Start);
}

template <class I> I *query(IUnknown *Object, const IID &Iid) {
  I *Result = nullptr;
  Object->QueryInterface(Iid, reinterpret_cast<void **>(&Result));
  return Result;
}

IBaseFilter *device(const GUID &Category) {
  IBaseFilter *Filter = tavisk::tvcard::test::findCardDevice(Category);
  if (!Filter) {
    std::fprintf(stderr, "no device\n");
    std::exit(1);
  }
  return Filter;
}

IPin *pin(IBaseFilter *Filter, PIN_DIRECTION Direction, int Index) {
  return tavisk::tvcard::test::nthPin(Filter, Direction, Index);
}

double captureRun(int Frames) {
  IGraphBuilder *Graph = nullptr;
  CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, reinterpret_cast<void **>(&Graph));
  IBaseFilter *Tuner = device(AM_KSCATEGORY_TVTUNER), *Crossbar = device(AM_KSCATEGORY_CROSSBAR),
              *Capture = device(CLSID_VideoInputDeviceCategory), *Null = nullptr;
  CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void **>(&Null));
  Graph->AddFilter(Tuner, "Tuner");
  Graph->AddFilter(Crossbar, "Crossbar");
  Graph->AddFilter(Capture, "Capture");
  Graph->AddFilter(Null, "Null");
  IPin *Pins[4] = {pin(Tuner, PINDIR_OUTPUT, 0), pin(Crossbar, PINDIR_INPUT, 0), pin(Crossbar, PINDIR_OUTPUT, 0),
                   pin(Capture, PINDIR_INPUT, 0)};
  IPin *CaptureOut = pin(Capture, PINDIR_OUTPUT, 0), *NullIn = pin(Null, PINDIR_INPUT, 0);
  if (Graph->Connect(Pins[0], Pins[1]) != S_OK || Graph->Connect(Pins[2], Pins[3]) != S_OK ||
      Graph->Connect(CaptureOut, NullIn) != S_OK) {
    std::fprintf(stderr, "cannot connect\n");
    std::exit(1);
  }
  IAMTVTuner *TV = query<IAMTVTuner>(Tuner, IID_IAMTVTuner);
  TV->put_InputType(0, TunerInputAntenna);
  TV->put_TuningSpace(1);
  TV->put_Channel(4, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT);
  TV->Release();
  IMediaFilter *AsFilter = query<IMediaFilter>(Graph, IID_IMediaFilter);
  IMediaControl *Control = query<IMediaControl>(Graph, IID_IMediaControl);
  ITaviskRenderProbe *Probe = query<ITaviskRenderProbe>(Null, IID_ITaviskRenderProbe);
  AsFilter->SetSyncSource(nullptr);
  Clock::time_point Start = Clock::now();
  Control->Run();
  LONG Rendered = 0;
  while (Rendered < Frames) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    Probe->GetRenderedCount(&Rendered);
  }
  double Fps = Rendered / seconds(Start);
  Control->Stop();
  for (IPin *P : Pins)
    P->Release();
  CaptureOut->Release();
  NullIn->Release();
  for (IUnknown *U : std::initializer_list<IUnknown *>{Probe, Control, AsFilter, Tuner, Crossbar, Capture, Null, Graph})
    U->Release();
  return Fps;
}

} // namespace

int main(int Argc, char **Argv) {
  int Frames = Argc > 1 ? std::max(30, std::atoi(Argv[1])) : 900;
  const struct {
    const char *Name;
    PictureFormat Format;
  } Formats[] = {{"pictures 720x480 YUY2", PictureFormat::Yuy2},
                 {"pictures 720x480 RGB24", PictureFormat::Rgb24},
                 {"pictures 720x480 YV12", PictureFormat::Yv12}};
  for (const auto &F : Formats) {
    std::vector<double> Fps;
    for (int Run = 0; Run < 5; ++Run)
      Fps.push_back(drawRun(F.Format, Frames));
    report(F.Name, Fps, F.Format == PictureFormat::Yuy2 ? 100 : 0);
  }

  // A machine of its own, set up as tavisk-setup sets one up.
  std::string Root = (std::filesystem::temp_directory_path() / "tvcard-bench-XXXXXX").string();
  if (!mkdtemp(Root.data()))
    return 1;
  setenv("TAVISK_ROOT", Root.c_str(), 1);
  setenv("TAVISK_LIBRARY_PATH", TAVISK_BIN_DIR, 1);
  tavisk::kernel::resetMachineRootForTests();
  std::string Error;
  if (!tavisk::setup::setUpMachine(tavisk::setup::defaultInstallation(), &Error)) {
    std::fprintf(stderr, "set-up: %s\n", Error.c_str());
    return 1;
  }
  CoInitialize(nullptr);
  std::vector<double> Fps;
  for (int Run = 0; Run < 5; ++Run)
    Fps.push_back(captureRun(Frames));
  report("capture to null renderer, no clock", Fps, 50);
  CoUninitialize();
  std::error_code Ignored;
  std::filesystem::remove_all(Root, Ignored);
  return 0;
}
