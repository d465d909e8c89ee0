// SSE2 twins of colour_kernels.cpp: eight pixels at a time in 16-bit lanes,
// with the same high-half products and the same clamps; the tail of a row
// that is not a multiple of eight goes through the plain kernel.
#include "recoder/decoder/colour_kernels.h"

#include <emmintrin.h>

namespace mvdec {

namespace {

struct Channels {
  __m128i R, G, B;  // eight 16-bit values each, 0..255 after packing
};

inline __m128i load8(const uint8_t *P) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(P)); }

// R, G and B of eight pixels, saturated to bytes in the low half of each
// register (packus of the 16-bit results).
inline Channels convert8(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr) {
  const __m128i Zero = _mm_setzero_si128();
  __m128i Yv = _mm_unpacklo_epi8(_mm_subs_epu8(load8(Y), _mm_set1_epi8(16)), Zero);
  __m128i L = _mm_add_epi16(_mm_mulhi_epi16(_mm_slli_epi16(Yv, 6), _mm_set1_epi16(9535)), _mm_set1_epi16(4));
  __m128i CbS = _mm_slli_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(load8(Cb), Zero), _mm_set1_epi16(128)), 6);
  __m128i CrS = _mm_slli_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(load8(Cr), Zero), _mm_set1_epi16(128)), 6);
  __m128i R = _mm_add_epi16(L, _mm_mulhi_epi16(CrS, _mm_set1_epi16(13074)));
  __m128i G = _mm_add_epi16(_mm_add_epi16(L, _mm_mulhi_epi16(CbS, _mm_set1_epi16(-3203))),
                            _mm_mulhi_epi16(CrS, _mm_set1_epi16(-6660)));
  __m128i B = _mm_add_epi16(L, _mm_mulhi_epi16(CbS, _mm_set1_epi16(16531)));
  // Arithmetic shift, then clamp to 0..255 through the unsigned pack and back.
  R = _mm_unpacklo_epi8(_mm_packus_epi16(_mm_srai_epi16(R, 3), Zero), Zero);
  G = _mm_unpacklo_epi8(_mm_packus_epi16(_mm_srai_epi16(G, 3), Zero), Zero);
  B = _mm_unpacklo_epi8(_mm_packus_epi16(_mm_srai_epi16(B, 3), Zero), Zero);
  return Channels{R, G, B};
}

inline void store(uint8_t *P, __m128i V) { _mm_storeu_si128(reinterpret_cast<__m128i *>(P), V); }

template <class Pack>
inline void pack8(const Channels &C, uint8_t *Dst);

template <>
inline void pack8<Pack32>(const Channels &C, uint8_t *Dst) {
  __m128i BG = _mm_or_si128(C.B, _mm_slli_epi16(C.G, 8));  // B, G bytes per pixel
  store(Dst, _mm_unpacklo_epi16(BG, C.R));                   // B G R 0
  store(Dst + 16, _mm_unpackhi_epi16(BG, C.R));
}

template <>
inline void pack8<Pack32R>(const Channels &C, uint8_t *Dst) {
  __m128i ZR = _mm_slli_epi16(C.R, 8);                    // 0, R
  __m128i GB = _mm_or_si128(C.G, _mm_slli_epi16(C.B, 8)); // G, B
  store(Dst, _mm_unpacklo_epi16(ZR, GB));
  store(Dst + 16, _mm_unpackhi_epi16(ZR, GB));
}

template <>
inline void pack8<Pack565>(const Channels &C, uint8_t *Dst) {
  __m128i W = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(C.R, 3), 11),
                                        _mm_slli_epi16(_mm_srli_epi16(C.G, 2), 5)),
                           _mm_srli_epi16(C.B, 3));
  store(Dst, W);
}

template <>
inline void pack8<Pack555>(const Channels &C, uint8_t *Dst) {
  __m128i W = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(C.R, 3), 10),
                                        _mm_slli_epi16(_mm_srli_epi16(C.G, 3), 5)),
                           _mm_srli_epi16(C.B, 3));
  store(Dst, W);
}

