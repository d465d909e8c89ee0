// AVX2 twin of idct_sse2.cpp: the same integer sums, with the two halves of
// every pass (lanes 0-3 and 4-7 of the eight coefficient rows or columns)
// side by side in one 256-bit register, so each pair product and sum is one
// instruction where the SSE2 twin needs two. Two blocks at once (a
// macroblock's coded blocks come in pairs) go one block per 128-bit half
// instead, which serves both with the SSE2 twin's instruction count for one.
// The samples are the plain code's (tests compare all three on random and
// extreme blocks).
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

// Two blocks at once: every register holds one row of block A in its low
// 128 bits and the same row of block B in its high 128 bits, the SSE2
// twin's arrangement once per half, so each step serves both blocks. Two
// changes to the SSE2 grouping, neither changing a sample:
// - The second pass's rounding rides on the first: coefficient row 0's
//   outputs T[0][x] get 64 more, and as the second pass multiplies that row
//   by 4096 in every sum, each sum gains 64 * 4096 = 2^18, its rounding term.
//   Its split form then needs no rounding either: (High * M + ((Low * M) >>
//   15)) >> 4 is the floor of the whole sum over 2^19.
// - Whether every T fits 16 bits is read from the saturated 16-bit T the
//   narrow pass needs anyway: none equals a limit, or some T may not fit and
//   the exact split pass runs (also for a T that is exactly a limit).
namespace {

inline void transposePair(__m256i R[8]) {
  __m256i A0 = _mm256_unpacklo_epi16(R[0], R[1]), A1 = _mm256_unpackhi_epi16(R[0], R[1]);
  __m256i A2 = _mm256_unpacklo_epi16(R[2], R[3]), A3 = _mm256_unpackhi_epi16(R[2], R[3]);
  __m256i A4 = _mm256_unpacklo_epi16(R[4], R[5]), A5 = _mm256_unpackhi_epi16(R[4], R[5]);
  __m256i A6 = _mm256_unpacklo_epi16(R[6], R[7]), A7 = _mm256_unpackhi_epi16(R[6], R[7]);
  __m256i B0 = _mm256_unpacklo_epi32(A0, A2), B1 = _mm256_unpackhi_epi32(A0, A2);
  __m256i B2 = _mm256_unpacklo_epi32(A1, A3), B3 = _mm256_unpackhi_epi32(A1, A3);
  __m256i B4 = _mm256_unpacklo_epi32(A4, A6), B5 = _mm256_unpackhi_epi32(A4, A6);
  __m256i B6 = _mm256_unpacklo_epi32(A5, A7), B7 = _mm256_unpackhi_epi32(A5, A7);
  R[0] = _mm256_unpacklo_epi64(B0, B4);
  R[1] = _mm256_unpackhi_epi64(B0, B4);
  R[2] = _mm256_unpacklo_epi64(B1, B5);
  R[3] = _mm256_unpackhi_epi64(B1, B5);
  R[4] = _mm256_unpacklo_epi64(B2, B6);
  R[5] = _mm256_unpackhi_epi64(B2, B6);
  R[6] = _mm256_unpacklo_epi64(B3, B7);
  R[7] = _mm256_unpackhi_epi64(B3, B7);
}

// The sums of one pass: Emit(o, Lo, Hi) gets sum_i In[i] * kIdctMatrix[i][o]
// per 16-bit lane in 32 bits, lanes 0-3 of each half in Lo and lanes 4-7 in
// Hi, as soon as they are formed (so that few 32-bit sums are live at once).
// Low: In[4..7] are zero. BiasLo and BiasHi, when given, are added to
// every sum (once to the even rows' part, which both outputs of a pair share).
template <bool Low, typename EmitFn>
inline void matrixPassPair(const __m256i In[8], EmitFn Emit, const __m256i *BiasLo = nullptr,
                           const __m256i *BiasHi = nullptr) {
  __m256i PL[4], PH[4];
  for (int K = 0; K < 4; ++K) {
    if (Low && (K & 1))
      continue;
    PL[K] = _mm256_unpacklo_epi16(In[kPairRows[K][0]], In[kPairRows[K][1]]);
    PH[K] = _mm256_unpackhi_epi16(In[kPairRows[K][0]], In[kPairRows[K][1]]);
  }
  for (int O = 0; O < 4; ++O) {
    const __m256i C0 = _mm256_set1_epi32(kPairs.V[0][O]), C2 = _mm256_set1_epi32(kPairs.V[2][O]);
    __m256i EL = _mm256_madd_epi16(PL[0], C0), EH = _mm256_madd_epi16(PH[0], C0);
    __m256i OL = _mm256_madd_epi16(PL[2], C2), OH = _mm256_madd_epi16(PH[2], C2);
    if (!Low) {
      const __m256i C1 = _mm256_set1_epi32(kPairs.V[1][O]), C3 = _mm256_set1_epi32(kPairs.V[3][O]);
      EL = _mm256_add_epi32(EL, _mm256_madd_epi16(PL[1], C1));
      EH = _mm256_add_epi32(EH, _mm256_madd_epi16(PH[1], C1));
      OL = _mm256_add_epi32(OL, _mm256_madd_epi16(PL[3], C3));
      OH = _mm256_add_epi32(OH, _mm256_madd_epi16(PH[3], C3));
    }
    if (BiasLo) {
      EL = _mm256_add_epi32(EL, *BiasLo);
      EH = _mm256_add_epi32(EH, *BiasHi);
    }
    Emit(O, _mm256_add_epi32(EL, OL), _mm256_add_epi32(EH, OH));
    Emit(7 - O, _mm256_sub_epi32(EL, OL), _mm256_sub_epi32(EH, OH));
  }
}

// Transforms both blocks and hands Emit(r, Samples) row r's samples, block
// A's in the low half and block B's in the high half (saturated to 16 bits,
// as the single twins); both blocks are cleared.
template <bool LeftCols, bool TopRows, typename EmitFn>
inline void idctPairRows(int16_t *Blocks, EmitFn Emit) {
  __m256i L[8];
  for (int I = 0; I < 8; ++I)
    L[I] = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(Blocks + 8 * I))),
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(Blocks + 64 + 8 * I)), 1);
  __m256i X[8];
  for (int C = 0; C < 4; ++C) {
    X[C] = _mm256_unpacklo_epi64(L[C], L[C + 4]);
    X[C + 4] = _mm256_unpackhi_epi64(L[C], L[C + 4]);
  }
  // 32-bit lane 0 of each half of Lo is coefficient row 0.
  constexpr int32_t R1 = kIdctPass1Round, R1Dc = kIdctPass1Round + (64 << kIdctPass1Shift);
  static_assert(64 * kIdctMatrix[0][0] == kIdctPass2Round && kIdctMatrix[0][0] == kIdctMatrix[0][7]);
  const __m256i RoundLo = _mm256_setr_epi32(R1Dc, R1, R1, R1, R1Dc, R1, R1, R1);
  const __m256i RoundHi = _mm256_set1_epi32(R1);
  auto round1 = [&](__m256i &Lo, __m256i &Hi) {
    Lo = _mm256_srai_epi32(Lo, kIdctPass1Shift);
    Hi = _mm256_srai_epi32(Hi, kIdctPass1Shift);
  };
  __m256i T[8];
  matrixPassPair<LeftCols>(X, [&](int O, __m256i Lo, __m256i Hi) {
    round1(Lo, Hi);
    T[O] = _mm256_packs_epi32(Lo, Hi);
  }, &RoundLo, &RoundHi);
  __m256i Max = T[0], Min = T[0];
  for (int O = 1; O < 8; ++O) {
    Max = _mm256_max_epi16(Max, T[O]);
    Min = _mm256_min_epi16(Min, T[O]);
  }
  const __m256i AtLimit = _mm256_or_si256(_mm256_cmpeq_epi16(Max, _mm256_set1_epi16(INT16_MAX)),
                                          _mm256_cmpeq_epi16(Min, _mm256_set1_epi16(INT16_MIN)));
  if (_mm256_testz_si256(AtLimit, AtLimit)) {
    transposePair(T);
    matrixPassPair<TopRows>(T, [&](int Y, __m256i Lo, __m256i Hi) {
      Emit(Y, _mm256_packs_epi32(_mm256_srai_epi32(Lo, kIdctPass2Shift), _mm256_srai_epi32(Hi, kIdctPass2Shift)));
    });
  } else {
    // Some T may not fit 16 bits: the first pass once more, each T split.
    __m256i High[8], Low[8];
    const __m256i LowBits = _mm256_set1_epi32((1 << kIdctSplitShift) - 1);
    matrixPassPair<LeftCols>(X, [&](int O, __m256i Lo, __m256i Hi) {
      round1(Lo, Hi);
      High[O] = _mm256_packs_epi32(_mm256_srai_epi32(Lo, kIdctSplitShift), _mm256_srai_epi32(Hi, kIdctSplitShift));
      Low[O] = _mm256_packs_epi32(_mm256_and_si256(Lo, LowBits), _mm256_and_si256(Hi, LowBits));
    }, &RoundLo, &RoundHi);
    transposePair(High);
    transposePair(Low);
    __m256i HLo[8], HHi[8];
    matrixPassPair<TopRows>(High, [&](int Y, __m256i Lo, __m256i Hi) {
      HLo[Y] = Lo;
      HHi[Y] = Hi;
    });
    const int FinalShift = kIdctPass2Shift - kIdctSplitShift;
    matrixPassPair<TopRows>(Low, [&](int Y, __m256i Lo, __m256i Hi) {
      const __m256i SL = _mm256_add_epi32(HLo[Y], _mm256_srai_epi32(Lo, kIdctSplitShift));
      const __m256i SH = _mm256_add_epi32(HHi[Y], _mm256_srai_epi32(Hi, kIdctSplitShift));
      Emit(Y, _mm256_packs_epi32(_mm256_srai_epi32(SL, FinalShift), _mm256_srai_epi32(SH, FinalShift)));
    });
  }
  const __m256i Zero = _mm256_setzero_si256();
  __m256i *W = reinterpret_cast<__m256i *>(Blocks);
  _mm256_storeu_si256(W, Zero);
  _mm256_storeu_si256(W + 1, Zero);
  _mm256_storeu_si256(W + 2, Zero);
  _mm256_storeu_si256(W + 3, Zero);
  _mm256_storeu_si256(W + 4, Zero);
  _mm256_storeu_si256(W + 5, Zero);
  _mm256_storeu_si256(W + 6, Zero);
  _mm256_storeu_si256(W + 7, Zero);
}

