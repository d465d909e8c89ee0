// What the TV graph's general-purpose thread decides at each of its steps,
// apart from the thread, the graph and the clock: whether the signal counts
// as present (2 s of the same lock state), the display mode the viewer is
// told while the graph runs, and when the TV sound goes off and comes back
// after a channel change ("MuteTime"). The thread gathers one step's facts,
// asks, and does what it is told.
#pragma once

#include "platform/kernel/types.h"

#include <optional>

namespace capgraph {

// One step's facts, read by the thread just before it asks.
struct SignalStepFacts {
  bool Locked = false;         // the video decoder reports a locked signal
  bool ChannelChanged = false; // the channel change flag was seen set (and taken)
  bool AutoTuning = false;     // the tuning component's "VDX-AUTOTUNING" is set
  bool Running = false;        // the graph runs
  bool FirstTune = false;      // the first tuning of the graph has not ended
};

enum class TvSound { Keep, Off, On };

struct SignalStepActions {
  TvSound Sound = TvSound::Keep;
  std::optional<DWORD> DisplayMode; // post WM_DISPLAY_MODE with this value
  std::optional<DWORD> SoundBackAfterMs; // the sound returns after a channel change
};

class CSignalWatch {
public:
  static constexpr DWORD StepMs = 200;
  static constexpr DWORD SteadyMs = 2000; // a lock state held this long counts

  // MuteTime: how long the sound stays off after a channel change, in ms.
  // WithRenderer: only a graph that shows pictures tells the viewer or
  // switches the sound.
  CSignalWatch(DWORD MuteTime, bool WithRenderer) : MuteTime(MuteTime), WithRenderer(WithRenderer) {}

  // Only a graph that shows pictures takes the channel change flag and
  // writes the guide.
  bool showsPictures() const { return WithRenderer; }
  // The signal as last counted: 1 present, 0 gone.
  DWORD signalFlag() const { return SignalFlag; }

  SignalStepActions step(const SignalStepFacts &Facts);

private:
  DWORD MuteTime;
  bool WithRenderer;
  DWORD UnmuteSteps = 0, LockedSteps = 0, UnlockedSteps = 0;
  bool UnmutePending = false;
  DWORD SignalFlag = 1, PreviousSignal = 1, DisplayMode = 2;
};

} // namespace capgraph
