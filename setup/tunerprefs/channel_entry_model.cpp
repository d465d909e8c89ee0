/*
 * Keeps a working copy of one channel entry and tunes the receiver as the user changes its input,
 * channel or frequency. start fills the choices and then goes through applyInput, the same path as
 * a later choice; applyInput leads to applyChannel for a tuner input and tunes any other input
 * directly. Current holds the exact frequency in Hz, while LastShown holds its rounded text.
 * toggleScan hands Current to the worker's autoTuneStep until the scan stops. ok writes the
 * choices into the entry, so nothing reaches it before that.
 */
#include "setup/tunerprefs/channel_entry_model.h"

#include "setup/tunerprefs/channel_list_model.h"
#include "setup/tunerprefs/resource_ids.h"

#include "lookup/chandb/chandb.h"
#include "platform/com/com.h"
#include "platform/user/user.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace tunerprefs {

namespace {

// Auto-tuning moves in steps of 250 kHz whatever the tuner's own step.
constexpr long long ScanStepHz = 250000;
constexpr int RemoteButtons = 12;

uint16_t channelNumberOf(uint16_t ChannelId) {
  uint16_t Number = 0, Band = 0;
  CHANDB_KavotoCHANDB(ChannelId, &Number, &Band);
  return Number;
}

// A decimal fraction of MHz in Hz, truncated toward zero; reading stops at
// the first character that does not belong (as a C library read would).
long long parseMegahertz(const std::string &Text) {
  // "91.25" gives 91,000,000 for the whole part, then 2 * 100,000 and 5 * 10,000, so 91,250,000
  // Hz. Blank text or text that starts with a letter or a sign gives 0.
  size_t I = Text.find_first_not_of(" \t");
  if (I == std::string::npos)
    return 0;
  long long Hz = 0;
  // Once the number reaches 100,000,000,000 further digits are read but dropped. It thus stays
  // below 10^12, and the multiplication by 1,000,000 below still fits in 64 bits.
  for (; I < Text.size() && Text[I] >= '0' && Text[I] <= '9'; ++I)
    if (Hz < 100000000000LL)
      Hz = Hz * 10 + (Text[I] - '0');
  Hz *= 1000000;
  if (I < Text.size() && Text[I] == '.') {
    long long Scale = 100000;
    // Scale falls from 100,000 to 1 over six digits and then to 0, which ends the loop: digits
    // finer than 1 Hz are ignored.
    for (++I; I < Text.size() && Text[I] >= '0' && Text[I] <= '9' && Scale > 0; ++I, Scale /= 10)
      Hz += (Text[I] - '0') * Scale;
  }
  return Hz;
}

std::string megahertzText(DWORD Hz) {
  char Text[32];
  // The text is rounded to 10 kHz and padded to six characters: 91,256,250 Hz becomes " 91.26",
  // and the blank is cut below. Reading the text back therefore does not always give the same
  // frequency.
  std::snprintf(Text, sizeof Text, "%6.2f", double(Hz) * 0.000001);
  std::string S = Text;
  // The minimum turns npos into the string's length, since substr throws for a start past the end.
  return S.substr(std::min(S.find_first_not_of(' '), S.size()));
}

bool sameIgnoringCase(const std::string &A, const std::string &B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           // tolower is undefined for negative values, so a char above 127 must pass through
           // unsigned char first.
           return std::tolower(static_cast<unsigned char>(X)) == std::tolower(static_cast<unsigned char>(Y));
         });
}

} // namespace

ChannelEntryModel::ChannelEntryModel(TunerPrefsApp &App, const ChannelEntry &Entry, bool HasWorker)
    : App(App), Entry(Entry), InputNumber(int(Entry.InputIndex & 0xFFFF)), HasWorker(HasWorker) {}

std::vector<std::string> ChannelEntryModel::buttonItems() {
  std::vector<std::string> Items{" "};
  for (int B = 1; B <= RemoteButtons; ++B)
    Items.push_back(std::to_string(B));
  return Items;
}

