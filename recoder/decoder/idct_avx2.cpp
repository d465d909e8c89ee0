// AVX2 twin of idct_sse2.cpp: the same integer sums, with the two halves of
// every pass (lanes 0-3 and 4-7 of the eight coefficient rows or columns)
// side by side in one 256-bit register, so each pair product and sum is one
// instruction where the SSE2 twin needs two. The samples are the plain
// code's (tests compare all three on random and extreme blocks).
//
// This file alone is built for AVX2, so it calls no inline function of a
// shared header that has external linkage: the linker could keep this
// file's copy of it for callers on processors without AVX2. The shared
// transpose is static for that reason.
#include "recoder/decoder/dsp.h"

#include <immintrin.h>

#include "codec/common/transpose_sse2.h"
#include "recoder/decoder/idct_kernel.h"

namespace mvdec {

namespace {

constexpr int kPairRows[4][2] = {{0, 2}, {4, 6}, {1, 3}, {5, 7}};

struct PairTable {
  int32_t V[4][4];
};
constexpr PairTable makePairs() {
  PairTable T{};
  for (int K = 0; K < 4; ++K)
    for (int O = 0; O < 4; ++O)
      T.V[K][O] = int32_t(uint32_t(uint16_t(kIdctMatrix[kPairRows[K][0]][O])) |
                          (uint32_t(uint16_t(kIdctMatrix[kPairRows[K][1]][O])) << 16));
  return T;
}
constexpr PairTable kPairs = makePairs();

// Out[o] = sum_i In[i] * kIdctMatrix[i][o] per 16-bit lane of In, in 32
// bits: lanes 0-3 in the low half of Out[o], lanes 4-7 in the high half
// (the matrix's symmetry gives outputs o and 7 - o from one pair of sums).
// Low: In[4..7] are zero, and so are the products of their pairs.
template <bool Low>
inline void matrixPass(const __m128i In[8], __m256i Out[8]) {
  __m256i P[4];
  for (int K = 0; K < 4; ++K) {
    if (Low && (K & 1))
      continue;
    const __m128i A = In[kPairRows[K][0]], B = In[kPairRows[K][1]];
    P[K] = _mm256_set_m128i(_mm_unpackhi_epi16(A, B), _mm_unpacklo_epi16(A, B));
  }
  for (int O = 0; O < 4; ++O) {
    __m256i E = _mm256_madd_epi16(P[0], _mm256_set1_epi32(kPairs.V[0][O]));
    __m256i Od = _mm256_madd_epi16(P[2], _mm256_set1_epi32(kPairs.V[2][O]));
    if (!Low) {
      E = _mm256_add_epi32(E, _mm256_madd_epi16(P[1], _mm256_set1_epi32(kPairs.V[1][O])));
      Od = _mm256_add_epi32(Od, _mm256_madd_epi16(P[3], _mm256_set1_epi32(kPairs.V[3][O])));
    }
    Out[O] = _mm256_add_epi32(E, Od);
    Out[7 - O] = _mm256_sub_epi32(E, Od);
  }
}

// Eight 32-bit values (lanes 0-3 low, 4-7 high) saturated to eight 16-bit
// values in order.
inline __m128i pack8(__m256i V) {
  const __m256i P = _mm256_packs_epi32(V, V);  // per half: v0-3 v0-3 | v4-7 v4-7
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(P, 0x08));
}

// As idctRows of the SSE2 twin: Out[r] the eight samples of row r; the
// block is cleared. LeftCols: coefficient columns 4-7 are zero; TopRows:
// coefficient rows 4-7 are zero (so are the first pass's outputs for them).
template <bool LeftCols, bool TopRows>
inline void idctRows(int16_t *Block, __m128i Out[8]) {
  __m128i *B = reinterpret_cast<__m128i *>(Block);
  __m128i L[8];
  for (int I = 0; I < 8; ++I)
    L[I] = _mm_loadu_si128(B + I);
  __m128i X[8];
  for (int C = 0; C < 4; ++C) {
    X[C] = _mm_unpacklo_epi64(L[C], L[C + 4]);
    X[C + 4] = _mm_unpackhi_epi64(L[C], L[C + 4]);
  }
  __m256i T[8];
  matrixPass<LeftCols>(X, T);
  const __m256i Round1 = _mm256_set1_epi32(kIdctPass1Round);
  __m256i Wide = _mm256_setzero_si256();
  for (int O = 0; O < 8; ++O) {
    T[O] = _mm256_srai_epi32(_mm256_add_epi32(T[O], Round1), kIdctPass1Shift);
    // Bits 15-31 all equal the sign exactly when the value fits 16 bits.
    Wide = _mm256_or_si256(Wide, _mm256_xor_si256(_mm256_srai_epi32(T[O], 15), _mm256_srai_epi32(T[O], 31)));
  }
  const __m256i Round2 = _mm256_set1_epi32(kIdctPass2Round);
  if (_mm256_testz_si256(Wide, Wide)) {
    // As the SSE2 twin: one second pass over T itself.
    __m128i Narrow[8];
    for (int O = 0; O < 8; ++O)
      Narrow[O] = pack8(T[O]);
    sse2::transpose8x8Epi16(Narrow);
    __m256i S[8];
    matrixPass<TopRows>(Narrow, S);
    for (int Y = 0; Y < 8; ++Y)
      Out[Y] = pack8(_mm256_srai_epi32(_mm256_add_epi32(S[Y], Round2), kIdctPass2Shift));
  } else {
    __m128i High[8], Low[8];
    const __m256i LowBits = _mm256_set1_epi32((1 << kIdctSplitShift) - 1);
    for (int O = 0; O < 8; ++O) {
      High[O] = pack8(_mm256_srai_epi32(T[O], kIdctSplitShift));
      Low[O] = pack8(_mm256_and_si256(T[O], LowBits));
    }
    sse2::transpose8x8Epi16(High);
    sse2::transpose8x8Epi16(Low);
    __m256i H[8], Lw[8];
    matrixPass<TopRows>(High, H);
    matrixPass<TopRows>(Low, Lw);
    const int LowShift = kIdctSplitShift, FinalShift = kIdctPass2Shift - kIdctSplitShift;
    for (int Y = 0; Y < 8; ++Y) {
      const __m256i S = _mm256_add_epi32(H[Y], _mm256_srai_epi32(_mm256_add_epi32(Lw[Y], Round2), LowShift));
      Out[Y] = pack8(_mm256_srai_epi32(S, FinalShift));
    }
  }
  // Four stores written out: as a loop the compiler makes it a string store,
  // which costs more than the transform's second pass.
  const __m256i Zero = _mm256_setzero_si256();
  __m256i *W = reinterpret_cast<__m256i *>(Block);
  _mm256_storeu_si256(W, Zero);
  _mm256_storeu_si256(W + 1, Zero);
  _mm256_storeu_si256(W + 2, Zero);
  _mm256_storeu_si256(W + 3, Zero);
}

// Picks the transform for the zero columns and rows the mask shows: odd
// mask bits are coefficient columns 4-7, bits 8-15 rows 4-7.
inline void idctRowsFor(int16_t *Block, uint32_t Mask, __m128i Out[8]) {
  const bool LeftCols = !(Mask & 0xAAAA), TopRows = !(Mask & 0xFF00);
  if (LeftCols)
    TopRows ? idctRows<true, true>(Block, Out) : idctRows<true, false>(Block, Out);
  else
    TopRows ? idctRows<false, true>(Block, Out) : idctRows<false, false>(Block, Out);
}

}  // namespace

