/*
 * Loads the state one configuration dialog needs from the registry, the channel table and the lent
 * capture interfaces, runs the dialog through a callback and acts on how it ended. The country
 * code comes first, because it decides whether band, ranges and fine tuning are read at all. The
 * channel dialog's list is written back to the table after OK, while the video dialog ends by
 * tuning to the remembered channel. Tuning calls do nothing during a recording and report progress
 * to the parent window by message. The lists are cleared on each way out of the two Run methods.
 */
#include "setup/tunerprefs/tunerprefs_app.h"

#include "setup/common/area_keys.h"
#include "setup/common/fine_tune_table.h"
#include "setup/common/reg_values.h"

#include "capgraph/capgraph.h"
#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/dshow/errors.h"
#include "platform/user/user.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace tunerprefs {

namespace {

constexpr const char *CapgraphKey = "Software\\Corvane Corporation\\Tavisk\\CAPGRAPH";
constexpr const char *IrSettingKey = "Software\\Corvane Corporation\\Tavisk\\irremote\\Setting";

// An open channel table that closes itself unless written.
class ChannelTable {
public:
  // Covers the early returns of the loaders: a table opened but not written is closed here.
  // writeClose() nulls the handle so that it is not closed a second time.
  ~ChannelTable() {
    if (Handle)
      CHANDB_Close(Handle);
  }
  bool open() { return CHANDB_Open(&Handle) == 0; }
  bool size(int *Count) const { return CHANDB_GetChannelSize(Handle, Count) == 0; }
  ChandbHandle get() const { return Handle; }
  void writeClose() {
    CHANDB_WriteClose(Handle);
    Handle = nullptr;
  }

private:
  ChandbHandle Handle = nullptr;
};

// The library answers 0 for an external input, hence the comparison that turns it into true.
bool isExternalInput(uint16_t ChannelId) { return CHANDB_IsExInputForKavo(ChannelId) == 0; }

// Reserves one byte for the terminator, so a 32-byte field takes at most 31 bytes of text. Size
// must be at least 1, or Size - 1 wraps around to a huge limit.
void copyCut(char *Out, size_t Size, const std::string &Text) {
  std::string Cut = cutUtf8(Text, Size - 1);
  std::memcpy(Out, Cut.data(), Cut.size());
  Out[Cut.size()] = '\0';
}

} // namespace

// Keeps plain pointers without taking references. The methods check them before use, and a null
// Capgraph counts as recording, which blocks tuning.
void TunerPrefsApp::SetCall(HWND NewParent, IQvxlTVTuner *NewTuner, ICapgraph *NewCapgraph,
                            IQvxlHardwareInfo *NewHardware) {
  Parent = NewParent;
  Tuner = NewTuner;
  Capgraph = NewCapgraph;
  Hardware = NewHardware;
}

// --- Loaders ---------------------------------------------------------------

void TunerPrefsApp::LoadCountryCode() {
  int Code = QualtabGetCountryCode();
  // A negative code means the lookup failed to give a country; 81 is also the member's initial
  // value.
  CountryCode = Code < 0 ? 81 : Code;
}

// Depends on CountryCode being loaded. Countries outside the Other class always use band 0.
void TunerPrefsApp::LoadBand() {
  Band = 0;
  if (!IsOtherCountry())
    return;
  if (auto Value = areatables::readRegDword(areatables::AreaSetupKey, "Band"))
    Band = int(*Value);
}

void TunerPrefsApp::LoadChannelRange() {
  // The defaults are set first, so a missing key or a single missing value leaves a usable bound:
  // with just "ch max" = 69 stored the range is 1 to 69.
  ChannelLow = 1;
  ChannelHigh = 100;
  if (!IsOtherCountry())
    return;
  char Key[300];
  // Code 49 with band 1 gives a key ending in \49\1, so both must be loaded before this.
  std::snprintf(Key, sizeof Key, "%s\\%d\\%d", areatables::ChannelRangeKey, CountryCode, Band);
  areatables::RegKey Range;
  if (!Range.openRead(Key))
    return;
  if (auto Low = Range.dword("ch min"))
    ChannelLow = int(*Low);
  if (auto High = Range.dword("ch max"))
    ChannelHigh = int(*High);
}

void TunerPrefsApp::LoadFrequencyRange() {
  // The defaults span 819000000 Hz, which is 13104 steps of 62500.
  FrequencyStep = 62500;
  FrequencyMin = 45250000;
  FrequencyMax = 864250000;
  if (!IsOtherCountry() || !Tuner)
    return;
  notify(TuningStarts);
  // The tuner works on copies, so values it may have written before failing do not replace the
  // defaults.
  DWORD Min = FrequencyMin, Max = FrequencyMax, Step = FrequencyStep;
  HRESULT Result = Tuner->InitScanTune(DWORD(CountryCode), DWORD(Band), &Min, &Max, &Step);
  // The parent shows "tuning" from the first notification on: always end it.
  if (FAILED(Result)) {
    notify(TuningFailed);
    return;
  }
  FrequencyMin = Min;
  FrequencyMax = Max;
  FrequencyStep = Step;
  notify(TuningDone);
}

