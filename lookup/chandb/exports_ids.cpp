// The exports of chandb that convert channel IDs and name channels, sources
// and capture inputs.
#include "lookup/chandb/chandb.h"

#include "lookup/chandb/channel_db.h"
#include "lookup/chandb/channel_ids.h"
#include "lookup/chandb/input_switch.h"
#include "lookup/chandb/input_table.h"
#include "lookup/chandb/suite_strings.h"
#include "lookup/qualtab/qualtab.h"
#include "lookup/regvalue.h"

#include <atomic>
#include <cstdio>
#include <cstring>

using namespace chandb;

namespace {

// The region is asked anew for every conversion: the area setup may change
// it while a program runs.
int region() { return QualtabGetCountryCode(); }

// Bit 0 of the model code: the capture component's input table, not the
// driver settings, describes the inputs.
bool modelUsesInputTable() {
  // A failed query counts as a clear bit, so the source queries fall back to the driver settings
  // and the input conversions refuse.
  int Code = 0;
  if (QualtabGetModelCode(&Code) != 0)
    return false;
  return (Code & 1) != 0;
}

// A length of at least 1 leaves copyCut room for the terminating null.
bool validBuffer(const char *Text, int Length) { return Text && Length > 0; }

void copyCut(const std::string &Source, char *Text, int Length) {
  // Text that is too long is cut to Length - 1 characters and still terminated: "Tuner" with a
  // Length of 4 becomes "Tun". The "%s" keeps percent signs in a caption from being read as a
  // format.
  std::snprintf(Text, static_cast<size_t>(Length), "%s", Source.c_str());
}

const std::string DriverKey = "Software\\Corvane Corporation\\Hollin\\VxD";

// Source kinds from the driver settings of a model without input table.
ChandbResult driverSourceKinds(uint16_t *Kinds) {
  // "DV Support" must exist, even if it is empty; its absence means the driver settings were never
  // made. "IO Support" may be missing and then counts as 7, which is tuner, front and rear
  // together.
  std::optional<std::string> Dv =
      lookup::readRegString(HKEY_LOCAL_MACHINE, DriverKey.c_str(), "DV Support", 256, true);
  if (!Dv)
    return CHANDB_E_NOT_SET_UP;
  DWORD Io = lookup::readRegDword(HKEY_LOCAL_MACHINE, DriverKey.c_str(), "IO Support").value_or(7);
  uint16_t K = 0;
  if (Io & 0x1)
    K |= CHANDB_SOURCE_TUNER;
  if (Io & 0x2)
    K |= CHANDB_SOURCE_FRONT;
  if (Io & 0x4)
    K |= CHANDB_SOURCE_REAR;
  // Just the first character counts. "IO Support" 5 with "DV Support" "1" gives tuner, rear and
  // digital.
  if (!Dv->empty() && (*Dv)[0] == '1')
    K |= CHANDB_SOURCE_DIGITAL;
  *Kinds = K;
  return 0;
}

// The input-switch object's answer, kept for the rest of the process once
// it names a connector.
std::atomic<uint16_t> SwitchKinds{0};

// Source kinds from the capture hardware's input-switch object.
ChandbResult inputSwitchSourceKinds(uint16_t *Kinds) {
  // Zero means that no answer has been kept yet. Threads that arrive together may each ask the
  // object, and each then stores its own answer.
  if (uint16_t Known = SwitchKinds.load()) {
    *Kinds = Known;
    return 0;
  }
  // CoInitialize fails when the thread has already joined COM with another threading model, and
  // the object is then not asked. Success, including the case where COM was already initialized,
  // must be matched by the CoUninitialize below.
  if (FAILED(CoInitialize(nullptr)))
    return CHANDB_E_COM;
  ChandbResult Answer = 0;
  IQvxInputSwitch *Switch = nullptr;
  HRESULT Result = CoCreateInstance(CLSID_QvxInputSwitch, nullptr, CLSCTX_INPROC_SERVER, IID_IQvxInputSwitch,
                                    reinterpret_cast<void **>(&Switch));
  if (FAILED(Result)) {
    std::fprintf(stderr, "[CHANDB] IQvxInputSwitch I/F create faild. [%#08x]\n", unsigned(Result));
    Answer = CHANDB_E_START;
  } else {
    std::fprintf(stderr, "[CHANDB] IQvxInputSwitch::GetPhysicalConnectorCaps Call. IQvxInputSwitch pointer addess[0x%08x]\n",
                 unsigned(reinterpret_cast<uintptr_t>(Switch)));
    DWORD Flags = 0;
    Result = Switch->GetPhysicalConnectorCaps(&Flags);
    // The object is released whether or not the call succeeded, and before CoUninitialize, after
    // which the pointer could no longer be used.
    Switch->Release();
    if (FAILED(Result)) {
      std::fprintf(stderr, "[CHANDB] IQvxInputSwitch::GetPhysicalConnectorCaps failed. [%#08x]\n", unsigned(Result));
      Answer = CHANDB_E_INPUT_SWITCH;
    } else {
      uint16_t K = 0;
      if (Flags & QvxConnectorTuner)
        K |= CHANDB_SOURCE_TUNER;
      if (Flags & QvxConnectorRear)
        K |= CHANDB_SOURCE_REAR;
      if (Flags & QvxConnectorFront)
        K |= CHANDB_SOURCE_FRONT;
      if (Flags & QvxConnectorDigital)
        K |= CHANDB_SOURCE_DIGITAL;
      // An answer without connectors is still returned as success but is not kept, so the next
      // call asks the hardware again.
      if (K)
        SwitchKinds = K;
      *Kinds = K;
    }
  }
  CoUninitialize();
  return Answer;
}

// Joins the kinds of all inputs into one mask. A single unreadable input fails the whole query and
// leaves *Kinds as it was, so a partial mask is not reported.
ChandbResult inputTableSourceKinds(uint16_t *Kinds) {
  InputTable Inputs;
  if (!Inputs.valid())
    return CHANDB_E_NOT_SET_UP;
  uint16_t K = 0;
  for (DWORD I = 0; I < Inputs.count(); ++I) {
    std::optional<InputInfo> Input = Inputs.input(I);
    if (!Input)
      return CHANDB_E_NOT_SET_UP;
    K |= sourceKindOfType(Input->Type);
  }
  *Kinds = K;
  return 0;
}

// The masks are tested in order and the first hit wins: 0x10 gives 1 and 0x1000 gives 2, but 0x11
// gives 0 because of its lowest bit. A value with no known bit also gives 0.
uint16_t colorStandardFamily(int Standard) {
  if (Standard & 0xF)
    return 0; // NTSC
  if (Standard & 0xF00FF0)
    return 1; // PAL
  if (Standard & 0xFF000)
    return 2; // SECAM
  return 0;
}

// The first input matching Pred, or nullopt (CHANDB_E_NOT_SET_UP in *R).
template <class Pred>
std::optional<std::pair<DWORD, InputInfo>> findInput(const InputTable &Inputs, Pred Matches,
                                                     ChandbResult *R) {
  *R = CHANDB_E_NOT_SET_UP;
  // The search follows the table's order, so the lowest index wins. An unreadable input ends it
  // instead of being skipped, and the caller gets the same code as for no match.
  for (DWORD I = 0; I < Inputs.count(); ++I) {
    std::optional<InputInfo> Input = Inputs.input(I);
    if (!Input)
      return std::nullopt;
    if (Matches(*Input)) {
      *R = 0;
      return std::make_pair(I, *Input);
    }
  }
  return std::nullopt;
}

} // namespace