// As idctDcOnly, kept in this file (see above).
static bool dcOnly(const int16_t *Block, uint32_t Mask) {
  return Mask <= 1 && Block[1] == 0 && Block[2] == 0 && Block[3] == 0;
}

void idctPut_avx2(int16_t *Block, uint32_t Mask, uint8_t *Dst, ptrdiff_t Stride) {
  if (dcOnly(Block, Mask)) {
    idctPut_sse2(Block, Mask, Dst, Stride);
    return;
  }
  __m128i Out[8];
  idctRowsFor(Block, Mask, Out);
  for (int R = 0; R < 8; ++R, Dst += Stride)
    _mm_storel_epi64(reinterpret_cast<__m128i *>(Dst), _mm_packus_epi16(Out[R], Out[R]));
}

void idctAdd_avx2(int16_t *Block, uint32_t Mask, const uint8_t *Pred, ptrdiff_t PredStride, uint8_t *Dst,
                  ptrdiff_t Stride) {
  if (dcOnly(Block, Mask)) {
    idctAdd_sse2(Block, Mask, Pred, PredStride, Dst, Stride);
    return;
  }
  __m128i Out[8];
  idctRowsFor(Block, Mask, Out);
  const __m128i Zero = _mm_setzero_si128();
  for (int R = 0; R < 8; ++R, Dst += Stride, Pred += PredStride) {
    __m128i P = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(Pred)), Zero);
    __m128i S = _mm_adds_epi16(Out[R], P);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(Dst), _mm_packus_epi16(S, S));
  }
}

}  // namespace mvdec
