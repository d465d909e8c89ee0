/*
 * Reads and sets the volume and mute of the speakers line through the mixer API. Each call looks
 * the control up anew, then reads or writes its raw value; the free functions convert between the
 * control's own range and the common scale. Failures end as 0, false, -1 or an ignored write, so
 * callers need not check for a mixer first.
 */
#include "roamview/panel/speaker_mixer.h"

#include <vector>

namespace roamview::panel {

namespace {

// The API takes a device number or a handle in the same parameter; the cast goes with
// MIXER_OBJECTF_HMIXER, which says it is a handle.
HMIXEROBJ object(HMIXER Mixer) { return reinterpret_cast<HMIXEROBJ>(Mixer); }

// Items of a control with several; 0 for a plain one.
DWORD itemsOf(const MIXERCONTROL &Control) {
  return (Control.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE) ? Control.cMultipleItems : 0;
}

} // namespace

// On a control from 0 to 65535 the value 32768 gives 16383.75, rounded to 16384. An empty or
// reversed range gives 0, which also avoids dividing by zero.
int volumeOnScale(DWORD Value, DWORD Minimum, DWORD Maximum) {
  if (Maximum <= Minimum || Value <= Minimum)
    return 0;
  if (Value >= Maximum)
    return VolumeScale;
  return MulDiv(int(Value - Minimum), VolumeScale, int(Maximum - Minimum));
}

// The way back is rounded too: 16384 on a range of 0 to 65535 gives 32769, so a value taken to the
// scale and back can move by one.
DWORD volumeOfScale(int Scale, DWORD Minimum, DWORD Maximum) {
  if (Maximum <= Minimum || Scale <= 0)
    return Minimum;
  if (Scale >= VolumeScale)
    return Maximum;
  return Minimum + DWORD(MulDiv(Scale, int(Maximum - Minimum), VolumeScale));
}

// For 0 to 65535 the step is 3276: 63000 up ends at 65535 and 3000 down at 0. The bounds are
// tested before stepping, because an unsigned Value - Step below zero would wrap.
DWORD steppedVolume(DWORD Value, DWORD Minimum, DWORD Maximum, bool Up) {
  if (Maximum <= Minimum)
    return Minimum;
  const DWORD Step = (Maximum - Minimum) / 20;
  if (Up)
    return Value < Maximum - Step ? Value + Step : Maximum;
  return Minimum + Step < Value ? Value - Step : Minimum;
}

SpeakerMixer::SpeakerMixer(HWND Window) {
  if (mixerOpen(&Mixer, 0, DWORD_PTR(Window), 0, Window ? CALLBACK_WINDOW : CALLBACK_NULL) != MMSYSERR_NOERROR)
    Mixer = nullptr;
}

SpeakerMixer::~SpeakerMixer() {
  if (Mixer)
    mixerClose(Mixer);
}

// Control is written only on success. A destination that cannot be queried is skipped, but the
// first speakers line decides: if it lacks the control, no later line is tried.
bool SpeakerMixer::speakerControl(DWORD Type, MIXERCONTROL &Control) {
  if (!Mixer)
    return false;
  MIXERCAPS Caps{};
  if (mixerGetDevCaps(0, &Caps, sizeof Caps) != MMSYSERR_NOERROR)
    return false;
  for (DWORD D = 0; D < Caps.cDestinations; ++D) {
    MIXERLINE Line{};
    Line.cbStruct = sizeof Line;
    Line.dwDestination = D;
    if (mixerGetLineInfo(object(Mixer), &Line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_DESTINATION) !=
        MMSYSERR_NOERROR)
      continue;
    if (Line.dwComponentType != MIXERLINE_COMPONENTTYPE_DST_SPEAKERS)
      continue;
    if (Line.cControls == 0)
      return false;
    std::vector<MIXERCONTROL> Controls(Line.cControls);
    MIXERLINECONTROLS Query{};
    Query.cbStruct = sizeof Query;
    Query.dwLineID = Line.dwLineID;
    Query.cControls = Line.cControls;
    // Must match the element size of Controls, since the API fills that array.
    Query.cbmxctrl = sizeof(MIXERCONTROL);
    Query.pamxctrl = Controls.data();
    if (mixerGetLineControls(object(Mixer), &Query, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ALL) !=
        MMSYSERR_NOERROR)
      return false;
    for (const MIXERCONTROL &C : Controls) {
      if (C.dwControlType == Type) {
        Control = C;
        return true;
      }
    }
    return false;
  }
  return false;
}

bool SpeakerMixer::readValue(const MIXERCONTROL &Control, DWORD &Value) {
  const DWORD Items = itemsOf(Control);
  // The buffer needs one DWORD for each item, or a single one for a plain control, to match
  // cMultipleItems and cbDetails.
  std::vector<DWORD> Values(Items ? Items : 1, 0);
  MIXERCONTROLDETAILS Details{};
  Details.cbStruct = sizeof Details;
  Details.dwControlID = Control.dwControlID;
  // One channel treats all channels of the line as uniform, so left and right are not told apart.
  Details.cChannels = 1;
  Details.cMultipleItems = Items;
  Details.cbDetails = sizeof(DWORD);
  Details.paDetails = Values.data();
  if (mixerGetControlDetails(object(Mixer), &Details, MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE) !=
      MMSYSERR_NOERROR)
    return false;
  // Of several items the last one stands for the control.
  Value = Values.back();
  return true;
}

void SpeakerMixer::writeValue(const MIXERCONTROL &Control, DWORD Value) {
  const DWORD Items = itemsOf(Control);
  // Every item gets the same value, so whichever item readValue picks agrees with what was
  // written.
  std::vector<DWORD> Values(Items ? Items : 1, Value);
  MIXERCONTROLDETAILS Details{};
  Details.cbStruct = sizeof Details;
  Details.dwControlID = Control.dwControlID;
  Details.cChannels = 1;
  Details.cMultipleItems = Items;
  Details.cbDetails = sizeof(DWORD);
  Details.paDetails = Values.data();
  mixerSetControlDetails(object(Mixer), &Details, MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE);
}

int SpeakerMixer::volume() {
  MIXERCONTROL Control{};
  DWORD Value = 0;
  if (!speakerControl(MIXERCONTROL_CONTROLTYPE_VOLUME, Control) || !readValue(Control, Value))
    return 0;
  return volumeOnScale(Value, Control.Bounds.dwMinimum, Control.Bounds.dwMaximum);
}

bool SpeakerMixer::muted() {
  MIXERCONTROL Control{};
  DWORD Value = 0;
  return speakerControl(MIXERCONTROL_CONTROLTYPE_MUTE, Control) && readValue(Control, Value) && Value != 0;
}

void SpeakerMixer::setVolume(int Scale) {
  MIXERCONTROL Control{};
  if (speakerControl(MIXERCONTROL_CONTROLTYPE_VOLUME, Control))
    writeValue(Control, volumeOfScale(Scale, Control.Bounds.dwMinimum, Control.Bounds.dwMaximum));
}

// Steps in the control's own units, not on the 0..32767 scale, so no scale rounding creeps in. The
// 64-bit result keeps -1 apart from every DWORD value.
int64_t SpeakerMixer::stepVolume(bool Up) {
  MIXERCONTROL Control{};
  DWORD Value = 0;
  if (!speakerControl(MIXERCONTROL_CONTROLTYPE_VOLUME, Control) || !readValue(Control, Value))
    return -1;
  const DWORD Next = steppedVolume(Value, Control.Bounds.dwMinimum, Control.Bounds.dwMaximum, Up);
  writeValue(Control, Next);
  return Next;
}

void SpeakerMixer::setMute(bool On) {
  MIXERCONTROL Control{};
  if (speakerControl(MIXERCONTROL_CONTROLTYPE_MUTE, Control))
    writeValue(Control, On ? 1 : 0);
}

} // namespace roamview::panel
