// The row kernels of the output routines: Y'CbCr to RGB conversion and
// packing of a row whose chroma is already up-sampled to one sample per
// pixel, packed-YUV interleaving, the rounded-up average of two rows, and
// the 2:1 row scaler (the rounded-up average of each pair of samples).
// Each has a plain C++ twin and an SIMD twin with identical output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "recoder/decoder/chroma_blend.h"

namespace mvdec {

// Pixel layouts of the RGB formats.
struct Pack24 {
  static constexpr int Bytes = 3;
  static void put(uint8_t *P, int R, int G, int B) {
    P[0] = uint8_t(B);
    P[1] = uint8_t(G);
    P[2] = uint8_t(R);
  }
};
struct Pack32 {
  static constexpr int Bytes = 4;
  static void put(uint8_t *P, int R, int G, int B) {
    P[0] = uint8_t(B);
    P[1] = uint8_t(G);
    P[2] = uint8_t(R);
    P[3] = 0;
  }
};
struct Pack32R {
  static constexpr int Bytes = 4;
  static void put(uint8_t *P, int R, int G, int B) {
    P[0] = 0;
    P[1] = uint8_t(R);
    P[2] = uint8_t(G);
    P[3] = uint8_t(B);
  }
};
// 16-bit formats keep the high bits of each channel, little-endian words.
struct Pack565 {
  static constexpr int Bytes = 2;
  static void put(uint8_t *P, int R, int G, int B) {
    unsigned W = ((unsigned(R) >> 3) << 11) | ((unsigned(G) >> 2) << 5) | (unsigned(B) >> 3);
    P[0] = uint8_t(W);
    P[1] = uint8_t(W >> 8);
  }
};
struct Pack555 {
  static constexpr int Bytes = 2;
  static void put(uint8_t *P, int R, int G, int B) {
    unsigned W = ((unsigned(R) >> 3) << 10) | ((unsigned(G) >> 3) << 5) | (unsigned(B) >> 3);
    P[0] = uint8_t(W);
    P[1] = uint8_t(W >> 8);
  }
};

// Kernels for one packing: Cb and Cr hold one sample per pixel.
template <class Pack>
void convertRow_c(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, int Width, uint8_t *Dst);
// Packed YUV: Cb and Cr hold one sample per pixel pair.
void yuy2Row_c(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, int Width, uint8_t *Dst);
void averageRow_c(uint8_t *Dst, const uint8_t *A, const uint8_t *B, int Count);
// Dst[I] = (Src[2I] + Src[2I + 1] + 1) >> 1 for I below Count.
void scale_row_2to1(uint8_t *Dst, const uint8_t *Src, int Count);
// A row of packed YUV with its vertical blends in one pass: luma row YA, or
// the rounded-up average of YA and YB; chroma rows CbA and CrA of Width / 2
// samples, or their rounded-up averages with CbB and CrB. A null B takes A
// alone. Writes Width & ~1 pixels, as yuy2Row does.
void yuy2BlendRow_c(const uint8_t *YA, const uint8_t *YB, const uint8_t *CbA, const uint8_t *CbB, const uint8_t *CrA,
                    const uint8_t *CrB, int Width, uint8_t *Dst);
// Sixteen pixels of packed YUV (a macroblock's row): luma row YA, or the
// rounded-up average of YA and YB; chroma rows CbA and CrA of eight
// samples, or their averages with CbB and CrB. A null B takes A alone.
void yuy2Row16_c(const uint8_t *YA, const uint8_t *YB, const uint8_t *CbA, const uint8_t *CbB, const uint8_t *CrA,
                 const uint8_t *CrB, uint8_t *Dst);

#if defined(__x86_64__)
template <class Pack>
void convertRow_sse2(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, int Width, uint8_t *Dst);
void yuy2Row_sse2(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, int Width, uint8_t *Dst);
void averageRow_sse2(uint8_t *Dst, const uint8_t *A, const uint8_t *B, int Count);
void scaleRow2to1_sse2(uint8_t *Dst, const uint8_t *Src, int Count);
void yuy2BlendRow_sse2(const uint8_t *YA, const uint8_t *YB, const uint8_t *CbA, const uint8_t *CbB,
                       const uint8_t *CrA, const uint8_t *CrB, int Width, uint8_t *Dst);
// Inline, as it runs sixteen times per macroblock; static, so that each
// file has its own copy (the AVX2 files must not lend theirs).
static inline void yuy2Row16_sse2(const uint8_t *YA, const uint8_t *YB, const uint8_t *CbA, const uint8_t *CbB,
                                  const uint8_t *CrA, const uint8_t *CrB, uint8_t *Dst) {
  auto load8 = [](const uint8_t *P) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(P)); };
  __m128i Y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(YA));
  if (YB)
    Y = _mm_avg_epu8(Y, _mm_loadu_si128(reinterpret_cast<const __m128i *>(YB)));
  __m128i Cb = load8(CbA), Cr = load8(CrA);
  if (CbB) {
    Cb = _mm_avg_epu8(Cb, load8(CbB));
    Cr = _mm_avg_epu8(Cr, load8(CrB));
  }
  const __m128i C = _mm_unpacklo_epi8(Cb, Cr);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(Dst), _mm_unpacklo_epi8(Y, C));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(Dst + 16), _mm_unpackhi_epi8(Y, C));
}
// The rows of a macroblock of packed YUV that need nothing outside it, by
// the progressive, interlaced or de-interlaced rule: the eight chroma rows
// are interleaved once and each blend of two of them is formed once,
// instead of per output row. Y is 16 x 16 (stride 16), Cb and Cr 8 x 8
// (stride 8); AboveCb and AboveCr are chroma row 7 of the macroblock above,
// or null in the picture's first macroblock row (interlaced only).
// Progressive: all sixteen rows; interlaced: rows 0-13 and 15 (row 14
// waits for the macroblock below); de-interlaced: rows 0-13.
enum class MbRule { Progressive, Interlaced, DeInterlaced };