template <>
inline void pack8<Pack24>(const Channels &C, uint8_t *Dst) {
  alignas(16) uint16_t R[8], G[8], B[8];
  _mm_store_si128(reinterpret_cast<__m128i *>(R), C.R);
  _mm_store_si128(reinterpret_cast<__m128i *>(G), C.G);
  _mm_store_si128(reinterpret_cast<__m128i *>(B), C.B);
  for (int I = 0; I < 8; ++I, Dst += 3) {
    Dst[0] = uint8_t(B[I]);
    Dst[1] = uint8_t(G[I]);
    Dst[2] = uint8_t(R[I]);
  }
}

}  // namespace

template <class Pack>
void convertRow_sse2(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, int Width, uint8_t *Dst) {
  int X = 0;
  for (; X + 8 <= Width; X += 8)
    pack8<Pack>(convert8(Y + X, Cb + X, Cr + X), Dst + X * Pack::Bytes);
  if (X < Width)
    convertRow_c<Pack>(Y + X, Cb + X, Cr + X, Width - X, Dst + X * Pack::Bytes);
}

template void convertRow_sse2<Pack24>(const uint8_t *, const uint8_t *, const uint8_t *, int, uint8_t *);
template void convertRow_sse2<Pack32>(const uint8_t *, const uint8_t *, const uint8_t *, int, uint8_t *);
template void convertRow_sse2<Pack32R>(const uint8_t *, const uint8_t *, const uint8_t *, int, uint8_t *);
template void convertRow_sse2<Pack565>(const uint8_t *, const uint8_t *, const uint8_t *, int, uint8_t *);
template void convertRow_sse2<Pack555>(const uint8_t *, const uint8_t *, const uint8_t *, int, uint8_t *);

void yuy2Row_sse2(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, int Width, uint8_t *Dst) {
  int X = 0;
  for (; X + 16 <= Width; X += 16) {
    __m128i Yv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(Y + X));
    __m128i C = _mm_unpacklo_epi8(load8(Cb + X / 2), load8(Cr + X / 2));  // Cb Cr pairs
    store(Dst + 2 * X, _mm_unpacklo_epi8(Yv, C));
    store(Dst + 2 * X + 16, _mm_unpackhi_epi8(Yv, C));
  }
  if (X < Width)
    yuy2Row_c(Y + X, Cb + X / 2, Cr + X / 2, Width - X, Dst + 2 * X);
}

namespace {
// Sixteen pixels a step; the blends are settled once per row.
template <bool LumaPair, bool ChromaPair>
void yuy2BlendLoop(const uint8_t *YA, const uint8_t *YB, const uint8_t *CbA, const uint8_t *CbB, const uint8_t *CrA,
                   const uint8_t *CrB, int Count, uint8_t *Dst) {
  for (int X = 0; X < Count; X += 16) {
    __m128i Yv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(YA + X));
    if constexpr (LumaPair)
      Yv = _mm_avg_epu8(Yv, _mm_loadu_si128(reinterpret_cast<const __m128i *>(YB + X)));
    __m128i Cb = load8(CbA + X / 2), Cr = load8(CrA + X / 2);
    if constexpr (ChromaPair) {
      Cb = _mm_avg_epu8(Cb, load8(CbB + X / 2));
      Cr = _mm_avg_epu8(Cr, load8(CrB + X / 2));
    }
    const __m128i C = _mm_unpacklo_epi8(Cb, Cr);
    store(Dst + 2 * X, _mm_unpacklo_epi8(Yv, C));
    store(Dst + 2 * X + 16, _mm_unpackhi_epi8(Yv, C));
  }
}
}  // namespace

void yuy2BlendRow_sse2(const uint8_t *YA, const uint8_t *YB, const uint8_t *CbA, const uint8_t *CbB,
                       const uint8_t *CrA, const uint8_t *CrB, int Width, uint8_t *Dst) {
  const int X = Width > 0 ? Width & ~15 : 0;
  if (YB)
    CbB ? yuy2BlendLoop<true, true>(YA, YB, CbA, CbB, CrA, CrB, X, Dst)
        : yuy2BlendLoop<true, false>(YA, YB, CbA, CbB, CrA, CrB, X, Dst);
  else
    CbB ? yuy2BlendLoop<false, true>(YA, YB, CbA, CbB, CrA, CrB, X, Dst)
        : yuy2BlendLoop<false, false>(YA, YB, CbA, CbB, CrA, CrB, X, Dst);
  if (X < Width)
    yuy2BlendRow_c(YA + X, YB ? YB + X : nullptr, CbA + X / 2, CbB ? CbB + X / 2 : nullptr, CrA + X / 2,
                   CrB ? CrB + X / 2 : nullptr, Width - X, Dst + 2 * X);
}

