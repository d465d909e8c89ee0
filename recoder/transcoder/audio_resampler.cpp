/*
 * Turns interleaved PCM into separate left and right 16-bit streams, changing the rate on the way
 * when the two rates differ. open checks the format and picks the rate pair; without a pair,
 * process only splits the channels. With one, process appends the new frames to the history in
 * Input, filterBlocks turns whole blocks of P frames into Q outputs, and the unused frames move to
 * the front for the next call. Output therefore depends on the calls before it, and the calls must
 * follow the order of the sound.
 */
#include "recoder/transcoder/audio_resampler.h"

#include <algorithm>
#include <new>

namespace {
constexpr int32_t kTaps = 8;
constexpr int32_t kHistoryFrames = 4;

bool isPlainRate(int32_t Hz) { return Hz == 32000 || Hz == 44100 || Hz == 48000; }
}  // namespace

int32_t AudioResampler::open(int32_t MaxFrames, int32_t Source, int32_t Target, int32_t Channels, int32_t Bits,
                             int32_t RingExponent, std::unique_ptr<AudioResampler> &Out) {
  Out.reset();
  if ((Channels != 1 && Channels != 2) || (Bits != 8 && Bits != 16) || MaxFrames <= 0 || RingExponent < 2 ||
      RingExponent > 30)
    return RESAMPLE_UNSUPPORTED;
  const RatePair *Pair = nullptr;
  // Equal rates skip the filter only at 32000, 44100 and 48000; another equal pair, such as 22050
  // to 22050, must be in the rate table or is refused.
  if (Source != Target || !isPlainRate(Source)) {
    Pair = findRatePair(Source, Target);
    if (!Pair)
      return RESAMPLE_UNSUPPORTED;
  }
  try {
    Out.reset(new AudioResampler(MaxFrames, Channels, Bits, RingExponent, Pair));
  } catch (const std::bad_alloc &) {
    Out.reset();
    return RESAMPLE_NO_MEMORY;
  }
  return RESAMPLE_OK;
}

AudioResampler::AudioResampler(int32_t MaxFrames, int32_t Channels, int32_t Bits, int32_t RingExponent,
                               const RatePair *Pair)
    : MaxFrames(MaxFrames), Channels(Channels), Bits(Bits), Pair(Pair), Left(RingExponent), Right(RingExponent) {
  const int32_t PerCall = std::min(MaxFrames, kMaxFramesPerCall);
  int32_t MaxOut = PerCall;
  if (Pair) {
    Filter = buildFilterTable(*Pair);
    // History never exceeds one block plus the filter's reach.
    Input.resize(static_cast<size_t>(PerCall + Pair->P + kTaps + kHistoryFrames) * Channels);
    // Room for the outputs of a full call on top of the longest history. The product is formed in
    // 64 bits because frames times Q could pass the 32-bit range.
    MaxOut = static_cast<int32_t>((int64_t{PerCall} + Pair->P + kTaps) * Pair->Q / Pair->P + Pair->Q);
  }
  if (Bits == 8)
    Converted.resize(static_cast<size_t>(PerCall) * Channels);
  LeftPlane.resize(static_cast<size_t>(MaxOut));
  RightPlane.resize(static_cast<size_t>(MaxOut));
}

void AudioResampler::split(const int16_t *In, int32_t Frames) {
  const size_t Bytes = static_cast<size_t>(Frames) * 2;
  // Mono goes to both rings, so the reader finds two channels in either case.
  if (Channels == 1) {
    Left.write(In, Bytes);
    Right.write(In, Bytes);
    return;
  }
  for (int32_t I = 0; I < Frames; ++I) {
    LeftPlane[I] = In[2 * I];
    RightPlane[I] = In[2 * I + 1];
  }
  Left.write(LeftPlane.data(), Bytes);
  Right.write(RightPlane.data(), Bytes);
}