void TunerPrefsApp::LoadIrReceiverFlag() {
  IrReceiver = false;
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, IrSettingKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return;
  DWORD Value = 0, Type = 0, Size = sizeof Value;
  // The type is checked too, so a value of another type that happens to fit in four bytes is not
  // taken for the flag.
  if (RegQueryValueEx(Key, "IHaveIrReceiver", nullptr, &Type, reinterpret_cast<BYTE *>(&Value), &Size) ==
          ERROR_SUCCESS &&
      Type == REG_DWORD)
    IrReceiver = Value != 0;
  RegCloseKey(Key);
}

void TunerPrefsApp::LoadInputTable() {
  Inputs.clear();
  DWORD Count = areatables::readRegDword(CapgraphKey, "Input Num").value_or(0);
  // Input0 is the tuner's own placeholder and never listed; a gap in the
  // numbering still lists the subkey with its missing values left empty.
  for (DWORD N = 1; N < Count; ++N) {
    std::string Key = std::string(CapgraphKey) + "\\Input" + std::to_string(N);
    InputEntry Entry;
    // Numbers run without gaps from 1, so the entry at index K has input number K + 1;
    // LoadPictureSettings relies on this.
    Entry.InputNumber = int(N);
    Entry.Name = areatables::readRegString(Key.c_str(), "Application Disp", 256).value_or("");
    Entry.Channel = int(areatables::readRegDword(Key.c_str(), "Channel").value_or(0));
    Entry.Band = int(areatables::readRegDword(Key.c_str(), "BAND").value_or(0));
    Inputs.push_back(std::move(Entry));
  }
}

// Needs country, band and frequency range loaded beforehand, since ReadFineTune uses them for its
// key and its fallback.
HRESULT TunerPrefsApp::LoadChannelList() {
  Channels.clear();
  ChannelTable Table;
  int Count = 0;
  if (!Table.open() || !Table.size(&Count))
    return E_FAIL;
  for (int I = 0; I < Count; ++I) {
    ChandbChannel Record{};
    Record.Version = CHANDB_RECORD_VERSION;
    // One unreadable record discards the whole list. A partial list would be dangerous to keep,
    // because saving replaces the table's contents with it.
    if (CHANDB_GetChannelAt(Table.get(), I, &Record) != 0) {
      Channels.clear();
      return E_FAIL;
    }
    ChannelEntry Entry;
    // strnlen bounds the read by the field size, so a caption that fills its field without a
    // terminator is still read correctly.
    Entry.Caption.assign(Record.Caption, strnlen(Record.Caption, sizeof Record.Caption));
    Entry.Text.assign(Record.Caption2, strnlen(Record.Caption2, sizeof Record.Caption2));
    Entry.ColourCode = Record.Field3;
    Entry.Button = Record.Button;
    Entry.Kind = Record.Functions;
    CHANDB_CHANDBtoKavo(Record.Channel, Record.Band, &Entry.ChannelId);
    uint16_t Index = 0;
    CHANDB_KavotoInputIndex(Entry.ChannelId, &Index);
    Entry.InputIndex = Index;
    if (IsOtherCountry())
      Entry.FineTune = ReadFineTune(Entry.ChannelId, Record.Channel);
    Channels.push_back(std::move(Entry));
  }
  return S_OK;
}

HRESULT TunerPrefsApp::LoadPictureSettings() {
  Pictures.clear();
  if (!Tuner)
    return E_POINTER;
  // Relies on LoadInputTable having run; with no inputs the loop is skipped and the result is S_OK
  // with an empty list.
  for (size_t K = 0; K < Inputs.size(); ++K) {
    PictureSettings P;
    P.InputNumber = int(K + 1);
    DWORD Init = 0, Bri = 0, Con = 0, Hue = 0, Sat = 0;
    HRESULT Result = Tuner->ReadRegVidProcAmpParam(DWORD(P.InputNumber), &Init, &Bri, &Con, &Hue, &Sat);
    if (FAILED(Result)) {
      ShowGraphError(Result, "read_RegVidProcAmpParam");
      Pictures.clear();
      return Result;
    }
    P.InitFlag = int(Init);
    P.Brightness = int(Bri);
    P.Contrast = int(Con);
    P.Hue = int(Hue);
    P.Saturation = int(Sat);
    Pictures.push_back(P);
  }
  return S_OK;
}