void averageRow_sse2(uint8_t *Dst, const uint8_t *A, const uint8_t *B, int Count) {
  int I = 0;
  for (; I + 16 <= Count; I += 16)
    store(Dst + I, _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(A + I)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i *>(B + I))));
  // The chroma rows of a macroblock are eight bytes.
  if (I + 8 <= Count) {
    _mm_storel_epi64(reinterpret_cast<__m128i *>(Dst + I), _mm_avg_epu8(load8(A + I), load8(B + I)));
    I += 8;
  }
  if (I < Count)
    averageRow_c(Dst + I, A + I, B + I, Count - I);
}

// Even and odd samples in 16-bit lanes; the unsigned 16-bit average rounds
// up as the plain kernel does, and the pack cannot saturate (both are at
// most 255).
void scaleRow2to1_sse2(uint8_t *Dst, const uint8_t *Src, int Count) {
  const __m128i Low = _mm_set1_epi16(0x00FF);
  int I = 0;
  for (; I + 16 <= Count; I += 16) {
    const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i *>(Src + 2 * I));
    const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i *>(Src + 2 * I + 16));
    const __m128i SumA = _mm_avg_epu16(_mm_and_si128(A, Low), _mm_srli_epi16(A, 8));
    const __m128i SumB = _mm_avg_epu16(_mm_and_si128(B, Low), _mm_srli_epi16(B, 8));
    store(Dst + I, _mm_packus_epi16(SumA, SumB));
  }
  if (I < Count)
    scale_row_2to1(Dst + I, Src + 2 * I, Count - I);
}

}  // namespace mvdec

#include "recoder/decoder/chroma_blend.h"

