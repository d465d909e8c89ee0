// The sound card's mixer as the capture component uses it: the master
// (speakers) line's volume and mute, the source lines' mute and volume, and
// the recording selector. Every operation answers E_FAIL while closed or
// when the mixer call fails, S_OK otherwise.
#pragma once

#include "platform/kernel/kernel.h"
#include "platform/mm/mm.h"

#include <string>

namespace capgraph {

// The 0 to 32767 volume scale over a control's bounds, rounded to the
// nearest step. A control whose bounds are equal reads 0 and is written
// its minimum, so nothing divides by zero.
DWORD volumeFromRaw(DWORD Raw, DWORD Minimum, DWORD Maximum);
DWORD rawFromVolume(DWORD Volume, DWORD Minimum, DWORD Maximum);

inline constexpr DWORD MixerVolumeScale = 32767;

class CMixerCtrl {
public:
  CMixerCtrl() = default;
  ~CMixerCtrl() { Close(); }
  CMixerCtrl(const CMixerCtrl &) = delete;
  CMixerCtrl &operator=(const CMixerCtrl &) = delete;

  // Opens the device whose product name is Device (case ignored), or the
  // first device when none is; Notify receives the change messages.
  HRESULT Open(HWND Notify, const std::string &Device);
  HRESULT Close();
  bool IsOpened() const { return Mixer != nullptr; }
  const std::string &DeviceName() const { return Device; }

  HRESULT MasterVolumeRead(DWORD *Volume);
  HRESULT MasterVolumeWrite(DWORD Volume);
  HRESULT MasterMuteRead(DWORD *Mute);
  HRESULT MasterMuteWrite(DWORD Value);
  // Kind 1: selects Line on a recording selector (Value unused); other
  // kinds: the mute of the source line named Line.
  HRESULT SourceMuteWrite(const std::string &Line, DWORD Kind, DWORD Value);
  HRESULT SourceMuteRead(const std::string &Line, DWORD Kind, DWORD *Value);
  // The raw volume of the source line below a recording destination (kind
  // 1) or below the speakers (other kinds).
  HRESULT SourceVolumeWrite(const std::string &Line, DWORD Kind, DWORD Raw);
  bool SourceLineExists(const std::string &Line);
  // The first speakers source whose short name holds "wave" (kind 1), or
  // the auxiliary input's name (kind 5).
  HRESULT LineOfKind(DWORD Kind, std::string *Name);
  // The selected item of the first recording selector that has one.
  HRESULT SelectedRecordingSource(std::string *Name);

private:
  HMIXEROBJ object() const { return reinterpret_cast<HMIXEROBJ>(Mixer); }
  bool speakers(MIXERLINE *Line);
  bool controlOf(const MIXERLINE &Line, DWORD Type, MIXERCONTROL *Control);
  enum class Destinations { All, Speakers, Recording };
  // Calls Act on each matching control of each source line named Name
  // below the chosen destinations until one succeeds.
  template <class Action> HRESULT forSourceControl(const std::string &Name, Destinations Which, DWORD Type,
                                                   Action Act);

  HMIXER Mixer = nullptr;
  std::string Device;
};

} // namespace capgraph
