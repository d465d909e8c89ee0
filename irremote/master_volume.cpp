/*
 * Reads and changes the sound card's volume and mute through the Windows mixer functions. The key
 * methods at the end combine the set and get methods, and these all end in mixerControl. That
 * function opens the mixer, finds the speakers line and its control, reads the current values,
 * then writes or converts them. No mixer handle is kept between calls, so each step of a key reads
 * the state afresh and sees changes made by other programs.
 */
#include "irremote/master_volume.h"

#include <vector>

namespace irremote {
namespace {

constexpr long VolumeSteps = 19; // the scale 0-19 of the keys

// The mixer functions take a general object handle; the MIXER_OBJECTF_HMIXER flag in the calls
// tells them that it is an open mixer.
HMIXEROBJ objectOf(HMIXER Mixer) { return reinterpret_cast<HMIXEROBJ>(Mixer); }

// Closes the mixer on every path; a failing close turns success into 1999.
class OpenMixer {
public:
  OpenMixer(const MixerCalls &Calls, HMIXER Mixer) : Calls(Calls), Mixer(Mixer) {}
  // Does nothing after close(), which sets the handle to null, so the mixer is closed only once.
  ~OpenMixer() {
    if (Mixer)
      Calls.close(Mixer);
  }
  OpenMixer(const OpenMixer &) = delete;
  OpenMixer &operator=(const OpenMixer &) = delete;
  HMIXER get() const { return Mixer; }
  // Used in return statements: it closes the mixer and passes Result through, so an earlier error
  // code such as 1003 survives only if closing succeeds.
  int close(int Result) {
    const MMRESULT Closed = Calls.close(Mixer);
    Mixer = nullptr;
    return Closed == MMSYSERR_NOERROR ? Result : MixerFailed;
  }

private:
  const MixerCalls &Calls;
  HMIXER Mixer;
};

// MulDiv: A * B / C rounded half away from zero, -1 when C is 0.
long mulDiv(long A, long B, long C) {
  if (C == 0)
    return -1;
  // The product is formed in 64 bits because long has 32 bits on Windows. For 32768 * 19 / 65535
  // the quotient is 9 with rest 32777; twice the rest is 65554, at least 65535, so the result is
  // 10.
  const long long P = static_cast<long long>(A) * B;
  long long Q = P / C;
  const long long Rest = P % C;
  if (2 * (Rest < 0 ? -Rest : Rest) >= (C < 0 ? -static_cast<long long>(C) : C))
    Q += (P < 0) != (C < 0) ? -1 : 1;
  return static_cast<long>(Q);
}

} // namespace

// Value is used by the set operations only, Min and Max by the volume operations only. Out is
// written by the get operations and may be null; on an error before that point it keeps the
// caller's value.
int MasterVolume::mixerControl(MixerOperation Op, long Value, long Min, long Max, long *Out) {
  MIXERCAPS Caps{};
  if (Calls.getDevCaps(0, &Caps, sizeof Caps) != MMSYSERR_NOERROR)
    return MixerNoCaps;
  UINT Id = 0;
  if (Calls.getId(reinterpret_cast<HMIXEROBJ>(uintptr_t(0)), &Id, MIXER_OBJECTF_MIXER) !=
      MMSYSERR_NOERROR)
    return MixerNoId;
  HMIXER Handle = nullptr;
  if (Calls.open(&Handle, Id, 0, 0, MIXER_OBJECTF_MIXER) != MMSYSERR_NOERROR)
    return MixerNoOpen;
  // From here on each return goes through Mixer.close, so that a failing close is reported as
  // well.
  OpenMixer Mixer(Calls, Handle);
  if (Calls.getDevCaps(reinterpret_cast<UINT_PTR>(Handle), &Caps, sizeof Caps) != MMSYSERR_NOERROR)
    return Mixer.close(MixerNoOpenCaps);

  MIXERLINE Line{};
  bool Found = false;
  // Stops at the first destination of the speakers type. A destination whose query fails is passed
  // over, and Line is reset for each attempt so that nothing is left from the one before.
  for (DWORD D = 0; D < Caps.cDestinations && !Found; ++D) {
    Line = MIXERLINE{};
    Line.cbStruct = sizeof Line;
    Line.dwDestination = D;
    Found = Calls.getLineInfo(objectOf(Handle), &Line,
                              MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_DESTINATION) ==
                MMSYSERR_NOERROR &&
            Line.dwComponentType == MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
  }
  if (!Found || Line.cControls == 0)
    return Mixer.close(MixerFailed);

  // The array must have room for cControls entries, because the ALL query below fills in every
  // control of the line.
  std::vector<MIXERCONTROL> Controls(Line.cControls);
  MIXERLINECONTROLS List{};
  List.cbStruct = sizeof List;
  List.dwLineID = Line.dwLineID;
  List.cControls = Line.cControls;
  List.cbmxctrl = sizeof(MIXERCONTROL);
  List.pamxctrl = Controls.data();
  if (Calls.getLineControls(objectOf(Handle), &List,
                            MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ALL) != MMSYSERR_NOERROR)
    return Mixer.close(MixerFailed);
  const bool Volume = Op == MixerOperation::SetVolume || Op == MixerOperation::GetVolume;
  const DWORD Wanted = Volume ? MIXERCONTROL_CONTROLTYPE_VOLUME : MIXERCONTROL_CONTROLTYPE_MUTE;
  const MIXERCONTROL *Control = nullptr;
  for (const MIXERCONTROL &C : Controls)
    if (C.dwControlType == Wanted) {
      Control = &C;
      break;
    }
  if (!Control)
    return Mixer.close(MixerFailed);

  // A uniform control has one value for all channels and must be addressed with a channel count of
  // 1. The value array has at least one element, which keeps Values.back() valid for a count of 0.
  const DWORD Channels = (Control->fdwControl & MIXERCONTROL_CONTROLF_UNIFORM) ? 1 : Line.cChannels;
  // Volume values are unsigned, mute values boolean: both one 32-bit word.
  std::vector<DWORD> Values(Channels == 0 ? 1 : Channels, 0);
  MIXERCONTROLDETAILS Details{};
  Details.cbStruct = sizeof Details;
  Details.dwControlID = Control->dwControlID;
  Details.cChannels = Channels;
  Details.cbDetails = sizeof(DWORD);
  Details.paDetails = Values.data();
  if (Calls.getControlDetails(objectOf(Handle), &Details,
                              MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE) !=
      MMSYSERR_NOERROR)
    return Mixer.close(MixerFailed);

  const long CMin = Control->Bounds.lMinimum, CMax = Control->Bounds.lMaximum;
  // Guards the division by Max - Min below. It applies to SetVolume only, since the mute calls
  // pass 0 for both.
  if (Op == MixerOperation::SetVolume && Max == Min)
    return Mixer.close(MixerFailed); // an empty scale has no step to write
  switch (Op) {
  case MixerOperation::SetVolume:
  case MixerOperation::SetMute:
  {
    // Every channel takes the value: the volume is read back from the last
    // channel, so a step written to the first alone would never be seen and
    // the next step would write the same value again.
    const DWORD Written =
        Op == MixerOperation::SetVolume
            ? static_cast<DWORD>(static_cast<long long>(Value) * (CMax - CMin) / (Max - Min))
            : static_cast<DWORD>(Value);
    // Writing rounds down and reading rounds to nearest, so a step survives the round trip. With
    // bounds 0-65535, step 10 of 19 is written as 34492 and read back as 9.99997, which rounds to
    // 10.
    for (DWORD &V : Values)
      V = Written;
  }
    if (Calls.setControlDetails(objectOf(Handle), &Details,
                                MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE) !=
        MMSYSERR_NOERROR)
      return Mixer.close(MixerFailed);
    break;
  case MixerOperation::GetVolume:
    // Each pass overwrites Out, so the last channel decides the result.
    for (DWORD V : Values)
      if (Out)
        *Out = Min + mulDiv(static_cast<long>(V) - CMin, Max - Min, CMax - CMin);
    break;
  case MixerOperation::GetMute:
    if (Out)
      *Out = static_cast<long>(Values.back());
    break;
  }
  return Mixer.close(MixerOk);
}

// The range is checked before the mixer is opened: 20 on the scale 0-19 returns 2001 and changes
// nothing.
int MasterVolume::setMasterVolume(long Value, long Min, long Max) {
  if (Value < Min)
    return VolumeBelowMinimum;
  if (Value > Max)
    return VolumeAboveMaximum;
  return mixerControl(MixerOperation::SetVolume, Value, Min, Max, nullptr);
}

// The result code is dropped. If the read fails, 0 is returned whatever Min is.
long MasterVolume::getMasterVolume(long Min, long Max) {
  long Out = 0;
  mixerControl(MixerOperation::GetVolume, 0, Min, Max, &Out);
  return Out;
}

int MasterVolume::setMasterMute(long Mute) {
  return mixerControl(MixerOperation::SetMute, Mute, 0, 0, nullptr);
}

// Reduces a nonzero mute value to 1; a failed read counts as not muted.
int MasterVolume::getMasterMute() {
  long Out = 0;
  mixerControl(MixerOperation::GetMute, 0, 0, 0, &Out);
  return Out != 0 ? 1 : 0;
}

// At step 19 the same value is written again, and the sound is still unmuted. From 10 the key goes
// to 11.
void MasterVolume::volumeUp() {
  const long V = getMasterVolume(0, VolumeSteps);
  setMasterVolume(V < VolumeSteps ? V + 1 : V, 0, VolumeSteps);
  setMasterMute(0);
}

void MasterVolume::volumeDown() {
  const long V = getMasterVolume(0, VolumeSteps);
  // Stops at 0, because setMasterVolume would refuse -1 with code 2000.
  setMasterVolume(V > 0 ? V - 1 : V, 0, VolumeSteps);
  setMasterMute(0);
}

void MasterVolume::muteToggle() { setMasterMute(getMasterMute() == 0 ? 1 : 0); }

} // namespace irremote
