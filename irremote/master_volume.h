// The master volume and mute of the sound card, changed by the remote's
// volume keys when no program takes them. Every call opens mixer 0, works on
// its first speakers destination and closes it again.
#pragma once

#include "platform/mm/mm.h"

namespace irremote {

// Result codes of mixerControl and setMasterVolume.
inline constexpr int MixerOk = 0;
inline constexpr int MixerNoCaps = 1000;
inline constexpr int MixerNoId = 1001;
inline constexpr int MixerNoOpen = 1002;
inline constexpr int MixerNoOpenCaps = 1003;
inline constexpr int MixerFailed = 1999;
inline constexpr int VolumeBelowMinimum = 2000;
inline constexpr int VolumeAboveMaximum = 2001;

enum class MixerOperation { SetVolume = 0, GetVolume = 1, SetMute = 2, GetMute = 3 };

// The mixer calls used, so a test can watch or refuse one.
struct MixerCalls {
  decltype(&mixerGetDevCaps) getDevCaps = mixerGetDevCaps;
  decltype(&mixerGetID) getId = mixerGetID;
  decltype(&mixerOpen) open = mixerOpen;
  decltype(&mixerClose) close = mixerClose;
  decltype(&mixerGetLineInfo) getLineInfo = mixerGetLineInfo;
  decltype(&mixerGetLineControls) getLineControls = mixerGetLineControls;
  decltype(&mixerGetControlDetails) getControlDetails = mixerGetControlDetails;
  decltype(&mixerSetControlDetails) setControlDetails = mixerSetControlDetails;
};

class MasterVolume {
public:
  MasterVolume() = default;
  explicit MasterVolume(MixerCalls Calls) : Calls(Calls) {}

  // The remote's keys on a 0-19 scale; unmute with every step.
  void volumeUp();
  void volumeDown();
  void muteToggle();

  int mixerControl(MixerOperation Op, long Value, long Min, long Max, long *Out);
  int setMasterVolume(long Value, long Min, long Max);
  long getMasterVolume(long Min, long Max);
  int setMasterMute(long Mute);
  int getMasterMute();

private:
  MixerCalls Calls;
};

} // namespace irremote
