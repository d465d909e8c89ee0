// The SSE2 prediction kernels, shared by two files that build them: the
// SSE2 twin of motion_comp.cpp and, built for AVX2, the same kernels in the
// three-operand encoding, which needs no register copies around each
// average. Every function here is static, so each file keeps
// its own build of it.
//
// Two-sample half-pels use the byte average (which rounds up, as the plain
// code does); the four-sample case corrects the average of two byte
// averages to exactly (a + b + c + d + 2) >> 2. Every load covers only the
// bytes the plain code reads. Row counts are multiples of four (16 or 8
// luma rows, 8 or 4 chroma rows), so the loops unroll by four.
#pragma once

#include <emmintrin.h>

#include "recoder/decoder/dsp.h"

namespace mvdec {

static inline __m128i load(const uint8_t *P, int Width) {
  return Width == 16 ? _mm_loadu_si128(reinterpret_cast<const __m128i *>(P))
                     : _mm_loadl_epi64(reinterpret_cast<const __m128i *>(P));
}

static inline void store(uint8_t *P, __m128i V, int Width) {
  if (Width == 16)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(P), V);
  else
    _mm_storel_epi64(reinterpret_cast<__m128i *>(P), V);
}

// (a + b + c + d + 2) >> 2 from the rounded-up averages of the two pairs:
// their rounded-up average is one too high exactly when the low bits
// rounded up in a way the four-sample sum would not (a pair's sum was odd
// and the two averages differ in their low bit); checked for all 2^32
// inputs. Each row's pair average and its XOR carry over to the next row.
static inline __m128i avg4(__m128i HTop, __m128i XTop, __m128i HNext, __m128i XNext) {
  const __m128i Low = _mm_and_si128(_mm_and_si128(_mm_or_si128(XTop, XNext), _mm_xor_si128(HTop, HNext)),
                                    _mm_set1_epi8(1));
  return _mm_sub_epi8(_mm_avg_epu8(HTop, HNext), Low);
}

// Average: V is averaged into what P holds (the byte average rounds up).
template <int Width, bool Average>
static inline void put(uint8_t *P, __m128i V) {
  if (Average)
    V = _mm_avg_epu8(V, load(P, Width));
  store(P, V, Width);
}

template <int Width, int Phase, bool Average = false>
static void predict_sse2(uint8_t *Dst, ptrdiff_t DstStride, const uint8_t *Src, ptrdiff_t SrcStride,
                         int Rows) {
  if (Phase == 0) {
    #pragma GCC unroll 4
    for (int R = 0; R < Rows; ++R, Dst += DstStride, Src += SrcStride)
      put<Width, Average>(Dst, load(Src, Width));
  } else if (Phase == 1) {
    #pragma GCC unroll 4
    for (int R = 0; R < Rows; ++R, Dst += DstStride, Src += SrcStride)
      put<Width, Average>(Dst, _mm_avg_epu8(load(Src, Width), load(Src + 1, Width)));
  } else if (Phase == 2) {
    __m128i Top = load(Src, Width);
    #pragma GCC unroll 4
    for (int R = 0; R < Rows; ++R, Dst += DstStride) {
      Src += SrcStride;
      __m128i Next = load(Src, Width);
      put<Width, Average>(Dst, _mm_avg_epu8(Top, Next));
      Top = Next;
    }
  } else {
    __m128i L = load(Src, Width), R0 = load(Src + 1, Width);
    __m128i HTop = _mm_avg_epu8(L, R0), XTop = _mm_xor_si128(L, R0);
    #pragma GCC unroll 4
    for (int R = 0; R < Rows; ++R, Dst += DstStride) {
      Src += SrcStride;
      L = load(Src, Width);
      R0 = load(Src + 1, Width);
      const __m128i HNext = _mm_avg_epu8(L, R0), XNext = _mm_xor_si128(L, R0);
      put<Width, Average>(Dst, avg4(HTop, XTop, HNext, XNext));
      HTop = HNext;
      XTop = XNext;
    }
  }
}

// Both chroma blocks in one register: Cb's eight bytes in the low half, Cr's
// in the high half, so each step of predict_sse2<8, Phase> serves both.
static inline __m128i loadPair(const uint8_t *Cb, const uint8_t *Cr) {
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(Cb)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i *>(Cr)));
}

