/*
 * Reads the card's settings and the station list from the registry, matches a tuned frequency to a
 * station, and opens the card state that processes share. Missing registry data is no error: the
 * readers fall back to defaults or an empty list. The station lookups work on the list the caller
 * passes in and keep nothing themselves. CardStateView maps a named block whose Ready field goes
 * from 0 through 1 to 2, so that one process normally fills in the starting values while the
 * others wait.
 */
#include "platform/dshow/tvcard/card.h"

#include "platform/kernel/kernel.h"

#include <cstdlib>
#include <cstring>
#include <thread>

namespace tavisk::tvcard {

namespace {

// A registry key closed when it goes.
class Key {
public:
  // Root may itself be an open key, which is how readStations reaches a station below its parent.
  // A failed open leaves Handle null, so test the object before reading from it.
  Key(HKEY Root, const std::string &Path) {
    if (RegOpenKeyEx(Root, Path.c_str(), 0, KEY_READ, &Handle) != ERROR_SUCCESS)
      Handle = nullptr;
  }
  ~Key() {
    if (Handle)
      RegCloseKey(Handle);
  }
  Key(const Key &) = delete;
  Key &operator=(const Key &) = delete;
  explicit operator bool() const { return Handle != nullptr; }
  HKEY get() const { return Handle; }

