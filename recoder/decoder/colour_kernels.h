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
// Built with AVX2 code generation; called only where the processor has it.
template <class Pack>
void convertRow_avx2(const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, int Width, uint8_t *Dst);
void scaleRow2to1_avx2(uint8_t *Dst, const uint8_t *Src, int Count);
void yuy2BlendRow_avx2(const uint8_t *YA, const uint8_t *YB, const uint8_t *CbA, const uint8_t *CbB,
                       const uint8_t *CrA, const uint8_t *CrB, int Width, uint8_t *Dst);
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
