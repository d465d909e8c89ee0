// The polyphase synthesis filter bank in fixed point: matrixing of 32 subband
// samples into the channel's ring, then windowing into 32 PCM samples.
#pragma once

#include <cstdint>

namespace madec {

// Subband samples and ring values carry 20 fraction bits (1.0 = 2^20): a
// 16-bit ring (1.0 = 4096) would put its rounding noise at several output
// LSB, far from the one-LSB agreement with other decoders we want.
constexpr int kSampleFractionBits = 20;

// Runs one synthesis step for one channel. Samples: 32 subband samples;
// Ring: the channel's 1024-value ring; Offset: where this step's 64 new
// values go (the caller moves it back by 64 before the first channel);
// Out: 32 PCM samples written Stride apart.
void synthesize(const int32_t Samples[32], int32_t Ring[1024], int Offset, int16_t *Out, int Stride);

// The windowing half of a step: 32 PCM samples from the ring whose newest
// 64 values start at Offset (a multiple of 64). The AVX2 twin gives the
// same samples; synthesize takes it where the processor has AVX2, unless
// TAVISK_FORCE_PLAIN is set.
using WindowKernel = void (*)(const int32_t Ring[1024], int Offset, int16_t *Out, int Stride);
void synthesisWindow_c(const int32_t Ring[1024], int Offset, int16_t *Out, int Stride);
#if defined(__x86_64__)
void synthesisWindow_avx2(const int32_t Ring[1024], int Offset, int16_t *Out, int Stride);
#endif
// The kernel synthesize uses on this processor.
WindowKernel windowKernel();

// The rounding, shift and clamp that turn a window sum into a PCM sample.
inline int16_t pcmFromWindowSum(int64_t Sum) {
  constexpr int Shift = kSampleFractionBits + 16 - 15;
  const int64_t V = (Sum + (int64_t{1} << (Shift - 1))) >> Shift;
  return static_cast<int16_t>(V > 32767 ? 32767 : V < -32768 ? -32768 : V);
}

}  // namespace madec