void TunerPrefsApp::SaveChannelList() {
  ChannelTable Table;
  int Count = 0;
  if (!Table.open() || !Table.size(&Count))
    return;
  // Index 0 is removed each time, counting on the remaining entries to move down; three channels
  // take three removals at 0.
  for (int I = 0; I < Count; ++I)
    CHANDB_RemoveChannelAt(Table.get(), 0);
  for (const ChannelEntry &Entry : Channels) {
    ChandbChannel Record{};
    Record.Version = CHANDB_RECORD_VERSION;
    Record.Reserved = 1;
    Record.Field3 = Entry.ColourCode;
    // The reverse of the conversion on loading. It has to run before WriteFineTune, which takes
    // the channel number it fills in.
    CHANDB_KavotoCHANDB(Entry.ChannelId, &Record.Channel, &Record.Band);
    Record.Functions = Entry.Kind;
    Record.Button = Entry.Button;
    copyCut(Record.Caption, sizeof Record.Caption, Entry.Caption);
    copyCut(Record.Caption2, sizeof Record.Caption2, Entry.Text);
    CHANDB_AddChannel(Table.get(), &Record);
    // Fine tuning goes to the registry right away, separately from the table, which is written by
    // the final writeClose().
    if (IsOtherCountry())
      WriteFineTune(Entry.ChannelId, Record.Channel, Entry.FineTune);
  }
  Table.writeClose();
}

void TunerPrefsApp::FreeLists() {
  Inputs.clear();
  Channels.clear();
  Pictures.clear();
}

// Looks up by plain channel number within the subkey of country and band. External inputs, a
// missing subkey and a missing value all give FrequencyMin.
DWORD TunerPrefsApp::ReadFineTune(uint16_t ChannelId, uint16_t ChannelNumber) const {
  if (isExternalInput(ChannelId))
    return FrequencyMin;
  areatables::RegKey Key;
  if (!Key.openRead(areatables::fineTuneSubkey(CountryCode, Band)))
    return FrequencyMin;
  return Key.dword(std::to_string(ChannelNumber).c_str()).value_or(FrequencyMin);
}

void TunerPrefsApp::WriteFineTune(uint16_t ChannelId, uint16_t ChannelNumber, DWORD Hz) const {
  if (isExternalInput(ChannelId))
    return;
  areatables::RegKey Key;
  if (Key.create(areatables::fineTuneSubkey(CountryCode, Band)))
    Key.setDword(std::to_string(ChannelNumber).c_str(), Hz);
}

// --- The exports' work ---------------------------------------------------------

LONG TunerPrefsApp::RunChannelConfig(const DialogRunner &Dialog) {
  // The order matters: band depends on the country, the ranges on both, and the channel list on
  // all of these.
  LoadCountryCode();
  LoadBand();
  LoadChannelRange();
  LoadFrequencyRange();
  LoadIrReceiverFlag();
  LoadInputTable();
  if (HRESULT Result = LoadChannelList(); FAILED(Result)) {
    FreeLists();
    return Result;
  }
  uint16_t Current = 0;
  if (HRESULT Result = GetCurrentChannel(&Current); FAILED(Result)) {
    FreeLists();
    return Result;
  }
  ChannelOfBefore = Current;
  if (Dialog() == IDOK)
    SaveChannelList();
  FreeLists();
  return 0;
}

LONG TunerPrefsApp::RunVideoConfig(const DialogRunner &Dialog) {
  // The frequency range is not loaded on this path, as the picture dialog needs just the country,
  // the inputs and their settings.
  LoadCountryCode();
  LoadBand();
  LoadInputTable();
  if (HRESULT Result = LoadPictureSettings(); FAILED(Result)) {
    FreeLists();
    return Result;
  }
  uint16_t Current = 0;
  if (HRESULT Result = GetCurrentChannel(&Current); FAILED(Result)) {
    FreeLists();
    return Result;
  }
  ChannelOfBefore = Current;
  if (Dialog() == IDOK) {
    // Reads ChannelOfBefore again, because the dialog can replace it through setChannelOfBefore()
    // while it runs.
    TuneChannel(ChannelOfBefore);
  } else if (!IsRecording() && IsChannelAvailable(ChannelOfBefore) != 0 && Tuner) {
    // Back to the channel of before as it was, without the tuning state.
    Tuner->SetTVChannel(ChannelOfBefore);
  }
  FreeLists();
  return 0;
}

// --- Tuning operations ---------------------------------------------------------

void TunerPrefsApp::notify(LPARAM State) const {
  if (Parent)
    SendMessage(Parent, WM_TUNING_STATE, TuningStateWParam, State);
}