namespace mvdec {

namespace {

// The byte-average set's blend of eight or sixteen samples, as blendEven,
// for the weights WA * 8 + WB.
template <int Weights>
inline __m128i blendBytes(__m128i A, __m128i B) {
  const __m128i M = _mm_avg_epu8(A, B);
  switch (Weights) {
  case 3 * 8 + 1: return _mm_avg_epu8(A, M);
  case 1 * 8 + 3: return _mm_avg_epu8(B, M);
  case 5 * 8 + 3: return _mm_avg_epu8(_mm_avg_epu8(A, M), M);
  case 3 * 8 + 5: return _mm_avg_epu8(_mm_avg_epu8(B, M), M);
  case 7 * 8 + 1: return _mm_avg_epu8(A, _mm_avg_epu8(A, M));
  case 1 * 8 + 7: return _mm_avg_epu8(B, _mm_avg_epu8(B, M));
  default: return M;
  }
}

inline int log2Of(int D) { return D == 2 ? 1 : D == 4 ? 2 : 3; }

// The eight columns after P's first, the row's last column repeated when
// P's group is the row's last.
inline __m128i nextColumns(const uint8_t *P, bool LastGroup) {
  if (!LastGroup)
    return load8(P + 1);
  const __m128i V = load8(P);
  return _mm_or_si128(_mm_srli_si128(V, 1), _mm_slli_si128(_mm_srli_si128(V, 7), 7));
}

// Eight columns a step (sixteen pixels), the last group of a row with its
// last column repeated; Blend (A, An, B, Bn) gives the even and the odd
// samples. Returns the pixels done.
template <class BlendFn>
inline int upsampleGroups(const ChromaRows &Rows, int X0, int Count, uint8_t *Out, BlendFn Blend) {
  int Done = 0;
  for (int I = X0 / 2; I + 8 <= Rows.Columns && Done + 16 <= Count; I += 8, Done += 16) {
    const bool LastGroup = I + 8 == Rows.Columns;
    __m128i Even, Odd;
    Blend(Rows.A + I, Rows.B + I, LastGroup, Even, Odd);
    store(Out + Done, _mm_unpacklo_epi8(Even, Odd));
  }
  return Done;
}

template <int Weights>
inline int upsampleBytes(const ChromaRows &Rows, int X0, int Count, uint8_t *Out) {
  return upsampleGroups(Rows, X0, Count, Out,
                        [](const uint8_t *A, const uint8_t *B, bool Last, __m128i &Even, __m128i &Odd) {
                          const __m128i Av = load8(A), Bv = load8(B);
                          Even = blendBytes<Weights>(Av, Bv);
                          Odd = blendBytes<Weights>(_mm_avg_epu8(Av, nextColumns(A, Last)),
                                                    _mm_avg_epu8(Bv, nextColumns(B, Last)));
                        });
}

}  // namespace

// The weights are settled once per row, outside the loop; a row's odd few
// columns, and weights the sets do not use, go through the plain twin.
// Nothing past a chroma row is read.
template <bool ByteAverage>
void upsampleChroma_sse2(const ChromaRows &Rows, int X0, int Count, uint8_t *Out) {
  const int Den = Rows.WA + Rows.WB;
  int Done = 0;
  if (X0 & 1) {
    Done = 0;
  } else if (Rows.WB == 0) {
    Done = upsampleGroups(Rows, X0, Count, Out,
                          [](const uint8_t *A, const uint8_t *, bool Last, __m128i &Even, __m128i &Odd) {
                            Even = load8(A);
                            Odd = _mm_avg_epu8(Even, nextColumns(A, Last));
                          });
  } else if constexpr (ByteAverage) {
    switch (Rows.WA * 8 + Rows.WB) {
    case 1 * 8 + 1: Done = upsampleBytes<1 * 8 + 1>(Rows, X0, Count, Out); break;
    case 3 * 8 + 1: Done = upsampleBytes<3 * 8 + 1>(Rows, X0, Count, Out); break;
    case 1 * 8 + 3: Done = upsampleBytes<1 * 8 + 3>(Rows, X0, Count, Out); break;
    case 5 * 8 + 3: Done = upsampleBytes<5 * 8 + 3>(Rows, X0, Count, Out); break;
    case 3 * 8 + 5: Done = upsampleBytes<3 * 8 + 5>(Rows, X0, Count, Out); break;
    case 7 * 8 + 1: Done = upsampleBytes<7 * 8 + 1>(Rows, X0, Count, Out); break;
    case 1 * 8 + 7: Done = upsampleBytes<1 * 8 + 7>(Rows, X0, Count, Out); break;
    default: break;
    }
  } else if (Den == 2 || Den == 4 || Den == 8) {
    const __m128i Zero = _mm_setzero_si128();
    const int Shift = log2Of(Den);
    const __m128i WA = _mm_set1_epi16(int16_t(Rows.WA)), WB = _mm_set1_epi16(int16_t(Rows.WB));
    const __m128i HalfDen = _mm_set1_epi16(int16_t(Den / 2)), FullDen = _mm_set1_epi16(int16_t(Den));
    Done = upsampleGroups(Rows, X0, Count, Out,
                          [&](const uint8_t *A, const uint8_t *B, bool Last, __m128i &Even, __m128i &Odd) {
                            const __m128i A16 = _mm_unpacklo_epi8(load8(A), Zero);
                            const __m128i B16 = _mm_unpacklo_epi8(load8(B), Zero);
                            const __m128i An16 = _mm_unpacklo_epi8(nextColumns(A, Last), Zero);
                            const __m128i Bn16 = _mm_unpacklo_epi8(nextColumns(B, Last), Zero);
                            const __m128i E = _mm_add_epi16(_mm_mullo_epi16(A16, WA), _mm_mullo_epi16(B16, WB));
                            const __m128i En = _mm_add_epi16(_mm_mullo_epi16(An16, WA), _mm_mullo_epi16(Bn16, WB));
                            Even = _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(E, HalfDen), Shift), Zero);
                            Odd = _mm_packus_epi16(
                                _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(E, En), FullDen), Shift + 1), Zero);
                          });
  }
  if (Done < Count)
    upsampleChroma_c<ByteAverage>(Rows, X0 + Done, Count - Done, Out + Done);
}

template void upsampleChroma_sse2<false>(const ChromaRows &, int, int, uint8_t *);
template void upsampleChroma_sse2<true>(const ChromaRows &, int, int, uint8_t *);

}  // namespace mvdec