// For example, channel 5 of band 1 gives 2105 in region 1, 205 in region 81 and 3005 elsewhere.
TAVISK_EXPORT ChandbResult CHANDB_CHANDBtoKavo(uint16_t channel, uint16_t band, uint16_t *id) {
  if (!id)
    return CHANDB_E_ARGUMENT;
  if (!idOfChannel(region(), channel, band, id)) {
    // The ID is set on failure too: the digital input, no tuner channel.
    *id = IdDigital;
    return CHANDB_E_NOT_CONVERTIBLE;
  }
  return 0;
}

// On failure the outputs are still set, to the ID itself and the terrestrial band, so the result
// code must be checked. In region 1, ID 1005 comes back as channel 1005, band 0, with
// CHANDB_E_NOT_CONVERTIBLE.
TAVISK_EXPORT ChandbResult CHANDB_KavotoCHANDB(uint16_t id, uint16_t *channel, uint16_t *band) {
  if (!channel || !band)
    return CHANDB_E_ARGUMENT;
  if (!channelOfId(region(), id, channel, band)) {
    *channel = id;
    *band = BandTerrestrial;
    return CHANDB_E_NOT_CONVERTIBLE;
  }
  return 0;
}

// The answer is a result code and not a truth value: 0 means yes. The two functions after this one
// answer the same way.
TAVISK_EXPORT ChandbResult CHANDB_IsAirForKavo(uint16_t id) {
  return isTerrestrialId(region(), id) ? 0 : CHANDB_E_NOT_CONVERTIBLE;
}