// Errs on the side of a recording: without an interface, or when the status cannot be read, the
// answer is true and tuning is held back.
bool TunerPrefsApp::IsRecording() const {
  if (!Capgraph)
    return true;
  DWORD Status = 0;
  return FAILED(Capgraph->get_RecordingStatus(&Status)) || Status != 0;
}

// On failure *Channel is left as it was. On success it receives the low 16 bits, so 0x10004
// becomes 4.
HRESULT TunerPrefsApp::GetCurrentChannel(uint16_t *Channel) const {
  if (!Tuner)
    return E_POINTER;
  DWORD Value = 0;
  HRESULT Result = Tuner->GetTVChannel(&Value);
  if (FAILED(Result)) {
    ShowGraphError(Result, "get_TVChannel()");
    return Result;
  }
  *Channel = uint16_t(Value & 0xFFFF);
  return Result;
}

HRESULT TunerPrefsApp::TuneChannel(uint16_t ChannelId) const {
  // A blocked or unavailable channel also returns 0, so success does not tell the caller that the
  // tuner moved.
  if (IsRecording() || IsChannelAvailable(ChannelId) == 0 || !Tuner)
    return 0;
  if (!IsOtherCountry()) {
    DWORD Current = 0;
    HRESULT Result = Tuner->GetTVChannel(&Current);
    if (FAILED(Result)) {
      ShowGraphError(Result, "get_TVChannel()");
      return Result;
    }
    if (Current == ChannelId)
      return 0;
  }
  // Other countries tune again: the fine-tuned frequency may have changed.
  notify(TuningStarts);
  HRESULT Result = Tuner->SetTVChannel(ChannelId);
  // There are three outcomes. 0 is done, a negative result shows the error and is returned, and a
  // positive one such as S_FALSE (1) tells the parent "failed" but still returns 0.
  if (Result == 0) {
    notify(TuningDone);
    return 0;
  }
  notify(TuningFailed);
  if (Result < 0) {
    ShowGraphError(Result, "put_TVChannel()");
    return Result;
  }
  return 0;
}

HRESULT TunerPrefsApp::TuneFrequency(DWORD Hz) const {
  if (IsRecording() || !IsOtherCountry() || !Tuner)
    return 0;
  HRESULT Result = Tuner->put_VideoFrequency(Hz);
  notify(FAILED(Result) ? TuningFailed : TuningDone);
  return Result;
}

// When the step is blocked the result is 0 and neither output is written, so callers should
// initialise both.
HRESULT TunerPrefsApp::ScanStep(DWORD Hz, DWORD Step, DWORD *NewHz, DWORD *Signal) const {
  if (IsRecording() || !IsOtherCountry() || !Tuner)
    return 0;
  return Tuner->ScanTune(Hz, Step, NewHz, Signal);
}

HRESULT TunerPrefsApp::SelectInputForChannel(uint16_t ChannelId) const {
  uint16_t Index = 0;
  CHANDB_KavotoInputIndex(ChannelId, &Index);
  if (Tuner && !IsRecording())
    Tuner->SetInputIndex(Index);
  return 0;
}

// Gives -1 for an external input and 0 for a channel not in the list; with duplicates the first
// entry counts.
long TunerPrefsApp::FineTuneOf(uint16_t ChannelId) const {
  if (isExternalInput(ChannelId))
    return -1;
  for (const ChannelEntry &Entry : Channels)
    if (Entry.ChannelId == ChannelId)
      return long(Entry.FineTune);
  return 0;
}

// A failed query and an unavailable channel both come out as 0.
DWORD TunerPrefsApp::IsChannelAvailable(uint16_t ChannelId) const {
  DWORD Available = 0;
  if (!Hardware || FAILED(Hardware->IsChannelAvailable(ChannelId, &Available)))
    return 0;
  return Available;
}

DWORD TunerPrefsApp::GetHardwareValue7(int InputNumber) const {
  DWORD Value = 0;
  if (!Hardware || FAILED(Hardware->GetHardwareValue7(DWORD(InputNumber), &Value)))
    return 0;
  return Value;
}

void TunerPrefsApp::ShowGraphError(HRESULT Result, const char *Label) const {
  char Detail[256] = {};
  // AMGetErrorText returns the number of characters, so 0 means no text and the detail is left
  // blank; the code is still shown, for example hr=0x80004005.
  if (AMGetErrorText(Result, Detail, sizeof Detail) == 0)
    Detail[0] = '\0';
  char Text[600];
  std::snprintf(Text, sizeof Text, "Error : %s\nDetail : %s(hr=0x%x)", Label, Detail, unsigned(Result));
  MessageBox(Parent, Text, "", MB_OK);
}

} // namespace tunerprefs
