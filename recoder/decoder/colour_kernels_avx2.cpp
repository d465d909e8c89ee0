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

namespace {

inline __m128i load16(const uint8_t *P) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(P)); }

// The sixteen columns after P's first; in a row's last group, whose last
// column is its own neighbour, without reading past the row.
template <bool LastGroup>
inline __m128i nextColumns16(const uint8_t *P, __m128i V) {
  if constexpr (!LastGroup)
    return load16(P + 1);
  else
    return _mm_or_si128(_mm_srli_si128(V, 1), _mm_slli_si128(_mm_srli_si128(V, 15), 15));
}

// Chroma of 32 pixels from sixteen columns and the column after them, in the
// 16-bit lanes convert16 forms: (value - 128) * 64 for pixels 0..15 (Lo) and
// 16..31 (Hi). Even pixels take a column's vertical blend, odd ones the
// rounded-up average of it and the next column's (the byte-average set's
// order: horizontal averages first, then the vertical blend).
template <bool TwoRows, bool LastGroup>
inline void chroma32(const uint8_t *A, const uint8_t *B, __m256i &Lo, __m256i &Hi) {
  const __m128i Av = load16(A), An = nextColumns16<LastGroup>(A, Av);
  __m128i Even = Av, Odd = _mm_avg_epu8(Av, An);
  if constexpr (TwoRows) {
    const __m128i Bv = load16(B), Bn = nextColumns16<LastGroup>(B, Bv);
    Even = _mm_avg_epu8(Av, Bv);
    Odd = _mm_avg_epu8(Odd, _mm_avg_epu8(Bv, Bn));
  }
  // value - 128 as a signed byte is the value with its top bit flipped.
  const __m128i Flip = _mm_set1_epi8(char(0x80));
  Even = _mm_xor_si128(Even, Flip);
  Odd = _mm_xor_si128(Odd, Flip);
  Lo = _mm256_slli_epi16(_mm256_cvtepi8_epi16(_mm_unpacklo_epi8(Even, Odd)), 6);
  Hi = _mm256_slli_epi16(_mm256_cvtepi8_epi16(_mm_unpackhi_epi8(Even, Odd)), 6);
}

// R, G and B of sixteen pixels before the final shift and clamp.
inline void channels16(const uint8_t *Y, __m256i CbS, __m256i CrS, __m256i &R, __m256i &G, __m256i &B) {
  const __m256i Yv = _mm256_cvtepu8_epi16(_mm_subs_epu8(load16(Y), _mm_set1_epi8(16)));
  const __m256i L =
      _mm256_add_epi16(_mm256_mulhi_epi16(_mm256_slli_epi16(Yv, 6), _mm256_set1_epi16(9535)), _mm256_set1_epi16(4));
  R = _mm256_srai_epi16(_mm256_add_epi16(L, _mm256_mulhi_epi16(CrS, _mm256_set1_epi16(13074))), 3);
  G = _mm256_srai_epi16(_mm256_add_epi16(_mm256_add_epi16(L, _mm256_mulhi_epi16(CbS, _mm256_set1_epi16(-3203))),
                                         _mm256_mulhi_epi16(CrS, _mm256_set1_epi16(-6660))),
                        3);
  B = _mm256_srai_epi16(_mm256_add_epi16(L, _mm256_mulhi_epi16(CbS, _mm256_set1_epi16(16531))), 3);
}

