// The 4-point inverse DCT of reconstruct.cpp in SSE2: the column pass on
// the four rows at once (a lane per column), a transpose, the row pass the
// same way, and the samples packed, added and limited by saturation.
//
// The plain transform forms its sums in 64 bits; here they are 32-bit
// lanes, which hold them exactly while every coefficient is within
// +-kLimit (and so fits the 16-bit lanes of the column pass's
// multiply-adds): the column sums stay within 2048 x 252,176 + 4096 (their
// outputs at most 63,046 in magnitude) and the row sums within 63,046 x
// 15,761 + 131,072, both below 2^31. Sets with a larger value (the dequantised
// coefficients are limited to 2047; only a damaged stream's DC goes beyond)
// take the plain transform.
#include "vdec/kernels/quarter/quarter.h"

#include <emmintrin.h>

#include <cstring>

namespace vdec::quarter {

namespace {

constexpr int kLimit = 2048;

// The low 32 bits of each lane times C (0 <= C < 65536): the low half's
// full product (low and high 16 bits) plus the high half's low 16 bits,
// moved up, which is all of the product that reaches the lane's 32 bits.
inline __m128i times(__m128i X, int C) {
  const __m128i K = _mm_set1_epi16(static_cast<int16_t>(C));
  return _mm_add_epi32(_mm_mullo_epi16(X, K), _mm_slli_epi32(_mm_mulhi_epu16(X, K), 16));
}

// Rows 0-1 (Top) and 2-3 (Bottom) of Set as 16-bit lanes, four a row, or
// false when a coefficient is outside +-kLimit. The packs saturate, so a
// value beyond 16 bits still shows as outside.
inline bool loadSet(const int32_t *Set, __m128i &Top, __m128i &Bottom) {
  auto row = [&](int V) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(Set + 4 * V)); };
  Top = _mm_packs_epi32(row(0), row(1));
  Bottom = _mm_packs_epi32(row(2), row(3));
  const __m128i Limit = _mm_set1_epi16(kLimit), Floor = _mm_set1_epi16(-kLimit);
  const __m128i Out = _mm_or_si128(
      _mm_or_si128(_mm_cmpgt_epi16(Top, Limit), _mm_cmplt_epi16(Top, Floor)),
      _mm_or_si128(_mm_cmpgt_epi16(Bottom, Limit), _mm_cmplt_epi16(Bottom, Floor)));
  return _mm_movemask_epi8(Out) == 0;
}

inline void transpose(__m128i X[4]) {
  const __m128i A = _mm_unpacklo_epi32(X[0], X[1]), B = _mm_unpacklo_epi32(X[2], X[3]);
  const __m128i C = _mm_unpackhi_epi32(X[0], X[1]), D = _mm_unpackhi_epi32(X[2], X[3]);
  X[0] = _mm_unpacklo_epi64(A, B);
  X[1] = _mm_unpackhi_epi64(A, B);
  X[2] = _mm_unpacklo_epi64(C, D);
  X[3] = _mm_unpackhi_epi64(C, D);
}

