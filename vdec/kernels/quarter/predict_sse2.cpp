// The quarter-sample predictors of predict.cpp in SSE2: a row of 4 or 8
// samples widened to 16-bit lanes, where each weighting is exact (at most
// 4 x 255 + 2), so the results equal the plain kernels byte for byte.
#include "vdec/kernels/quarter/quarter.h"

#include <emmintrin.h>

#include <array>
#include <cstring>

namespace vdec::quarter {

namespace {

// W samples from P (4 or 8) in the low 16-bit lanes.
template <int W>
inline __m128i loadRow(const uint8_t *P) {
  const __m128i Zero = _mm_setzero_si128();
  if constexpr (W == 8)
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(P)), Zero);
  int32_t Four;
  std::memcpy(&Four, P, 4);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(Four), Zero);
}

// Stores the W samples of V at P; with Average, rounded up with what P
// holds (pavgb is exactly (a + b + 1) >> 1).
template <int W, bool Average>
inline void storeRow(uint8_t *P, __m128i V) {
  __m128i Bytes = _mm_packus_epi16(V, V);
  if constexpr (Average) {
    __m128i Old;
    if constexpr (W == 8) {
      Old = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(P));
    } else {
      int32_t Four;
      std::memcpy(&Four, P, 4);
      Old = _mm_cvtsi32_si128(Four);
    }
    Bytes = _mm_avg_epu8(Bytes, Old);
  }
  if constexpr (W == 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i *>(P), Bytes);
  } else {
    const int32_t Four = _mm_cvtsi128_si32(Bytes);
    std::memcpy(P, &Four, 4);
  }
}

// The weighting of a and b at fraction F (quarters) of the way to b.
template <int F>
inline __m128i interp(__m128i A, __m128i B) {
  const __m128i Two = _mm_set1_epi16(2);
  if constexpr (F == 0)
    return A;
  else if constexpr (F == 2)
    return _mm_avg_epu16(A, B);
  // 3 x Near + Far + 2, over 4.
  const __m128i Near = F == 1 ? A : B, Far = F == 1 ? B : A;
  const __m128i Sum = _mm_add_epi16(_mm_add_epi16(Near, Near), _mm_add_epi16(Near, Far));
  return _mm_srli_epi16(_mm_add_epi16(Sum, Two), 2);
}

// One source row interpolated across (sample W read only when Fx is not 0).
template <int Fx, int W>
inline __m128i horizontal(const uint8_t *Src) {
  if constexpr (Fx == 0)
    return loadRow<W>(Src);
  else
    return interp<Fx>(loadRow<W>(Src), loadRow<W>(Src + 1));
}

// predictFixed of predict.cpp, row for row; with Average the prediction is
// rounded up with what Dst holds as it is stored. Rows other than 0 fixes
// the height (2, 4 or 8, the ones the decoder asks for), so the row loop
// unrolls.
template <int Fx, int Fy, int W, bool Average, int Rows>
void predictFixedSse2(const uint8_t *Src, ptrdiff_t SrcStride, uint8_t *Dst, ptrdiff_t DstStride,
                      int H, bool LastRow) {
  if constexpr (Rows != 0)
    H = Rows;
  __m128i Above = horizontal<Fx, W>(Src);
#pragma GCC unroll 8
  for (int Y = 0; Y < H; ++Y, Src += SrcStride, Dst += DstStride) {
    const bool OwnRow = Fy == 0 || (LastRow && Y == H - 1);
    if (OwnRow) {
      storeRow<W, Average>(Dst, Above);
      if (Y + 1 < H)
        Above = horizontal<Fx, W>(Src + SrcStride);
      continue;
    }
    const __m128i Below = horizontal<Fx, W>(Src + SrcStride);
    storeRow<W, Average>(Dst, interp<Fy>(Above, Below));
    Above = Below;
  }
}

using Predictor = void (*)(const uint8_t *, ptrdiff_t, uint8_t *, ptrdiff_t, int, bool);