// Packs 32 pixels: the unsigned-saturating pack is the 0..255 clamp, and
// builds each word's two bytes apart. Within each 128-bit lane the packed
// bytes hold pixels 0..7 and 16..23 (lane 0) or 8..15 and 24..31 (lane 1),
// so unpacking the low and the high bytes gives pixels 0..15 and 16..31.
template <class Pack>
inline void pack32(__m256i R0, __m256i G0, __m256i B0, __m256i R1, __m256i G1, __m256i B1, uint8_t *Dst) {
  const __m256i R = _mm256_packus_epi16(R0, R1), G = _mm256_packus_epi16(G0, G1), B = _mm256_packus_epi16(B0, B1);
  auto mask = [](int V) { return _mm256_set1_epi8(char(V)); };
  __m256i High, Low;
  const __m256i Blue = _mm256_and_si256(_mm256_srli_epi16(B, 3), mask(0x1F));
  if constexpr (std::is_same_v<Pack, Pack565>) {
    High = _mm256_or_si256(_mm256_and_si256(R, mask(0xF8)), _mm256_and_si256(_mm256_srli_epi16(G, 5), mask(0x07)));
    Low = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(G, 3), mask(0xE0)), Blue);
  } else {
    High = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(R, 1), mask(0x7C)),
                           _mm256_and_si256(_mm256_srli_epi16(G, 6), mask(0x03)));
    Low = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(G, 2), mask(0xE0)), Blue);
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(Dst), _mm256_unpacklo_epi8(Low, High));
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(Dst + 32), _mm256_unpackhi_epi8(Low, High));
}

// The 32 pixels of columns I to I + 15.
template <class Pack, bool TwoRows, bool LastGroup>
inline void convertGroup(const uint8_t *YA, const uint8_t *YB, const ChromaRows &Cb, const ChromaRows &Cr, int I,
                         uint8_t *Dst) {
  const int X = 2 * I;
  const uint8_t *Y = YA + X;
  alignas(32) uint8_t Averaged[32];
  if (YB) {
    _mm256_store_si256(reinterpret_cast<__m256i *>(Averaged),
                       _mm256_avg_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(YA + X)),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i *>(YB + X))));
    Y = Averaged;
  }
  __m256i Cb0, Cb1, Cr0, Cr1;
  chroma32<TwoRows, LastGroup>(Cb.A + I, Cb.B + I, Cb0, Cb1);
  chroma32<TwoRows, LastGroup>(Cr.A + I, Cr.B + I, Cr0, Cr1);
  __m256i R0, G0, B0, R1, G1, B1;
  channels16(Y, Cb0, Cr0, R0, G0, B0);
  channels16(Y + 16, Cb1, Cr1, R1, G1, B1);
  pack32<Pack>(R0, G0, B0, R1, G1, B1, Dst + 2 * X);
}

template <class Pack, bool TwoRows>
int upsampleConvert(const uint8_t *YA, const uint8_t *YB, const ChromaRows &Cb, const ChromaRows &Cr, int Width,
                    uint8_t *Dst) {
  const int Columns = Cb.Columns;
  int I = 0;
  for (; I + 16 < Columns && 2 * I + 32 <= Width; I += 16)
    convertGroup<Pack, TwoRows, false>(YA, YB, Cb, Cr, I, Dst);
  // The row's last sixteen columns, which may overlap the group before
  // (writing the same pixels again); an odd width's last pixel is left.
  if (Columns < 16 || 2 * Columns > Width)
    return 2 * I;
  convertGroup<Pack, TwoRows, true>(YA, YB, Cb, Cr, Columns - 16, Dst);
  return 2 * Columns;
}

}  // namespace

template <class Pack, bool ByteAverage>
int upsampleConvertRow_avx2(const uint8_t *YA, const uint8_t *YB, const ChromaRows &Cb, const ChromaRows &Cr,
                            int Width, uint8_t *Dst) {
  static_assert(std::is_same_v<Pack, Pack565> || std::is_same_v<Pack, Pack555>);
  if (Cb.WB == 0)
    return upsampleConvert<Pack, false>(YA, YB, Cb, Cr, Width, Dst);
  // Both sets blend 1 : 1 rows alike for even pixels, but only the
  // byte-average set averages the odd ones pairwise.
  if (ByteAverage && Cb.WA == 1 && Cb.WB == 1)
    return upsampleConvert<Pack, true>(YA, YB, Cb, Cr, Width, Dst);
  return 0;
}

template int upsampleConvertRow_avx2<Pack565, false>(const uint8_t *, const uint8_t *, const ChromaRows &,
                                                     const ChromaRows &, int, uint8_t *);
template int upsampleConvertRow_avx2<Pack565, true>(const uint8_t *, const uint8_t *, const ChromaRows &,
                                                    const ChromaRows &, int, uint8_t *);