TAVISK_EXPORT ChandbResult CHANDB_IsCableForKavo(uint16_t id) {
  return isCableId(region(), id) ? 0 : CHANDB_E_NOT_CONVERTIBLE;
}

// The region is not asked, since the external input IDs are the same in all regions.
TAVISK_EXPORT ChandbResult CHANDB_IsExInputForKavo(uint16_t id) {
  return isExternalInputId(id) ? 0 : CHANDB_E_NOT_CONVERTIBLE;
}

TAVISK_EXPORT ChandbResult CHANDB_GetChRange(uint16_t band, uint16_t *lowest, uint16_t *highest) {
  if (!lowest || !highest)
    return CHANDB_E_ARGUMENT;
  int Region = region();
  // Outside region 1 the call succeeds even when no range is known; the caller then sees 0 to 0.
  if (Region != 1) {
    fixedChannelRange(Region, band, lowest, highest);
    return 0;
  }
  std::string Key = std::string(lookup::SuiteKey) + "\\AreaSetup";
  std::optional<std::string> Type =
      lookup::readRegString(HKEY_LOCAL_MACHINE, Key.c_str(), "UsBroadcastType", 256, true);
  std::optional<DWORD> Num = lookup::readRegDword(HKEY_LOCAL_MACHINE, Key.c_str(), "FixedChNum");
  std::optional<DWORD> Band = lookup::readRegDword(HKEY_LOCAL_MACHINE, Key.c_str(), "FixedChBand");
  // All three settings are needed. If one is missing, lowest and highest are left unset.
  if (!Type || !Num || !Band)
    return CHANDB_E_NOT_CONVERTIBLE;
  areaChannelRange(Type->c_str(), *Num, *Band, band, lowest, highest);
  return 0;
}

// Takes a single external input. The tuner has no one ID, so it is refused like a combination of
// kinds.
TAVISK_EXPORT ChandbResult CHANDB_ExInputtoKavo(const ChandbSourceCaps *source, uint16_t *id) {
  if (!source || !id)
    return CHANDB_E_ARGUMENT;
  return idOfSourceKind(source->SourceKinds, id) ? 0 : CHANDB_E_ARGUMENT;
}

TAVISK_EXPORT ChandbResult CHANDB_Get1stKavofromChannelSDB(uint16_t *id) {
  if (!id)
    return CHANDB_E_ARGUMENT;
  ChandbHandle Handle = nullptr;
  // Opening may run the area setup program and wait for it, so this call can take as long as the
  // user does.
  if (ChandbResult R = CHANDB_Open(&Handle))
    return R;
  ChandbChannel First{};
  First.Version = CHANDB_RECORD_VERSION;
  ChandbResult R = CHANDB_GetFirstChannel(Handle, &First);
  // The handle is closed before the result is looked at, so that both outcomes release it. First
  // is a copy and stays usable.
  CHANDB_Close(Handle);
  if (R)
    return R;
  return CHANDB_CHANDBtoKavo(First.Channel, First.Band, id);
}

