#include "capgraph/signal_watch.h"

namespace capgraph {

SignalStepActions CSignalWatch::step(const SignalStepFacts &Facts) {
  SignalStepActions Do;
  // While the tuning component scans, the sound stays off whatever else
  // this step finds.
  const bool Tuning = Facts.AutoTuning;
  if (Tuning)
    Do.Sound = TvSound::Off;

  // The counters wrap so that a signal steady for days never overflows.
  if (Facts.Locked) {
    LockedSteps = (LockedSteps + 1) % 1000;
    UnlockedSteps = 0;
  } else {
    UnlockedSteps = (UnlockedSteps + 1) % 1000;
    LockedSteps = 0;
  }
  if (LockedSteps * StepMs >= SteadyMs)
    SignalFlag = 1;
  else if (UnlockedSteps * StepMs >= SteadyMs)
    SignalFlag = 0;
  const bool Changed = SignalFlag != PreviousSignal;
  PreviousSignal = SignalFlag;
  if (!WithRenderer)
    return Do;

  if (Facts.Running) {
    bool Due = false;
    if (Changed) {
      DisplayMode = SignalFlag ? 0 : 3;
      Due = true;
    }
    // The viewer is never told to hide the picture while the component tunes.
    if (Tuning && DisplayMode != 0) {
      DisplayMode = 0;
      Due = true;
    }
    if (Due)
      Do.DisplayMode = DisplayMode;
  }

  // A change restarts the count, so a change that takes several steps
  // keeps the sound off until it has ended.
  if (Facts.ChannelChanged) {
    UnmuteSteps = 0;
    UnmutePending = true;
  }
  if (UnmutePending) {
    if (MuteTime > UnmuteSteps * StepMs) {
      ++UnmuteSteps;
    } else {
      if ((Facts.Locked || SignalFlag) && !Tuning) {
        Do.Sound = TvSound::On;
        Do.SoundBackAfterMs = UnmuteSteps * StepMs;
      }
      UnmutePending = false;
      ++UnmuteSteps;
    }
    return Do;
  }
  if (Facts.FirstTune)
    return Do;
  if (!SignalFlag && !Facts.Locked)
    Do.Sound = TvSound::Off;
  else if (!Tuning)
    Do.Sound = TvSound::On;
  return Do;
}

} // namespace capgraph
