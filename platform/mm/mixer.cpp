// The mixer calls: devices, handles, lines, controls and their values.
#include "platform/mm/mixer_state.h"

#include "platform/user/user.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

using namespace tavisk::mm;

namespace {

// The device count: the machine has the one sound card.
constexpr UINT DeviceCount = 1;

// The registry entry behind an HMIXER. mixerClose needs Window and Slot together: Slot finds the
// listener entry in the mixer state and Window shows whether that entry still belongs to this
// handle.
struct OpenMixer {
  UINT Device;
  uint32_t Window; // 0 without a callback window
  int Slot;        // its listener slot, or -1
};

// Guards Handles and NextHandle. It is not recursive, so no function may call handleOpen or
// deviceOf while holding it.
std::mutex HandlesLock;
std::map<uintptr_t, OpenMixer> Handles;
// Starts far above the device numbers, which lets mixerGetDevCaps take either kind in one
// parameter. It only counts up, so a closed handle does not come back as somebody else's.
uintptr_t NextHandle = 0x4D580000;

// Takes HandlesLock itself. The answer holds only for the moment of the call, as another thread
// may close the handle right after.
bool handleOpen(HMIXER Mixer) {
  std::lock_guard<std::mutex> Guard(HandlesLock);
  return Handles.count(reinterpret_cast<uintptr_t>(Mixer)) != 0;
}

// The device an object names: a handle (MIXER_OBJECTF_HMIXER) or a device
// number (MIXER_OBJECTF_MIXER).
MMRESULT deviceOf(HMIXEROBJ Object, DWORD Flags, UINT *Device) {
  // Only the object type bits are looked at, so callers can pass their flags with query bits still
  // in them. *Device is written only on success.
  switch (Flags & MIXER_OBJECTF_TYPEMASK) {
  case MIXER_OBJECTF_HMIXER:
    if (!handleOpen(reinterpret_cast<HMIXER>(Object)))
      return MMSYSERR_INVALHANDLE;
    *Device = 0;
    return MMSYSERR_NOERROR;
  case MIXER_OBJECTF_MIXER:
    // Compared at full pointer width before the cast to UINT; otherwise a 64-bit value such as
    // 0x100000000 would be cut to 0 and pass as the first device.
    if (reinterpret_cast<uintptr_t>(Object) >= DeviceCount)
      return MMSYSERR_BADDEVICEID;
    *Device = UINT(reinterpret_cast<uintptr_t>(Object));
    return MMSYSERR_NOERROR;
  default:
    return MMSYSERR_INVALFLAG;
  }
}

// Truncates to Size - 1 characters and zeroes the rest, so the result is always terminated: a
// 20-character name in a 16-byte field keeps 15. Size must be at least 1, or Size - 1 wraps round.
void copyName(CHAR *Out, size_t Size, const std::string &Name) {
  memset(Out, 0, Size);
  memcpy(Out, Name.data(), std::min(Name.size(), Size - 1));
}

// Overwrites the whole structure, including the fields that carried the caller's query, so the
// lookup must be finished before this runs. The caller must also have checked that cbStruct covers
// a MIXERLINE.
void fillLine(const MixerTree &Tree, const LineDef &Def, MIXERLINE *Line) {
  // These two belong to the caller and are saved across the memset.
  DWORD_PTR User = Line->dwUser;
  DWORD Size = Line->cbStruct;
  memset(Line, 0, sizeof *Line);
  Line->cbStruct = Size;
  Line->dwUser = User;
  Line->dwDestination = Def.Destination;
  Line->dwSource = Def.IsSource ? Def.Source : 0;
  Line->dwLineID = Def.Id;
  Line->fdwLine = MIXERLINE_LINEF_ACTIVE | (Def.IsSource ? MIXERLINE_LINEF_SOURCE : 0);
  Line->dwComponentType = Def.ComponentType;
  Line->cChannels = Def.Channels;
  Line->cConnections = DWORD(Def.Sources.size());
  Line->cControls = DWORD(Def.Controls.size());
  copyName(Line->szShortName, sizeof Line->szShortName, Def.ShortName);
  copyName(Line->szName, sizeof Line->szName, Def.Name);
  // Only destinations name a target; for a source line the target stays zeroed.
  if (!Def.IsSource) {
    Line->Target.dwType = Def.ComponentType == MIXERLINE_COMPONENTTYPE_DST_SPEAKERS ? MIXERLINE_TARGETTYPE_WAVEOUT
                          : Def.ComponentType == MIXERLINE_COMPONENTTYPE_DST_WAVEIN  ? MIXERLINE_TARGETTYPE_WAVEIN
                                                                                     : MIXERLINE_TARGETTYPE_UNDEFINED;
    copyName(Line->Target.szPname, sizeof Line->Target.szPname, Tree.Device);
  }
}

// Writes a full MIXERCONTROL whatever was there before. Bounds and metrics that a case below does
// not set stay 0, which is how a mute gets its minimum.
void fillControl(const ControlDef &Def, MIXERCONTROL *Control) {
  memset(Control, 0, sizeof *Control);
  Control->cbStruct = sizeof *Control;
  Control->dwControlID = Def.Id;
  Control->dwControlType = Def.Type;
  copyName(Control->szShortName, sizeof Control->szShortName, Def.Name);
  copyName(Control->szName, sizeof Control->szName, Def.Name);
  switch (Def.Type) {
  case MIXERCONTROL_CONTROLTYPE_VOLUME:
    Control->Bounds.dwMinimum = 0;
    Control->Bounds.dwMaximum = VolumeMaximum;
    Control->Metrics.cSteps = VolumeMaximum;
    break;
  case MIXERCONTROL_CONTROLTYPE_MUTE:
    Control->fdwControl = MIXERCONTROL_CONTROLF_UNIFORM;
    Control->Bounds.dwMaximum = 1;
    break;
  // A multiplexer is a row of on/off items, so its bounds are 0 to 1 for each item and the number
  // of choices goes into cMultipleItems.
  case MIXERCONTROL_CONTROLTYPE_MUX:
    Control->fdwControl = MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE;
    Control->cMultipleItems = DWORD(Def.Items.size());
    Control->Bounds.dwMaximum = 1;
    Control->Metrics.cSteps = DWORD(Def.Items.size());
    break;
  }
}

// A uniform control has one value for all channels. Here that is everything except a volume.
bool uniform(const ControlDef &Def) { return Def.Type != MIXERCONTROL_CONTROLTYPE_VOLUME; }

// What a details call must give for Control: channels 1, or every channel
// of a control that is not uniform; a multiplexer's items all at once.
MMRESULT checkDetails(const ControlDef &Def, const MIXERCONTROLDETAILS &Details, size_t ItemSize) {
  // With two values, a volume accepts a channel count of 1 or 2 and refuses 3, while a mute or
  // multiplexer accepts 1 alone.
  if (Details.cChannels != 1 && (uniform(Def) || Details.cChannels != Def.Values))
    return MMSYSERR_INVALPARAM;
  // Controls other than a multiplexer must be asked for with an item count of 0, not 1.
  DWORD Items = Def.Type == MIXERCONTROL_CONTROLTYPE_MUX ? DWORD(Def.Items.size()) : 0;
  if (Details.cMultipleItems != Items)
    return MMSYSERR_INVALPARAM;
  // cbDetails is the size of one entry, not of the array. A larger entry is accepted because
  // entry() steps by the caller's size.
  if (Details.cbDetails < ItemSize || !Details.paDetails)
    return MMSYSERR_INVALPARAM;
  return MMSYSERR_NOERROR;
}

// The entries a details call covers, in the caller's array.
DWORD entriesOf(const MIXERCONTROLDETAILS &Details) {
  // The item count is 0 for plain controls, hence the minimum of 1: a two-channel volume gives 2 *
  // 1 = 2 entries, a four-item multiplexer 1 * 4 = 4. Meaningful only after checkDetails has
  // passed.
  return Details.cChannels * std::max<DWORD>(1, Details.cMultipleItems);
}

// Steps by the caller's entry size: with cbDetails 8, entry 3 begins at byte 24. The callers use
// memcpy on the result, so the array needs no particular alignment.
BYTE *entry(const MIXERCONTROLDETAILS &Details, DWORD Index) {
  return static_cast<BYTE *>(Details.paDetails) + size_t(Details.cbDetails) * Index;
}

// The control a details call names, after the checks both directions share.
MMRESULT controlOfDetails(HMIXEROBJ Object, const MIXERCONTROLDETAILS *Details, DWORD Flags,
                          const ControlDef **Control) {
  if (!Details || Details->cbStruct < sizeof(MIXERCONTROLDETAILS))
    return MMSYSERR_INVALPARAM;
  // The device is looked up only to validate Object and Flags; its number is not used further, as
  // there is one tree.
  UINT Device = 0;
  MMRESULT Result = deviceOf(Object, Flags, &Device);
  if (Result != MMSYSERR_NOERROR)
    return Result;
  *Control = mixerTree().controlById(Details->dwControlID);
  return *Control ? MMSYSERR_NOERROR : MIXERR_INVALCONTROL;
}

} // namespace