// Looks the ID up by its band and channel, and the first matching entry gives the caption. An ID
// that converts but is not in the table yields 0 with an empty text, so callers must look at the
// text too.
TAVISK_EXPORT ChandbResult CHANDB_KavotoCaptionfromChannelSDB(uint16_t id, char *text, int length) {
  if (!validBuffer(text, length))
    return CHANDB_E_ARGUMENT;
  text[0] = '\0';
  uint16_t Channel, Band;
  if (!channelOfId(region(), id, &Channel, &Band))
    return CHANDB_E_NOT_CONVERTIBLE;
  ChandbHandle Handle = nullptr;
  if (ChandbResult R = CHANDB_Open(&Handle))
    return R;
  // The table belongs to the handle, so the caption must be copied out before CHANDB_Close.
  const ChannelTable &Table = handleData(Handle)->Table;
  for (size_t I = 0; I < Table.size(); ++I) {
    if (Table.at(I).Band == Band && Table.at(I).Channel == Channel) {
      copyCut(Table.at(I).Caption, text, length);
      break;
    }
  }
  CHANDB_Close(Handle);
  return 0;
}

TAVISK_EXPORT ChandbResult CHANDB_KavotoCaption(uint16_t id, char *text, int length) {
  if (!validBuffer(text, length))
    return CHANDB_E_ARGUMENT;
  text[0] = '\0';
  uint16_t Channel, Band;
  if (!channelOfId(region(), id, &Channel, &Band))
    return CHANDB_E_NOT_CONVERTIBLE;
  ChandbSourceCaps Source{CHANDB_RECORD_VERSION, 0, 0};
  // External inputs are named by their source kind and do not need the channel table; tuner
  // channels take their caption from it.
  switch (Band) {
  case BandRear:
    Source.SourceKinds = CHANDB_SOURCE_REAR;
    break;
  case BandFront:
    Source.SourceKinds = CHANDB_SOURCE_FRONT;
    break;
  case BandDigital:
    Source.SourceKinds = CHANDB_SOURCE_DIGITAL;
    break;
  default:
    return CHANDB_KavotoCaptionfromChannelSDB(id, text, length);
  }
  return CHANDB_GetSourceCaption(0, &Source, text, length);
}

TAVISK_EXPORT ChandbResult CHANDB_KavotoShortCaption(uint16_t id, char *text, int length) {
  if (!validBuffer(text, length))
    return CHANDB_E_ARGUMENT;
  uint16_t Channel, Band;
  // The region is read once and reused below, so that the conversion and the later range tests
  // cannot follow different schemes.
  int Region = region();
  if (!channelOfId(Region, id, &Channel, &Band))
    return CHANDB_E_NOT_CONVERTIBLE;

  std::string Caption;
  if (Band == BandRear || Band == BandFront) {
    ChandbSourceCaps Caps{CHANDB_RECORD_VERSION, 0, 0};
    if (ChandbResult R = CHANDB_GetSourceCaps(0, &Caps))
      return R;
    // The number in the caption is 1 for the rear input and 2 for the front one. With both
    // present, ID 103 gets number 2; with just one present, the caption has no number.
    bool Rear = Caps.SourceKinds & CHANDB_SOURCE_REAR;
    bool Front = Caps.SourceKinds & CHANDB_SOURCE_FRONT;
    SuiteStrings Strings;
    if (!Strings.ok())
      return CHANDB_E_NOT_SET_UP;
    // With one analog input there is no need to say which.
    Caption = Rear != Front ? Strings.get(StrVideoInput)
                            : Strings.format(StrVideoInputFormat, Band == BandRear ? 1 : 2);
  } else {
    SuiteStrings Strings;
    if (!Strings.ok())
      return CHANDB_E_NOT_SET_UP;
    // Tuner channels are told apart by their ID range and labelled with the channel number, so the
    // table is not opened and its captions play no part.
    if (isTerrestrialId(Region, id))
      Caption = Strings.format(StrTerrestrialChannelFormat, Channel);
    else if (isCableId(Region, id))
      Caption = Strings.format(StrCableChannelFormat, Channel);
    else if (Band == BandDigital)
      Caption = Strings.get(StrDigitalShort);
    else
      Caption = Strings.get(StrOtherChannel);
  }
  copyCut(Caption, text, length);
  return 0;
}