template <int Fx, int W, bool Average, int Rows>
constexpr Predictor predictorRow(int Fy) {
  return Fy == 0   ? predictFixedSse2<Fx, 0, W, Average, Rows>
         : Fy == 1 ? predictFixedSse2<Fx, 1, W, Average, Rows>
         : Fy == 2 ? predictFixedSse2<Fx, 2, W, Average, Rows>
                   : predictFixedSse2<Fx, 3, W, Average, Rows>;
}

// The sixteen predictors of one width and height, at 4 Fx + Fy.
template <int W, bool Average, int Rows>
constexpr std::array<Predictor, 16> predictorTable() {
  return {predictorRow<0, W, Average, Rows>(0), predictorRow<0, W, Average, Rows>(1),
          predictorRow<0, W, Average, Rows>(2), predictorRow<0, W, Average, Rows>(3),
          predictorRow<1, W, Average, Rows>(0), predictorRow<1, W, Average, Rows>(1),
          predictorRow<1, W, Average, Rows>(2), predictorRow<1, W, Average, Rows>(3),
          predictorRow<2, W, Average, Rows>(0), predictorRow<2, W, Average, Rows>(1),
          predictorRow<2, W, Average, Rows>(2), predictorRow<2, W, Average, Rows>(3),
          predictorRow<3, W, Average, Rows>(0), predictorRow<3, W, Average, Rows>(1),
          predictorRow<3, W, Average, Rows>(2), predictorRow<3, W, Average, Rows>(3)};
}

template <int W, bool Average = false>
void predictWidthSse2(const uint8_t *Src, ptrdiff_t SrcStride, int Fx, int Fy, uint8_t *Dst,
                      ptrdiff_t DstStride, int H, bool LastRow) {
  // Heights 2, 4 and 8, then any other.
  static constexpr std::array<Predictor, 16> kTables[4] = {
      predictorTable<W, Average, 2>(), predictorTable<W, Average, 4>(),
      predictorTable<W, Average, 8>(), predictorTable<W, Average, 0>()};
  const int Height = H == 2 ? 0 : H == 4 ? 1 : H == 8 ? 2 : 3;
  kTables[Height][4 * (Fx & 3) + (Fy & 3)](Src, SrcStride, Dst, DstStride, H, LastRow);
}

// Four samples at At of each chroma plane: Cb in lanes 0-3, Cr in 4-7.
inline __m128i loadPair(const uint8_t *Cb, const uint8_t *Cr, ptrdiff_t At) {
  int32_t B, R;
  std::memcpy(&B, Cb + At, 4);
  std::memcpy(&R, Cr + At, 4);
  const __m128i Both = _mm_unpacklo_epi32(_mm_cvtsi32_si128(B), _mm_cvtsi32_si128(R));
  return _mm_unpacklo_epi8(Both, _mm_setzero_si128());
}

template <int Fx>
inline __m128i horizontalPair(const uint8_t *Cb, const uint8_t *Cr, ptrdiff_t At) {
  if constexpr (Fx == 0)
    return loadPair(Cb, Cr, At);
  else
    return interp<Fx>(loadPair(Cb, Cr, At), loadPair(Cb, Cr, At + 1));
}

// Lanes 0-3 of V to DstCb and 4-7 to DstCr at At, with Average rounded up
// with what they hold.
template <bool Average>
inline void storePair(uint8_t *DstCb, uint8_t *DstCr, ptrdiff_t At, __m128i V) {
  __m128i Bytes = _mm_packus_epi16(V, V);
  if constexpr (Average) {
    int32_t B, R;
    std::memcpy(&B, DstCb + At, 4);
    std::memcpy(&R, DstCr + At, 4);
    Bytes = _mm_avg_epu8(Bytes, _mm_unpacklo_epi32(_mm_cvtsi32_si128(B), _mm_cvtsi32_si128(R)));
  }
  const int32_t B = _mm_cvtsi128_si32(Bytes), R = _mm_cvtsi128_si32(_mm_srli_si128(Bytes, 4));
  std::memcpy(DstCb + At, &B, 4);
  std::memcpy(DstCr + At, &R, 4);
}

