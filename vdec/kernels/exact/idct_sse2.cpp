// The inverse transform of idct.cpp in SSE2: the same 16-bit lane
// operations (paddsw, psubsw, pmulhw, psllw), eight rows or columns at once,
// so its results equal the plain version bit for bit.
//
// Every kernel is built twice from one body: in the SSE2 encoding, and in
// the VEX encoding of the same instructions for processors with AVX. SSE2
// operations overwrite their first operand, so a value still needed later
// costs a register copy first; the VEX forms name a separate destination,
// which removes about a fifth of the transform's instructions. The lane
// operations, and so the samples, are the same in both.
#include "codec/common/transpose_sse2.h"
#include "vdec/kernels/exact/idct_impl.h"

#include <emmintrin.h>

// Bodies shared by both encodings, inlined into each kernel below so that
// each is compiled for its own instruction set.
#define VDEC_IDCT_BODY static inline __attribute__((always_inline))
// The VEX kernels: the caller must check for AVX first.
#define VDEC_IDCT_VEX __attribute__((target("avx")))

namespace vdec {

namespace {

VDEC_IDCT_BODY __m128i adds(__m128i A, __m128i B) { return _mm_adds_epi16(A, B); }
VDEC_IDCT_BODY __m128i subs(__m128i A, __m128i B) { return _mm_subs_epi16(A, B); }
VDEC_IDCT_BODY __m128i dbl(__m128i A) { return _mm_slli_epi16(A, 1); }
VDEC_IDCT_BODY __m128i mh(__m128i A, int K) { return _mm_mulhi_epi16(A, _mm_set1_epi16(static_cast<int16_t>(K))); }

// One 1-D stage on eight lanes; X[k] holds input k of every lane.
VDEC_IDCT_BODY void stage(__m128i X[8], __m128i Y[8]) {
  using namespace idct_constants;
  __m128i S3 = adds(X[3], mh(X[3], K4));
  __m128i S5 = adds(X[5], mh(X[5], K4));
  __m128i U = subs(subs(S3, subs(dbl(X[5]), mh(X[5], K5))), X[5]);
  __m128i W = subs(subs(mh(X[3], K5), dbl(X[3])), adds(S5, X[3]));
  __m128i Z4 = adds(X[5], X[1]);
  __m128i Z3 = adds(X[3], X[7]);
  __m128i T = adds(Z4, Z3);
  __m128i Z5 = adds(mh(T, K6), T);
  __m128i Z3b = adds(subs(mh(Z3, K8), dbl(Z3)), Z5);
  __m128i Z4b = adds(mh(Z4, K9), Z5);
  __m128i R = adds(X[7], X[1]);
  __m128i Z1 = subs(mh(R, K11), R);
  __m128i O0 = adds(adds(adds(dbl(X[1]), mh(X[1], K10)), Z4b), Z1);
  __m128i O1 = adds(U, Z3b);
  __m128i O2 = adds(W, Z4b);
  __m128i O3 = adds(adds(mh(X[7], K7), Z3b), Z1);
  __m128i Ea = adds(mh(X[2], K3), X[2]);
  __m128i G = adds(X[2], X[6]);
  __m128i Eb = adds(mh(G, K1), G);
  __m128i P = adds(Ea, Eb);
  __m128i N = adds(subs(mh(X[6], K2), dbl(X[6])), Eb);
  __m128i A = adds(X[0], X[4]);
  __m128i D = subs(X[0], X[4]);
  __m128i E0 = adds(A, P), E3 = subs(A, P), E1 = adds(D, N), E2 = subs(D, N);
  Y[0] = adds(E0, O0);
  Y[7] = subs(E0, O0);
  Y[1] = adds(E1, O1);
  Y[6] = subs(E1, O1);
  Y[2] = adds(E2, O2);
  Y[5] = subs(E2, O2);
  Y[3] = adds(E3, O3);
  Y[4] = subs(E3, O3);
}

}  // namespace

// The 2-D transform into Out[y], lane x: sample (y, x), rounded.
VDEC_IDCT_BODY void idctRows(const int16_t *Block, __m128i Out[8]) {
  // Coefficient u of rows 0-3 lies at 4 (u / 4) + 8 (u % 4), of rows 4-7
  // 32 entries further: one 64-bit load into each half of a register gives
  // input u of all rows.
  __m128i X[8], Y[8];
  for (int U = 0; U < 8; ++U) {
    const int16_t *P = Block + 4 * (U >> 2) + 8 * (U & 3);
    const __m128d Low = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(P)));
    X[U] = _mm_castpd_si128(_mm_loadh_pd(Low, reinterpret_cast<const double *>(P + 32)));
  }
  stage(X, Y);  // Y[x] lane v: row v, column x
  sse2::transpose8x8Epi16(Y);  // Y[v] lane x
  stage(Y, X);   // X[y] lane x: sample (y, x), before the final rounding
  const __m128i Round = _mm_set1_epi16(32);
  for (int R = 0; R < 8; ++R)
    Out[R] = _mm_srai_epi16(_mm_adds_epi16(X[R], Round), 6);
}