bool ChannelEntryModel::enabled(int Control) const {
  const bool Idle = !Scanning;
  // Frequency controls need both a country that tunes by frequency and an input that goes through
  // the tuner.
  const bool Frequency = App.IsOtherCountry() && TunerInput;
  switch (Control) {
  case IDOK:
  case IDCANCEL:
  case IdcInput:
    return Idle;
  case IdcChannel:
    return Idle && TunerInput;
  case IdcFrequency:
  case IdcFrequencySpin:
  case IdcScanUp:
  case IdcScanDown:
    return Idle && Frequency;
  case IdcAutoTune:
    // Idle is left out on purpose of stopping: this button must stay usable while a scan runs.
    return Frequency && HasWorker;
  default:
    return true;
  }
}

UINT ChannelEntryModel::autoTuneTextId() const { return Scanning ? IdsAutoTuneStop : IdsAutoTuneStart; }

void ChannelEntryModel::start() {
  Scanning = false;
  Inputs.clear();
  InputSelected = -1;
  const auto &Table = App.inputs();
  for (size_t I = 0; I < Table.size(); ++I) {
    Inputs.push_back(Table[I].Name);
    if (InputSelected < 0 && Table[I].InputNumber == InputNumber)
      InputSelected = int(I);
  }
  // An entry whose input is not in the table falls back to the first one; with an empty table the
  // selection stays -1 and inputNumber gives 0.
  if (InputSelected < 0 && !Inputs.empty())
    InputSelected = 0;
  // The channels must be in place before applyInput, which works out the channel ID from the
  // selected item.
  fillChannelNumbers();
  // A button the table holds outside 0-12 selects nothing.
  ButtonSelected = Entry.Button <= RemoteButtons ? int(Entry.Button) : -1;
  if (App.IsOtherCountry()) {
    // The entry's own frequency is tuned first. For a tuner input, applyInput below then replaces
    // it with the one the application holds for the channel.
    Current = DWORD(Entry.FineTune);
    showFrequency(Current);
    ScanUpward = true;
  }
  applyInput();
}

// Builds the channel choice by country and selects the entry's item. The item order must match
// currentChannelId, which turns an index back into an ID.
void ChannelEntryModel::fillChannelNumbers() {
  Channels.clear();
  ChannelSelected = -1;
  if (App.IsJapan()) {
    for (int I = 1; I <= JapanTerrestrialItems; ++I)
      Channels.push_back(std::to_string(I));
    for (int I = 0; I < JapanCableItems; ++I)
      Channels.push_back("C" + std::to_string(13 + I));
    // A nonzero result means the ID is not a cable channel. Terrestrial ID 5 gets index 4; cable
    // number 13 gets 13 + 49 = 62, the first index after the 62 terrestrial items.
    const int Index = CHANDB_IsCableForKavo(Entry.ChannelId) != 0 ? int(Entry.ChannelId) - 1
                                                                  : int(channelNumberOf(Entry.ChannelId)) + 49;
    ChannelSelected = Index >= 0 && size_t(Index) < Channels.size() ? Index : -1;
    return;
  }
  if (App.IsUnitedStates()) {
    Channels.push_back("1");
    ChannelSelected = 0;
    return;
  }
  uint16_t Proposed = 1;
  if (App.editing()) {
    Proposed = Entry.ChannelId;
  } else {
    // External inputs are left out of the maximum because their IDs are no guide to the next free
    // channel. Without any tuner channel, Highest stays 0 and channel 1 is proposed.
    uint16_t Highest = 0;
    for (const ChannelEntry &Other : App.channels())
      if (isTunerChannel(Other.ChannelId))
        Highest = std::max(Highest, Other.ChannelId);
    Proposed = uint16_t(Highest + 1);
  }
  const int ProposedNumber = channelNumberOf(Proposed);
  // Offers the numbers that no other tuner entry uses. With a range of 1 to 5 and 1, 2 and 4
  // taken, an added entry can choose 3 or 5.
  for (int N = App.channelLow(); N <= App.channelHigh(); ++N) {
    auto User = std::find_if(App.channels().begin(), App.channels().end(), [&](const ChannelEntry &Other) {
      return isTunerChannel(Other.ChannelId) && channelNumberOf(Other.ChannelId) == N;
    });
    // When editing, the entry's own channel is in the list too and must stay on offer, or it could
    // not be kept.
    if (User != App.channels().end() && !(App.editing() && User->ChannelId == Proposed))
      continue;
    // Channels.size() before the push is the index that N is about to get.
    if (N == ProposedNumber)
      ChannelSelected = int(Channels.size());
    Channels.push_back(std::to_string(N));
  }
  // A proposed number that is taken or out of range gives way to the first one on offer. If none
  // is left, the selection stays -1 and currentChannelId gives 0.
  if (ChannelSelected < 0 && !Channels.empty())
    ChannelSelected = 0;
}