// The chroma pair's predictFixedSse2 without the last-row rule: each row of
// both planes is one register, interpolated across once and blended with
// the row below. Rows other than 0 fixes the height.
template <int Fx, int Fy, bool Average, int Rows>
void predictPairFixedSse2(const uint8_t *Cb, const uint8_t *Cr, ptrdiff_t SrcStride,
                          uint8_t *DstCb, uint8_t *DstCr, ptrdiff_t DstStride, int H) {
  if constexpr (Rows != 0)
    H = Rows;
  __m128i Above = horizontalPair<Fx>(Cb, Cr, 0);
  ptrdiff_t S = 0, D = 0;
#pragma GCC unroll 8
  for (int Y = 0; Y < H; ++Y, S += SrcStride, D += DstStride) {
    if constexpr (Fy == 0) {
      storePair<Average>(DstCb, DstCr, D, Above);
      if (Y + 1 < H)
        Above = horizontalPair<Fx>(Cb, Cr, S + SrcStride);
    } else {
      const __m128i Below = horizontalPair<Fx>(Cb, Cr, S + SrcStride);
      storePair<Average>(DstCb, DstCr, D, interp<Fy>(Above, Below));
      Above = Below;
    }
  }
}

using PairPredictor = void (*)(const uint8_t *, const uint8_t *, ptrdiff_t, uint8_t *, uint8_t *,
                               ptrdiff_t, int);

template <bool Average, int Rows>
constexpr std::array<PairPredictor, 16> pairTable() {
  return {predictPairFixedSse2<0, 0, Average, Rows>, predictPairFixedSse2<0, 1, Average, Rows>,
          predictPairFixedSse2<0, 2, Average, Rows>, predictPairFixedSse2<0, 3, Average, Rows>,
          predictPairFixedSse2<1, 0, Average, Rows>, predictPairFixedSse2<1, 1, Average, Rows>,
          predictPairFixedSse2<1, 2, Average, Rows>, predictPairFixedSse2<1, 3, Average, Rows>,
          predictPairFixedSse2<2, 0, Average, Rows>, predictPairFixedSse2<2, 1, Average, Rows>,
          predictPairFixedSse2<2, 2, Average, Rows>, predictPairFixedSse2<2, 3, Average, Rows>,
          predictPairFixedSse2<3, 0, Average, Rows>, predictPairFixedSse2<3, 1, Average, Rows>,
          predictPairFixedSse2<3, 2, Average, Rows>, predictPairFixedSse2<3, 3, Average, Rows>};
}

}  // namespace

void predictAverageSse2(const uint8_t *Src, ptrdiff_t SrcStride, int Fx, int Fy, uint8_t *Dst,
                        ptrdiff_t DstStride, int W, int H, bool LastRow) {
  if (W == 8)
    predictWidthSse2<8, true>(Src, SrcStride, Fx, Fy, Dst, DstStride, H, LastRow);
  else
    predictWidthSse2<4, true>(Src, SrcStride, Fx, Fy, Dst, DstStride, H, LastRow);
}

void predictSse2(const uint8_t *Src, ptrdiff_t SrcStride, int Fx, int Fy, uint8_t *Dst,
                 ptrdiff_t DstStride, int H, bool LastRow) {
  predictWidthSse2<4>(Src, SrcStride, Fx, Fy, Dst, DstStride, H, LastRow);
}

void predict8Sse2(const uint8_t *Src, ptrdiff_t SrcStride, int Fx, int Fy, uint8_t *Dst,
                  ptrdiff_t DstStride, int H, bool LastRow) {
  predictWidthSse2<8>(Src, SrcStride, Fx, Fy, Dst, DstStride, H, LastRow);
}

void predictChromaPairSse2(const uint8_t *Cb, const uint8_t *Cr, ptrdiff_t SrcStride, int Fx,
                           int Fy, uint8_t *DstCb, uint8_t *DstCr, ptrdiff_t DstStride, int H,
                           bool Average) {
  // Stored or averaged, of the height the core asks for (4) or any other.
  static constexpr std::array<PairPredictor, 16> kTables[2][2] = {
      {pairTable<false, 4>(), pairTable<false, 0>()}, {pairTable<true, 4>(), pairTable<true, 0>()}};
  kTables[Average][H != 4][4 * (Fx & 3) + (Fy & 3)](Cb, Cr, SrcStride, DstCb, DstCr, DstStride, H);
}

}  // namespace vdec::quarter