UINT mixerGetNumDevs(void) { return DeviceCount; }

MMRESULT mixerGetDevCaps(UINT_PTR DeviceId, LPMIXERCAPS Caps, UINT Size) {
  if (!Caps)
    return MMSYSERR_INVALPARAM;
  // A handle stands for its device.
  if (DeviceId >= DeviceCount && !handleOpen(reinterpret_cast<HMIXER>(DeviceId)))
    return MMSYSERR_BADDEVICEID;
  const MixerTree &Tree = mixerTree();
  // Built in full locally and then cut to the caller's Size, so a short buffer gets just the
  // leading fields: a Size of 4 yields wMid and wPid.
  MIXERCAPS Full{};
  Full.wMid = 0xFF;
  Full.wPid = 1;
  Full.vDriverVersion = 0x0100;
  copyName(Full.szPname, sizeof Full.szPname, Tree.Device);
  Full.cDestinations = DWORD(Tree.Destinations);
  memcpy(Caps, &Full, std::min<size_t>(Size, sizeof Full));
  return MMSYSERR_NOERROR;
}

MMRESULT mixerOpen(LPHMIXER Mixer, UINT DeviceId, DWORD_PTR Callback, DWORD_PTR, DWORD Flags) {
  if (!Mixer)
    return MMSYSERR_INVALPARAM;
  *Mixer = nullptr;
  if (Flags & ~(CALLBACK_TYPEMASK | MIXER_OBJECTF_TYPEMASK))
    return MMSYSERR_INVALFLAG;
  UINT Device = 0;
  // Has to come before HandlesLock is taken below, because deviceOf may lock it through
  // handleOpen.
  MMRESULT Result = deviceOf(reinterpret_cast<HMIXEROBJ>(uintptr_t(DeviceId)), Flags & MIXER_OBJECTF_TYPEMASK, &Device);
  if (Result != MMSYSERR_NOERROR)
    return Result;
  uint32_t Window = 0;
  // Only a window can be notified; any other callback type is refused rather than ignored.
  switch (Flags & CALLBACK_TYPEMASK) {
  case CALLBACK_NULL:
    break;
  case CALLBACK_WINDOW:
    if (!IsWindow(reinterpret_cast<HWND>(Callback)))
      return MMSYSERR_INVALPARAM;
    // Listener slots hold windows as 32-bit values; notifyControlChange widens them back to an
    // HWND.
    Window = uint32_t(Callback);
    break;
  default:
    return MMSYSERR_INVALFLAG;
  }
  // Fetched before the lock, so a first call that waits for another process to initialise the
  // state does not hold up other handle calls.
  MixerState &State = mixerState(mixerTree());
  std::lock_guard<std::mutex> Guard(HandlesLock);
  uintptr_t Handle = NextHandle++;
  int Slot = -1;
  // Claims the first free listener slot. Without a window the loop does not run and Slot stays -1.
  for (size_t I = 0; Window && I < MaxListeners && Slot < 0; ++I) {
    // Reset on every turn, since a failed exchange stores the slot's current window in Free and
    // the next comparison would then look for that instead of 0.
    uint32_t Free = 0;
    if (State.Listeners[I].Window.compare_exchange_strong(Free, Window)) {
      State.Listeners[I].Handle = uint32_t(Handle);
      Slot = int(I);
    }
  }
  if (Window && Slot < 0)
    return MMSYSERR_NOMEM;
  // Registered last, so an open that fails for want of a slot leaves no entry behind and *Mixer
  // stays null.
  Handles[Handle] = {Device, Window, Slot};
  *Mixer = reinterpret_cast<HMIXER>(Handle);
  return MMSYSERR_NOERROR;
}

