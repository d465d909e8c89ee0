// The card's sound: two tones per station, laid out on the channels by the
// sound mode. Station k sounds tone A at 400 + 50k Hz and tone B at 1.5 A.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavisk::tvcard {

enum class ToneLayout {
  Silence,
  BothA,   // mono and language A: A on both channels
  BothB,   // language B: B on both channels
  Stereo,  // A left, B right
};

struct ToneParams {
  ToneLayout Layout = ToneLayout::Silence;
  double FrequencyA = 400.0;
  double FrequencyB = 600.0;
};

ToneParams toneOfStation(uint32_t Station, ToneLayout Layout);

// The layout a TV sound mode gives on a station that broadcasts Offered.
ToneLayout layoutOfMode(long Mode, uint32_t Offered);
// The layout a decoder chip channel value gives (0 mono, 1 A, 2 B, 3 stereo).
ToneLayout layoutOfChipChannel(uint32_t Channel);

// Frames of 16-bit PCM (Channels interleaved; a single channel gets the
// left one) from sample number FirstSample on, at Rate Hz. The phase
// follows the sample number, so consecutive blocks join without a click.
void fillTones(const ToneParams &Params, int16_t *Out, size_t Frames, int Channels, uint64_t FirstSample, int Rate);

} // namespace tavisk::tvcard