// ColorStandard is filled in on the input table path alone. On the others it keeps the caller's
// value, so a caller that reads it should set it beforehand.
TAVISK_EXPORT ChandbResult CHANDB_GetSourceCaps(uint16_t reserved, ChandbSourceCaps *source) {
  if (!source)
    return CHANDB_E_ARGUMENT;
  uint16_t Kinds = 0;
  if (modelUsesInputTable()) {
    if (ChandbResult R = inputTableSourceKinds(&Kinds))
      return R;
    source->ColorStandard = colorStandardFamily(QualtabGetColorStandardFromModel());
    source->SourceKinds = Kinds;
    return 0;
  }
  // A negative code means that the hardware is not known, and neither source of settings is then
  // asked.
  int Hardware = QualtabGetHardwareNameCodeFromModel();
  if (Hardware < 0)
    return CHANDB_E_NO_HARDWARE;
  // Hardware 8 asks the capture maker's input-switch object.
  if (ChandbResult R = Hardware == 8 ? inputSwitchSourceKinds(&Kinds) : driverSourceKinds(&Kinds))
    return R;
  source->SourceKinds = Kinds;
  return 0;
}

TAVISK_EXPORT ChandbResult CHANDB_GetSourceCaption(uint16_t reserved, const ChandbSourceCaps *source,
                                                   char *text, int length) {
  if (!source || !validBuffer(text, length))
    return CHANDB_E_ARGUMENT;
  if (modelUsesInputTable()) {
    InputTable Inputs;
    if (!Inputs.valid())
      return CHANDB_E_NOT_SET_UP;
    // An input whose Type names no kind belongs with the input before it.
    uint16_t Kind = 0;
    for (DWORD I = 0; I < Inputs.count(); ++I) {
      std::optional<InputInfo> Input = Inputs.input(I);
      if (!Input)
        return CHANDB_E_NOT_SET_UP;
      // Kind carries over from one input to the next. If input 1 names the rear kind and input 2
      // names none, input 2 counts as rear too, but input 1 matches first and gives the caption.
      if (uint16_t K = sourceKindOfType(Input->Type))
        Kind = K;
      if (Kind == source->SourceKinds) {
        copyCut(Input->Disp, text, length);
        return 0;
      }
    }
    // No match still counts as success and leaves text as the caller passed it;
    // CHANDB_KavotoCaption has emptied it by then.
    return 0;
  }
  UINT Id = 0;
  switch (source->SourceKinds) {
  case CHANDB_SOURCE_TUNER:
    Id = StrTuner;
    break;
  case CHANDB_SOURCE_REAR:
    Id = StrRearInput;
    break;
  case CHANDB_SOURCE_FRONT:
    Id = StrFrontInput;
    break;
  case CHANDB_SOURCE_DIGITAL:
    Id = StrDigitalInput;
    break;
  }
  // The suite's strings cover colour standard 0 and one source kind at a time. A combination of
  // kinds matches no case above, leaves Id at 0 and is refused here.
  if (source->ColorStandard != 0 || Id == 0) {
    text[0] = '\0';
    return CHANDB_E_RANGE;
  }
  SuiteStrings Strings;
  if (!Strings.ok())
    return CHANDB_E_NOT_SET_UP;
  copyCut(Strings.get(Id), text, length);
  return 0;
}

