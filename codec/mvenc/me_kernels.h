// Block-matching kernels of the motion search: block SADs, the scalar cost
// thresholds, the intra cost of a macroblock and the half-pel estimate.
//
// The SADs take any row step, so one kernel serves frame blocks (the luma
// stride), field blocks (twice the stride) and the half-width pictures. All
// sums are exact: the largest is 16 x 16 x 255 = 65280.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mvenc {

// SAD of two blocks 16 (or 8) samples wide and Rows rows high, rows Stride
// bytes apart in both. Plain forms; codepath.cpp installs faster twins.
int32_t sad16Plain(const uint8_t *A, const uint8_t *B, ptrdiff_t Stride, int Rows);
int32_t sad8Plain(const uint8_t *A, const uint8_t *B, ptrdiff_t Stride, int Rows);
// The 8-wide SADs of Cur against Ref, Ref + Step and Ref + 2 Step (three
// candidates in a row; Step 1 or 2), into Out. Reads only the samples those
// three blocks cover.
void sad8TriplePlain(const uint8_t *Cur, const uint8_t *Ref, ptrdiff_t Stride, int Rows, int Step, int32_t Out[3]);
// The 8-wide SADs of Cur against Ref + 2k for k = 0 to 4 (five candidates
// of a coarse row), into Out. Reads only the 16 samples of each row those
// five blocks cover.
void sad8FivePlain(const uint8_t *Cur, const uint8_t *Ref, ptrdiff_t Stride, int Rows, int32_t Out[5]);
// The 8-wide SADs of Cur against the 3x3 neighbourhood of blocks at Ref +
// Dy Stride + Dx (Dx, Dy in 0..2), Out[3 Dy + Dx]. Reads only the samples
// those nine blocks cover.
void sad8NinePlain(const uint8_t *Cur, const uint8_t *Ref, ptrdiff_t Stride, int Rows, int32_t Out[9]);
// One row of a half-width picture: Out[j] is the rounded-up mean of
// In[2j] and In[2j + 1], for Width outputs.
void halveRowPlain(const uint8_t *In, uint8_t *Out, int Width);
// One row of the four-row means of the reduced pictures: Out[x] is
// avg(avg(row 0, row 1), avg(row 2, row 3)) of column x, each mean rounded up.
void quarterRowPlain(const uint8_t *In, ptrdiff_t Stride, uint8_t *Out, int Width);
// The reduced pictures' samples from one row of four-row means: Dec[k] is
// the sum of Row[4k..4k+3] >> 2, Chk[k] the sum of Row[8k..8k+7] >> 3.
void reduceRowPlain(const uint8_t *Row, uint8_t *Dec, uint8_t *Chk, int Width);
#if defined(__x86_64__) || defined(__i386__)
void quarterRowSse2(const uint8_t *In, ptrdiff_t Stride, uint8_t *Out, int Width);
void reduceRowSse2(const uint8_t *Row, uint8_t *Dec, uint8_t *Chk, int Width);
void halveRowSse2(const uint8_t *In, uint8_t *Out, int Width);
int32_t sad16Sse2(const uint8_t *A, const uint8_t *B, ptrdiff_t Stride, int Rows);
int32_t sad8Sse2(const uint8_t *A, const uint8_t *B, ptrdiff_t Stride, int Rows);
int32_t intraCostSse2(const uint8_t *Y, ptrdiff_t Stride);
int32_t sad16Avx2(const uint8_t *A, const uint8_t *B, ptrdiff_t Stride, int Rows);
int32_t sad8Avx2(const uint8_t *A, const uint8_t *B, ptrdiff_t Stride, int Rows);
void sad8TripleAvx2(const uint8_t *Cur, const uint8_t *Ref, ptrdiff_t Stride, int Rows, int Step, int32_t Out[3]);
void sad8FiveAvx2(const uint8_t *Cur, const uint8_t *Ref, ptrdiff_t Stride, int Rows, int32_t Out[5]);
void sad8NineAvx2(const uint8_t *Cur, const uint8_t *Ref, ptrdiff_t Stride, int Rows, int32_t Out[9]);
#endif

// Zero-vector bias: a static or noisy block keeps the zero vector unless a
// displaced one is clearly better (by a third, or by a tenth for large sums).
inline int32_t costBias16x16(int32_t S) {
  uint32_t U = uint32_t(S);
  return int32_t(U <= 256 ? 0 : U <= 768 ? (170 * U) >> 8 : (233 * U) >> 8);
}
inline int32_t costBias16x8(int32_t S) {
  uint32_t U = uint32_t(S);
  return int32_t(U <= 128 ? 0 : U <= 384 ? (170 * U) >> 8 : (233 * U) >> 8);
}
// A predicted macroblock must cost less than this to stay predicted.
inline int32_t intraThreshold(int32_t IntraCost) { return IntraCost > 3072 ? IntraCost : 3072; }

// Intra cost of the macroblock whose top-left luma sample is Y: the sum of
// absolute deviations of each 8x8 block from its mean, the mean taken as the
// reduced-picture averages (rounded pair means of 8x4 quarters) would give it.
int32_t intraCost(const uint8_t *Y, ptrdiff_t Stride);

// Costs of one full-pel search: [0] zero-vector SAD of the whole block,
// [1..9] the 3x3 neighbourhood of the result in raster order (-1 outside the
// window), [10] the chosen index (0: zero vector forced), [11] biased [0].
struct MeCostTable {
  int32_t E[12];
};

// Turns the full-pel vector Vec (in/out) into half-pel units, moving it half
// a sample toward a neighbour whose cost is low against the opposite one.
// Returns the cost of the full-pel position.
int32_t halfPelEstimate(const MeCostTable &T, int32_t Vec[2]);

}  // namespace mvenc