template int upsampleConvertRow_avx2<Pack555, false>(const uint8_t *, const uint8_t *, const ChromaRows &,
                                                     const ChromaRows &, int, uint8_t *);
template int upsampleConvertRow_avx2<Pack555, true>(const uint8_t *, const uint8_t *, const ChromaRows &,
                                                    const ChromaRows &, int, uint8_t *);

template void convertRow_avx2<Pack24>(const uint8_t *, const uint8_t *, const uint8_t *, int, uint8_t *);
template void convertRow_avx2<Pack32>(const uint8_t *, const uint8_t *, const uint8_t *, int, uint8_t *);
template void convertRow_avx2<Pack32R>(const uint8_t *, const uint8_t *, const uint8_t *, int, uint8_t *);
template void convertRow_avx2<Pack565>(const uint8_t *, const uint8_t *, const uint8_t *, int, uint8_t *);
template void convertRow_avx2<Pack555>(const uint8_t *, const uint8_t *, const uint8_t *, int, uint8_t *);

// The SSE2 twin's method on 32 samples a step; the pack works within each
// 128-bit half, so a permutation puts the halves back in order. The tail
// goes through the SSE2 twin.
namespace {
// Thirty-two pixels a step: luma in one register, the chroma pairs of its
// two halves side by side, so that the in-lane interleave gives pixels 0-7
// and 16-23, then 8-15 and 24-31, which the lane permutes put in order.
template <bool LumaPair, bool ChromaPair>
void yuy2BlendLoop(const uint8_t *YA, const uint8_t *YB, const uint8_t *CbA, const uint8_t *CbB, const uint8_t *CrA,
                   const uint8_t *CrB, int Count, uint8_t *Dst) {
  auto load16 = [](const uint8_t *P) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(P)); };
  auto load32 = [](const uint8_t *P) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(P)); };
  for (int X = 0; X < Count; X += 32) {
    __m256i Yv = load32(YA + X);
    if constexpr (LumaPair)
      Yv = _mm256_avg_epu8(Yv, load32(YB + X));
    __m128i Cb = load16(CbA + X / 2), Cr = load16(CrA + X / 2);
    if constexpr (ChromaPair) {
      Cb = _mm_avg_epu8(Cb, load16(CbB + X / 2));
      Cr = _mm_avg_epu8(Cr, load16(CrB + X / 2));
    }
    const __m256i C = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi8(Cb, Cr)),
                                              _mm_unpackhi_epi8(Cb, Cr), 1);
    const __m256i Low = _mm256_unpacklo_epi8(Yv, C), High = _mm256_unpackhi_epi8(Yv, C);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(Dst + 2 * X), _mm256_permute2x128_si256(Low, High, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(Dst + 2 * X + 32), _mm256_permute2x128_si256(Low, High, 0x31));
  }
}


}  // namespace

// The row's last few pixels go through the SSE2 twin.
void yuy2BlendRow_avx2(const uint8_t *YA, const uint8_t *YB, const uint8_t *CbA, const uint8_t *CbB,
                       const uint8_t *CrA, const uint8_t *CrB, int Width, uint8_t *Dst) {
  int X = Width > 0 ? Width & ~31 : 0;
  if (YB)
    CbB ? yuy2BlendLoop<true, true>(YA, YB, CbA, CbB, CrA, CrB, X, Dst)
        : yuy2BlendLoop<true, false>(YA, YB, CbA, CbB, CrA, CrB, X, Dst);
  else
    CbB ? yuy2BlendLoop<false, true>(YA, YB, CbA, CbB, CrA, CrB, X, Dst)
        : yuy2BlendLoop<false, false>(YA, YB, CbA, CbB, CrA, CrB, X, Dst);
  if (Width - X >= 16) {
    yuy2Row16_sse2(YA + X, YB ? YB + X : nullptr, CbA + X / 2, CbB ? CbB + X / 2 : nullptr, CrA + X / 2,
                CrB ? CrB + X / 2 : nullptr, Dst + 2 * X);
    X += 16;
  }
  if (X < Width)
    yuy2BlendRow_sse2(YA + X, YB ? YB + X : nullptr, CbA + X / 2, CbB ? CbB + X / 2 : nullptr, CrA + X / 2,
                      CrB ? CrB + X / 2 : nullptr, Width - X, Dst + 2 * X);
}