  // Use *Value only after true: a value of another type that fits is copied there before the type
  // check fails.
  bool dword(const char *Name, DWORD *Value) const {
    DWORD Type = 0, Size = sizeof *Value;
    return RegQueryValueEx(Handle, Name, nullptr, &Type, reinterpret_cast<BYTE *>(Value), &Size) == ERROR_SUCCESS &&
           Type == REG_DWORD;
  }
  // Empty when the value is missing, is not REG_SZ or does not fit in 512 bytes.
  std::string string(const char *Name) const {
    char Text[512];
    DWORD Type = 0, Size = sizeof Text;
    if (RegQueryValueEx(Handle, Name, nullptr, &Type, reinterpret_cast<BYTE *>(Text), &Size) != ERROR_SUCCESS ||
        Type != REG_SZ)
      return {};
    // Registry strings need not end in a null, so the bytes returned bound the length.
    return std::string(Text, strnlen(Text, Size));
  }

private:
  HKEY Handle = nullptr;
};

// Any character that starts no number is skipped: "3, 40;41" gives 3, 40 and 41.
std::vector<uint32_t> parseFrameList(const std::string &Text) {
  std::vector<uint32_t> Frames;
  const char *At = Text.c_str();
  while (*At) {
    char *End = nullptr;
    unsigned long Value = std::strtoul(At, &End, 10);
    if (End == At) {
      ++At; // a separator
      continue;
    }
    Frames.push_back(uint32_t(Value));
    At = End;
  }
  return Frames;
}

} // namespace

CardSettings readCardSettings(int Card) {
  CardSettings Settings;
  Key Settings_(HKEY_LOCAL_MACHINE, std::string(CardSettingsKey) + "\\" + std::to_string(Card));
  if (!Settings_)
    return Settings;
  DWORD Value = 0;
  if (Settings_.dword("Variant", &Value))
    Settings.Variant = Value;
  if (Settings_.dword("External Sources", &Value))
    Settings.ExternalSources = Value;
  // Negative skews are stored as their 32-bit pattern: 0xFFFFFFCE reads as -50.
  if (Settings_.dword("Audio Skew", &Value))
    Settings.AudioSkewPpm = LONG(Value);
  // A rate below 8000 is ignored and the default of 48000 stays.
  if (Settings_.dword("Max Audio Rate", &Value) && Value >= 8000)
    Settings.MaxAudioRate = Value;
  if (Settings_.dword("Audio Capabilities", &Value))
    Settings.ListsAudioCapabilities = Value != 0;
  Settings.DropFrames = parseFrameList(Settings_.string("Drop Frames"));
  return Settings;
}

std::vector<Station> readStations() {
  std::vector<Station> Stations;
  Key All(HKEY_LOCAL_MACHINE, StationsKey);
  if (!All)
    return Stations;
  for (DWORD Index = 0;; ++Index) {
    char Name[64];
    // RegEnumKeyEx overwrites Length with the length of the name, so it must be reset on each
    // pass.
    DWORD Length = sizeof Name;
    if (RegEnumKeyEx(All.get(), Index, Name, &Length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    char *End = nullptr;
    unsigned long Carrier = std::strtoul(Name, &End, 10);
    // The whole name must be a nonzero number: "55250000" is taken, "55250000x" is skipped.
    if (End == Name || *End || Carrier == 0)
      continue;
    Key One(All.get(), Name);
    if (!One)
      continue;
    Station S;
    S.CarrierHz = uint32_t(Carrier);
    S.Name = One.string("Name");
    DWORD Value = 0;
    if (One.dword("Number", &Value))
      S.Number = Value;
    if (One.dword("Sound Modes", &Value))
      S.SoundModes = Value;
    Stations.push_back(std::move(S));
  }
  return Stations;
}

// The result points into Stations and holds only while that vector is unchanged.
const Station *stationNear(const std::vector<Station> &Stations, uint32_t FrequencyHz) {
  if (FrequencyHz == 0)
    return nullptr;
  const Station *Best = nullptr;
  // One past the range, so that with the strict comparison a station exactly 1 MHz away still
  // counts; on a tie the earlier one stays.
  int64_t BestDistance = CaptureRangeHz + 1;
  for (const Station &S : Stations) {
    int64_t Distance = std::llabs(int64_t(S.CarrierHz) - int64_t(FrequencyHz));
    if (Distance < BestDistance) {
      Best = &S;
      BestDistance = Distance;
    }
  }
  return Best;
}

int32_t pllOffset(const std::vector<Station> &Stations, uint32_t FrequencyHz) {
  const Station *S = stationNear(Stations, FrequencyHz);
  if (!S)
    return 0;
  // Division truncates towards zero, hence the half step added with the sign of the difference. A
  // station 100000 Hz above gives 131250 / 62500 = 2; one 40000 Hz below gives -71250 / 62500 =
  // -1.
  int64_t Difference = int64_t(S->CarrierHz) - int64_t(FrequencyHz);
  // Whole steps, rounded to the nearest, capped at two either way.
  int64_t Steps = (Difference + (Difference >= 0 ? PllStepHz / 2 : -PllStepHz / 2)) / PllStepHz;
  return int32_t(Steps > 2 ? 2 : Steps < -2 ? -2 : Steps);
}

CardStateView::CardStateView(int Card) {
  // The card is hardware: one state for every session of the machine.
  std::string Name = "Global\\Tavisk TV Card State " + std::to_string(Card);
  // If the name already exists this opens the existing block, so the first and later processes
  // make the same call.
  Mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(CardState), Name.c_str());
  if (Mapping)
    State = static_cast<CardState *>(MapViewOfFile(Mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(CardState)));
  if (!State) {
    // No shared memory: this process gets a card of its own rather than none.
    Local = std::make_unique<CardState>();
    // The private state is zeroed too, so it passes through the same initialisation below.
    State = Local.get();
  }
  // The mapping starts zeroed. One process claims the initialisation; the
  // others wait for it, but not for ever: a process killed half-way leaves
  // the claim, and a later one then initialises the card itself.
  uint32_t Fresh = 0;
  // Only the process that changes 0 to 1 goes straight on to the assignments.
  if (!State->Ready.compare_exchange_strong(Fresh, 1)) {
    for (int Spin = 0; Spin < 200000 && State->Ready.load() != 2; ++Spin)
      std::this_thread::yield();
    if (State->Ready.load() == 2)
      return;
  }
  State->FrequencyHz = 0;
  State->Channel = 0;
  State->VideoSubChannel = AMTUNER_SUBCHAN_DEFAULT;
  State->AudioSubChannel = AMTUNER_SUBCHAN_DEFAULT;
  State->InputType = TunerInputCable;
  State->TuningSpace = 0;
  State->CountryCode = 1;
  State->TunerMode = AMTUNER_MODE_TV;
  // Routes need explicit values: a zero left in the audio entry would name the video tuner pin.
  State->Route[XbarVideoDecoderOut] = XbarVideoTunerIn;
  State->Route[XbarAudioDecoderOut] = XbarAudioTunerIn;
  State->TVAudioMode = AMTVAUDIO_MODE_MONO;
  State->TVFormat = AnalogVideo_NTSC_M;
  for (auto &Value : State->ProcAmp)
    Value = ProcAmpDefault;
  State->ChipLoopBack = 0;
  State->ChipChannel = 0;
  State->ChipInput = 0;
  // Must stay last: a process that sees 2 uses the other fields without further waiting.
  State->Ready = 2;
}

CardStateView::~CardStateView() {
  // Local marks a state that was allocated, not mapped; its unique_ptr frees it.
  if (State && !Local)
    UnmapViewOfFile(State);
  if (Mapping)
    CloseHandle(Mapping);
}

bool isNtsc(int32_t TVFormat) { return (TVFormat & AnalogVideo_NTSC_Mask) != 0; }

FramePeriod framePeriodOf(int32_t TVFormat) {
  // Kept as a fraction so that rounding does not add up: 30 NTSC frames last 10010000 units, while
  // 30 times the truncated average of 333666 gives 10009980.
  if (isNtsc(TVFormat))
    return {1001 * 10000000LL, 30000};
  return {10000000LL, 25};
}

} // namespace tavisk::tvcard