uint16_t ChannelEntryModel::currentChannelId() const {
  if (App.IsUnitedStates())
    return 1;
  if (ChannelSelected < 0 || size_t(ChannelSelected) >= Channels.size())
    return 0;
  // The reverse of the index in fillChannelNumbers: index 61 gives ID 62, and index 62, which is
  // C13, gives ID 213.
  if (App.IsJapan())
    return uint16_t(ChannelSelected < JapanTerrestrialItems ? ChannelSelected + 1 : ChannelSelected + 151);
  uint16_t Id = 0;
  // These items hold plain channel numbers written by to_string, so stoi cannot fail on them; the
  // application's band completes the lookup.
  CHANDB_CHANDBtoKavo(uint16_t(std::stoi(Channels[size_t(ChannelSelected)])), uint16_t(App.band()), &Id);
  return Id;
}

int ChannelEntryModel::inputNumber() const {
  const auto &Table = App.inputs();
  return InputSelected >= 0 && size_t(InputSelected) < Table.size() ? Table[size_t(InputSelected)].InputNumber : 0;
}

void ChannelEntryModel::selectInput(int Index) {
  InputSelected = Index;
  applyInput();
}

void ChannelEntryModel::selectChannel(int Index) {
  ChannelSelected = Index;
  applyChannel();
}

void ChannelEntryModel::applyInput() {
  uint16_t Id = 0;
  // A nonzero result or a tuner channel's ID marks a tuner input. ok repeats this test when it
  // picks the ID to store, so the two must change together.
  TunerInput = CHANDB_InputIndextoKavo(uint16_t(inputNumber()), &Id) != 0 || isTunerChannel(Id);
  if (TunerInput) {
    applyChannel();
    return;
  }
  App.TuneChannel(Id);
}

void ChannelEntryModel::applyChannel() {
  const uint16_t Id = currentChannelId();
  if (!App.IsOtherCountry()) {
    App.TuneChannel(Id);
    return;
  }
  App.SelectInputForChannel(Id);
  const long Hz = App.FineTuneOf(Id);
  // A channel with no stored frequency, zero or negative, starts at the bottom of the range.
  Current = Hz > 0 ? DWORD(Hz) : App.frequencyMin();
  showFrequency(Current);
}

DWORD ChannelEntryModel::clampFrequency(long long Hz) const {
  Hz = std::clamp<long long>(Hz, App.frequencyMin(), App.frequencyMax());
  // Rounds down to a multiple of the tuner's step: with a step of 62,500, 91,300,000 becomes 1460
  // * 62,500 = 91,250,000. A step of 0 skips the division.
  if (const long long Step = App.frequencyStep(); Step > 0)
    Hz = Hz / Step * Step;
  return DWORD(Hz);
}

// Hz supplies the text but Current is what gets tuned, so callers set Current first and pass it
// in.
void ChannelEntryModel::showFrequency(DWORD Hz) {
  LastShown = megahertzText(Hz);
  // Showing a frequency is tuning it, unless a scan is the one showing it.
  if (!Scanning) {
    Current = clampFrequency(Current);
    App.TuneFrequency(Current);
  }
}

void ChannelEntryModel::frequencyEdited(const std::string &Text) {
  // Text equal to the last shown one keeps Current, because the text is rounded: 91,256,250 Hz
  // shows as "91.26", which would read back as 91,260,000.
  if (!sameIgnoringCase(Text, LastShown))
    Current = DWORD(std::clamp<long long>(parseMegahertz(Text), 0, 0xFFFFFFFFLL));
  if (Scanning)
    return;
  Current = clampFrequency(Current);
  App.TuneFrequency(Current);
}

