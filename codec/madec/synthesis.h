// The polyphase synthesis filter bank in fixed point: matrixing of 32 subband
// samples into the channel's ring, then windowing into 32 PCM samples.
#pragma once

#include <cstdint>

namespace madec {

// Subband samples and ring values carry 20 fraction bits (1.0 = 2^20): a
// 16-bit ring (1.0 = 4096) would put its rounding noise at several output
// LSB, far from the one-LSB agreement with other decoders we want.
constexpr int kSampleFractionBits = 20;

// The largest subband sample magnitude the filter bank takes: 8.0. The
// requantiser cannot go beyond about 4.8 (the largest code and offset times
// the largest factor and scale factor), and within this bound every matrix
// sum (16 pair sums of 2^24 times coefficients of 2^30) stays far inside 64
// bits, and each pair sum inside 32, which the AVX2 twin relies on.
constexpr int32_t kMaxSubbandSample = int32_t{8} << kSampleFractionBits;

// Runs one synthesis step for one channel. Samples: 32 subband samples;
// Ring: the channel's 1024-value ring; Offset: where this step's 64 new
// values go (the caller moves it back by 64 before the first channel);
// Out: 32 PCM samples written Stride apart.
void synthesize(const int32_t Samples[32], int32_t Ring[1024], int Offset, int16_t *Out, int Stride);

// The two halves of a step, each with an AVX2 twin that gives the same
// values; synthesize takes the twins where the processor has AVX2, unless
// TAVISK_FORCE_PLAIN is set.
// Matrixing: the 32 new ring values' sources, NegA[r] = -A[r], from
// samples within +-kMaxSubbandSample.
using MatrixKernel = void (*)(const int32_t Samples[32], int32_t NegA[32]);
// Windowing: 32 PCM samples from the ring whose newest 64 values start at
// Offset (a multiple of 64), written Stride apart.
using WindowKernel = void (*)(const int32_t Ring[1024], int Offset, int16_t *Out, int Stride);
void synthesisMatrix_c(const int32_t Samples[32], int32_t NegA[32]);
void synthesisWindow_c(const int32_t Ring[1024], int Offset, int16_t *Out, int Stride);
#if defined(__x86_64__)
void synthesisMatrix_avx2(const int32_t Samples[32], int32_t NegA[32]);
void synthesisWindow_avx2(const int32_t Ring[1024], int Offset, int16_t *Out, int Stride);
#endif
struct SynthesisKernels {
  MatrixKernel Matrix;
  WindowKernel Window;
};
// The kernels synthesize uses on this processor, chosen once.
const SynthesisKernels &kernels();

}  // namespace madec
