// The speaker output of the machine's first mixer, as the volume pop-up and
// the operation panel's volume steps use it: the volume on a 0..32767 scale
// and the mute switch, read and written as one uniform channel. A machine
// without a speakers destination line, or a line without the control,
// reads 0 and ignores writes.
#pragma once

#include "platform/kernel/kernel.h"
#include "platform/mm/mm.h"

#include <cstdint>

namespace roamview::panel {

inline constexpr int VolumeScale = 32767;

// The control's value Value between Minimum and Maximum on the 0..32767
// scale, and back (multiply, then divide, rounded).
int volumeOnScale(DWORD Value, DWORD Minimum, DWORD Maximum);
DWORD volumeOfScale(int Scale, DWORD Minimum, DWORD Maximum);
// The operation panel's volume step: a twentieth of the range, up or down,
// ending exactly at the bounds.
DWORD steppedVolume(DWORD Value, DWORD Minimum, DWORD Maximum, bool Up);

class SpeakerMixer {
public:
  // Opens mixer 0; its change notices go to Window when one is given.
  explicit SpeakerMixer(HWND Window = nullptr);
  ~SpeakerMixer();
  SpeakerMixer(const SpeakerMixer &) = delete;
  SpeakerMixer &operator=(const SpeakerMixer &) = delete;

  bool isOpen() const { return Mixer != nullptr; }
  int volume();
  bool muted();
  void setVolume(int Scale);
  void setMute(bool On);
  // One volume step up or down; the control's new value, or -1 when there
  // is no speakers volume.
  int64_t stepVolume(bool Up);

private:
  // The first control of Type on the first speakers destination line.
  bool speakerControl(DWORD Type, MIXERCONTROL &Control);
  bool readValue(const MIXERCONTROL &Control, DWORD &Value);
  void writeValue(const MIXERCONTROL &Control, DWORD Value);

  HMIXER Mixer = nullptr;
};

} // namespace roamview::panel
