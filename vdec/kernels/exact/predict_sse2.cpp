// Half-sample interpolation of 8- and 16-sample rows in SSE2: pavgb is
// exactly the round-up average of two samples; the four-sample average
// widens to 16 bits in 8-sample rows and stays in bytes in 16-sample ones.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "vdec/kernels/exact/dispatch.h"

namespace vdec {

static inline __m128i load8(const uint8_t *P) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(P));
}
static inline void store8(uint8_t *P, __m128i V) {
  _mm_storel_epi64(reinterpret_cast<__m128i *>(P), V);
}

static inline __m128i load16(const uint8_t *P) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(P));
}

// The horizontal pairs of a source row, taken once: the row below an output
// row serves again as the row above the next.
// Eight samples: the pair sums in 16-bit lanes.
struct PairSums8 {
  __m128i Sum;
  explicit PairSums8(const uint8_t *P) {
    const __m128i Zero = _mm_setzero_si128();
    Sum = _mm_add_epi16(_mm_unpacklo_epi8(load8(P), Zero), _mm_unpacklo_epi8(load8(P + 1), Zero));
  }
};
// Sixteen samples stay in bytes: a row's horizontal pairs as their rounded-up
// average and the parity of their sum (bit 0 of A ^ B).
struct PairAverages16 {
  __m128i Avg, Odd;
  // From the samples A and their right-hand neighbours B.
  PairAverages16(__m128i A, __m128i B) : Avg(_mm_avg_epu8(A, B)), Odd(_mm_xor_si128(A, B)) {}
  explicit PairAverages16(const uint8_t *P) : PairAverages16(load16(P), load16(P + 1)) {}
};

// (a + b + c + d + 2) >> 2 from the pairs (a, b) above and (c, d) below:
// the average of the two pair averages rounds up once too often exactly
// when a pair sum was odd and the two averages differ in parity, so bit 0
// of (odd above | odd below) & (avg above ^ avg below) is taken off. Equal
// to the 16-bit sum for every byte quadruple (all 2^32 were checked).
static inline __m128i averageFour(const PairAverages16 &Top, const PairAverages16 &Bottom) {
  const __m128i Up = _mm_avg_epu8(Top.Avg, Bottom.Avg);
  const __m128i Carry = _mm_and_si128(_mm_or_si128(Top.Odd, Bottom.Odd),
                                      _mm_xor_si128(Top.Avg, Bottom.Avg));
  return _mm_sub_epi8(Up, _mm_and_si128(Carry, _mm_set1_epi8(1)));
}

// (top + bottom + 2) >> 2 of two rows of pair sums.
static inline __m128i averageSums(__m128i Top, __m128i Bottom) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(Top, Bottom), _mm_set1_epi16(2)), 2);
}

// A finished row of 8 into Dst; with Average, rounded up with what Dst holds
// (the second direction of a bidirectional prediction).
template <bool Average>
static inline void put8(uint8_t *Dst, __m128i V) {
  store8(Dst, Average ? _mm_avg_epu8(load8(Dst), V) : V);
}
template <bool Average>
static inline void put16(uint8_t *Dst, __m128i V) {
  if constexpr (Average)
    V = _mm_avg_epu8(load16(Dst), V);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(Dst), V);
}

// One case of the half-sample filter for a whole block, a source row read
// for one output row kept for the next. Heights are multiples of four, so
// the row loops are unrolled by four (any height still works).
template <bool Hx, bool Hy, bool Average>
static void interpolate8(const uint8_t *Src, ptrdiff_t SrcStride, uint8_t *Dst,
                         ptrdiff_t DstStride, int H) {
  if constexpr (Hx && Hy) {
    PairSums8 Top(Src);
    #pragma GCC unroll 4
    for (int J = 0; J < H; ++J, Dst += DstStride) {
      Src += SrcStride;
      const PairSums8 Bottom(Src);
      put8<Average>(Dst, _mm_packus_epi16(averageSums(Top.Sum, Bottom.Sum), _mm_setzero_si128()));
      Top = Bottom;
    }
  } else if constexpr (Hy) {
    __m128i Top = load8(Src);
    #pragma GCC unroll 4
    for (int J = 0; J < H; ++J, Dst += DstStride) {
      Src += SrcStride;
      const __m128i Bottom = load8(Src);
      put8<Average>(Dst, _mm_avg_epu8(Top, Bottom));
      Top = Bottom;
    }
  } else {
    #pragma GCC unroll 4
    for (int J = 0; J < H; ++J, Src += SrcStride, Dst += DstStride)
      put8<Average>(Dst, Hx ? _mm_avg_epu8(load8(Src), load8(Src + 1)) : load8(Src));
  }
}

