// AVX2 twin of the RGB row kernel for the 16-bit formats: sixteen pixels a
// step in 16-bit lanes, with the high-half products, arithmetic shifts and
// 0..255 clamps of the plain kernel. Other packings, and the tail of a row,
// go through the SSE2 twin.
//
// This file alone is built for AVX2, so it calls no inline function of a
// shared header: the linker could keep this file's copy of it for callers
// on processors without AVX2.
#include <immintrin.h>

#include "recoder/decoder/colour_kernels.h"

namespace mvdec {

namespace {

inline __m256i widen16(const uint8_t *P) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(P)));
}

struct Channels16 {
  __m256i R, G, B;  // sixteen values each, 0..255
};

inline Channels16 convert16(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr) {
  const __m256i Zero = _mm256_setzero_si256(), Max = _mm256_set1_epi16(255);
  const __m256i Yv = _mm256_max_epi16(_mm256_sub_epi16(widen16(Y), _mm256_set1_epi16(16)), Zero);
  const __m256i L =
      _mm256_add_epi16(_mm256_mulhi_epi16(_mm256_slli_epi16(Yv, 6), _mm256_set1_epi16(9535)), _mm256_set1_epi16(4));
  const __m256i CbS = _mm256_slli_epi16(_mm256_sub_epi16(widen16(Cb), _mm256_set1_epi16(128)), 6);
  const __m256i CrS = _mm256_slli_epi16(_mm256_sub_epi16(widen16(Cr), _mm256_set1_epi16(128)), 6);
  __m256i R = _mm256_add_epi16(L, _mm256_mulhi_epi16(CrS, _mm256_set1_epi16(13074)));
  __m256i G = _mm256_add_epi16(_mm256_add_epi16(L, _mm256_mulhi_epi16(CbS, _mm256_set1_epi16(-3203))),
                               _mm256_mulhi_epi16(CrS, _mm256_set1_epi16(-6660)));
  __m256i B = _mm256_add_epi16(L, _mm256_mulhi_epi16(CbS, _mm256_set1_epi16(16531)));
  auto clamp = [&](__m256i V) { return _mm256_min_epi16(_mm256_max_epi16(_mm256_srai_epi16(V, 3), Zero), Max); };
  return Channels16{clamp(R), clamp(G), clamp(B)};
}

template <int RShift, int GBits>
inline void pack16(const Channels16 &C, uint8_t *Dst) {
  const __m256i W = _mm256_or_si256(
      _mm256_or_si256(_mm256_slli_epi16(_mm256_srli_epi16(C.R, 3), RShift),
                      _mm256_slli_epi16(_mm256_srli_epi16(C.G, 8 - GBits), 5)),
      _mm256_srli_epi16(C.B, 3));
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(Dst), W);
}

}  // namespace

template <class Pack>
void convertRow_avx2(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, int Width, uint8_t *Dst) {
  int X = 0;
  if constexpr (std::is_same_v<Pack, Pack565> || std::is_same_v<Pack, Pack555>) {
    for (; X + 16 <= Width; X += 16) {
      const Channels16 C = convert16(Y + X, Cb + X, Cr + X);
      if constexpr (std::is_same_v<Pack, Pack565>)
        pack16<11, 6>(C, Dst + 2 * X);
      else
        pack16<10, 5>(C, Dst + 2 * X);
    }
  }
  if (X < Width)
    convertRow_sse2<Pack>(Y + X, Cb + X, Cr + X, Width - X, Dst + X * Pack::Bytes);
}

template void convertRow_avx2<Pack24>(const uint8_t *, const uint8_t *, const uint8_t *, int, uint8_t *);
template void convertRow_avx2<Pack32>(const uint8_t *, const uint8_t *, const uint8_t *, int, uint8_t *);
template void convertRow_avx2<Pack32R>(const uint8_t *, const uint8_t *, const uint8_t *, int, uint8_t *);
template void convertRow_avx2<Pack565>(const uint8_t *, const uint8_t *, const uint8_t *, int, uint8_t *);
template void convertRow_avx2<Pack555>(const uint8_t *, const uint8_t *, const uint8_t *, int, uint8_t *);

// The SSE2 twin's method on 32 samples a step; the pack works within each
// 128-bit half, so a permutation puts the halves back in order. The tail
// goes through the SSE2 twin.
void scaleRow2to1_avx2(uint8_t *Dst, const uint8_t *Src, int Count) {
  const __m256i Low = _mm256_set1_epi16(0x00FF);
  int I = 0;
  for (; I + 32 <= Count; I += 32) {
    const __m256i A = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(Src + 2 * I));
    const __m256i B = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(Src + 2 * I + 32));
    const __m256i SumA = _mm256_avg_epu16(_mm256_and_si256(A, Low), _mm256_srli_epi16(A, 8));
    const __m256i SumB = _mm256_avg_epu16(_mm256_and_si256(B, Low), _mm256_srli_epi16(B, 8));
    const __m256i Packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(SumA, SumB), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(Dst + I), Packed);
  }
  if (I < Count)
    scaleRow2to1_sse2(Dst + I, Src + 2 * I, Count - I);
}

}  // namespace mvdec
