/*
 * Computes the card's sound as sine samples from a station number and a channel layout. A station
 * gives two frequencies, a sound mode or chip channel picks the layout, and fillTones turns both
 * into PCM. Nothing is kept between calls, so callers carry the sample number forward themselves.
 */
#include "platform/dshow/tvcard/tones.h"

#include "platform/dshow/tv_interfaces.h"

#include <cmath>
#include <cstring>

namespace tavisk::tvcard {

namespace {

constexpr double Amplitude = 16000.0;

// At 48000 Hz, sample 48080 of a 450 Hz tone is 80 samples into its second: 0.75 cycles, hence
// -16000.
int16_t toneAt(double Frequency, uint64_t Sample, int Rate) {
  // The phase of whole cycles is dropped first, so it stays exact however
  // long the capture runs.
  double Cycles = Frequency * double(Sample % uint64_t(Rate)) / double(Rate) +
                  std::fmod(Frequency * double(Sample / uint64_t(Rate)), 1.0);
  return int16_t(std::lround(Amplitude * std::sin(2.0 * M_PI * Cycles)));
}

} // namespace

ToneParams toneOfStation(uint32_t Station, ToneLayout Layout) {
  double A = 400.0 + 50.0 * double(Station);
  return {Layout, A, A * 1.5};
}

ToneLayout layoutOfMode(long Mode, uint32_t Offered) {
  // Language B outranks stereo when a mode holds both bits. Whatever the station does not offer,
  // and language C, ends at tone A.
  if ((Mode & AMTVAUDIO_MODE_STEREO) && (Offered & AMTVAUDIO_MODE_STEREO) && !(Mode & AMTVAUDIO_MODE_LANG_B))
    return ToneLayout::Stereo;
  if ((Mode & AMTVAUDIO_MODE_LANG_B) && (Offered & AMTVAUDIO_MODE_LANG_B))
    return ToneLayout::BothB;
  return ToneLayout::BothA;
}

ToneLayout layoutOfChipChannel(uint32_t Channel) {
  switch (Channel) {
  case 2:
    return ToneLayout::BothB;
  case 3:
    return ToneLayout::Stereo;
  default:
    return ToneLayout::BothA;
  }
}

void fillTones(const ToneParams &Params, int16_t *Out, size_t Frames, int Channels, uint64_t FirstSample, int Rate) {
  if (Params.Layout == ToneLayout::Silence) {
    memset(Out, 0, Frames * size_t(Channels) * sizeof(int16_t));
    return;
  }
  // Stereo fails both tests, which leaves A on the left and B on the right.
  double Left = Params.Layout == ToneLayout::BothB ? Params.FrequencyB : Params.FrequencyA;
  double Right = Params.Layout == ToneLayout::BothA ? Params.FrequencyA : Params.FrequencyB;
  for (size_t I = 0; I < Frames; ++I) {
    uint64_t Sample = FirstSample + I;
    int16_t L = toneAt(Left, Sample, Rate);
    if (Channels == 1) {
      Out[I] = L;
      continue;
    }
    Out[I * 2] = L;
    Out[I * 2 + 1] = Right == Left ? L : toneAt(Right, Sample, Rate);
  }
}

} // namespace tavisk::tvcard