// The kernels below leave the block zeroed for the next one the block layer
// fills, in the same pass that reads it.
VDEC_IDCT_BODY void clearBlock(int16_t *Block) {
  const __m128i Zero = _mm_setzero_si128();
  for (int I = 0; I < 64; I += 8)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(Block + I), Zero);
}

VDEC_IDCT_BODY void transform(const int16_t *Block, int16_t *Out) {
  __m128i Rows[8];
  idctRows(Block, Rows);
  for (int R = 0; R < 8; ++R)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(Out + 8 * R), Rows[R]);
}

// packuswb limits each sample to 0-255, as the plain store does.
VDEC_IDCT_BODY void store(int16_t *Block, uint8_t *Dst, ptrdiff_t Stride) {
  __m128i Rows[8];
  idctRows(Block, Rows);
  clearBlock(Block);
  for (int R = 0; R < 8; ++R, Dst += Stride)
    _mm_storel_epi64(reinterpret_cast<__m128i *>(Dst), _mm_packus_epi16(Rows[R], Rows[R]));
}

// Adds a transformed row to the 8 prediction samples at Pred and stores the
// sum at Dst: the sum saturates to 16 bits (paddsw) before packuswb limits
// it, as the plain add does.
VDEC_IDCT_BODY void addRow(__m128i Row, const uint8_t *Pred, uint8_t *Dst) {
  const __m128i P = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(Pred)),
                                      _mm_setzero_si128());
  const __m128i Sum = _mm_adds_epi16(Row, P);
  _mm_storel_epi64(reinterpret_cast<__m128i *>(Dst), _mm_packus_epi16(Sum, Sum));
}

// The prediction row R is at Pred + RowOffset[R].
VDEC_IDCT_BODY void add(int16_t *Block, uint8_t *Dst, ptrdiff_t Stride, const uint8_t *Pred,
                        const int RowOffset[8]) {
  __m128i Rows[8];
  idctRows(Block, Rows);
  clearBlock(Block);
  for (int R = 0; R < 8; ++R, Dst += Stride)
    addRow(Rows[R], Pred + RowOffset[R], Dst);
}

// The prediction is Dst itself.
VDEC_IDCT_BODY void addInPlace(int16_t *Block, uint8_t *Dst, ptrdiff_t Stride) {
  __m128i Rows[8];
  idctRows(Block, Rows);
  clearBlock(Block);
  for (int R = 0; R < 8; ++R, Dst += Stride)
    addRow(Rows[R], Dst, Dst);
}

VDEC_IDCT_VEX static void transformVex(const int16_t *Block, int16_t *Out) {
  transform(Block, Out);
}
VDEC_IDCT_VEX static void storeVex(int16_t *Block, uint8_t *Dst, ptrdiff_t Stride) {
  store(Block, Dst, Stride);
}
VDEC_IDCT_VEX static void addVex(int16_t *Block, uint8_t *Dst, ptrdiff_t Stride,
                                 const uint8_t *Pred, const int RowOffset[8]) {
  add(Block, Dst, Stride, Pred, RowOffset);
}
VDEC_IDCT_VEX static void addInPlaceVex(int16_t *Block, uint8_t *Dst, ptrdiff_t Stride) {
  addInPlace(Block, Dst, Stride);
}

// Asked once at load, before any kernel runs.
static const bool kHasAvx = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx") != 0;
}();
static bool gVex = kHasAvx;

bool setVexTransforms(bool On) {
  gVex = On && kHasAvx;
  return gVex;
}

void idct2dSse2(const int16_t *Block, int16_t *Out) {
  if (gVex)
    return transformVex(Block, Out);
  transform(Block, Out);
}

void idctStoreSse2(int16_t *Block, uint8_t *Dst, ptrdiff_t Stride) {
  if (gVex)
    return storeVex(Block, Dst, Stride);
  store(Block, Dst, Stride);
}

void idctAddSse2(int16_t *Block, uint8_t *Dst, ptrdiff_t Stride, const uint8_t *Pred,
                 const int RowOffset[8]) {
  if (gVex)
    return addVex(Block, Dst, Stride, Pred, RowOffset);
  add(Block, Dst, Stride, Pred, RowOffset);
}

void idctAddInPlaceSse2(int16_t *Block, uint8_t *Dst, ptrdiff_t Stride) {
  if (gVex)
    return addInPlaceVex(Block, Dst, Stride);
  addInPlace(Block, Dst, Stride);
}

}  // namespace vdec