TAVISK_EXPORT ChandbResult CHANDB_KavotoInputIndex(uint16_t id, uint16_t *index) {
  if (!index)
    return CHANDB_E_ARGUMENT;
  if (!modelUsesInputTable())
    return CHANDB_E_NOT_SET_UP;
  InputTable Inputs;
  if (!Inputs.valid())
    return CHANDB_E_NOT_SET_UP;
  int Region = region();
  // A tuner ID is looked up by input type, since one tuner input serves many channels. Any other
  // ID must equal the Channel of an input.
  bool Tuner = isTerrestrialId(Region, id) || isCableId(Region, id);
  ChandbResult R;
  auto Found = findInput(
      Inputs,
      [&](const InputInfo &I) { return Tuner ? (I.Type & InputTypeTuner) != 0 : I.Channel == id; },
      &R);
  if (!Found)
    return R;
  *index = static_cast<uint16_t>(Found->first);
  return 0;
}

TAVISK_EXPORT ChandbResult CHANDB_KavotoInputType(uint16_t id, int *type) {
  if (!type)
    return CHANDB_E_ARGUMENT;
  if (!modelUsesInputTable())
    return CHANDB_E_NOT_SET_UP;
  InputTable Inputs;
  if (!Inputs.valid())
    return CHANDB_E_NOT_SET_UP;
  int Region = region();
  // The type of a tuner channel follows from its ID range, so the inputs are not searched, though
  // the table must still be valid.
  if (isTerrestrialId(Region, id) || isCableId(Region, id)) {
    *type = InputTypeTuner;
    return 0;
  }
  ChandbResult R;
  auto Found = findInput(Inputs, [&](const InputInfo &I) { return I.Channel == id; }, &R);
  if (!Found)
    return R;
  *type = static_cast<int>(Found->second.Type);
  return 0;
}

TAVISK_EXPORT ChandbResult CHANDB_InputIndextoKavo(uint16_t index, uint16_t *id) {
  if (!id)
    return CHANDB_E_ARGUMENT;
  if (!modelUsesInputTable())
    return CHANDB_E_NOT_SET_UP;
  // Input 0 is the tuner, which carries many channels and no one ID.
  if (index == 0)
    return CHANDB_E_ARGUMENT;
  InputTable Inputs;
  if (!Inputs.valid())
    return CHANDB_E_NOT_SET_UP;
  // The index counts from 0 in the table's order, as CHANDB_KavotoInputIndex returns it.
  std::optional<InputInfo> Input = Inputs.input(index);
  if (!Input)
    return CHANDB_E_NOT_SET_UP;
  *id = static_cast<uint16_t>(Input->Channel);
  return 0;
}

TAVISK_EXPORT ChandbResult CHANDB_InputTypetoKavo(int type, uint16_t *id) {
  if (!id)
    return CHANDB_E_ARGUMENT;
  if (!modelUsesInputTable())
    return CHANDB_E_NOT_SET_UP;
  // The bare tuner type is answered with a fixed ID, without opening the table. A mask that joins
  // the tuner bit with others does not equal it and goes through the search below.
  if (type == static_cast<int>(InputTypeTuner)) {
    *id = 1;
    return 0;
  }
  InputTable Inputs;
  if (!Inputs.valid())
    return CHANDB_E_NOT_SET_UP;
  ChandbResult R;
  // One shared bit is enough for a match, and the first such input gives the ID. A type of 0
  // shares no bit with any input and ends in CHANDB_E_NOT_SET_UP.
  auto Found = findInput(
      Inputs, [&](const InputInfo &I) { return (I.Type & static_cast<DWORD>(type)) != 0; }, &R);
  if (!Found)
    return R;
  *id = static_cast<uint16_t>(Found->second.Channel);
  return 0;
}
