#include "codec/madec/synthesis.h"

#include <cstdlib>

#include "codec/madec/madec_tables.h"

namespace madec {
namespace {

int32_t saturate32(int64_t V) {
  if (V > INT32_MAX)
    return INT32_MAX;
  if (V < INT32_MIN)
    return INT32_MIN;
  return static_cast<int32_t>(V);
}

// The rounding, shift and clamp that turn a window sum into a PCM sample.
int16_t pcmFromWindowSum(int64_t Sum) {
  constexpr int Shift = kSampleFractionBits + 16 - 15;
  const int64_t V = (Sum + (int64_t{1} << (Shift - 1))) >> Shift;
  return static_cast<int16_t>(V > 32767 ? 32767 : V < -32768 ? -32768 : V);
}

}  // namespace

// Matrixing. With A[r] = sum_k cos(r (2k + 1) pi / 64) S[k], subbands k and
// 31 - k share a cosine up to the sign (-1)^r, so each A[r] needs 16
// products of pair sums or differences; the table holds -2^30 cos(...), so
// NegA[r] is -A[r] at the samples' scale.
void synthesisMatrix_c(const int32_t Samples[32], int32_t NegA[32]) {
  const FixedTables &T = fixedTables();
  for (int R = 0; R < 32; ++R) {
    int64_t Sum = 0;
    const int32_t *Row = T.Matrix[R];
    if (R & 1) {
      for (int J = 0; J < 16; ++J)
        Sum += static_cast<int64_t>(Row[J]) * (int64_t{Samples[J]} - Samples[31 - J]);
    } else {
      for (int J = 0; J < 16; ++J)
        Sum += static_cast<int64_t>(Row[J]) * (int64_t{Samples[J]} + Samples[31 - J]);
    }
    NegA[R] = saturate32((Sum + (int64_t{1} << 29)) >> 30);
  }
}

void synthesize(const int32_t Samples[32], int32_t Ring[1024], int Offset, int16_t *Out, int Stride) {
  const SynthesisKernels &K = kernels();
  int32_t NegA[32];
  K.Matrix(Samples, NegA);
  // V[i] = A[16 + i] for i = 0..16 (V[16] = A[32] = 0), -A[48 - i] for
  // i = 17..48 and -A[i - 48] for i = 49..63: the cosine's symmetries.
  int32_t *V = Ring + Offset;  // Offset is a multiple of 64, so the 64 values do not wrap
  for (int I = 0; I < 16; ++I)
    V[I] = saturate32(-int64_t{NegA[16 + I]});
  V[16] = 0;
  for (int I = 17; I <= 48; ++I)
    V[I] = NegA[48 - I];
  for (int I = 49; I < 64; ++I)
    V[I] = NegA[I - 48];

  K.Window(Ring, Offset, Out, Stride);
}

// Windowing: output j sums, over i = 0..15, V[64 i + j] (even i) or
// V[64 i + 32 + j] (odd i), counted from the newest vector, times D[32 i + j].
// Ring values (1.0 = 2^20) times window values (1.0 = 2^16), rounded to
// 1.0 = 32768.
void synthesisWindow_c(const int32_t Ring[1024], int Offset, int16_t *Out, int Stride) {
  const FixedTables &T = fixedTables();
  for (int J = 0; J < 32; ++J) {
    int64_t Sum = 0;
    for (int I = 0; I < 16; ++I) {
      const int Index = (Offset + 64 * I + J + ((I & 1) ? 32 : 0)) & 1023;
      Sum += static_cast<int64_t>(Ring[Index]) * T.Window[32 * I + J];
    }
    Out[J * Stride] = pcmFromWindowSum(Sum);
  }
}

static SynthesisKernels chooseKernels() {
#if defined(__x86_64__)
  if (!std::getenv("TAVISK_FORCE_PLAIN") && __builtin_cpu_supports("avx2"))
    return SynthesisKernels{synthesisMatrix_avx2, synthesisWindow_avx2};
#endif
  return SynthesisKernels{synthesisMatrix_c, synthesisWindow_c};
}

const SynthesisKernels &kernels() {
  static const SynthesisKernels Chosen = chooseKernels();
  return Chosen;
}

}  // namespace madec
