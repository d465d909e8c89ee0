// SSE2 twin of idct.cpp: the same integer sums, formed eight lanes at a time
// with pairwise 16 x 16 -> 32-bit products. The first pass keeps one
// coefficient row per lane; its 32-bit outputs are split into 16-bit high
// and low parts, transposed, and the second pass sums both parts (see
// idct_kernel.h), so no sum leaves 32 bits and every sample is the plain
// code's. It transforms all eight rows: a zero row gives zeros either way.
// When every first-pass output fits 16 bits (nearly every block of a real
// picture) the second pass needs no split and runs once.
#include "recoder/decoder/dsp.h"

#include <emmintrin.h>

#include "codec/common/transpose_sse2.h"
#include "recoder/decoder/idct_kernel.h"

namespace mvdec {

namespace {

// The matrix is symmetric about its middle column: column 7 - o is column o
// with the odd rows negated. So each pass forms, for o = 0..3, the sums of
// the even rows (E) and of the odd rows (O) once, and gets output o as E + O
// and output 7 - o as E - O: the same integers, half the products.
constexpr int kPairRows[4][2] = {{0, 2}, {4, 6}, {1, 3}, {5, 7}};

constexpr bool matrixIsSymmetric() {
  for (int I = 0; I < 8; ++I)
    for (int O = 0; O < 8; ++O)
      if (kIdctMatrix[I][7 - O] != (I & 1 ? -kIdctMatrix[I][O] : kIdctMatrix[I][O]))
        return false;
  return true;
}
static_assert(matrixIsSymmetric());

// kPairs[k][o]: matrix rows kPairRows[k] at column o, as the low and high
// halves of one 32-bit lane, the operand layout of _mm_madd_epi16.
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

}  // namespace

// Out[o] = sum_i In[i] * kIdctMatrix[i][o] per 16-bit lane, in 32 bits:
// lanes 0-3 in Lo[o], lanes 4-7 in Hi[o]. Low: In[4..7] are zero, and so
// are the products of their pairs.
template <bool Low>
static inline void matrixPass(const __m128i In[8], __m128i Lo[8], __m128i Hi[8]) {
  __m128i PL[4], PH[4];
  for (int K = 0; K < 4; ++K) {
    if (Low && (K & 1))
      continue;
    PL[K] = _mm_unpacklo_epi16(In[kPairRows[K][0]], In[kPairRows[K][1]]);
    PH[K] = _mm_unpackhi_epi16(In[kPairRows[K][0]], In[kPairRows[K][1]]);
  }
  for (int O = 0; O < 4; ++O) {
    const __m128i C0 = _mm_set1_epi32(kPairs.V[0][O]), C2 = _mm_set1_epi32(kPairs.V[2][O]);
    __m128i EL = _mm_madd_epi16(PL[0], C0), EH = _mm_madd_epi16(PH[0], C0);
    __m128i OL = _mm_madd_epi16(PL[2], C2), OH = _mm_madd_epi16(PH[2], C2);
    if (!Low) {
      const __m128i C1 = _mm_set1_epi32(kPairs.V[1][O]), C3 = _mm_set1_epi32(kPairs.V[3][O]);
      EL = _mm_add_epi32(EL, _mm_madd_epi16(PL[1], C1));
      EH = _mm_add_epi32(EH, _mm_madd_epi16(PH[1], C1));
      OL = _mm_add_epi32(OL, _mm_madd_epi16(PL[3], C3));
      OH = _mm_add_epi32(OH, _mm_madd_epi16(PH[3], C3));
    }
    Lo[O] = _mm_add_epi32(EL, OL);
    Hi[O] = _mm_add_epi32(EH, OH);
    Lo[7 - O] = _mm_sub_epi32(EL, OL);
    Hi[7 - O] = _mm_sub_epi32(EH, OH);
  }
}

// Leaves in Out[r] the eight rounded samples of row r (saturated to 16 bits,
// which no 16-bit input reaches), and clears the block. LeftCols: coefficient
// columns 4-7 are zero; TopRows: coefficient rows 4-7 are zero (so are the
// first pass's outputs for them).
template <bool LeftCols, bool TopRows>
static inline void idctRows(int16_t *Block, __m128i Out[8]) {
  __m128i *B = reinterpret_cast<__m128i *>(Block);
  __m128i L[8];
  for (int I = 0; I < 8; ++I)
    L[I] = _mm_loadu_si128(B + I);
  // Internal row c holds column c (lanes 0-3) and column c + 4 (lanes 4-7)
  // of coefficient rows 0-3; internal row c + 4 the same for rows 4-7.
  // X[c] lane v: coefficient row v, column c.
  __m128i X[8];
  for (int C = 0; C < 4; ++C) {
    X[C] = _mm_unpacklo_epi64(L[C], L[C + 4]);
    X[C + 4] = _mm_unpackhi_epi64(L[C], L[C + 4]);
  }
  // First pass along the rows; T[x] lane v is T[v][x].
  __m128i Lo[8], Hi[8], High[8], Low[8];
  const __m128i Round1 = _mm_set1_epi32(kIdctPass1Round);
  matrixPass<LeftCols>(X, Lo, Hi);
  __m128i Wide = _mm_setzero_si128();
  for (int O = 0; O < 8; ++O) {
    Lo[O] = _mm_srai_epi32(_mm_add_epi32(Lo[O], Round1), kIdctPass1Shift);
    Hi[O] = _mm_srai_epi32(_mm_add_epi32(Hi[O], Round1), kIdctPass1Shift);
    // Bits 15-31 all equal the sign exactly when the value fits 16 bits.
    Wide = _mm_or_si128(Wide, _mm_xor_si128(_mm_srai_epi32(Lo[O], 15), _mm_srai_epi32(Lo[O], 31)));
    Wide = _mm_or_si128(Wide, _mm_xor_si128(_mm_srai_epi32(Hi[O], 15), _mm_srai_epi32(Hi[O], 31)));
  }
  const __m128i Round2 = _mm_set1_epi32(kIdctPass2Round);
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(Wide, _mm_setzero_si128())) == 0xFFFF) {
    // Every T fits 16 bits, so every second-pass sum fits 32 (see
    // idct_kernel.h): one pass over T itself, no split.
    for (int O = 0; O < 8; ++O)
      Low[O] = _mm_packs_epi32(Lo[O], Hi[O]);
    sse2::transpose8x8Epi16(Low);
    matrixPass<TopRows>(Low, Lo, Hi);
    for (int Y = 0; Y < 8; ++Y)
      Out[Y] = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(Lo[Y], Round2), kIdctPass2Shift),
                               _mm_srai_epi32(_mm_add_epi32(Hi[Y], Round2), kIdctPass2Shift));
  } else {
    // Split each T for the second pass.
    const __m128i LowBits = _mm_set1_epi32((1 << kIdctSplitShift) - 1);
    for (int O = 0; O < 8; ++O) {
      High[O] = _mm_packs_epi32(_mm_srai_epi32(Lo[O], kIdctSplitShift), _mm_srai_epi32(Hi[O], kIdctSplitShift));
      Low[O] = _mm_packs_epi32(_mm_and_si128(Lo[O], LowBits), _mm_and_si128(Hi[O], LowBits));
    }
    sse2::transpose8x8Epi16(High);  // High[v] lane x
    sse2::transpose8x8Epi16(Low);
    // Second pass down the columns: Out[y] lane x.
    __m128i HLo[8], HHi[8];
    matrixPass<TopRows>(High, HLo, HHi);
    matrixPass<TopRows>(Low, Lo, Hi);
    const int LowShift = kIdctSplitShift, FinalShift = kIdctPass2Shift - kIdctSplitShift;
    for (int Y = 0; Y < 8; ++Y) {
      __m128i SL = _mm_add_epi32(HLo[Y], _mm_srai_epi32(_mm_add_epi32(Lo[Y], Round2), LowShift));
      __m128i SH = _mm_add_epi32(HHi[Y], _mm_srai_epi32(_mm_add_epi32(Hi[Y], Round2), LowShift));
      Out[Y] = _mm_packs_epi32(_mm_srai_epi32(SL, FinalShift), _mm_srai_epi32(SH, FinalShift));
    }
  }
  // Stores written out: as a loop the compiler makes it a string store.
  const __m128i Zero = _mm_setzero_si128();
  _mm_storeu_si128(B, Zero);
  _mm_storeu_si128(B + 1, Zero);
  _mm_storeu_si128(B + 2, Zero);
  _mm_storeu_si128(B + 3, Zero);
  _mm_storeu_si128(B + 4, Zero);
  _mm_storeu_si128(B + 5, Zero);
  _mm_storeu_si128(B + 6, Zero);
  _mm_storeu_si128(B + 7, Zero);
}