// P[I]: a macroblock's chroma row I as the Cb, Cr pairs of a packed row.
static inline void mbChromaPairs(const uint8_t *Cb, const uint8_t *Cr, __m128i P[8]) {
  for (int J = 0; J < 4; ++J) {
    const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i *>(Cb + 16 * J));
    const __m128i R = _mm_loadu_si128(reinterpret_cast<const __m128i *>(Cr + 16 * J));
    P[2 * J] = _mm_unpacklo_epi8(B, R);
    P[2 * J + 1] = _mm_unpackhi_epi8(B, R);
  }
}
// The chroma of interlaced row 1: chroma row 1 blended with row 7 of the
// macroblock above (AboveCb, AboveCr), or row 1 alone in the first row.
static inline __m128i mbRow1Chroma(const __m128i P[8], const uint8_t *AboveCb, const uint8_t *AboveCr) {
  if (!AboveCb)
    return P[1];
  return _mm_avg_epu8(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(AboveCb)),
                                        _mm_loadl_epi64(reinterpret_cast<const __m128i *>(AboveCr))),
                      P[1]);
}

template <MbRule Rule>
static inline void yuy2MbBody_sse2(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, const uint8_t *AboveCb,
                                   const uint8_t *AboveCr, uint8_t *Dst, ptrdiff_t Pitch) {
  auto load16 = [](const uint8_t *P) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(P)); };
  __m128i P[8];
  mbChromaPairs(Cb, Cr, P);
  auto row = [&](int Row, __m128i Yv, __m128i C) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(Dst + Row * Pitch), _mm_unpacklo_epi8(Yv, C));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(Dst + Row * Pitch + 16), _mm_unpackhi_epi8(Yv, C));
  };
  auto luma = [&](int Row) { return load16(Y + 16 * Row); };
  if constexpr (Rule == MbRule::Progressive) {
    (void)AboveCb;
    (void)AboveCr;
    for (int R = 0; R < 16; ++R)
      row(R, luma(R), P[R / 2]);
  } else if constexpr (Rule == MbRule::Interlaced) {
    // Row 4g + 2 blends its field's chroma rows 2g and 2g + 2, row 4g + 1
    // rows 2g - 1 and 2g + 1; the others take row 2g or 2g + 1 alone.
    row(0, luma(0), P[0]);
    row(1, luma(1), mbRow1Chroma(P, AboveCb, AboveCr));
    for (int G = 0; G < 4; ++G) {
      if (G > 0) {
        row(4 * G, luma(4 * G), P[2 * G]);
        row(4 * G + 1, luma(4 * G + 1), _mm_avg_epu8(P[2 * G - 1], P[2 * G + 1]));
      }
      if (G < 3)
        row(4 * G + 2, luma(4 * G + 2), _mm_avg_epu8(P[2 * G], P[2 * G + 2]));
      row(4 * G + 3, luma(4 * G + 3), P[2 * G + 1]);
    }
  } else {
    // The top field alone: odd rows average the luma rows around them, and
    // rows 4g + 2, 4g + 3 blend chroma rows 2g and 2g + 2.
    (void)AboveCb;
    (void)AboveCr;
    for (int G = 0; G < 4; ++G) {
      const __m128i Top = luma(4 * G), Mid = luma(4 * G + 2);
      row(4 * G, Top, P[2 * G]);
      row(4 * G + 1, _mm_avg_epu8(Top, Mid), P[2 * G]);
      if (G < 3) {
        const __m128i Mixed = _mm_avg_epu8(P[2 * G], P[2 * G + 2]);
        row(4 * G + 2, Mid, Mixed);
        row(4 * G + 3, _mm_avg_epu8(Mid, luma(4 * G + 4)), Mixed);
      }
    }
  }
}
// A macroblock of packed YUV by the interlaced or de-interlaced rule, as
// the routine table's deferring macroblock routines take it (output_routines.h):
// first the rows of the macroblock above that waited for this one, then
// this one's rows; the rows that wait for the macroblock below keep what
// they need in the line buffer (48 bytes at 3 * X: luma row 14, then
// chroma rows 6 and 7 of Cb, then of Cr), unless this is the last row.
template <MbRule Rule>
static inline void yuy2MbDeferred_sse2(uint8_t *Dst, const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr,
                                       ptrdiff_t Pitch, int X, int Yp, uint8_t *LineBuf, int LastRowY) {
  constexpr bool Interlaced = Rule == MbRule::Interlaced;
  uint8_t *SavedY = LineBuf + 3 * X;
  uint8_t *SavedCb = SavedY + 16, *SavedCr = SavedY + 32;
  const bool First = Yp == 0;
  if (!First) {
    yuy2Row16_sse2(SavedY, nullptr, SavedCb, Cb, SavedCr, Cr, Dst - 2 * Pitch);
    if (!Interlaced)
      yuy2Row16_sse2(SavedY, Y, SavedCb, Cb, SavedCr, Cr, Dst - Pitch);
  }
  yuy2MbBody_sse2<Rule>(Y, Cb, Cr, First ? nullptr : SavedCb + 8, First ? nullptr : SavedCr + 8, Dst, Pitch);
  if (Yp == LastRowY) {
    // No macroblock below: its rows repeat the last of their field.
    yuy2Row16_sse2(Y + 16 * 14, nullptr, Cb + 8 * 6, nullptr, Cr + 8 * 6, nullptr, Dst + 14 * Pitch);
    if (!Interlaced)
      yuy2Row16_sse2(Y + 16 * 14, nullptr, Cb + 8 * 6, nullptr, Cr + 8 * 6, nullptr, Dst + 15 * Pitch);
    return;
  }
  auto copy16 = [](uint8_t *To, const uint8_t *From) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(To), _mm_loadu_si128(reinterpret_cast<const __m128i *>(From)));
  };
  copy16(SavedY, Y + 16 * 14);
  copy16(SavedCb, Cb + 8 * 6);
  copy16(SavedCr, Cr + 8 * 6);
}
// Built with AVX2 code generation; called only where the processor has it.
template <class Pack>
void convertRow_avx2(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, int Width, uint8_t *Dst);
void scaleRow2to1_avx2(uint8_t *Dst, const uint8_t *Src, int Count);
void yuy2BlendRow_avx2(const uint8_t *YA, const uint8_t *YB, const uint8_t *CbA, const uint8_t *CbB,
                       const uint8_t *CrA, const uint8_t *CrB, int Width, uint8_t *Dst);