template <bool Average>
static inline void storePair(uint8_t *Cb, uint8_t *Cr, __m128i V) {
  if (Average)
    V = _mm_avg_epu8(V, loadPair(Cb, Cr));
  _mm_storel_epi64(reinterpret_cast<__m128i *>(Cb), V);
  _mm_storel_epi64(reinterpret_cast<__m128i *>(Cr), _mm_unpackhi_epi64(V, V));
}

template <int Phase, bool Average = false>
static void predictChroma_sse2(uint8_t *DstCb, uint8_t *DstCr, ptrdiff_t DstStride, const uint8_t *SrcCb,
                               const uint8_t *SrcCr, ptrdiff_t SrcStride, int Rows) {
  if (Phase == 0) {
    #pragma GCC unroll 4
    for (int R = 0; R < Rows; ++R, DstCb += DstStride, DstCr += DstStride, SrcCb += SrcStride, SrcCr += SrcStride)
      storePair<Average>(DstCb, DstCr, loadPair(SrcCb, SrcCr));
  } else if (Phase == 1) {
    #pragma GCC unroll 4
    for (int R = 0; R < Rows; ++R, DstCb += DstStride, DstCr += DstStride, SrcCb += SrcStride, SrcCr += SrcStride)
      storePair<Average>(DstCb, DstCr, _mm_avg_epu8(loadPair(SrcCb, SrcCr), loadPair(SrcCb + 1, SrcCr + 1)));
  } else if (Phase == 2) {
    __m128i Top = loadPair(SrcCb, SrcCr);
    #pragma GCC unroll 4
    for (int R = 0; R < Rows; ++R, DstCb += DstStride, DstCr += DstStride) {
      SrcCb += SrcStride;
      SrcCr += SrcStride;
      const __m128i Next = loadPair(SrcCb, SrcCr);
      storePair<Average>(DstCb, DstCr, _mm_avg_epu8(Top, Next));
      Top = Next;
    }
  } else {
    __m128i L = loadPair(SrcCb, SrcCr), R0 = loadPair(SrcCb + 1, SrcCr + 1);
    __m128i HTop = _mm_avg_epu8(L, R0), XTop = _mm_xor_si128(L, R0);
    #pragma GCC unroll 4
    for (int R = 0; R < Rows; ++R, DstCb += DstStride, DstCr += DstStride) {
      SrcCb += SrcStride;
      SrcCr += SrcStride;
      L = loadPair(SrcCb, SrcCr);
      R0 = loadPair(SrcCb + 1, SrcCr + 1);
      const __m128i HNext = _mm_avg_epu8(L, R0), XNext = _mm_xor_si128(L, R0);
      storePair<Average>(DstCb, DstCr, avg4(HTop, XTop, HNext, XNext));
      HTop = HNext;
      XTop = XNext;
    }
  }
}

// Fills the prediction slots of Dsp with this file's build of the kernels.
static inline void installPredictSimd(PixelDsp &Dsp) {
  Dsp.predictChroma[0] = predictChroma_sse2<0>;
  Dsp.predictChroma[1] = predictChroma_sse2<1>;
  Dsp.predictChroma[2] = predictChroma_sse2<2>;
  Dsp.predictChroma[3] = predictChroma_sse2<3>;
  Dsp.averageLuma[0] = predict_sse2<16, 0, true>;
  Dsp.averageLuma[1] = predict_sse2<16, 1, true>;
  Dsp.averageLuma[2] = predict_sse2<16, 2, true>;
  Dsp.averageLuma[3] = predict_sse2<16, 3, true>;
  Dsp.averageChroma[0] = predictChroma_sse2<0, true>;
  Dsp.averageChroma[1] = predictChroma_sse2<1, true>;
  Dsp.averageChroma[2] = predictChroma_sse2<2, true>;
  Dsp.averageChroma[3] = predictChroma_sse2<3, true>;
  Dsp.predict[0][0] = predict_sse2<16, 0>;
  Dsp.predict[0][1] = predict_sse2<16, 1>;
  Dsp.predict[0][2] = predict_sse2<16, 2>;
  Dsp.predict[0][3] = predict_sse2<16, 3>;
  Dsp.predict[1][0] = predict_sse2<8, 0>;
  Dsp.predict[1][1] = predict_sse2<8, 1>;
  Dsp.predict[1][2] = predict_sse2<8, 2>;
  Dsp.predict[1][3] = predict_sse2<8, 3>;
}

}  // namespace mvdec
