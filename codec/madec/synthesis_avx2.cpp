// AVX2 twins of the synthesis halves: the plain kernels' exact 32 x 32-bit
// products in 64-bit lanes and their 64-bit sums (integer sums do not depend
// on their order), then the plain rounding.
//
// This file alone is built for AVX2, so it calls no inline function of a
// shared header: the linker could keep this file's copy of it for callers
// on processors without AVX2.
#include <immintrin.h>

#include <cstdint>

#include "codec/madec/madec_tables.h"
#include "codec/madec/synthesis.h"

namespace madec {

// The pair sums and differences of the samples go into 32-bit lanes. Each
// row's 16 products: the even and the odd elements of two
// registers, multiplied in 64-bit lanes.
void synthesisMatrix_avx2(const int32_t Samples[32], int32_t NegA[32]) {
  // Samples within kMaxSubbandSample: each pair sum fits 32 bits.
  alignas(32) int32_t Sums[16], Diffs[16];
  for (int J = 0; J < 16; ++J) {
    Sums[J] = Samples[J] + Samples[31 - J];
    Diffs[J] = Samples[J] - Samples[31 - J];
  }
  const FixedTables &T = fixedTables();
  auto load = [](const int32_t *P) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(P)); };
  const __m256i S0 = load(Sums), S1 = load(Sums + 8), D0 = load(Diffs), D1 = load(Diffs + 8);
  for (int R = 0; R < 32; ++R) {
    const __m256i X0 = (R & 1) ? D0 : S0, X1 = (R & 1) ? D1 : S1;
    const __m256i M0 = load(T.Matrix[R]), M1 = load(T.Matrix[R] + 8);
    const __m256i Even = _mm256_add_epi64(_mm256_mul_epi32(M0, X0), _mm256_mul_epi32(M1, X1));
    const __m256i Odd = _mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(M0, 32), _mm256_srli_epi64(X0, 32)),
                                         _mm256_mul_epi32(_mm256_srli_epi64(M1, 32), _mm256_srli_epi64(X1, 32)));
    const __m256i All = _mm256_add_epi64(Even, Odd);
    const __m128i Half = _mm_add_epi64(_mm256_castsi256_si128(All), _mm256_extracti128_si256(All, 1));
    const int64_t Sum = _mm_cvtsi128_si64(Half) + _mm_extract_epi64(Half, 1);
    const int64_t V = (Sum + (int64_t{1} << 29)) >> 30;
    NegA[R] = V > INT32_MAX ? INT32_MAX : V < INT32_MIN ? INT32_MIN : int32_t(V);
  }
}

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
