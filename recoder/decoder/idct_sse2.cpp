// SSE2 twin of idct.cpp: the same formula on eight lanes at once, all eight
// rows in the first pass and all eight columns in the second, so it needs no
// group skipping (a group of zero rows transforms to zeros either way).
#include "recoder/decoder/dsp.h"

#include <emmintrin.h>

#include "recoder/decoder/idct_kernel.h"

namespace mvdec {

namespace {
struct Sse2Ops {
  using V = __m128i;
  static V add(V A, V B) { return _mm_adds_epi16(A, B); }
  static V sub(V A, V B) { return _mm_subs_epi16(A, B); }
  static V mulHigh(V A, int16_t K) { return _mm_mulhi_epi16(A, _mm_set1_epi16(K)); }
  static V shl1(V A) { return _mm_slli_epi16(A, 1); }
};
}  // namespace

static inline void transpose8(__m128i R[8]) {
  __m128i A0 = _mm_unpacklo_epi16(R[0], R[1]), A1 = _mm_unpackhi_epi16(R[0], R[1]);
  __m128i A2 = _mm_unpacklo_epi16(R[2], R[3]), A3 = _mm_unpackhi_epi16(R[2], R[3]);
  __m128i A4 = _mm_unpacklo_epi16(R[4], R[5]), A5 = _mm_unpackhi_epi16(R[4], R[5]);
  __m128i A6 = _mm_unpacklo_epi16(R[6], R[7]), A7 = _mm_unpackhi_epi16(R[6], R[7]);
  __m128i B0 = _mm_unpacklo_epi32(A0, A2), B1 = _mm_unpackhi_epi32(A0, A2);
  __m128i B2 = _mm_unpacklo_epi32(A1, A3), B3 = _mm_unpackhi_epi32(A1, A3);
  __m128i B4 = _mm_unpacklo_epi32(A4, A6), B5 = _mm_unpackhi_epi32(A4, A6);
  __m128i B6 = _mm_unpacklo_epi32(A5, A7), B7 = _mm_unpackhi_epi32(A5, A7);
  R[0] = _mm_unpacklo_epi64(B0, B4);
  R[1] = _mm_unpackhi_epi64(B0, B4);
  R[2] = _mm_unpacklo_epi64(B1, B5);
  R[3] = _mm_unpackhi_epi64(B1, B5);
  R[4] = _mm_unpacklo_epi64(B2, B6);
  R[5] = _mm_unpackhi_epi64(B2, B6);
  R[6] = _mm_unpacklo_epi64(B3, B7);
  R[7] = _mm_unpackhi_epi64(B3, B7);
}

// Leaves in Out[r] the eight rounded samples of row r, and clears the block.
static inline void idctRows(int16_t *Block, __m128i Out[8]) {
  __m128i *B = reinterpret_cast<__m128i *>(Block);
  __m128i L[8];
  for (int I = 0; I < 8; ++I)
    L[I] = _mm_loadu_si128(B + I);
  // Internal row c holds column c (lanes 0-3) and column c + 4 (lanes 4-7)
  // of coefficient rows 0-3; internal row c + 4 the same for rows 4-7.
  __m128i X[8], Y[8];
  for (int C = 0; C < 4; ++C) {
    X[C] = _mm_unpacklo_epi64(L[C], L[C + 4]);
    X[C + 4] = _mm_unpackhi_epi64(L[C], L[C + 4]);
  }
  idct1d<Sse2Ops>(X, Y);  // Y[k] lane r: output k of coefficient row r
  transpose8(Y);          // Y[r] lane k
  idct1d<Sse2Ops>(Y, Out);
  const __m128i Round = _mm_set1_epi16(32);
  for (int R = 0; R < 8; ++R)
    Out[R] = _mm_srai_epi16(_mm_adds_epi16(Out[R], Round), 6);
  const __m128i Zero = _mm_setzero_si128();
  for (int I = 0; I < 8; ++I)
    _mm_storeu_si128(B + I, Zero);
}

void idctPut_sse2(int16_t *Block, uint32_t Mask, uint8_t *Dst, ptrdiff_t Stride) {
  if (idctDcOnly(Block, Mask)) {
    __m128i V = _mm_set1_epi16(static_cast<int16_t>(idctDcValue(Block[0])));
    V = _mm_packus_epi16(V, V);
    Block[0] = 0;
    for (int R = 0; R < 8; ++R, Dst += Stride)
      _mm_storel_epi64(reinterpret_cast<__m128i *>(Dst), V);
    return;
  }
  __m128i Out[8];
  idctRows(Block, Out);
  for (int R = 0; R < 8; ++R, Dst += Stride)
    _mm_storel_epi64(reinterpret_cast<__m128i *>(Dst), _mm_packus_epi16(Out[R], Out[R]));
}

void idctAdd_sse2(int16_t *Block, uint32_t Mask, const uint8_t *Pred, ptrdiff_t PredStride, uint8_t *Dst,
                  ptrdiff_t Stride) {
  __m128i Out[8];
  if (idctDcOnly(Block, Mask)) {
    __m128i V = _mm_set1_epi16(static_cast<int16_t>(idctDcValue(Block[0])));
    for (__m128i &O : Out)
      O = V;
    Block[0] = 0;
  } else {
    idctRows(Block, Out);
  }
  const __m128i Zero = _mm_setzero_si128();
  for (int R = 0; R < 8; ++R, Dst += Stride, Pred += PredStride) {
    __m128i P = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(Pred)), Zero);
    __m128i S = _mm_adds_epi16(Out[R], P);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(Dst), _mm_packus_epi16(S, S));
  }
}

}  // namespace mvdec