// As yuy2MbBody_sse2 by the progressive rule and yuy2MbDeferred_sse2 by
// the interlaced one, two rows a step (the de-interlaced rule, whose rows
// share no luma load, stays with SSE2).
void yuy2MbProgressive_avx2(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, uint8_t *Dst, ptrdiff_t Pitch);
void yuy2MbInterlaced_avx2(uint8_t *Dst, const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, ptrdiff_t Pitch,
                           int X, int Yp, uint8_t *LineBuf, int LastRowY);
// One pass over a 16-bit RGB row: the chroma of Cb and Cr up-sampled and
// converted without an up-sampled row in between (luma row YA, or the
// rounded-up average of YA and YB). Where the weights allow, does the row
// (rows of at least 32 pixels; an odd width's last pixel excepted) and
// answers how many pixels it wrote; the caller up-samples and converts the
// rest. Same pixels as the two steps; nothing past a chroma row is read.
template <class Pack, bool ByteAverage>
int upsampleConvertRow_avx2(const uint8_t *YA, const uint8_t *YB, const ChromaRows &Cb, const ChromaRows &Cr,
                            int Width, uint8_t *Dst);
#endif

// The kernels as a type, so that the routine tables can be instantiated for
// either twin.
struct PlainKernels {
  // No whole-macroblock packed-YUV kernel: the rows go through yuy2Mb.
  static constexpr bool kMbBody = false;
  template <class Pack>
  static void convert(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, int Width, uint8_t *Dst) {
    convertRow_c<Pack>(Y, Cb, Cr, Width, Dst);
  }
  static void yuy2(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, int Width, uint8_t *Dst) {
    yuy2Row_c(Y, Cb, Cr, Width, Dst);
  }
  static void yuy2Blend(const uint8_t *YA, const uint8_t *YB, const uint8_t *CbA, const uint8_t *CbB,
                        const uint8_t *CrA, const uint8_t *CrB, int Width, uint8_t *Dst) {
    yuy2BlendRow_c(YA, YB, CbA, CbB, CrA, CrB, Width, Dst);
  }
  static void average(uint8_t *Dst, const uint8_t *A, const uint8_t *B, int Count) { averageRow_c(Dst, A, B, Count); }
  static constexpr void (*scale2to1)(uint8_t *, const uint8_t *, int) = scale_row_2to1;
  template <bool ByteAverage>
  static void upsample(const ChromaRows &Rows, int X0, int Count, uint8_t *Out) {
    upsampleChroma_c<ByteAverage>(Rows, X0, Count, Out);
  }
  static void yuy2Mb(const uint8_t *YA, const uint8_t *YB, const uint8_t *CbA, const uint8_t *CbB, const uint8_t *CrA,
                     const uint8_t *CrB, uint8_t *Dst) {
    yuy2Row16_c(YA, YB, CbA, CbB, CrA, CrB, Dst);
  }
  // The pixels of an RGB row done in one pass (none: up-sample, then convert).
  template <class Pack, bool ByteAverage>
  static int upsampleConvert(const uint8_t *, const uint8_t *, const ChromaRows &, const ChromaRows &, int, uint8_t *) {
    return 0;
  }
};