MMRESULT mixerClose(HMIXER Mixer) {
  std::lock_guard<std::mutex> Guard(HandlesLock);
  // Find and erase happen under one lock, so of two threads closing the same handle one gets
  // MMSYSERR_INVALHANDLE.
  auto It = Handles.find(reinterpret_cast<uintptr_t>(Mixer));
  if (It == Handles.end())
    return MMSYSERR_INVALHANDLE;
  if (It->second.Slot >= 0) {
    // The slot is cleared only if it still holds this window. notifyControlChange may have freed
    // it already and another window taken it, and that listener must survive.
    uint32_t Mine = It->second.Window;
    mixerState(mixerTree()).Listeners[It->second.Slot].Window.compare_exchange_strong(Mine, 0);
  }
  Handles.erase(It);
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetID(HMIXEROBJ Object, UINT *DeviceId, DWORD Flags) {
  if (!DeviceId)
    return MMSYSERR_INVALPARAM;
  return deviceOf(Object, Flags, DeviceId);
}

MMRESULT mixerGetLineInfo(HMIXEROBJ Object, LPMIXERLINE Line, DWORD Flags) {
  if (!Line || Line->cbStruct < sizeof(MIXERLINE))
    return MMSYSERR_INVALPARAM;
  UINT Device = 0;
  MMRESULT Result = deviceOf(Object, Flags, &Device);
  if (Result != MMSYSERR_NOERROR)
    return Result;
  const MixerTree &Tree = mixerTree();
  const LineDef *Found = nullptr;
  // The query kind decides which fields of Line are read as input; the others are ignored and
  // overwritten by fillLine.
  switch (Flags & MIXER_GETLINEINFOF_QUERYMASK) {
  case MIXER_GETLINEINFOF_DESTINATION:
    Found = Tree.destination(Line->dwDestination);
    break;
  case MIXER_GETLINEINFOF_SOURCE:
    Found = Tree.source(Line->dwDestination, Line->dwSource);
    break;
  case MIXER_GETLINEINFOF_LINEID:
    Found = Tree.lineById(Line->dwLineID);
    break;
  // Several lines may share a component type; the first in tree order wins.
  case MIXER_GETLINEINFOF_COMPONENTTYPE:
    for (const LineDef &Def : Tree.Lines) {
      if (Def.ComponentType == Line->dwComponentType) {
        Found = &Def;
        break;
      }
    }
    break;
  default:
    return MMSYSERR_INVALFLAG;
  }
  if (!Found)
    return MIXERR_INVALLINE;
  fillLine(Tree, *Found, Line);
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineControls(HMIXEROBJ Object, LPMIXERLINECONTROLS Controls, DWORD Flags) {
  if (!Controls || Controls->cbStruct < sizeof(MIXERLINECONTROLS) || Controls->cbmxctrl < sizeof(MIXERCONTROL) ||
      !Controls->pamxctrl)
    return MMSYSERR_INVALPARAM;
  UINT Device = 0;
  MMRESULT Result = deviceOf(Object, Flags, &Device);
  if (Result != MMSYSERR_NOERROR)
    return Result;
  const MixerTree &Tree = mixerTree();
  switch (Flags & MIXER_GETLINECONTROLSF_QUERYMASK) {
  case MIXER_GETLINECONTROLSF_ALL: {
    const LineDef *Line = Tree.lineById(Controls->dwLineID);
    if (!Line)
      return MIXERR_INVALLINE;
    // The caller must give the exact count, normally from mixerGetLineInfo: for a line with three
    // controls, 2 and 4 both fail. A line without controls is refused too.
    if (Controls->cControls != Line->Controls.size() || Line->Controls.empty())
      return MMSYSERR_INVALPARAM;
    // The line holds indexes into Tree.Controls, not control ids. Output advances by cbmxctrl,
    // which may exceed sizeof(MIXERCONTROL).
    for (size_t I = 0; I < Line->Controls.size(); ++I)
      fillControl(Tree.Controls[Line->Controls[I]],
                  reinterpret_cast<MIXERCONTROL *>(reinterpret_cast<BYTE *>(Controls->pamxctrl) + Controls->cbmxctrl * I));
    return MMSYSERR_NOERROR;
  }
  case MIXER_GETLINECONTROLSF_ONEBYID: {
    const ControlDef *Control = Tree.controlById(Controls->dwControlID);
    if (!Control)
      return MIXERR_INVALCONTROL;
    fillControl(*Control, Controls->pamxctrl);
    // The lookup by id needs no line from the caller, so the owning line is handed back.
    Controls->dwLineID = Control->LineId;
    return MMSYSERR_NOERROR;
  }
  case MIXER_GETLINECONTROLSF_ONEBYTYPE: {
    const LineDef *Line = Tree.lineById(Controls->dwLineID);
    if (!Line)
      return MIXERR_INVALLINE;
    // Gives the first control of that type on the line; a type the line lacks is
    // MIXERR_INVALCONTROL, even if another line has it.
    for (size_t Index : Line->Controls) {
      if (Tree.Controls[Index].Type == Controls->dwControlType) {
        fillControl(Tree.Controls[Index], Controls->pamxctrl);
        return MMSYSERR_NOERROR;
      }
    }
    return MIXERR_INVALCONTROL;
  }
  default:
    return MMSYSERR_INVALFLAG;
  }
}

MMRESULT mixerGetControlDetails(HMIXEROBJ Object, LPMIXERCONTROLDETAILS Details, DWORD Flags) {
  const ControlDef *Control = nullptr;
  MMRESULT Result = controlOfDetails(Object, Details, Flags, &Control);
  if (Result != MMSYSERR_NOERROR)
    return Result;
  const MixerTree &Tree = mixerTree();
  MixerState &State = mixerState(Tree);
  switch (Flags & MIXER_GETCONTROLDETAILSF_QUERYMASK) {
  case MIXER_GETCONTROLDETAILSF_VALUE: {
    if ((Result = checkDetails(*Control, *Details, sizeof(DWORD))) != MMSYSERR_NOERROR)
      return Result;
    // A multiplexer stores just the index of its chosen item, which is spread out here into one
    // flag per item: index 2 of four reads as 0, 0, 1, 0. A uniform control reads its single slot,
    // a volume one slot per channel, so asking for one channel returns the first.
    for (DWORD I = 0; I < entriesOf(*Details); ++I) {
      DWORD Value;
      if (Control->Type == MIXERCONTROL_CONTROLTYPE_MUX)
        Value = State.Values[Control->Slot].load() == I % Control->Items.size();
      else
        Value = State.Values[Control->Slot + (uniform(*Control) ? 0 : I % Control->Values)].load();
      memcpy(entry(*Details, I), &Value, sizeof Value);
    }
    return MMSYSERR_NOERROR;
  }
  case MIXER_GETCONTROLDETAILSF_LISTTEXT: {
    if (Control->Type != MIXERCONTROL_CONTROLTYPE_MUX)
      return MMSYSERR_INVALPARAM;
    if ((Result = checkDetails(*Control, *Details, sizeof(MIXERCONTROLDETAILS_LISTTEXT))) != MMSYSERR_NOERROR)
      return Result;
    const LineDef *Line = Tree.lineById(Control->LineId);
    for (DWORD I = 0; I < entriesOf(*Details); ++I) {
      MIXERCONTROLDETAILS_LISTTEXT Text{};
      const LineDef &Source = Tree.Lines[Line->Sources[I % Control->Items.size()]];
      Text.dwParam1 = Source.Id;
      Text.dwParam2 = Source.ComponentType;
      copyName(Text.szName, sizeof Text.szName, Source.Name);
      memcpy(entry(*Details, I), &Text, sizeof Text);
    }
    return MMSYSERR_NOERROR;
  }
  default:
    return MMSYSERR_INVALFLAG;
  }
}

MMRESULT mixerSetControlDetails(HMIXEROBJ Object, LPMIXERCONTROLDETAILS Details, DWORD Flags) {
  const ControlDef *Control = nullptr;
  MMRESULT Result = controlOfDetails(Object, Details, Flags, &Control);
  if (Result != MMSYSERR_NOERROR)
    return Result;
  if ((Flags & MIXER_SETCONTROLDETAILSF_QUERYMASK) != MIXER_SETCONTROLDETAILSF_VALUE)
    return MMSYSERR_INVALFLAG;
  const MixerTree &Tree = mixerTree();
  if ((Result = checkDetails(*Control, *Details, sizeof(DWORD))) != MMSYSERR_NOERROR)
    return Result;
  // Every value is checked before any is written.
  DWORD Count = entriesOf(*Details);
  // Checking and storing both work on this copy, so they see the same numbers even if the caller's
  // array changes meanwhile.
  std::vector<DWORD> Values(Count);
  for (DWORD I = 0; I < Count; ++I)
    memcpy(&Values[I], entry(*Details, I), sizeof(DWORD));
  // A volume must lie within its bounds; switches take any value as on or off.
  if (Control->Type == MIXERCONTROL_CONTROLTYPE_VOLUME &&
      std::any_of(Values.begin(), Values.end(), [](DWORD V) { return V > VolumeMaximum; }))
    return MIXERR_INVALVALUE;

  MixerState &State = mixerState(Tree);
  bool Changed = false;
  // exchange returns the previous value, so Changed is set only by a real difference, and setting
  // a control to what it already holds notifies nobody.
  auto store = [&](size_t Slot, DWORD Value) { Changed |= State.Values[Slot].exchange(Value) != Value; };
  switch (Control->Type) {
  case MIXERCONTROL_CONTROLTYPE_MUX: {
    // A selector takes exactly one of its items.
    auto Chosen = std::find_if(Values.begin(), Values.end(), [](DWORD V) { return V != 0; });
    if (Chosen == Values.end() || std::count_if(Values.begin(), Values.end(), [](DWORD V) { return V != 0; }) != 1)
      return MIXERR_INVALVALUE;
    // The position of the non-zero entry becomes the stored index: 0, 0, 5, 0 stores 2. No entry
    // set, or two, was refused above with nothing written.
    store(Control->Slot, DWORD(Chosen - Values.begin()));
    break;
  }
  // Any non-zero value is stored as 1, so setting 7 on a control that is already on counts as no
  // change.
  case MIXERCONTROL_CONTROLTYPE_MUTE:
    store(Control->Slot, Values[0] ? 1 : 0);
    break;
  default:
    // One value for every channel, or one for each.
    for (DWORD Channel = 0; Channel < Control->Values; ++Channel)
      store(Control->Slot + Channel, Details->cChannels == 1 ? Values[0] : Values[Channel]);
  }
  // Sent once per call, however many channels changed, and after all the stores, so a listener
  // that reads the control back finds the new values.
  if (Changed)
    notifyControlChange(Control->Id);
  return MMSYSERR_NOERROR;
}