void ChannelEntryModel::stepFrequency(int Delta) {
  // The sum is taken in 64 signed bits. In DWORD arithmetic a step below zero would wrap to a huge
  // value and be clamped to the maximum.
  Current = clampFrequency((long long)Current + Delta);
  showFrequency(Current);
}

ChannelEntryModel::OkResult ChannelEntryModel::ok(const std::string &Caption) {
  if (Caption.empty())
    return OkResult::EmptyCaption;
  // The channel table separates its fields with commas and refuses a
  // caption holding one: the entry would be lost at save.
  if (Caption.find(',') != std::string::npos)
    return OkResult::CommaInCaption;
  Entry.Caption = cutUtf8(Caption, MaxCaptionBytes);
  uint16_t Id = 0;
  // A tuner input stores the chosen channel's ID, any other input its own ID. InputIndex is then
  // looked up from that ID, so the two fields agree.
  if (CHANDB_InputIndextoKavo(uint16_t(inputNumber()), &Id) != 0 || isTunerChannel(Id))
    Id = currentChannelId();
  Entry.ChannelId = Id;
  uint16_t Index = 0;
  CHANDB_KavotoInputIndex(Id, &Index);
  Entry.InputIndex = Index;
  if (App.IsJapan()) {
    // With nothing selected the entry keeps the button value it came with, even one outside the
    // list.
    if (ButtonSelected >= 0)
      Entry.Button = uint16_t(ButtonSelected);
  } else {
    Entry.Button = channelNumberOf(Id);
  }
  // Stores the exact frequency, not the rounded text in the edit.
  if (App.IsOtherCountry())
    Entry.FineTune = Current;
  return OkResult::Close;
}

bool ChannelEntryModel::toggleScan() {
  if (Scanning) {
    Scanning = false;
    return false;
  }
  if (!enabled(IdcAutoTune))
    return false;
  // The first step leaves where the tuner is: one step up, or two down.
  const long long From = Current;
  // Current is written before Scanning, since the worker may use it as soon as the flag is set.
  // From 100 MHz a scan starts at 100.25 upward or 99.50 downward; the floor of 0 prevents a wrap.
  Current = DWORD(std::max<long long>(0, ScanUpward ? From + ScanStepHz : From - 2 * ScanStepHz));
  Scanning = true;
  return true;
}

// Runs on the worker's thread and tries one frequency. Shown is the frequency just tried, while
// Current already holds the next one when the scan goes on.
ChannelEntryModel::Step ChannelEntryModel::autoTuneStep() {
  const DWORD Hz = Current;
  auto stop = [&] {
    // Current is left at the frequency just tried, so scanEnded shows it and ok can store it.
    Scanning = false;
    return Step{Hz, false};
  };
  if (!Scanning)
    return Step{Hz, false};
  // A recording that starts meanwhile owns the tuner: the scan gives up.
  if (App.IsRecording())
    return stop();
  DWORD NewHz = 0, Signal = 0;
  const HRESULT Result = App.ScanStep(Hz, App.frequencyStep(), &NewHz, &Signal);
  if (FAILED(Result) || Signal != 0)
    return stop();
  if (ScanUpward) {
    const long long Next = (long long)Hz + ScanStepHz;
    // Tested before Current moves: with a maximum of 855.25 MHz, the step tried at 855.25 ends the
    // scan there, not at 855.50.
    if (Next > (long long)App.frequencyMax())
      return stop();
    Current = DWORD(Next);
    return Step{Hz, true};
  }
  // Comparing for equality is enough because the line that sets the next step never goes below the
  // minimum, so a downward scan lands on it exactly.
  if (Hz == App.frequencyMin())
    return stop();
  Current = DWORD(std::max<long long>((long long)Hz - ScanStepHz, App.frequencyMin()));
  return Step{Hz, true};
}

void ChannelEntryModel::showScanned(DWORD Hz) { LastShown = megahertzText(Hz); }

void ChannelEntryModel::scanEnded() {
  Scanning = false;
  // Takes the text straight from Current and not through showFrequency, which would tune again.
  LastShown = megahertzText(Current);
}

} // namespace tunerprefs
