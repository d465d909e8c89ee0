// CAutoTuneSweep: finds the channels of an analog tuner by sweeping the
// band once per selected colour standard, watching the PLL offset and the
// picture lock the tuner reports at each frequency, and fine-searching
// where a picture shows up. Runs on the scan thread; tells the scan page
// how it goes through posted messages and hands each channel it finds to
// the scan wizard.
#pragma once

#include "setup/areasetup/fine_search.h"
#include "setup/areasetup/sweep_dump.h"
#include "setup/areasetup/sweep_settings.h"

#include "platform/dshow/control.h"
#include "platform/outside/zezu_tv_tune/zezu_tv_tune.h"

namespace areasetup {

// Where the sweep's results go: the scan page's window and the wizard's
// list of found channels. Both are called on the scan thread.
class SweepListener {
public:
  virtual ~SweepListener() = default;
  // Posts to the scan page (never sends: the page's thread may be waiting).
  virtual void post(UINT Message, WPARAM W) = 0;
  // A channel found at Hz; with NoChannel, the marker that the sweep
  // succeeded, which gives an empty list its one default channel.
  virtual HRESULT addFoundChannel(ULONG Hz, bool NoChannel) = 0;
};

class CAutoTuneSweep {
public:
  // Reads the general settings with Region deciding the default standard.
  explicit CAutoTuneSweep(int Region);

  // The listener and the capture component's interfaces, borrowed until the
  // next Bind (no reference is taken; the wizard holds them).
  void Bind(SweepListener *Listener, IZezuTVFrequencyTuning *Tuning, IMediaControl *Control, IAMTVTuner *Tuner,
            IAMAnalogVideoDecoder *Decoder);
  // The region chosen in the wizard: it picks the standard when none is set.
  void SetRegion(int Region) { this->Region = Region; }

  // Loads the settings of one standard (ScanPal, ScanSecam or ScanNtsc).
  bool LoadStandardSettings(uint32_t Standard) { return Settings.loadStandard(Standard); }
  const SweepSettings &settings() const { return Settings; }

  // The whole sweep; posts WM_AUTOTUNE_DONE or WM_AUTOTUNE_FAILED at its end.
  bool Run();

private:
  enum class Outcome { Done, Stopped, Failed };
  Outcome sweepStandard(uint32_t Standard);
  void sweepUp();
  void sweepDown();

  Measurement measure(int64_t Hz);
  Measurement sweepMeasure(int64_t Hz);
  void setStandard(uint32_t Standard);
  bool stopRequested() const;
  uint32_t formatTest(int64_t Hz);
  WPARAM progress(int64_t Hz) const;
  void recordFound(const FineResult &R, const Measurement &M);
  void found(const FineResult &R);

  SweepListener *Listener = nullptr;
  IZezuTVFrequencyTuning *Tuning = nullptr;
  IMediaControl *Control = nullptr; // kept for the wizard; the sweep does not use it
  IAMTVTuner *Tuner = nullptr;
  IAMAnalogVideoDecoder *Decoder = nullptr;
  HANDLE StopEvent = nullptr;
  int Region;
  SweepSettings Settings;
  SweepDump Dump;
  // The state of the standard being swept.
  int MeasureCount = 0;
  int ChannelCount = 0;
  bool Stopped = false;
};

} // namespace areasetup