// The transform for the zero columns and rows both masks show.
template <typename EmitFn>
inline void idctPairRowsFor(int16_t *Blocks, const uint32_t Masks[2], EmitFn Emit) {
  const uint32_t Mask = Masks[0] | Masks[1];
  const bool LeftCols = !(Mask & 0xAAAA), TopRows = !(Mask & 0xFF00);
  if (LeftCols)
    TopRows ? idctPairRows<true, true>(Blocks, Emit) : idctPairRows<true, false>(Blocks, Emit);
  else
    TopRows ? idctPairRows<false, true>(Blocks, Emit) : idctPairRows<false, false>(Blocks, Emit);
}

// Row R's bytes of both blocks: A's to DstA, B's to DstB.
inline void storePair(__m256i Bytes, uint8_t *DstA, uint8_t *DstB) {
  const __m128i AB = _mm256_castsi256_si128(_mm256_permute4x64_epi64(Bytes, 0x08));
  _mm_storel_epi64(reinterpret_cast<__m128i *>(DstA), AB);
  _mm_storel_epi64(reinterpret_cast<__m128i *>(DstB), _mm_unpackhi_epi64(AB, AB));
}

// The same, for DstB == DstA + 8.
inline void storeAdjacent(__m256i Bytes, uint8_t *Dst) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(Dst), _mm256_castsi256_si128(_mm256_permute4x64_epi64(Bytes, 0x08)));
}

}  // namespace