// Picks the transform for the zero columns and rows the mask shows: odd
// mask bits are coefficient columns 4-7, bits 8-15 rows 4-7.
static inline void idctRowsFor(int16_t *Block, uint32_t Mask, __m128i Out[8]) {
  const bool LeftCols = !(Mask & 0xAAAA), TopRows = !(Mask & 0xFF00);
  if (LeftCols)
    TopRows ? idctRows<true, true>(Block, Out) : idctRows<true, false>(Block, Out);
  else
    TopRows ? idctRows<false, true>(Block, Out) : idctRows<false, false>(Block, Out);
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
  idctRowsFor(Block, Mask, Out);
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
    idctRowsFor(Block, Mask, Out);
  }
  const __m128i Zero = _mm_setzero_si128();
  for (int R = 0; R < 8; ++R, Dst += Stride, Pred += PredStride) {
    __m128i P = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(Pred)), Zero);
    __m128i S = _mm_adds_epi16(Out[R], P);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(Dst), _mm_packus_epi16(S, S));
  }
}

// SSE2 registers hold one block's row: the pair is two single transforms.
void idctPut2_sse2(int16_t *Blocks, const uint32_t Masks[2], uint8_t *DstA, uint8_t *DstB, ptrdiff_t Stride) {
  idctPut_sse2(Blocks, Masks[0], DstA, Stride);
  idctPut_sse2(Blocks + 64, Masks[1], DstB, Stride);
}

void idctAdd2_sse2(int16_t *Blocks, const uint32_t Masks[2], const uint8_t *PredA, const uint8_t *PredB,
                   ptrdiff_t PredStride, uint8_t *DstA, uint8_t *DstB, ptrdiff_t Stride) {
  idctAdd_sse2(Blocks, Masks[0], PredA, PredStride, DstA, Stride);
  idctAdd_sse2(Blocks + 64, Masks[1], PredB, PredStride, DstB, Stride);
}

}  // namespace mvdec