#if defined(__x86_64__)
struct Sse2Kernels {
  static constexpr bool kMbBody = true;
  template <MbRule Rule>
  static void yuy2MbBody(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, const uint8_t *AboveCb,
                         const uint8_t *AboveCr, uint8_t *Dst, ptrdiff_t Pitch) {
    yuy2MbBody_sse2<Rule>(Y, Cb, Cr, AboveCb, AboveCr, Dst, Pitch);
  }
  template <MbRule Rule>
  static void yuy2MbDeferred(uint8_t *Dst, const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, ptrdiff_t Pitch,
                             int X, int Yp, uint8_t *LineBuf, int LastRowY) {
    yuy2MbDeferred_sse2<Rule>(Dst, Y, Cb, Cr, Pitch, X, Yp, LineBuf, LastRowY);
  }
  template <class Pack>
  static void convert(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, int Width, uint8_t *Dst) {
    convertRow_sse2<Pack>(Y, Cb, Cr, Width, Dst);
  }
  static void yuy2(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, int Width, uint8_t *Dst) {
    yuy2Row_sse2(Y, Cb, Cr, Width, Dst);
  }
  static void yuy2Blend(const uint8_t *YA, const uint8_t *YB, const uint8_t *CbA, const uint8_t *CbB,
                        const uint8_t *CrA, const uint8_t *CrB, int Width, uint8_t *Dst) {
    yuy2BlendRow_sse2(YA, YB, CbA, CbB, CrA, CrB, Width, Dst);
  }
  static void average(uint8_t *Dst, const uint8_t *A, const uint8_t *B, int Count) {
    averageRow_sse2(Dst, A, B, Count);
  }
  static constexpr void (*scale2to1)(uint8_t *, const uint8_t *, int) = scaleRow2to1_sse2;
  template <bool ByteAverage>
  static void upsample(const ChromaRows &Rows, int X0, int Count, uint8_t *Out) {
    upsampleChroma_sse2<ByteAverage>(Rows, X0, Count, Out);
  }
  static void yuy2Mb(const uint8_t *YA, const uint8_t *YB, const uint8_t *CbA, const uint8_t *CbB, const uint8_t *CrA,
                     const uint8_t *CrB, uint8_t *Dst) {
    yuy2Row16_sse2(YA, YB, CbA, CbB, CrA, CrB, Dst);
  }
  template <class Pack, bool ByteAverage>
  static int upsampleConvert(const uint8_t *, const uint8_t *, const ChromaRows &, const ChromaRows &, int, uint8_t *) {
    return 0;
  }
};
#endif

