/*
 * Run sweeps the band once for each standard set in Settings.Standards, in the order PAL, SECAM,
 * NTSC, and ends with one posted message. Each standard goes through sweepStandard, which loads
 * its settings, tunes the hardware and calls sweepUp or sweepDown. Those walk the band in coarse
 * steps, hand a promising offset to the fine searches, and pass what these find to the listener
 * and the dump. Settings, the counters and Stopped are shared by all these steps, so Bind must
 * come before Run and must not change the pointers while it is under way.
 */
#include "setup/areasetup/auto_tune_sweep.h"

#include "setup/areasetup/auto_tune_messages.h"

namespace areasetup {

namespace {

// Without Tamsel, only a sweep set to this step adapts: it drops to 250 kHz while the picture is
// locked and returns to 500 kHz once it is lost. Any other step stays as set.
constexpr uint32_t DefaultStepHz = 500000;
constexpr uint32_t SweepOrder[] = {ScanPal, ScanSecam, ScanNtsc};

// The tuner's country code and video format of each standard.
struct StandardTuning {
  long Country;
  long Format;
};

StandardTuning tuningOf(uint32_t Standard) {
  switch (Standard) {
  case ScanPal:
    return {49, AnalogVideo_PAL_B};
  case ScanSecam:
    return {33, AnalogVideo_SECAM_L};
  default:
    return {1, AnalogVideo_NTSC_M};
  }
}

} // namespace

CAutoTuneSweep::CAutoTuneSweep(int Region) : Region(Region) { Settings.loadGeneral(Region); }

void CAutoTuneSweep::Bind(SweepListener *L, IZezuTVFrequencyTuning *T, IMediaControl *C, IAMTVTuner *Tv,
                          IAMAnalogVideoDecoder *D) {
  Listener = L;
  Tuning = T;
  Control = C;
  Tuner = Tv;
  Decoder = D;
}

Measurement CAutoTuneSweep::measure(int64_t Hz) {
  // 3 lies outside the valid range of -2 to 2, so a skipped call reads as an error offset without
  // lock.
  LONG Offset = 3;
  BOOL Locked = FALSE;
  // A frequency the tuner cannot reach is no carrier: it reports no lock.
  if (Tuning && Hz > 0 && Hz <= int64_t(0xFFFFFFFF))
    Tuning->MeasureVideoFrequency(ULONG(Hz), &Offset, &Locked);
  return {int32_t(Offset), Locked ? 1u : 0u};
}

void CAutoTuneSweep::setStandard(uint32_t Standard) {
  StandardTuning T = tuningOf(Standard);
  if (Tuner)
    Tuner->put_CountryCode(T.Country);
  if (Decoder)
    Decoder->put_TVFormat(T.Format);
}

bool CAutoTuneSweep::stopRequested() const {
  // The zero timeout only polls, and the event is manual-reset, so a stop that ends formatTest
  // early is still set when the sweep loop asks. Without an event the answer is no and the sweep
  // runs to its end.
  return StopEvent && WaitForSingleObject(StopEvent, 0) == WAIT_OBJECT_0;
}

WPARAM CAutoTuneSweep::progress(int64_t Hz) const {
  const int64_t Min = Settings.MinHz;
  const int64_t Max = Settings.MaxHz;
  // From 48 to 848 MHz a hundredth is 8 MHz: at 248 MHz an upward sweep gives 200 / 8 = 25, a
  // downward one 600 / 8 = 75.
  const int64_t Hundredth = (Max - Min) / 100;
  if (Settings.Upward ? Hz > Max : Hz < Min)
    return 100;
  // A range narrower than 100 Hz (one frequency) is swept in one step.
  if (Hundredth == 0)
    return 100;
  return WPARAM(Settings.Upward ? (Hz - Min) / Hundredth : (Max - Hz) / Hundredth);
}

// How long a run of locked frequencies from Hz lasts under the current
// standard and under the other of PAL and SECAM: a longer run under the
// other one means the station sends that (2), else the current one (1).
uint32_t CAutoTuneSweep::formatTest(int64_t Hz) {
  // Counts fine steps upwards from Hz until the lock is lost, the band ends or a stop is
  // requested.
  auto lockedRun = [&] {
    int Run = 0;
    for (int64_t F = Hz; F <= int64_t(Settings.MaxHz) && !stopRequested(); F += FineStepHz, ++Run) {
      if (!measure(F).Locked)
        break;
    }
    return Run;
  };
  int First = lockedRun();
  if (Settings.Current == ScanPal)
    setStandard(ScanSecam);
  else if (Settings.Current == ScanSecam)
    setStandard(ScanPal);
  int Second = lockedRun();
  // The sweep goes on after this test, so the tuner must be back on the standard being swept.
  setStandard(Settings.Current);
  // A tie keeps the current standard: runs of 4 and 4 give 1, runs of 4 and 6 give 2.
  return Second > First ? 2 : 1;
}

// One measurement of the sweep itself: recorded and shown, unlike those of
// the fine searches.
Measurement CAutoTuneSweep::sweepMeasure(int64_t Hz) {
  Measurement M = measure(Hz);
  if (Settings.RecordAll)
    Dump.all().line("%4dth time : the frequency is %9u Hz (PLLOffset is %3d,Video-Locked is %u).\n", MeasureCount++,
                    uint32_t(Hz), M.Offset, M.Locked);
  Listener->post(WM_AUTOTUNE_FREQUENCY, WPARAM(Hz));
  return M;
}

// The found-channel line of a channel the sweep measurement M led to, with
// the video format when that is tested.
void CAutoTuneSweep::recordFound(const FineResult &R, const Measurement &M) {
  if (!Settings.FormatCheck) {
    Dump.found().line("The frequency of the %2dth channel is %9u Hz (PLLOffset is %d,Video-Locked is %u).\n",
                      ChannelCount, uint32_t(R.FrequencyHz), M.Offset, M.Locked);
    return;
  }
  uint32_t Format = formatTest(R.FrequencyHz);
  Dump.found().line("The frequency of the %2dth channel is %9u Hz (PLLOffset is %d,Video-Locked is "
                    "%u,Video Format is %d).\n",
                    ChannelCount, uint32_t(R.FrequencyHz), M.Offset, M.Locked, int(Format));
}

void CAutoTuneSweep::found(const FineResult &R) {
  Listener->addFoundChannel(ULONG(R.FrequencyHz), false);
  ++ChannelCount;
}

bool CAutoTuneSweep::Run() {
  // Without a listener there is nowhere to post, so neither end message is sent.
  if (!Listener)
    return false;
  // Read again for each run: SetRegion may have changed the region, and sweepStandard clears bits
  // in Standards.
  Settings.loadGeneral(Region);
  StopEvent = OpenEvent(EVENT_ALL_ACCESS, FALSE, AutoTuneStopEventName);
  Stopped = false;
  bool Loaded = true;
  for (uint32_t Standard : SweepOrder) {
    if (!(Settings.Standards & Standard))
      continue;
    Outcome O = sweepStandard(Standard);
    if (O == Outcome::Failed) {
      Loaded = false;
      break;
    }
  }
  Dump.closeAll();
  if (StopEvent)
    CloseHandle(StopEvent);
  StopEvent = nullptr;
  bool Succeeded = Loaded && !Stopped;
  // The marker goes out before the message, so the list of channels is complete when the page
  // handles WM_AUTOTUNE_DONE. A stopped or failed run sends no marker.
  if (Succeeded)
    Listener->addFoundChannel(0, true);
  Listener->post(Succeeded ? WM_AUTOTUNE_DONE : WM_AUTOTUNE_FAILED, 0);
  return Succeeded;
}

CAutoTuneSweep::Outcome CAutoTuneSweep::sweepStandard(uint32_t Standard) {
  if (!Settings.loadStandard(Standard))
    return Outcome::Failed;
  Dump.openFor(Standard, Settings.RecordAll, Settings.RecordFound);
  setStandard(Standard);
  // Run walks SweepOrder rather than these bits, so clearing one here does not disturb its loop.
  Settings.Standards &= ~Standard;
  Settings.Current = Standard;
  MeasureCount = 1;
  ChannelCount = 1;
  if (Settings.Upward)
    sweepUp();
  else
    sweepDown();
  return Stopped ? Outcome::Stopped : Outcome::Done;
}

void CAutoTuneSweep::sweepUp() {
  const SweepSettings &S = Settings;
  const MeasureFn Measure = [this](int64_t Hz) { return measure(Hz); };
  int64_t Step = S.StepHz;
  int64_t F = S.MinHz;
  bool HavePrevious = false;
  int32_t Previous = 0;
  do {
    Measurement M = sweepMeasure(F);

    if (M.Locked == 1 && S.Tamsel) {
      if (S.TamselOpt1)
        Step = 125000;
      if (M.Offset >= 0 && M.Offset <= 2) {
        FineResult R = searchUp(Measure, F);
        if (R.Found) {
          found(R);
          Dump.found().line("The frequency of the %2dth channel is %9u Hz (PLLOffset is %d,Video-Locked is %u).\n",
                            ChannelCount - 1, uint32_t(R.FrequencyHz), M.Offset, M.Locked);
          // Puts the sweep back on its grid: with a step of 125 kHz, 175187500 Hz becomes
          // 175125000, and the step added below leads to 175250000, past the channel just found.
          if (R.FrequencyHz != 0)
            F = R.FrequencyHz - R.FrequencyHz % Step;
          if (S.CarrierJump)
            F += S.CarrierHz;
        } else {
          Dump.found().line("Note: Can't find the Correct Frequency at %9u Hz. \n", uint32_t(F));
        }
      }
    } else if (M.Locked == 1) {
      if (S.StepHz == DefaultStepHz)
        Step = 250000;
      if (M.Offset == 0 || M.Offset == 1) {
        FineResult R = searchUp(Measure, F);
        bool Good = R.Found && (!S.DoubleCheck || recheckLock(Measure, R.FrequencyHz));
        if (Good) {
          // recordFound prints ChannelCount and found raises it, so the order matters. Where found
          // comes first, the line prints ChannelCount - 1.
          recordFound(R, M);
          found(R);
          if (S.CarrierJump)
            F += S.CarrierHz;
        } else {
          // The frequency is 0 when the fine search itself failed, and a real one when only the
          // recheck turned it down.
          Dump.found().line("Note: Can't find the Correct Frequency at %9u Hz. (interference or fake)\n",
                            uint32_t(R.FrequencyHz));
        }
      } else if ((M.Offset == -1 || M.Offset == -2) && HavePrevious && Previous == 2 && S.FerrinOpt1) {
        // The offset went from 2 to negative within one coarse step, so the carrier was stepped
        // over. With 2 at 210 MHz and -1 at 210.25 MHz, the search starts again from 210 MHz.
        F -= Step;
        FineResult R = searchUp(Measure, F);
        bool Good = R.Found && (!S.DoubleCheck || recheckLock(Measure, R.FrequencyHz));
        if (Good) {
          found(R);
          Dump.found().line("The frequency of the %2dth channel is %9u Hz (PLLOffset is %d,Video-Locked is %u) "
                            "With using OPT1.\n",
                            ChannelCount - 1, uint32_t(R.FrequencyHz), R.Offset, M.Locked);
          if (S.CarrierJump)
            F += S.CarrierHz;
        } else {
          Dump.found().line("Note: Can't find the Correct Frequency at %9u Hz. \n", uint32_t(R.FrequencyHz));
        }
      }
      HavePrevious = true;
      // This also keeps the OPT1 branch from repeating: after stepping back, the sweep may measure
      // the same frequency again, but Previous is then negative, not 2.
      Previous = M.Offset;
    } else if (S.Tamsel && S.TamselOpt1) {
      Step = 250000;
    } else if (S.StepHz == DefaultStepHz) {
      Step = DefaultStepHz;
    }

    Listener->post(WM_AUTOTUNE_PROGRESS, progress(F));
    F += Step;
    // Asked once per coarse step, so a fine search already begun finishes first and its channel is
    // still reported.
    if (stopRequested()) {
      Stopped = true;
      return;
    }
  } while (F <= int64_t(S.MaxHz));
}

void CAutoTuneSweep::sweepDown() {
  const SweepSettings &S = Settings;
  const MeasureFn Measure = [this](int64_t Hz) { return measure(Hz); };
  int64_t Step = S.StepHz;
  int64_t F = S.MaxHz;
  do {
    Measurement M = sweepMeasure(F);

    if (M.Locked == 1) {
      if (S.Tamsel) {
        if (S.TamselOpt1)
          Step = 125000;
      } else if (S.StepHz == DefaultStepHz) {
        Step = 250000;
      }
      // The mirror of the upward test: coming from above, the offset is still zero or negative
      // before the carrier is passed.
      if (M.Offset == 0 || M.Offset == -1 || M.Offset == -2) {
        FineResult R = searchDown(Measure, F);
        bool Good = R.Found && (!S.DoubleCheck || recheckLock(Measure, R.FrequencyHz));
        if (Good) {
          recordFound(R, M);
          found(R);
          // Rounding down moves in the sweep's direction: with a step of 250 kHz, 210187500 Hz
          // becomes 210000000 and the next measurement, without a carrier jump, is at 209750000.
          F = R.FrequencyHz - R.FrequencyHz % Step;
          if (S.CarrierJump)
            F -= S.CarrierHz;
        } else {
          Dump.found().line("Note: Can't find the Correct Frequency at %9u Hz. \n",
                            uint32_t(S.Tamsel ? F : R.FrequencyHz));
        }
      }
    } else if (S.Tamsel && S.TamselOpt1) {
      Step = 250000;
    } else if (S.StepHz == DefaultStepHz) {
      Step = DefaultStepHz;
    }

    Listener->post(WM_AUTOTUNE_PROGRESS, progress(F));
    F -= Step;
    if (stopRequested()) {
      Stopped = true;
      return;
    }
  } while (F >= int64_t(S.MinHz));
}

} // namespace areasetup
