// Half-sample interpolation of 8-sample rows in SSE2: pavgb is exactly the
// round-up average of two samples; the four-sample average widens to 16 bits.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace vdec {

static inline __m128i load8(const uint8_t *P) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(P));
}
static inline void store8(uint8_t *P, __m128i V) {
  _mm_storel_epi64(reinterpret_cast<__m128i *>(P), V);
}

// One case of the half-sample filter for a whole block.
template <bool Hx, bool Hy>
static void interpolate8(const uint8_t *Src, ptrdiff_t SrcStride, uint8_t *Dst,
                         ptrdiff_t DstStride, int H) {
  const __m128i Zero = _mm_setzero_si128(), Two = _mm_set1_epi16(2);
  for (int J = 0; J < H; ++J, Src += SrcStride, Dst += DstStride) {
    if constexpr (!Hx && !Hy) {
      store8(Dst, load8(Src));
    } else if constexpr (!Hy) {
      store8(Dst, _mm_avg_epu8(load8(Src), load8(Src + 1)));
    } else if constexpr (!Hx) {
      store8(Dst, _mm_avg_epu8(load8(Src), load8(Src + SrcStride)));
    } else {
      __m128i A = _mm_unpacklo_epi8(load8(Src), Zero);
      __m128i B = _mm_unpacklo_epi8(load8(Src + 1), Zero);
      __m128i C = _mm_unpacklo_epi8(load8(Src + SrcStride), Zero);
      __m128i D = _mm_unpacklo_epi8(load8(Src + SrcStride + 1), Zero);
      __m128i Sum = _mm_add_epi16(_mm_add_epi16(A, B), _mm_add_epi16(C, D));
      Sum = _mm_srli_epi16(_mm_add_epi16(Sum, Two), 2);
      store8(Dst, _mm_packus_epi16(Sum, Zero));
    }
  }
}

static inline __m128i load16(const uint8_t *P) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(P));
}

// Sixteen samples a row: the four-sample average in two halves of eight.
template <bool Hx, bool Hy>
static void interpolate16(const uint8_t *Src, ptrdiff_t SrcStride, uint8_t *Dst,
                          ptrdiff_t DstStride, int H) {
  const __m128i Zero = _mm_setzero_si128(), Two = _mm_set1_epi16(2);
  for (int J = 0; J < H; ++J, Src += SrcStride, Dst += DstStride) {
    __m128i Out;
    if constexpr (!Hx && !Hy) {
      Out = load16(Src);
    } else if constexpr (!Hy) {
      Out = _mm_avg_epu8(load16(Src), load16(Src + 1));
    } else if constexpr (!Hx) {
      Out = _mm_avg_epu8(load16(Src), load16(Src + SrcStride));
    } else {
      const __m128i A = load16(Src), B = load16(Src + 1);
      const __m128i C = load16(Src + SrcStride), D = load16(Src + SrcStride + 1);
      __m128i Lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(A, Zero), _mm_unpacklo_epi8(B, Zero)),
                                 _mm_add_epi16(_mm_unpacklo_epi8(C, Zero), _mm_unpacklo_epi8(D, Zero)));
      __m128i Hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(A, Zero), _mm_unpackhi_epi8(B, Zero)),
                                 _mm_add_epi16(_mm_unpackhi_epi8(C, Zero), _mm_unpackhi_epi8(D, Zero)));
      Lo = _mm_srli_epi16(_mm_add_epi16(Lo, Two), 2);
      Hi = _mm_srli_epi16(_mm_add_epi16(Hi, Two), 2);
      Out = _mm_packus_epi16(Lo, Hi);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(Dst), Out);
  }
}

void interpolate16Sse2(const uint8_t *Src, ptrdiff_t SrcStride, int Hx, int Hy, uint8_t *Dst,
                       ptrdiff_t DstStride, int H) {
  switch ((Hx ? 1 : 0) | (Hy ? 2 : 0)) {
  case 0: return interpolate16<false, false>(Src, SrcStride, Dst, DstStride, H);
  case 1: return interpolate16<true, false>(Src, SrcStride, Dst, DstStride, H);
  case 2: return interpolate16<false, true>(Src, SrcStride, Dst, DstStride, H);
  default: return interpolate16<true, true>(Src, SrcStride, Dst, DstStride, H);
  }
}

void interpolate8Sse2(const uint8_t *Src, ptrdiff_t SrcStride, int Hx, int Hy, uint8_t *Dst,
                      ptrdiff_t DstStride, int H) {
  switch ((Hx ? 1 : 0) | (Hy ? 2 : 0)) {
  case 0: return interpolate8<false, false>(Src, SrcStride, Dst, DstStride, H);
  case 1: return interpolate8<true, false>(Src, SrcStride, Dst, DstStride, H);
  case 2: return interpolate8<false, true>(Src, SrcStride, Dst, DstStride, H);
  default: return interpolate8<true, true>(Src, SrcStride, Dst, DstStride, H);
  }
}

// Dst = pavgb(Dst, Src), one 8-sample row at a time.
void averageBlock8Sse2(uint8_t *Dst, ptrdiff_t Stride, const uint8_t *Src) {
  for (int R = 0; R < 8; ++R, Dst += Stride, Src += 8)
    store8(Dst, _mm_avg_epu8(load8(Dst), load8(Src)));
}

// First = pavgb(First, Second), sixteen bytes at a time.
void averageBlocksSse2(uint8_t *First, const uint8_t *Second, int Count) {
  int I = 0;
  for (; I + 16 <= Count; I += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(First + I),
                     _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(First + I)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i *>(Second + I))));
  for (; I < Count; ++I)
    First[I] = static_cast<uint8_t>((First[I] + Second[I] + 1) >> 1);
}

}  // namespace vdec
