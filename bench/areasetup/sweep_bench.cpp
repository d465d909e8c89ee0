// The area set-up's channel sweep on the synthetic TV card, in a machine root
// of its own:
//   sweep_bench [RUNS]
// A full PAL sweep (45.25 to 864.25 MHz, region 49, the stations the
// machine set-up puts on the air) as the scan wizard runs it, through the
// capture component's tuning component, against the same measurements (the
// frequencies the sweep measured, in its order) made directly on the tuner's
// property set. Prints the sweep's time, min/median/max of RUNS (default
// 101) runs of each, and the sweep's speed as a share of the direct one
// (target: at least 0.8).
#include "setup/areasetup/auto_tune_messages.h"
#include "setup/areasetup/auto_tune_sweep.h"

#include "capgraph/capgraph.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/dshow/tvcard/card.h"
#include "tools/setup/setup.h"
#include "tools/setup/tvcard_install.h"

#include "platform/com/com.h"
#include "platform/kernel/machine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using areasetup::CAutoTuneSweep;

constexpr int Region = 49;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Spread {
  double Min = 0, Median = 0, Max = 0;
};

Spread spread(std::vector<double> Times) {
  std::sort(Times.begin(), Times.end());
  return {Times.front(), Times[Times.size() / 2], Times.back()};
}

// Counts what the sweep found; the sweep's messages go nowhere.
class Listener : public areasetup::SweepListener {
public:
  void post(UINT Message, WPARAM) override { Done = Message == areasetup::WM_AUTOTUNE_DONE; }
  HRESULT addFoundChannel(ULONG, bool NoChannel) override {
    if (!NoChannel)
      ++Found;
    return S_OK;
  }
  bool Done = false;
  int Found = 0;
};

// Passes every call on and notes the frequencies measured, once, to replay
// them directly.
class Recorder final : public IZezuTVFrequencyTuning {
public:
  explicit Recorder(IZezuTVFrequencyTuning *Real) : Real(Real) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void **Object) override {
    if (!Object)
      return E_POINTER;
    if (Iid == IID_IUnknown || Iid == IID_IZezuTVFrequencyTuning) {
      *Object = this;
      return S_OK;
    }
    *Object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE PutTVTuner(IAMTVTuner *T) override { return Real->PutTVTuner(T); }
  HRESULT STDMETHODCALLTYPE PutVideoDecoder(IAMAnalogVideoDecoder *D) override { return Real->PutVideoDecoder(D); }
  HRESULT STDMETHODCALLTYPE PutVideoFrequency(ULONG Hz) override { return Real->PutVideoFrequency(Hz); }
  HRESULT STDMETHODCALLTYPE GetTuningInformation(void *I) override { return Real->GetTuningInformation(I); }
  HRESULT STDMETHODCALLTYPE GetVideoFrequencyRange(ULONG *Min, ULONG *Max, ULONG *Step) override {
    return Real->GetVideoFrequencyRange(Min, Max, Step);
  }
  DWORD STDMETHODCALLTYPE ScanVideoFrequency(ULONG From, ULONG Step, ULONG *Found) override {
    return Real->ScanVideoFrequency(From, Step, Found);
  }
  HRESULT STDMETHODCALLTYPE MeasureVideoFrequency(ULONG Hz, LONG *Offset, BOOL *Locked) override {
    Measured.push_back(Hz);
    return Real->MeasureVideoFrequency(Hz, Offset, Locked);
  }
  std::vector<ULONG> Measured;

private:
  IZezuTVFrequencyTuning *Real;
};

// The capture component opened as the area set-up opens it, and the four
// parts the sweep works through.
struct Component {
  IBaseFilter *Filter = nullptr;
  ICapgraph *Capgraph = nullptr;
  IQvxlTVTuner *Tuner = nullptr;
  IZezuTVFrequencyTuning *Tuning = nullptr;
  IMediaControl *Control = nullptr;
  IAMTVTuner *TvTuner = nullptr;
  IAMAnalogVideoDecoder *Decoder = nullptr;
  HWND Window = nullptr;

  bool open(HWND W) {
    Window = W;
    GUID Class{};
    IUnknown *TuningObject = nullptr;
    return QualtabGetQvxcomGUID(&Class) == 0 &&
           SUCCEEDED(CoCreateInstance(Class, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                      reinterpret_cast<void **>(&Filter))) &&
           SUCCEEDED(Filter->QueryInterface(IID_ICapgraph, reinterpret_cast<void **>(&Capgraph))) &&
           SUCCEEDED(Filter->QueryInterface(IID_IQvxlTVTuner, reinterpret_cast<void **>(&Tuner))) &&
           SUCCEEDED(Capgraph->InitCapgraph(W, CAPGRAPH_CLIENT_AREASETUP)) &&
           SUCCEEDED(Tuner->InitGraph(W, CAPGRAPH_CLIENT_AREASETUP, &W)) &&
           SUCCEEDED(Tuner->GetFrequencyTuning(&TuningObject)) &&
           SUCCEEDED(TuningObject->QueryInterface(IID_IZezuTVFrequencyTuning, reinterpret_cast<void **>(&Tuning))) &&
           SUCCEEDED(Tuner->GetIMediaControl(&Control)) && SUCCEEDED(Tuner->GetIAMTVTuner(&TvTuner)) &&
           SUCCEEDED(Tuner->GetIAMAnalogVideoDecoder(&Decoder));
  }
  void close() {
    // The component lends Control, TvTuner and Decoder without a reference.
    if (Tuning)
      Tuning->Release();
    if (Tuner) {
      Tuner->ExitGraph(Window);
      Tuner->Release();
    }
    if (Capgraph) {
      Capgraph->ExitCapgraph(CAPGRAPH_CLIENT_AREASETUP);
      Capgraph->Release();
    }
    if (Filter)
      Filter->Release();
  }
};

