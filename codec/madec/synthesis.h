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

}  // namespace madec
