// The synthetic TV card as hardware: its settings, the stations on the air,
// the channel plans its tuner knows, and the state every graph of every
// process shares (a named mapping per card).
#pragma once

#include "platform/dshow/tv_interfaces.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavisk::tvcard {

// The device classes of the card.
DEFINE_GUID(CLSID_TaviskTVTuner, 0x9D9FE22B, 0x8CF1, 0x4D77, 0xBA, 0xA4, 0x4C, 0x15, 0x92, 0xC6, 0x87, 0x33);
DEFINE_GUID(CLSID_TaviskTVAudio, 0x3C81CB99, 0x4971, 0x4D30, 0xBA, 0x4D, 0x3B, 0xB3, 0x15, 0x7E, 0xAB, 0x33);
DEFINE_GUID(CLSID_TaviskCrossbar, 0x300A83CC, 0x2280, 0x4F4F, 0x9A, 0x69, 0x8F, 0x36, 0x73, 0x9D, 0x7B, 0x76);
DEFINE_GUID(CLSID_TaviskVideoCapture, 0x8E8D144E, 0xC79A, 0x440B, 0x87, 0x22, 0xDE, 0xC8, 0xED, 0x00, 0xD4, 0x07);
DEFINE_GUID(CLSID_TaviskAudioCapture, 0x2E1E949D, 0x6A04, 0x45BF, 0xB3, 0x73, 0x9B, 0x86, 0x15, 0xD9, 0xD8, 0x00);

// Where the card's settings live: "<key>\<card number>".
inline constexpr const char *CardSettingsKey = "Software\\Tavisk Platform\\TV Cards";
// Stations: "<key>\<video carrier in Hz>" with "Name", "Number", "Sound Modes".
inline constexpr const char *StationsKey = "Software\\Tavisk Platform\\Stations";
// Per-channel frequencies a tuning run stored: "<key>\TS<space>-<input type>".
inline constexpr const char *AutoTuneKey = "Software\\Microsoft\\TV System Services\\TVAutoTune";

// The hardware name code of the variant whose decoder chip carries the sound.
inline constexpr DWORD DecoderChipVariant = 3;

// External sources plugged into the card's sockets (bits of "External Sources").
inline constexpr DWORD PluggedComposite = 0x1;
inline constexpr DWORD PluggedSVideo = 0x2;
inline constexpr DWORD PluggedLineAudio = 0x4;

struct CardSettings {
  DWORD Variant = 0;         // "Variant": 0 plain, 3 decoder chip
  DWORD ExternalSources = 0; // "External Sources"
  LONG AudioSkewPpm = 0;     // "Audio Skew": the audio clock's error, parts per million
  std::vector<uint32_t> DropFrames; // "Drop Frames": frame numbers the card loses
  DWORD MaxAudioRate = 48000;       // "Max Audio Rate"
  // "Audio Capabilities": 0 makes the sound input list no capabilities, as
  // a driver that does not enumerate its formats; it records all the same.
  bool ListsAudioCapabilities = true;

  bool decoderChip() const { return Variant == DecoderChipVariant; }
};

// The card's settings; defaults for what is missing.
CardSettings readCardSettings(int Card);

struct Station {
  uint32_t CarrierHz = 0;
  std::string Name;
  uint32_t Number = 0;
  uint32_t SoundModes = AMTVAUDIO_MODE_MONO;
};

// Every station on the air, in no particular order.
std::vector<Station> readStations();

// A station within 1 MHz of Frequency (the nearest), or null.
const Station *stationNear(const std::vector<Station> &Stations, uint32_t FrequencyHz);

// The tuner's fine-tuning step, and how far it sees a station.
inline constexpr int32_t PllStepHz = 62500;
inline constexpr int32_t CaptureRangeHz = 1000000;

// The PLL offset the tuner reports at Frequency: -2 to 2 steps towards the
// station (negative: the station lies below), 0 when none is in range.
int32_t pllOffset(const std::vector<Station> &Stations, uint32_t FrequencyHz);

// ---- Crossbar pins ------------------------------------------------------------

// Crossbar pin numbers, inputs and outputs each counted from 0.
enum CrossbarInput : int32_t {
  XbarVideoTunerIn = 0,
  XbarVideoCompositeIn = 1,
  XbarVideoSVideoIn = 2,
  XbarAudioTunerIn = 3,
  XbarAudioLineIn = 4,
  XbarInputCount = 5,
};
enum CrossbarOutput : int32_t { XbarVideoDecoderOut = 0, XbarAudioDecoderOut = 1, XbarOutputCount = 2 };

// ---- Shared state -----------------------------------------------------------

// What the card's registers hold. It lives in a named mapping, so every
// field is an atomic that any process may read or write at any moment; no
// operation needs more than one field to be consistent with another.
struct CardState {
  std::atomic<uint32_t> Ready;         // 0 fresh, 1 being initialised, 2 ready
  std::atomic<uint32_t> FrequencyHz;   // the tuner's video carrier; 0 not tuned
  std::atomic<int32_t> Channel;
  std::atomic<int32_t> VideoSubChannel;
  std::atomic<int32_t> AudioSubChannel;
  std::atomic<int32_t> InputType;      // TunerInputType
  std::atomic<int32_t> TuningSpace;
  std::atomic<int32_t> CountryCode;
  std::atomic<int32_t> TunerMode;      // AMTunerModeType
  std::atomic<int32_t> Route[XbarOutputCount]; // the input routed to each output; -1 none
  std::atomic<int32_t> TVAudioMode;
  std::atomic<int32_t> TVFormat;       // AnalogVideoStandard
  std::atomic<int32_t> ProcAmp[4];     // brightness, contrast, hue, saturation
  std::atomic<uint32_t> ChipLoopBack;
  std::atomic<uint32_t> ChipChannel;   // 0 mono, 1 A, 2 B, 3 stereo
  std::atomic<uint32_t> ChipInput;
};

// A view of card Card's state, made and initialised by the first process.
class CardStateView {
public:
  explicit CardStateView(int Card);
  ~CardStateView();
  CardStateView(const CardStateView &) = delete;
  CardStateView &operator=(const CardStateView &) = delete;

  CardState *operator->() const { return State; }
  CardState &get() const { return *State; }

private:
  HANDLE Mapping = nullptr;
  CardState *State = nullptr;
  std::unique_ptr<CardState> Local;
};

inline constexpr int32_t ProcAmpDefault = 128;
inline constexpr int32_t ProcAmpMax = 255;

// The frame period of a TV format, in 100 ns units as a fraction: NTSC
// 1001/30000 s, PAL and SECAM 1/25 s.
struct FramePeriod {
  int64_t Numerator;   // 100 ns units times Denominator
  int64_t Denominator;
  REFERENCE_TIME at(int64_t Frame) const { return Frame * Numerator / Denominator; }
  REFERENCE_TIME average() const { return Numerator / Denominator; }
};
FramePeriod framePeriodOf(int32_t TVFormat);
bool isNtsc(int32_t TVFormat);

} // namespace tavisk::tvcard
