// SSE2 twins of the block SADs (one PSADBW per row of 16, or two rows of 8)
// and of the intra cost.
#include <emmintrin.h>

#include <cstring>

#include "codec/mvenc/me_kernels.h"

namespace mvenc {

int32_t sad16Sse2(const uint8_t *A, const uint8_t *B, ptrdiff_t Stride, int Rows) {
  __m128i Acc = _mm_setzero_si128();
  for (int R = 0; R < Rows; ++R, A += Stride, B += Stride) {
    __m128i X = _mm_loadu_si128(reinterpret_cast<const __m128i *>(A));
    __m128i Y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(B));
    Acc = _mm_add_epi64(Acc, _mm_sad_epu8(X, Y));
  }
  return _mm_cvtsi128_si32(_mm_add_epi64(Acc, _mm_srli_si128(Acc, 8)));
}

int32_t sad8Sse2(const uint8_t *A, const uint8_t *B, ptrdiff_t Stride, int Rows) {
  __m128i Acc = _mm_setzero_si128();
  int R = 0;
  for (; R + 1 < Rows; R += 2, A += 2 * Stride, B += 2 * Stride) {
    __m128i X = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(A)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i *>(A + Stride)));
    __m128i Y = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(B)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i *>(B + Stride)));
    Acc = _mm_add_epi64(Acc, _mm_sad_epu8(X, Y));
  }
  if (R < Rows) {
    __m128i X = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(A));
    __m128i Y = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(B));
    Acc = _mm_add_epi64(Acc, _mm_sad_epu8(X, Y));
  }
  return _mm_cvtsi128_si32(_mm_add_epi64(Acc, _mm_srli_si128(Acc, 8)));
}

// halveRowPlain: the even and the odd samples of 32 inputs apart, then one
// PAVGB, whose (a + b + 1) >> 1 is the plain form's mean.
void halveRowSse2(const uint8_t *In, uint8_t *Out, int Width) {
  const __m128i Low = _mm_set1_epi16(0xFF);
  int J = 0;
  for (; J + 16 <= Width; J += 16) {
    const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i *>(In + 2 * J));
    const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i *>(In + 2 * J + 16));
    const __m128i Even = _mm_packus_epi16(_mm_and_si128(A, Low), _mm_and_si128(B, Low));
    const __m128i Odd = _mm_packus_epi16(_mm_srli_epi16(A, 8), _mm_srli_epi16(B, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(Out + J), _mm_avg_epu8(Even, Odd));
  }
  for (; J < Width; ++J)
    Out[J] = uint8_t((In[2 * J] + In[2 * J + 1] + 1) >> 1);
}

// quarterRowPlain: PAVGB is the rounded-up mean of each step.
void quarterRowSse2(const uint8_t *P, ptrdiff_t S, uint8_t *Out, int Width) {
  auto Row = [&](int R, int X) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(P + R * S + X)); };
  int X = 0;
  for (; X + 16 <= Width; X += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(Out + X),
                     _mm_avg_epu8(_mm_avg_epu8(Row(0, X), Row(1, X)), _mm_avg_epu8(Row(2, X), Row(3, X))));
  for (; X < Width; ++X) {
    const int A = (P[X] + P[S + X] + 1) >> 1, B = (P[2 * S + X] + P[3 * S + X] + 1) >> 1;
    Out[X] = uint8_t((A + B + 1) >> 1);
  }
}

// reduceRowPlain, 32 samples a step: byte pairs summed as 16-bit lanes
// (masked low bytes plus shifted high bytes), PMADDWD against ones for the
// sums of four (at most 1,020, so they pack to 16 bits exactly), and again
// for the sums of eight.
void reduceRowSse2(const uint8_t *Row, uint8_t *Dec, uint8_t *Chk, int Width) {
  const __m128i Low = _mm_set1_epi16(0x00FF), One = _mm_set1_epi16(1);
  auto Fours = [&](const uint8_t *P) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i *>(P));
    return _mm_madd_epi16(_mm_add_epi16(_mm_and_si128(V, Low), _mm_srli_epi16(V, 8)), One);
  };
  // The pointers move, not an index: the outputs' offsets would be divided
  // out of it every step.
  for (; Width >= 32; Width -= 32, Row += 32, Dec += 8, Chk += 4) {
    const __m128i Four = _mm_packs_epi32(Fours(Row), Fours(Row + 16));
    const __m128i D = _mm_srli_epi16(Four, 2);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(Dec), _mm_packus_epi16(D, D));
    const __m128i Eight = _mm_srli_epi32(_mm_madd_epi16(Four, One), 3);
    const __m128i C = _mm_packs_epi32(Eight, Eight);
    const int32_t Bytes = _mm_cvtsi128_si32(_mm_packus_epi16(C, C));
    std::memcpy(Chk, &Bytes, sizeof Bytes);
  }
  if (Width >= 16) {
    const __m128i Four = _mm_packs_epi32(Fours(Row), _mm_setzero_si128());
    const __m128i D = _mm_srli_epi16(Four, 2);
    const int32_t DecBytes = _mm_cvtsi128_si32(_mm_packus_epi16(D, D));
    std::memcpy(Dec, &DecBytes, sizeof DecBytes);
    const __m128i Eight = _mm_srli_epi32(_mm_madd_epi16(Four, One), 3);
    const __m128i C = _mm_packs_epi32(Eight, Eight);
    const uint16_t ChkBytes = uint16_t(_mm_cvtsi128_si32(_mm_packus_epi16(C, C)));
    std::memcpy(Chk, &ChkBytes, sizeof ChkBytes);
    Width -= 16, Row += 16, Dec += 4, Chk += 2;
  }
  if (Width > 0)
    reduceRowPlain(Row, Dec, Chk, Width);
}

// intraCost of me_kernels.cpp. Sixteen columns at a time: the rounded pair
// means of the checker samples are byte averages, and one PSADBW against zero
// sums the left and the right eight columns (the two 8x8 blocks of a row of
// blocks) apart; against the two means it gives the two deviation sums.
int32_t intraCostSse2(const uint8_t *Y, ptrdiff_t S) {
  const __m128i Zero = _mm_setzero_si128();
  auto Row = [&](const uint8_t *P, int R) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(P + R * S)); };
  // Checker samples of rows R..R+3: the sums of the left and right halves.
  auto Checker = [&](const uint8_t *P, int R) {
    __m128i A = _mm_avg_epu8(Row(P, R), Row(P, R + 1)), B = _mm_avg_epu8(Row(P, R + 2), Row(P, R + 3));
    return _mm_srli_epi64(_mm_sad_epu8(_mm_avg_epu8(A, B), Zero), 3);
  };
  __m128i Cost = Zero;
  for (int Half = 0; Half < 2; ++Half) {
    const uint8_t *P = Y + Half * 8 * S;
    // (upper sample + lower sample) >> 1 for the left and the right block.
    __m128i Means = _mm_srli_epi64(_mm_add_epi64(Checker(P, 0), Checker(P, 4)), 1);
    // Each mean (below 256) into the eight bytes of its block's columns.
    Means = _mm_or_si128(Means, _mm_slli_epi64(Means, 8));
    Means = _mm_or_si128(Means, _mm_slli_epi64(Means, 16));
    Means = _mm_or_si128(Means, _mm_slli_epi64(Means, 32));
    for (int R = 0; R < 8; ++R)
      Cost = _mm_add_epi64(Cost, _mm_sad_epu8(Row(P, R), Means));
  }
  return _mm_cvtsi128_si32(_mm_add_epi64(Cost, _mm_srli_si128(Cost, 8)));
}

}  // namespace mvenc
