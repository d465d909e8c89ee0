/*
 * Finds lines and controls on an open mixer device and reads or writes their volume, mute and
 * selection through the Windows mixer API. The handle set by Open is the shared state, so Open
 * must succeed before a read or write can. No line or control is kept between calls: each request
 * walks the destinations again, picks a line by type or name, asks for its controls and then moves
 * the values. Master requests go through speakers and controlOf. Named source lines go through
 * forSourceControl and selectors through forEachMux, which both hand matches to a callback until
 * it reports success.
 */
#include "capgraph/mixer_ctrl.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

namespace capgraph {

namespace {

// Upper bound on the items muxItems asks for, whatever count the control reports. The value
// buffers sized from that list are bounded with it.
constexpr DWORD MaxMuxItems = 64;

bool sameName(const char *A, const std::string &B) { return strcasecmp(A, B.c_str()) == 0; }

// Folds the ASCII letters A to Z and keeps other bytes as they are, so the result does not depend
// on the locale.
std::string lowered(const char *Text) {
  std::string Out(Text);
  for (char &C : Out)
    if (C >= 'A' && C <= 'Z')
      C = char(C - 'A' + 'a');
  return Out;
}

// The values a write sets: one per channel, or one for a uniform control.
DWORD channelsOf(const MIXERLINE &Line, const MIXERCONTROL &Control) {
  // A uniform control has one value for the whole line, even when the line itself has several
  // channels.
  if (Control.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM)
    return 1;
  return Line.cChannels;
}

} // namespace

DWORD volumeFromRaw(DWORD Raw, DWORD Minimum, DWORD Maximum) {
  if (Maximum <= Minimum)
    return 0;
  // 64-bit arithmetic is needed because a full 32-bit span times the scale does not fit in a
  // DWORD.
  uint64_t Span = uint64_t(Maximum) - Minimum;
  // A raw value below the minimum counts as the minimum; a plain subtraction would wrap to a huge
  // unsigned number.
  uint64_t Offset = Raw > Minimum ? uint64_t(Raw) - Minimum : 0;
  // Adding half the span before dividing rounds to nearest. With bounds 0 to 65535, raw 32768
  // gives (32768 * 32767 + 32767) / 65535 = 16384.
  return DWORD((Offset * MixerVolumeScale + Span / 2) / Span);
}

DWORD rawFromVolume(DWORD Volume, DWORD Minimum, DWORD Maximum) {
  if (Maximum <= Minimum)
    return Minimum;
  uint64_t Span = uint64_t(Maximum) - Minimum;
  // Volumes above 32767 are cut to it first, so the result cannot pass Maximum. With bounds 0 to
  // 65535, volume 16384 gives (16384 * 65535 + 16383) / 32767 = 32769, which volumeFromRaw turns
  // back into 16384.
  uint64_t Scaled = (uint64_t(std::min(Volume, MixerVolumeScale)) * Span + MixerVolumeScale / 2) / MixerVolumeScale;
  return DWORD(Minimum + Scaled);
}

HRESULT CMixerCtrl::Open(HWND Notify, const std::string &Wanted) {
  Close();
  UINT Count = mixerGetNumDevs();
  if (Count == 0)
    return E_FAIL;
  int Taken = -1;
  int Fallback = -1;
  std::string FallbackName;
  // The search ends at the first name match. The first readable device that does not match is
  // remembered on the way: with devices "A" and "B", asking for "b" takes id 1, asking for "C"
  // takes id 0. A device whose capabilities cannot be read is passed over for both roles.
  for (UINT Id = 0; Id < Count && Taken < 0; ++Id) {
    MIXERCAPS Caps{};
    if (mixerGetDevCaps(Id, &Caps, sizeof Caps) != MMSYSERR_NOERROR)
      continue;
    if (sameName(Caps.szPname, Wanted))
      Taken = int(Id);
    else if (Fallback < 0) {
      Fallback = int(Id);
      FallbackName = Caps.szPname;
    }
  }
  std::string Name = Wanted;
  if (Taken < 0) {
    if (Fallback < 0)
      return E_FAIL;
    Taken = Fallback;
    // Device must hold the name of what was really opened, not the name asked for.
    Name = FallbackName;
  }
  HMIXER Handle = nullptr;
  DWORD Flags = Notify ? CALLBACK_WINDOW : CALLBACK_NULL;
  // MIXER_OBJECTF_MIXER marks the second argument as a device id; later calls pass the handle with
  // MIXER_OBJECTF_HMIXER instead. Without a window no change messages are requested.
  if (mixerOpen(&Handle, UINT(Taken), reinterpret_cast<DWORD_PTR>(Notify), 0, Flags | MIXER_OBJECTF_MIXER) !=
      MMSYSERR_NOERROR)
    return E_FAIL;
  Mixer = Handle;
  Device = Name;
  return S_OK;
}

// Closing twice is harmless, as a missing handle answers S_OK. If mixerClose fails the handle is
// kept, so IsOpened still answers true. Device is not cleared, so DeviceName alone does not tell
// whether the mixer is open.
HRESULT CMixerCtrl::Close() {
  if (!Mixer)
    return S_OK;
  if (mixerClose(Mixer) != MMSYSERR_NOERROR)
    return E_FAIL;
  Mixer = nullptr;
  return S_OK;
}

bool CMixerCtrl::speakers(MIXERLINE *Line) {
  MIXERCAPS Caps{};
  // mixerGetDevCaps accepts an open mixer handle in place of a device id, which spares keeping the
  // id.
  if (!Mixer || mixerGetDevCaps(reinterpret_cast<UINT_PTR>(Mixer), &Caps, sizeof Caps) != MMSYSERR_NOERROR)
    return false;
  for (DWORD D = 0; D < Caps.cDestinations; ++D) {
    MIXERLINE L{};
    // The mixer API checks cbStruct, so it must be set before the call, together with the fields
    // that choose the line.
    L.cbStruct = sizeof L;
    L.dwDestination = D;
    // One destination that cannot be read does not end the search; the next may still be the
    // speakers.
    if (mixerGetLineInfo(object(), &L, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_DESTINATION) != MMSYSERR_NOERROR)
      continue;
    if (L.dwComponentType == MIXERLINE_COMPONENTTYPE_DST_SPEAKERS) {
      *Line = L;
      return true;
    }
  }
  return false;
}

// Copies the line's first control of the given type. Control is left untouched when the answer is
// false, so callers must test the result before using it.
bool CMixerCtrl::controlOf(const MIXERLINE &Line, DWORD Type, MIXERCONTROL *Control) {
  if (Line.cControls == 0)
    return false;
  // The ALL query fills an array supplied by the caller, which must have room for the number of
  // controls the line reported.
  std::vector<MIXERCONTROL> All(Line.cControls);
  MIXERLINECONTROLS Query{};
  Query.cbStruct = sizeof Query;
  Query.dwLineID = Line.dwLineID;
  Query.cControls = Line.cControls;
  Query.cbmxctrl = sizeof(MIXERCONTROL);
  Query.pamxctrl = All.data();
  if (mixerGetLineControls(object(), &Query, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ALL) != MMSYSERR_NOERROR)
    return false;
  for (const MIXERCONTROL &C : All)
    if (C.dwControlType == Type) {
      *Control = C;
      return true;
    }
  return false;
}

namespace {

// Each is the size of one value, not of the whole buffer. The mixer works out the extent from the
// channels and items, so Values must hold Channels * max(Items, 1) elements and outlive the call.
MIXERCONTROLDETAILS detailsOf(const MIXERCONTROL &Control, DWORD Channels, DWORD Items, void *Values, DWORD Each) {
  MIXERCONTROLDETAILS Details{};
  Details.cbStruct = sizeof Details;
  Details.dwControlID = Control.dwControlID;
  Details.cChannels = Channels;
  Details.cMultipleItems = Items;
  Details.cbDetails = Each;
  Details.paDetails = Values;
  return Details;
}

MMRESULT readValues(HMIXEROBJ Mixer, const MIXERCONTROL &Control, DWORD Channels, DWORD Items, void *Values,
                    DWORD Each) {
  MIXERCONTROLDETAILS Details = detailsOf(Control, Channels, Items, Values, Each);
  return mixerGetControlDetails(Mixer, &Details, MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE);
}

MMRESULT writeValues(HMIXEROBJ Mixer, const MIXERCONTROL &Control, DWORD Channels, DWORD Items, void *Values,
                     DWORD Each) {
  MIXERCONTROLDETAILS Details = detailsOf(Control, Channels, Items, Values, Each);
  return mixerSetControlDetails(Mixer, &Details, MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE);
}

// Every channel and item of the control set to Value.
bool writeAll(HMIXEROBJ Mixer, const MIXERLINE &Line, const MIXERCONTROL &Control, DWORD Value) {
  DWORD Channels = std::max<DWORD>(channelsOf(Line, Control), 1);
  // Zero items is how the API is told that a control is not a multiple-item one; the buffer still
  // needs one value per channel. A stereo control without items takes 2 values, one with 3 items
  // takes 2 * 3 = 6.
  DWORD Items = (Control.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE) ? Control.cMultipleItems : 0;
  std::vector<MIXERCONTROLDETAILS_UNSIGNED> Values(size_t(Channels) * std::max<DWORD>(Items, 1));
  // The same 32-bit layout serves volumes and mute switches, so SourceMuteWrite and
  // SourceVolumeWrite can both come through here.
  for (auto &V : Values)
    V.dwValue = Value;
  return writeValues(Mixer, Control, Channels, Items, Values.data(), sizeof(MIXERCONTROLDETAILS_UNSIGNED)) ==
         MMSYSERR_NOERROR;
}

} // namespace

HRESULT CMixerCtrl::MasterVolumeRead(DWORD *Volume) {
  MIXERLINE Line{};
  MIXERCONTROL Control{};
  if (!speakers(&Line) || !controlOf(Line, MIXERCONTROL_CONTROLTYPE_VOLUME, &Control))
    return E_FAIL;
  DWORD Channels = channelsOf(Line, Control);
  if (Channels == 0)
    return S_OK; // nothing to answer from
  // One value is read per channel and the last one answers for the line; on a stereo control that
  // is the second channel.
  std::vector<MIXERCONTROLDETAILS_UNSIGNED> Values(Channels);
  if (readValues(object(), Control, Channels, 0, Values.data(), sizeof Values[0]) != MMSYSERR_NOERROR)
    return E_FAIL;
  *Volume = volumeFromRaw(Values.back().dwValue, Control.Bounds.dwMinimum, Control.Bounds.dwMaximum);
  return S_OK;
}

HRESULT CMixerCtrl::MasterVolumeWrite(DWORD Volume) {
  MIXERLINE Line{};
  MIXERCONTROL Control{};
  if (!speakers(&Line) || !controlOf(Line, MIXERCONTROL_CONTROLTYPE_VOLUME, &Control))
    return E_FAIL;
  MIXERCONTROLDETAILS_UNSIGNED Value{rawFromVolume(Volume, Control.Bounds.dwMinimum, Control.Bounds.dwMaximum)};
  // Giving one channel makes the mixer apply the value to all channels of the line, so a former
  // left and right balance is not kept.
  return writeValues(object(), Control, 1, 0, &Value, sizeof Value) == MMSYSERR_NOERROR ? S_OK : E_FAIL;
}

HRESULT CMixerCtrl::MasterMuteRead(DWORD *Mute) {
  MIXERLINE Line{};
  MIXERCONTROL Control{};
  if (!speakers(&Line) || !controlOf(Line, MIXERCONTROL_CONTROLTYPE_MUTE, &Control))
    return E_FAIL;
  MIXERCONTROLDETAILS_BOOLEAN Value{};
  if (readValues(object(), Control, 1, 0, &Value, sizeof Value) != MMSYSERR_NOERROR)
    return E_FAIL;
  *Mute = Value.fValue ? 1 : 0;
  return S_OK;
}

HRESULT CMixerCtrl::MasterMuteWrite(DWORD Mute) {
  MIXERLINE Line{};
  MIXERCONTROL Control{};
  if (!speakers(&Line) || !controlOf(Line, MIXERCONTROL_CONTROLTYPE_MUTE, &Control))
    return E_FAIL;
  MIXERCONTROLDETAILS_BOOLEAN Value{LONG(Mute)};
  return writeValues(object(), Control, 1, 0, &Value, sizeof Value) == MMSYSERR_NOERROR ? S_OK : E_FAIL;
}

// Act runs on the first control of the wanted type on a matching line. If it returns false, the
// walk goes on to later sources and destinations, so S_OK means that Act succeeded once and E_FAIL
// covers both no match and no success.
template <class Action>
HRESULT CMixerCtrl::forSourceControl(const std::string &Name, Destinations Which, DWORD Type, Action Act) {
  MIXERCAPS Caps{};
  if (!Mixer || mixerGetDevCaps(reinterpret_cast<UINT_PTR>(Mixer), &Caps, sizeof Caps) != MMSYSERR_NOERROR)
    return E_FAIL;
  for (DWORD D = 0; D < Caps.cDestinations; ++D) {
    MIXERLINE Dest{};
    Dest.cbStruct = sizeof Dest;
    Dest.dwDestination = D;
    if (mixerGetLineInfo(object(), &Dest, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_DESTINATION) != MMSYSERR_NOERROR)
      continue;
    // Wave input and voice input destinations both count as recording.
    bool Recording = Dest.dwComponentType == MIXERLINE_COMPONENTTYPE_DST_WAVEIN ||
                     Dest.dwComponentType == MIXERLINE_COMPONENTTYPE_DST_VOICEIN;
    if ((Which == Destinations::Recording && !Recording) ||
        (Which == Destinations::Speakers && Dest.dwComponentType != MIXERLINE_COMPONENTTYPE_DST_SPEAKERS))
      continue;
    for (DWORD S = 0; S < Dest.cConnections; ++S) {
      MIXERLINE Source{};
      Source.cbStruct = sizeof Source;
      Source.dwDestination = D;
      Source.dwSource = S;
      if (mixerGetLineInfo(object(), &Source, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_SOURCE) != MMSYSERR_NOERROR)
        continue;
      // Either the short or the long name may match, ignoring case.
      if (!sameName(Source.szShortName, Name) && !sameName(Source.szName, Name))
        continue;
      MIXERCONTROL Control{};
      if (controlOf(Source, Type, &Control) && Act(Source, Control))
        return S_OK;
    }
  }
  return E_FAIL;
}

namespace {

// The item names of a selector.
bool muxItems(HMIXEROBJ Mixer, const MIXERCONTROL &Control, std::vector<MIXERCONTROLDETAILS_LISTTEXT> *Items) {
  DWORD Count = std::min(Control.cMultipleItems, MaxMuxItems);
  if (Count == 0)
    return false;
  Items->assign(Count, MIXERCONTROLDETAILS_LISTTEXT{});
  MIXERCONTROLDETAILS Details{};
  Details.cbStruct = sizeof Details;
  Details.dwControlID = Control.dwControlID;
  Details.cChannels = 1;
  Details.cMultipleItems = Count;
  Details.cbDetails = sizeof(MIXERCONTROLDETAILS_LISTTEXT);
  Details.paDetails = Items->data();
  return mixerGetControlDetails(Mixer, &Details, MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_LISTTEXT) ==
         MMSYSERR_NOERROR;
}

} // namespace

// Calls Act(control, items) for the selector of each destination that has
// one, until Act returns true.
template <class Action> static HRESULT forEachMux(HMIXER Mixer, Action Act) {
  HMIXEROBJ Object = reinterpret_cast<HMIXEROBJ>(Mixer);
  MIXERCAPS Caps{};
  if (!Mixer || mixerGetDevCaps(reinterpret_cast<UINT_PTR>(Mixer), &Caps, sizeof Caps) != MMSYSERR_NOERROR)
    return E_FAIL;
  for (DWORD D = 0; D < Caps.cDestinations; ++D) {
    MIXERLINE Dest{};
    Dest.cbStruct = sizeof Dest;
    Dest.dwDestination = D;
    if (mixerGetLineInfo(Object, &Dest, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_DESTINATION) != MMSYSERR_NOERROR ||
        Dest.cControls == 0)
      continue;
    std::vector<MIXERCONTROL> All(Dest.cControls);
    MIXERLINECONTROLS Query{};
    Query.cbStruct = sizeof Query;
    Query.dwLineID = Dest.dwLineID;
    Query.cControls = Dest.cControls;
    Query.cbmxctrl = sizeof(MIXERCONTROL);
    Query.pamxctrl = All.data();
    if (mixerGetLineControls(Object, &Query, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ALL) != MMSYSERR_NOERROR)
      continue;
    for (const MIXERCONTROL &C : All) {
      if (C.dwControlType != MIXERCONTROL_CONTROLTYPE_MUX)
        continue;
      std::vector<MIXERCONTROLDETAILS_LISTTEXT> Items;
      // A false answer from Act, such as a name not in this list, moves on to the next selector.
      if (muxItems(Object, C, &Items) && Act(C, Items))
        return S_OK;
    }
  }
  return E_FAIL;
}

HRESULT CMixerCtrl::SourceMuteWrite(const std::string &Line, DWORD Kind, DWORD Value) {
  if (!Mixer)
    return E_FAIL;
  if (Kind == 1) {
    return forEachMux(Mixer, [&](const MIXERCONTROL &C, const std::vector<MIXERCONTROLDETAILS_LISTTEXT> &Items) {
      auto Found = std::find_if(Items.begin(), Items.end(), [&](const auto &I) { return sameName(I.szName, Line); });
      if (Found == Items.end())
        return false;
      // A selector is written as one flag per item, with the chosen one set and the rest zero.
      // With items "Mic", "Line", "CD", the name "line" writes 0, 1, 0.
      std::vector<MIXERCONTROLDETAILS_BOOLEAN> Select(Items.size());
      Select[size_t(Found - Items.begin())].fValue = 1;
      return writeValues(object(), C, 1, DWORD(Items.size()), Select.data(), sizeof Select[0]) == MMSYSERR_NOERROR;
    });
  }
  return forSourceControl(Line, Destinations::All, MIXERCONTROL_CONTROLTYPE_MUTE,
                          [&](const MIXERLINE &L, const MIXERCONTROL &C) { return writeAll(object(), L, C, Value); });
}

HRESULT CMixerCtrl::SourceMuteRead(const std::string &Line, DWORD Kind, DWORD *Value) {
  if (!Mixer)
    return E_FAIL;
  if (Kind == 1) {
    return forEachMux(Mixer, [&](const MIXERCONTROL &C, const std::vector<MIXERCONTROLDETAILS_LISTTEXT> &Items) {
      auto Found = std::find_if(Items.begin(), Items.end(), [&](const auto &I) { return sameName(I.szName, Line); });
      if (Found == Items.end())
        return false;
      std::vector<MIXERCONTROLDETAILS_BOOLEAN> Selected(Items.size());
      // The flags come back in item order, so the index found in the names also finds the flag.
      if (readValues(object(), C, 1, DWORD(Items.size()), Selected.data(), sizeof Selected[0]) != MMSYSERR_NOERROR)
        return false;
      *Value = Selected[size_t(Found - Items.begin())].fValue ? 1 : 0;
      return true;
    });
  }
  return forSourceControl(Line, Destinations::All, MIXERCONTROL_CONTROLTYPE_MUTE,
                          [&](const MIXERLINE &, const MIXERCONTROL &C) {
                            MIXERCONTROLDETAILS_BOOLEAN Muted{};
                            if (readValues(object(), C, 1, 0, &Muted, sizeof Muted) != MMSYSERR_NOERROR)
                              return false;
                            *Value = Muted.fValue ? 1 : 0;
                            return true;
                          });
}

HRESULT CMixerCtrl::SourceVolumeWrite(const std::string &Line, DWORD Kind, DWORD Raw) {
  if (!Mixer)
    return E_FAIL;
  // Raw goes to the control unscaled, unlike the volume given to MasterVolumeWrite, so the caller
  // must already use the control's own range.
  return forSourceControl(Line, Kind == 1 ? Destinations::Recording : Destinations::Speakers,
                          MIXERCONTROL_CONTROLTYPE_VOLUME,
                          [&](const MIXERLINE &L, const MIXERCONTROL &C) { return writeAll(object(), L, C, Raw); });
}

bool CMixerCtrl::SourceLineExists(const std::string &Line) {
  if (!Mixer || Line.empty())
    return false;
  // A line counts as existing when it has a volume control below the speakers whose values can
  // really be read; the values themselves are dropped.
  return forSourceControl(Line, Destinations::Speakers, MIXERCONTROL_CONTROLTYPE_VOLUME,
                          [&](const MIXERLINE &L, const MIXERCONTROL &C) {
                            DWORD Channels = std::max<DWORD>(channelsOf(L, C), 1);
                            std::vector<MIXERCONTROLDETAILS_UNSIGNED> Values(Channels);
                            return readValues(object(), C, Channels, 0, Values.data(), sizeof Values[0]) ==
                                   MMSYSERR_NOERROR;
                          }) == S_OK;
}

HRESULT CMixerCtrl::LineOfKind(DWORD Kind, std::string *Name) {
  MIXERLINE Dest{};
  if (!Mixer || (Kind != 1 && Kind != 5) || !speakers(&Dest))
    return E_FAIL;
  for (DWORD S = 0; S < Dest.cConnections; ++S) {
    MIXERLINE Source{};
    Source.cbStruct = sizeof Source;
    Source.dwDestination = Dest.dwDestination;
    Source.dwSource = S;
    if (mixerGetLineInfo(object(), &Source, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_SOURCE) != MMSYSERR_NOERROR)
      continue;
    // The lowered copy is for matching; the caller gets the name in its original spelling, which
    // the name lookups accept.
    std::string Short = lowered(Source.szShortName);
    bool Match = Kind == 1 ? Short.find("wave") != std::string::npos
                           : Short.find("補助入力") != std::string::npos || Short.find("aux") != std::string::npos;
    if (Match) {
      *Name = Source.szShortName;
      return S_OK;
    }
  }
  return E_FAIL;
}

HRESULT CMixerCtrl::SelectedRecordingSource(std::string *Name) {
  if (!Mixer)
    return E_FAIL;
  return forEachMux(Mixer, [&](const MIXERCONTROL &C, const std::vector<MIXERCONTROLDETAILS_LISTTEXT> &Items) {
    std::vector<MIXERCONTROLDETAILS_BOOLEAN> Selected(Items.size());
    if (readValues(object(), C, 1, DWORD(Items.size()), Selected.data(), sizeof Selected[0]) != MMSYSERR_NOERROR)
      return false;
    // The first flagged item wins and its name is cut to 63 bytes. With no flag set the next
    // selector is tried.
    for (size_t I = 0; I < Items.size(); ++I)
      if (Selected[I].fValue) {
        *Name = std::string(Items[I].szName).substr(0, 63);
        return true;
      }
    return false;
  });
}

} // namespace capgraph