// A block with only its DC costs a few stores alone; the pair's transform
// runs when either block needs the full one (it gives the DC short way's
// samples too, see idctDcOnly).
void idctPut2_avx2(int16_t *Blocks, const uint32_t Masks[2], uint8_t *DstA, uint8_t *DstB, ptrdiff_t Stride) {
  if (dcOnly(Blocks, Masks[0]) && dcOnly(Blocks + 64, Masks[1])) {
    idctPut_sse2(Blocks, Masks[0], DstA, Stride);
    idctPut_sse2(Blocks + 64, Masks[1], DstB, Stride);
    return;
  }
  if (DstB == DstA + 8) {
    idctPairRowsFor(Blocks, Masks, [=](int R, __m256i Samples) {
      storeAdjacent(_mm256_packus_epi16(Samples, Samples), DstA + R * Stride);
    });
    return;
  }
  idctPairRowsFor(Blocks, Masks, [=](int R, __m256i Samples) {
    storePair(_mm256_packus_epi16(Samples, Samples), DstA + R * Stride, DstB + R * Stride);
  });
}

void idctAdd2_avx2(int16_t *Blocks, const uint32_t Masks[2], const uint8_t *PredA, const uint8_t *PredB,
                   ptrdiff_t PredStride, uint8_t *DstA, uint8_t *DstB, ptrdiff_t Stride) {
  if (dcOnly(Blocks, Masks[0]) && dcOnly(Blocks + 64, Masks[1])) {
    idctAdd_sse2(Blocks, Masks[0], PredA, PredStride, DstA, Stride);
    idctAdd_sse2(Blocks + 64, Masks[1], PredB, PredStride, DstB, Stride);
    return;
  }
  // Each row is added to its prediction as soon as it is formed. In place,
  // a row's prediction is read before that row is written, and no other
  // row shares its bytes. The two luma blocks of a row lie side by side, in
  // the prediction as in the picture: one load and one store a row.
  if (DstB == DstA + 8 && PredB == PredA + 8) {
    idctPairRowsFor(Blocks, Masks, [=](int R, __m256i Samples) {
      const __m128i P = _mm_loadu_si128(reinterpret_cast<const __m128i *>(PredA + R * PredStride));
      const __m256i S = _mm256_adds_epi16(Samples, _mm256_cvtepu8_epi16(P));
      storeAdjacent(_mm256_packus_epi16(S, S), DstA + R * Stride);
    });
    return;
  }
  idctPairRowsFor(Blocks, Masks, [=](int R, __m256i Samples) {
    const __m128i P = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(PredA + R * PredStride)),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i *>(PredB + R * PredStride)));
    const __m256i S = _mm256_adds_epi16(Samples, _mm256_cvtepu8_epi16(P));
    storePair(_mm256_packus_epi16(S, S), DstA + R * Stride, DstB + R * Stride);
  });
}

}  // namespace mvdec