// Sixteen samples a row.
template <bool Hx, bool Hy, bool Average>
static void interpolate16(const uint8_t *Src, ptrdiff_t SrcStride, uint8_t *Dst,
                          ptrdiff_t DstStride, int H) {
  if constexpr (Hx && Hy) {
    PairAverages16 Top(Src);
    #pragma GCC unroll 4
    for (int J = 0; J < H; ++J, Dst += DstStride) {
      Src += SrcStride;
      const PairAverages16 Bottom(Src);
      put16<Average>(Dst, averageFour(Top, Bottom));
      Top = Bottom;
    }
  } else if constexpr (Hy) {
    __m128i Top = load16(Src);
    #pragma GCC unroll 4
    for (int J = 0; J < H; ++J, Dst += DstStride) {
      Src += SrcStride;
      const __m128i Bottom = load16(Src);
      put16<Average>(Dst, _mm_avg_epu8(Top, Bottom));
      Top = Bottom;
    }
  } else {
    #pragma GCC unroll 4
    for (int J = 0; J < H; ++J, Src += SrcStride, Dst += DstStride)
      put16<Average>(Dst, Hx ? _mm_avg_epu8(load16(Src), load16(Src + 1)) : load16(Src));
  }
}

// A row of both chroma blocks into their stores: V holds Cb in its low eight
// bytes and Cr in its high eight.
template <bool Average>
static inline void put8Pair(uint8_t *Cb, uint8_t *Cr, __m128i V) {
  if constexpr (Average)
    V = _mm_avg_epu8(_mm_unpacklo_epi64(load8(Cb), load8(Cr)), V);
  store8(Cb, V);
  store8(Cr, _mm_unpackhi_epi64(V, V));
}

// Both chroma blocks of a macroblock, 8 samples wide, in one pass (one call
// and one row loop where two predictions took two of each).
template <bool Hx, bool Hy, bool Average>
static void interpolatePair(const uint8_t *Cb, const uint8_t *Cr, ptrdiff_t SrcStride,
                            uint8_t *DstCb, uint8_t *DstCr, ptrdiff_t DstStride, int H) {
  if constexpr (Hx && Hy) {
    // The two blocks' rows side by side: one register a row for the
    // four-sample average.
    const auto Pairs = [&] {
      return PairAverages16(_mm_unpacklo_epi64(load8(Cb), load8(Cr)),
                            _mm_unpacklo_epi64(load8(Cb + 1), load8(Cr + 1)));
    };
    PairAverages16 Top = Pairs();
    #pragma GCC unroll 4
    for (int J = 0; J < H; ++J, DstCb += DstStride, DstCr += DstStride) {
      Cb += SrcStride;
      Cr += SrcStride;
      const PairAverages16 Bottom = Pairs();
      put8Pair<Average>(DstCb, DstCr, averageFour(Top, Bottom));
      Top = Bottom;
    }
  } else if constexpr (Hy) {
    __m128i TopCb = load8(Cb), TopCr = load8(Cr);
    #pragma GCC unroll 4
    for (int J = 0; J < H; ++J, DstCb += DstStride, DstCr += DstStride) {
      Cb += SrcStride;
      Cr += SrcStride;
      const __m128i BottomCb = load8(Cb), BottomCr = load8(Cr);
      put8<Average>(DstCb, _mm_avg_epu8(TopCb, BottomCb));
      put8<Average>(DstCr, _mm_avg_epu8(TopCr, BottomCr));
      TopCb = BottomCb;
      TopCr = BottomCr;
    }
  } else {
    #pragma GCC unroll 4
    for (int J = 0; J < H; ++J) {
      put8<Average>(DstCb, Hx ? _mm_avg_epu8(load8(Cb), load8(Cb + 1)) : load8(Cb));
      put8<Average>(DstCr, Hx ? _mm_avg_epu8(load8(Cr), load8(Cr + 1)) : load8(Cr));
      Cb += SrcStride;
      Cr += SrcStride;
      DstCb += DstStride;
      DstCr += DstStride;
    }
  }
}

// By [Average][Hx + 2 Hy] (dispatch.h).
extern const InterpolatePair kInterpolatePairSse2[2][4] = {
    {interpolatePair<false, false, false>, interpolatePair<true, false, false>,
     interpolatePair<false, true, false>, interpolatePair<true, true, false>},
    {interpolatePair<false, false, true>, interpolatePair<true, false, true>,
     interpolatePair<false, true, true>, interpolatePair<true, true, true>}};

// By [Average][Wide][Hx + 2 Hy] (dispatch.h).
extern const InterpolateRows kInterpolateSse2[2][2][4] = {
    {{interpolate8<false, false, false>, interpolate8<true, false, false>,
      interpolate8<false, true, false>, interpolate8<true, true, false>},
     {interpolate16<false, false, false>, interpolate16<true, false, false>,
      interpolate16<false, true, false>, interpolate16<true, true, false>}},
    {{interpolate8<false, false, true>, interpolate8<true, false, true>,
      interpolate8<false, true, true>, interpolate8<true, true, true>},
     {interpolate16<false, false, true>, interpolate16<true, false, true>,
      interpolate16<false, true, true>, interpolate16<true, true, true>}}};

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