// Two rows a step: the luma rows side by side in one register (the
// macroblock's rows are contiguous), their chroma pairs likewise, so that
// the in-lane interleave gives each row's pixels 0-7 and 8-15, which the
// lane permutes put together.
namespace {
template <MbRule Rule>
[[gnu::always_inline]] inline void mbBody(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr,
                                          const uint8_t *AboveCb, const uint8_t *AboveCr, uint8_t *Dst,
                                          ptrdiff_t Pitch) {
  static_assert(Rule != MbRule::DeInterlaced);
  __m128i P[8];
  mbChromaPairs(Cb, Cr, P);
  // Rows Row and Row + 1 with chroma pairs C0 and C1.
  auto pair = [&](int Row, __m128i C0, __m128i C1) {
    const __m256i Yv = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(Y + 16 * Row));
    const __m256i C = _mm256_inserti128_si256(_mm256_castsi128_si256(C0), C1, 1);
    const __m256i Low = _mm256_unpacklo_epi8(Yv, C), High = _mm256_unpackhi_epi8(Yv, C);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(Dst + Row * Pitch), _mm256_permute2x128_si256(Low, High, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(Dst + (Row + 1) * Pitch),
                        _mm256_permute2x128_si256(Low, High, 0x31));
  };
  if constexpr (Rule == MbRule::Progressive) {
    (void)AboveCb;
    (void)AboveCr;
    for (int R = 0; R < 16; R += 2)
      pair(R, P[R / 2], P[R / 2]);
  } else {
    pair(0, P[0], mbRow1Chroma(P, AboveCb, AboveCr));
    // Rows 4g + 2 and 4g + 3, then 4g + 4 and 4g + 5.
    for (int G = 0; G < 3; ++G) {
      pair(4 * G + 2, _mm_avg_epu8(P[2 * G], P[2 * G + 2]), P[2 * G + 1]);
      pair(4 * G + 4, P[2 * G + 2], _mm_avg_epu8(P[2 * G + 1], P[2 * G + 3]));
    }
    // Row 15 alone (row 14 waits for the macroblock below).
    const __m128i Yv = load16(Y + 16 * 15);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(Dst + 15 * Pitch),
                        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi8(Yv, P[7])),
                                                _mm_unpackhi_epi8(Yv, P[7]), 1));
  }
}

}  // namespace

void yuy2MbProgressive_avx2(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, uint8_t *Dst, ptrdiff_t Pitch) {
  mbBody<MbRule::Progressive>(Y, Cb, Cr, nullptr, nullptr, Dst, Pitch);
}

// The same steps as yuy2MbDeferred_sse2; only the body differs.
void yuy2MbInterlaced_avx2(uint8_t *Dst, const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, ptrdiff_t Pitch,
                           int X, int Yp, uint8_t *LineBuf, int LastRowY) {
  uint8_t *SavedY = LineBuf + 3 * X;
  uint8_t *SavedCb = SavedY + 16, *SavedCr = SavedY + 32;
  const bool First = Yp == 0;
  if (!First)
    yuy2Row16_sse2(SavedY, nullptr, SavedCb, Cb, SavedCr, Cr, Dst - 2 * Pitch);
  mbBody<MbRule::Interlaced>(Y, Cb, Cr, First ? nullptr : SavedCb + 8, First ? nullptr : SavedCr + 8, Dst, Pitch);
  if (Yp == LastRowY) {
    yuy2Row16_sse2(Y + 16 * 14, nullptr, Cb + 8 * 6, nullptr, Cr + 8 * 6, nullptr, Dst + 14 * Pitch);
    return;
  }
  auto copy16 = [](uint8_t *To, const uint8_t *From) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(To), _mm_loadu_si128(reinterpret_cast<const __m128i *>(From)));
  };
  copy16(SavedY, Y + 16 * 14);
  copy16(SavedCb, Cb + 8 * 6);
  copy16(SavedCr, Cr + 8 * 6);
}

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
