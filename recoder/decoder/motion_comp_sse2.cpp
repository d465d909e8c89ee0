// SSE2 twin of motion_comp.cpp. Two-sample half-pels use the byte average
// (which rounds up, as the plain code does); the four-sample case widens to
// 16 bits so that it is exactly (a + b + c + d + 2) >> 2. Every load covers
// only the bytes the plain code reads.
#include "recoder/decoder/dsp.h"

#include <emmintrin.h>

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

static inline __m128i avg4(__m128i A, __m128i B, __m128i C, __m128i D) {
  const __m128i Zero = _mm_setzero_si128();
  const __m128i Two = _mm_set1_epi16(2);
  __m128i Lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(A, Zero), _mm_unpacklo_epi8(B, Zero)),
                             _mm_add_epi16(_mm_unpacklo_epi8(C, Zero), _mm_unpacklo_epi8(D, Zero)));
  __m128i Hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(A, Zero), _mm_unpackhi_epi8(B, Zero)),
                             _mm_add_epi16(_mm_unpackhi_epi8(C, Zero), _mm_unpackhi_epi8(D, Zero)));
  Lo = _mm_srli_epi16(_mm_add_epi16(Lo, Two), 2);
  Hi = _mm_srli_epi16(_mm_add_epi16(Hi, Two), 2);
  return _mm_packus_epi16(Lo, Hi);
}

template <int Width, int Phase>
static void predict_sse2(uint8_t *Dst, ptrdiff_t DstStride, const uint8_t *Src, ptrdiff_t SrcStride,
                         int Rows) {
  if (Phase == 0) {
    for (int R = 0; R < Rows; ++R, Dst += DstStride, Src += SrcStride)
      store(Dst, load(Src, Width), Width);
  } else if (Phase == 1) {
    for (int R = 0; R < Rows; ++R, Dst += DstStride, Src += SrcStride)
      store(Dst, _mm_avg_epu8(load(Src, Width), load(Src + 1, Width)), Width);
  } else if (Phase == 2) {
    __m128i Top = load(Src, Width);
    for (int R = 0; R < Rows; ++R, Dst += DstStride) {
      Src += SrcStride;
      __m128i Next = load(Src, Width);
      store(Dst, _mm_avg_epu8(Top, Next), Width);
      Top = Next;
    }
  } else {
    __m128i TopL = load(Src, Width), TopR = load(Src + 1, Width);
    for (int R = 0; R < Rows; ++R, Dst += DstStride) {
      Src += SrcStride;
      __m128i NextL = load(Src, Width), NextR = load(Src + 1, Width);
      store(Dst, avg4(TopL, TopR, NextL, NextR), Width);
      TopL = NextL;
      TopR = NextR;
    }
  }
}

void installPredict_sse2(PixelDsp &Dsp) {
  Dsp.predict[0][0] = predict_sse2<16, 0>;
  Dsp.predict[0][1] = predict_sse2<16, 1>;
  Dsp.predict[0][2] = predict_sse2<16, 2>;
  Dsp.predict[0][3] = predict_sse2<16, 3>;
  Dsp.predict[1][0] = predict_sse2<8, 0>;
  Dsp.predict[1][1] = predict_sse2<8, 1>;
  Dsp.predict[1][2] = predict_sse2<8, 2>;
  Dsp.predict[1][3] = predict_sse2<8, 3>;
}

void mccomb_sse2(uint8_t *A, const uint8_t *B) {
  for (int I = 0; I < kPredBytes; I += 16) {
    __m128i *PA = reinterpret_cast<__m128i *>(A + I);
    _mm_storeu_si128(PA, _mm_avg_epu8(_mm_loadu_si128(PA), _mm_loadu_si128(reinterpret_cast<const __m128i *>(B + I))));
  }
}

}  // namespace mvdec