// One whole sweep as the scan thread runs it; its time, or -1.
double sweep(Component &C, IZezuTVFrequencyTuning *Tuning, int *Found) {
  CAutoTuneSweep Engine(Region);
  Listener Heard;
  Engine.Bind(&Heard, Tuning, C.Control, C.TvTuner, C.Decoder);
  const double Start = now();
  Engine.Run();
  const double Took = now() - Start;
  *Found = Heard.Found;
  return Heard.Done ? Took : -1;
}

// What a sweep reads from the registry before it measures: the general
// settings and those of PAL.
double settingsRead() {
  const double Start = now();
  areasetup::SweepSettings Settings;
  Settings.loadGeneral(Region);
  Settings.loadStandard(areasetup::ScanPal);
  return now() - Start;
}

// The same measurements straight on the tuner's property set: tune, then
// read the status with the PLL offset.
double direct(Component &C, const std::vector<ULONG> &Frequencies) {
  IKsPropertySet *Properties = nullptr;
  if (FAILED(C.TvTuner->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void **>(&Properties))))
    return -1;
  ULONG Locks = 0;
  const double Start = now();
  for (ULONG Hz : Frequencies) {
    KSPROPERTY_TUNER_FREQUENCY_S Value{};
    Value.Property = {PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, 0};
    Value.Frequency = Hz;
    Properties->Set(PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, nullptr, 0, &Value, sizeof Value);
    KSPROPERTY_TUNER_STATUS_S Status{};
    Status.Property = {PROPSETID_TUNER, KSPROPERTY_TUNER_STATUS, 0};
    DWORD Returned = 0;
    Properties->Get(PROPSETID_TUNER, KSPROPERTY_TUNER_STATUS, nullptr, 0, &Status, sizeof Status, &Returned);
    Locks += Status.SignalStrength != 0 && Status.PLLOffset == 0;
  }
  const double Took = now() - Start;
  Properties->Release();
  return Locks ? Took : -1;
}

} // namespace

int main(int argc, char **argv) {
  int Runs = argc > 1 ? std::atoi(argv[1]) : 101;
  if (Runs <= 0)
    Runs = 101;
  setenv("TAVISK_LIBRARY_PATH", SWEEP_BENCH_BIN_DIR, 1);
  std::string Root = (std::filesystem::temp_directory_path() / "sweep-bench-XXXXXX").string();
  if (!mkdtemp(Root.data()))
    return 1;
  setenv("TAVISK_ROOT", Root.c_str(), 1);
  tavisk::kernel::resetMachineRootForTests();
  std::string Error;
  int Status = 1;
  const tavisk::setup::Installation Where = tavisk::setup::defaultInstallation();
  // The card model whose capture component hands out the tuning component.
  if (!tavisk::setup::setUpMachine(Where, &Error) ||
      !WritePrivateProfileString("HW", "Hardware", "3", (Where.InstallFolder + "\\qualtab.mdi").c_str()) ||
      !tavisk::setup::setRegDword(HKEY_LOCAL_MACHINE, std::string(tavisk::tvcard::CardSettingsKey) + "\\0", "Variant",
                                  tavisk::tvcard::DecoderChipVariant, &Error) ||
      QualtabSetCountryCode(Region) != 0) {
    std::printf("machine set-up failed: %s\n", Error.c_str());
  } else {
    TaviskAttachLinkedLibraries();
    CoInitialize(nullptr);
    HANDLE Program = CreateMutex(nullptr, FALSE, "AREASETUP");
    WNDCLASS Class{};
    Class.lpfnWndProc = DefWindowProc;
    Class.lpszClassName = "SweepBench";
    RegisterClass(&Class);
    HWND Me = CreateWindow("SweepBench", "bench", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    Component C;
    if (!C.open(Me)) {
      std::printf("the capture component does not open\n");
    } else {
      Recorder Noting(C.Tuning);
      int Found = 0;
      if (sweep(C, &Noting, &Found) < 0) {
        std::printf("the sweep failed\n");
      } else {
        std::vector<double> Sweeps, Directs, Reads;
        for (int Run = 0; Run < Runs; ++Run) {
          Sweeps.push_back(sweep(C, C.Tuning, &Found));
          Directs.push_back(direct(C, Noting.Measured));
          Reads.push_back(settingsRead());
        }
        const Spread S = spread(Sweeps), D = spread(Directs), R = spread(Reads);
        if (S.Min < 0 || D.Min < 0) {
          std::printf("a run failed\n");
        } else {
          std::printf("Full PAL sweep, %zu measurements, %d stations found, %d runs each:\n", Noting.Measured.size(),
                      Found, Runs);
          std::printf("  sweep through the capture component  min %.3f  median %.3f  max %.3f ms\n", S.Min * 1e3,
                      S.Median * 1e3, S.Max * 1e3);
          std::printf("  same measurements on the tuner       min %.3f  median %.3f  max %.3f ms\n", D.Min * 1e3,
                      D.Median * 1e3, D.Max * 1e3);
          std::printf("  of the sweep, its settings' registry reads  min %.3f  median %.3f  max %.3f ms\n", R.Min * 1e3,
                      R.Median * 1e3, R.Max * 1e3);
          std::printf("  sweep speed / direct speed (medians) %.3f (target >= 0.8)\n", D.Median / S.Median);
          std::printf("  the same without the settings' reads  %.3f\n", D.Median / (S.Median - R.Median));
          Status = 0;
        }
      }
    }
    C.close();
    DestroyWindow(Me);
    CloseHandle(Program);
    CoFreeUnusedLibraries();
    CoUninitialize();
  }
  std::error_code Ignored;
  std::filesystem::remove_all(Root, Ignored);
  return Status;
}