#if defined(__x86_64__)
// The SSE2 kernels with the RGB conversion, the one-pass 16-bit RGB rows,
// the packed-YUV rows and the 2:1 scaler of AVX2.
struct Avx2Kernels : Sse2Kernels {
  template <MbRule Rule>
  static void yuy2MbBody(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, const uint8_t *AboveCb,
                         const uint8_t *AboveCr, uint8_t *Dst, ptrdiff_t Pitch) {
    if constexpr (Rule == MbRule::Progressive)
      yuy2MbProgressive_avx2(Y, Cb, Cr, Dst, Pitch);
    else
      yuy2MbBody_sse2<Rule>(Y, Cb, Cr, AboveCb, AboveCr, Dst, Pitch);
  }
  template <MbRule Rule>
  static void yuy2MbDeferred(uint8_t *Dst, const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, ptrdiff_t Pitch,
                             int X, int Yp, uint8_t *LineBuf, int LastRowY) {
    if constexpr (Rule == MbRule::Interlaced)
      yuy2MbInterlaced_avx2(Dst, Y, Cb, Cr, Pitch, X, Yp, LineBuf, LastRowY);
    else
      yuy2MbDeferred_sse2<Rule>(Dst, Y, Cb, Cr, Pitch, X, Yp, LineBuf, LastRowY);
  }
  static constexpr void (*scale2to1)(uint8_t *, const uint8_t *, int) = scaleRow2to1_avx2;
  static void yuy2Blend(const uint8_t *YA, const uint8_t *YB, const uint8_t *CbA, const uint8_t *CbB,
                        const uint8_t *CrA, const uint8_t *CrB, int Width, uint8_t *Dst) {
    yuy2BlendRow_avx2(YA, YB, CbA, CbB, CrA, CrB, Width, Dst);
  }
  template <class Pack>
  static void convert(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, int Width, uint8_t *Dst) {
    convertRow_avx2<Pack>(Y, Cb, Cr, Width, Dst);
  }
  template <class Pack, bool ByteAverage>
  static int upsampleConvert(const uint8_t *YA, const uint8_t *YB, const ChromaRows &Cb, const ChromaRows &Cr,
                             int Width, uint8_t *Dst) {
    if constexpr (std::is_same_v<Pack, Pack565> || std::is_same_v<Pack, Pack555>)
      return upsampleConvertRow_avx2<Pack, ByteAverage>(YA, YB, Cb, Cr, Width, Dst);
    else
      return 0;
  }
};
#endif

}  // namespace mvdec