// The 16 samples (s + 131072) >> 18 as 16-bit lanes, rows 0-1 in Top and
// rows 2-3 in Bottom, four samples a row, from the coefficients as loadSet
// gives them. The plain pass's sums E +- O0, D +- O1 are written out as
// 4096 (x0 +- x2) + a x1 + b x3.
inline void samples(const int32_t *Set, __m128i R01, __m128i R23, __m128i &Top, __m128i &Bottom) {
  const __m128i AcOfRow0 = _mm_and_si128(R01, _mm_set_epi16(-1, -1, -1, -1, -1, -1, -1, 0));
  const __m128i Ac = _mm_or_si128(AcOfRow0, R23);
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(Ac, _mm_setzero_si128())) == 0xFFFF) {
    // The DC alone: every column holds 8 x DC and every row sum that x 4096.
    const int32_t Sample = static_cast<int32_t>((int64_t{Set[0]} * 8 * 4096 + 131072) >> 18);
    Top = Bottom = _mm_set1_epi16(static_cast<int16_t>(Sample));
    return;
  }
  // Columns (a lane per column, the rows as inputs), three fractional bits:
  // each sum in 16ths, (16 s + 4096) >> 13 being (s + 256) >> 9, with the
  // inputs paired (x0, x2) and (x1, x3) for one multiply-add a sum.
  __m128i R[4];
  {
    const __m128i Even = _mm_unpacklo_epi16(R01, R23), Odd = _mm_unpackhi_epi16(R01, R23);
    const __m128i E = _mm_madd_epi16(Even, _mm_set1_epi32(4096 | 4096 << 16));
    const __m128i D = _mm_madd_epi16(Even, _mm_set1_epi32(4096 | -4096 * 65536));
    const __m128i O0 = _mm_madd_epi16(Odd, _mm_set1_epi32(5352 | 2217 << 16));
    const __m128i O1 = _mm_madd_epi16(Odd, _mm_set1_epi32(2217 | -5351 * 65536));
    const __m128i Round = _mm_set1_epi32(256);
    R[0] = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(E, O0), Round), 9);
    R[1] = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(D, O1), Round), 9);
    R[2] = _mm_srai_epi32(_mm_add_epi32(_mm_sub_epi32(D, O1), Round), 9);
    R[3] = _mm_srai_epi32(_mm_add_epi32(_mm_sub_epi32(E, O0), Round), 9);
  }
  // Rows: after the transpose a lane per row, the columns as inputs.
  transpose(R);
  const __m128i E = _mm_slli_epi32(_mm_add_epi32(R[0], R[2]), 12);
  const __m128i D = _mm_slli_epi32(_mm_sub_epi32(R[0], R[2]), 12);
  const __m128i Z = times(_mm_add_epi32(R[1], R[3]), 2217);
  const __m128i O0 = _mm_add_epi32(Z, times(R[1], 3135));
  const __m128i O1 = _mm_sub_epi32(Z, times(R[3], 7568));
  const __m128i Round = _mm_set1_epi32(131072);
  // Column u of every row, as lanes 0-3 (row 0-3).
  const __m128i S0 = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(E, O0), Round), 18);
  const __m128i S1 = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(D, O1), Round), 18);
  const __m128i S2 = _mm_srai_epi32(_mm_add_epi32(_mm_sub_epi32(D, O1), Round), 18);
  const __m128i S3 = _mm_srai_epi32(_mm_add_epi32(_mm_sub_epi32(E, O0), Round), 18);
  // Samples are under 2^13 in magnitude: the packs keep them exactly. Then
  // back to rows: (s0 s2 of each row) and (s1 s3) interleaved.
  const __m128i A = _mm_packs_epi32(S0, S1), B = _mm_packs_epi32(S2, S3);
  const __m128i Even = _mm_unpacklo_epi16(A, B), Odd = _mm_unpackhi_epi16(A, B);
  Top = _mm_unpacklo_epi16(Even, Odd);
  Bottom = _mm_unpackhi_epi16(Even, Odd);
}

inline void clearSet(int32_t *Set) {
  for (int V = 0; V < 4; ++V)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(Set + 4 * V), _mm_setzero_si128());
}

// The 16 bytes of Bytes, four to each row.
inline void storeRows(uint8_t *Dst, ptrdiff_t Stride, __m128i Bytes) {
  for (int V = 0; V < 4; ++V, Dst += Stride) {
    const int32_t Row = _mm_cvtsi128_si32(Bytes);
    std::memcpy(Dst, &Row, 4);
    Bytes = _mm_srli_si128(Bytes, 4);
  }
}

}  // namespace

void idctIntraStoreSse2(int32_t *Set, uint8_t *Dst, ptrdiff_t Stride) {
  __m128i R01, R23;
  if (!loadSet(Set, R01, R23))
    return idctIntraStorePlain(Set, Dst, Stride);
  __m128i Top, Bottom;
  samples(Set, R01, R23, Top, Bottom);
  clearSet(Set);
  storeRows(Dst, Stride, _mm_packus_epi16(Top, Bottom));
}

void idctAddInPlaceSse2(int32_t *Set, uint8_t *Dst, ptrdiff_t Stride) {
  __m128i R01, R23;
  if (!loadSet(Set, R01, R23))
    return idctAddInPlacePlain(Set, Dst, Stride);
  __m128i Top, Bottom;
  samples(Set, R01, R23, Top, Bottom);
  clearSet(Set);
  int32_t Rows[4];
  for (int V = 0; V < 4; ++V)
    std::memcpy(&Rows[V], Dst + V * Stride, 4);
  const __m128i Pred = _mm_loadu_si128(reinterpret_cast<const __m128i *>(Rows));
  const __m128i Zero = _mm_setzero_si128();
  // Prediction plus residual limited to 0..255, as the plain form's limit
  // of the unlimited sum: the sums fit 16 bits, packus limits them.
  Top = _mm_add_epi16(Top, _mm_unpacklo_epi8(Pred, Zero));
  Bottom = _mm_add_epi16(Bottom, _mm_unpackhi_epi8(Pred, Zero));
  storeRows(Dst, Stride, _mm_packus_epi16(Top, Bottom));
}

}  // namespace vdec::quarter