// Every whole block of P input frames that the filter can reach gives Q
// output frames per channel; returns the input frames used. The channel count
// is a constant here so the tap loop unrolls and both channels of a stereo
// frame are filtered in one pass over the history.
template <int32_t Ch>
int32_t AudioResampler::filterBlocks() {
  const int32_t P = Pair->P, Q = Pair->Q;
  int32_t C = 0, M = 0;
  // The last output of a block may start up to P frames on and reads 8 frames, so C + P + 7 is the
  // furthest index needed. With P = 3 and 24 frames held, blocks start at 0, 3, 6, 9 and 12, and 9
  // frames remain.
  while (C + P + kTaps < Held) {
    int32_t Pos = C;
    for (int32_t I = 0; I < Q; ++I) {
      const int16_t *Row = &Filter[static_cast<size_t>(I) * kTaps];
      const int16_t *X = &Input[static_cast<size_t>(Pos) * Ch];
      int64_t Sum[Ch] = {};
      for (int32_t T = 0; T < kTaps; ++T)
        for (int32_t K = 0; K < Ch; ++K)
          Sum[K] += X[T * Ch + K] * Row[T];
      for (int32_t K = 0; K < Ch; ++K) {
        // Arithmetic shift, no rounding.
        const int16_t V = static_cast<int16_t>(std::clamp<int64_t>(Sum[K] >> 15, -32768, 32767));
        (K == 0 ? LeftPlane : RightPlane)[static_cast<size_t>(M + I)] = V;
      }
      Pos += Steps[static_cast<size_t>(I)];
    }
    C += P;
    M += Q;
  }
  return C;
}

int32_t AudioResampler::process(const void *Samples, int32_t Frames) {
  if (Frames < 0 || Frames > kMaxFramesPerCall || Frames > MaxFrames)
    return RESAMPLE_UNSUPPORTED;
  if (Frames == 0)
    return RESAMPLE_OK;
  const int16_t *In = static_cast<const int16_t *>(Samples);
  if (Bits == 8) {
    const uint8_t *Bytes = static_cast<const uint8_t *>(Samples);
    // Unsigned samples centre on 128: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
    for (size_t I = 0; I < static_cast<size_t>(Frames) * Channels; ++I)
      Converted[I] = static_cast<int16_t>((Bytes[I] - 128) * 256);
    In = Converted.data();
  }
  if (!Pair) {
    split(In, Frames);
    return RESAMPLE_OK;
  }

  const int32_t P = Pair->P, Q = Pair->Q;
  if (FirstCall) {
    Steps.resize(static_cast<size_t>(Q));
    for (int32_t I = 0; I < Q; ++I) {
      // Differences of rounded-up positions, which add up to P over a block. For P = 3 and Q = 2
      // the steps are 2 and 1.
      const int64_t From = (int64_t{P} * I + Q - 1) / Q, To = (int64_t{P} * (I + 1) + Q - 1) / Q;
      Steps[static_cast<size_t>(I)] = static_cast<int32_t>(To - From);
    }
    // Four zero frames lead in, so the first output's 8 taps cover them and the first four real
    // frames.
    std::fill(Input.begin(), Input.begin() + kHistoryFrames * Channels, int16_t{0});
    Held = kHistoryFrames;
    FirstCall = false;
  }
  std::copy(In, In + static_cast<size_t>(Frames) * Channels, Input.begin() + static_cast<size_t>(Held) * Channels);
  Held += Frames;

  const int32_t C = Channels == 2 ? filterBlocks<2>() : filterBlocks<1>();
  // C is a multiple of P, so the division is exact.
  const int32_t M = C / P * Q;
  const size_t Bytes = static_cast<size_t>(M) * 2;
  Left.write(LeftPlane.data(), Bytes);
  Right.write((Channels == 1 ? LeftPlane : RightPlane).data(), Bytes);
  // At most P + 8 frames remain, which is the history the constructor left room for.
  std::copy(Input.begin() + static_cast<size_t>(C) * Channels, Input.begin() + static_cast<size_t>(Held) * Channels,
            Input.begin());
  Held -= C;
  return RESAMPLE_OK;
}
