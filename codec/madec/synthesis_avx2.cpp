// AVX2 twin of the synthesis window: four outputs a step, each in a 64-bit
// lane with the plain kernel's exact 32 x 32-bit products and 64-bit sums
// (integer sums do not depend on their order), then the plain rounding.
//
// This file alone is built for AVX2, so it calls no inline function of a
// shared header: the linker could keep this file's copy of it for callers
// on processors without AVX2.
#include <immintrin.h>

#include "codec/madec/madec_tables.h"
#include "codec/madec/synthesis.h"

namespace madec {

void synthesisWindow_avx2(const int32_t Ring[1024], int Offset, int16_t *Out, int Stride) {
  const FixedTables &T = fixedTables();
  // Offset is a multiple of 64, so each row of 32 ring values is contiguous.
  const int32_t *Rows[16];
  for (int I = 0; I < 16; ++I)
    Rows[I] = Ring + ((Offset + 64 * I + ((I & 1) ? 32 : 0)) & 1023);
  alignas(32) int64_t Sums[32];
  for (int J = 0; J < 32; J += 8) {
    __m256i Low = _mm256_setzero_si256(), High = _mm256_setzero_si256();
    for (int I = 0; I < 16; ++I) {
      const __m256i R = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(Rows[I] + J));
      const __m256i W = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(T.Window + 32 * I + J));
      // mul_epi32 multiplies the even 32-bit elements: widen each half first.
      Low = _mm256_add_epi64(Low, _mm256_mul_epi32(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(R)),
                                                   _mm256_cvtepi32_epi64(_mm256_castsi256_si128(W))));
      High = _mm256_add_epi64(High, _mm256_mul_epi32(_mm256_cvtepi32_epi64(_mm256_extracti128_si256(R, 1)),
                                                     _mm256_cvtepi32_epi64(_mm256_extracti128_si256(W, 1))));
    }
    _mm256_store_si256(reinterpret_cast<__m256i *>(Sums + J), Low);
    _mm256_store_si256(reinterpret_cast<__m256i *>(Sums + J + 4), High);
  }
  for (int J = 0; J < 32; ++J) {
    // The rounding of pcmFromWindowSum, written out (see the file comment).
    constexpr int Shift = kSampleFractionBits + 16 - 15;
    const int64_t V = (Sums[J] + (int64_t{1} << (Shift - 1))) >> Shift;
    Out[J * Stride] = static_cast<int16_t>(V > 32767 ? 32767 : V < -32768 ? -32768 : V);
  }
}

}  // namespace madec
