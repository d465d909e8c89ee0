/*
 * Computes block-matching costs and reduced-resolution rows in plain scalar code, giving the
 * reference results that the SIMD forms reproduce. The multi-candidate SADs all go through the
 * single 8-wide one, so their sums agree exactly with separate calls. The intra cost repeats the
 * rounding of the row reducers, and the half-pel estimate works from an already filled cost table
 * without reading samples. No state is kept between calls.
 */
#include "codec/mvenc/me_kernels.h"

#include <cstdlib>

namespace mvenc {

int32_t sad16Plain(const uint8_t *A, const uint8_t *B, ptrdiff_t Stride, int Rows) {
  int32_t Sum = 0;
  for (int R = 0; R < Rows; ++R, A += Stride, B += Stride)
    for (int C = 0; C < 16; ++C)
      Sum += std::abs(A[C] - B[C]);
  return Sum;
}

int32_t sad8Plain(const uint8_t *A, const uint8_t *B, ptrdiff_t Stride, int Rows) {
  int32_t Sum = 0;
  for (int R = 0; R < Rows; ++R, A += Stride, B += Stride)
    for (int C = 0; C < 8; ++C)
      Sum += std::abs(A[C] - B[C]);
  return Sum;
}

void sad8TriplePlain(const uint8_t *Cur, const uint8_t *Ref, ptrdiff_t Stride, int Rows, int Step, int32_t Out[3]) {
  for (int K = 0; K < 3; ++K)
    Out[K] = sad8Plain(Cur, Ref + K * Step, Stride, Rows);
}

void sad8FivePlain(const uint8_t *Cur, const uint8_t *Ref, ptrdiff_t Stride, int Rows, int32_t Out[5]) {
  for (int K = 0; K < 5; ++K)
    Out[K] = sad8Plain(Cur, Ref + 2 * K, Stride, Rows);
}

void sad8NinePlain(const uint8_t *Cur, const uint8_t *Ref, ptrdiff_t Stride, int Rows, int32_t Out[9]) {
  for (int Dy = 0; Dy < 3; ++Dy)
    for (int Dx = 0; Dx < 3; ++Dx)
      Out[3 * Dy + Dx] = sad8Plain(Cur, Ref + Dy * Stride + Dx, Stride, Rows);
}

void halveRowPlain(const uint8_t *In, uint8_t *Out, int Width) {
  for (int J = 0; J < Width; ++J)
    Out[J] = uint8_t((In[2 * J] + In[2 * J + 1] + 1) >> 1);
}

void quarterRowPlain(const uint8_t *P, ptrdiff_t S, uint8_t *Out, int Width) {
  for (int X = 0; X < Width; ++X) {
    // Rounding up at each stage matters: a column of 0, 1, 0, 0 gives A = 1, B = 0 and a result of
    // 1, where one rounded mean of four would give 0.
    const int A = (P[X] + P[S + X] + 1) >> 1, B = (P[2 * S + X] + P[3 * S + X] + 1) >> 1;
    Out[X] = uint8_t((A + B + 1) >> 1);
  }
}

// Width counts input samples, and leftovers are dropped: 12 samples yield three Dec values and one
// Chk value.
void reduceRowPlain(const uint8_t *Row, uint8_t *Dec, uint8_t *Chk, int Width) {
  for (int K = 0; K < Width / 4; ++K)
    Dec[K] = uint8_t((Row[4 * K] + Row[4 * K + 1] + Row[4 * K + 2] + Row[4 * K + 3]) >> 2);
  for (int K = 0; K < Width / 8; ++K) {
    int Sum = 0;
    for (int C = 0; C < 8; ++C)
      Sum += Row[8 * K + C];
    Chk[K] = uint8_t(Sum >> 3);
  }
}

// One sample of the quarter-height, eighth-width picture: the mean of the
// eight column values avg(avg(row0, row1), avg(row2, row3)).
static int checkerSample(const uint8_t *P, ptrdiff_t S) {
  int Sum = 0;
  for (int C = 0; C < 8; ++C) {
    int A = (P[C] + P[S + C] + 1) >> 1;
    int B = (P[2 * S + C] + P[3 * S + C] + 1) >> 1;
    Sum += (A + B + 1) >> 1;
  }
  return Sum >> 3;
}

int32_t intraCost(const uint8_t *Y, ptrdiff_t S) {
  int32_t Cost = 0;
  for (int B = 0; B < 4; ++B) {
    const uint8_t *P = Y + (B / 2) * 8 * S + (B % 2) * 8;
    // Both steps truncate, so quarters of 10 and 13 give a mean of 11.
    int Mean = (checkerSample(P, S) + checkerSample(P + 4 * S, S)) >> 1;
    for (int R = 0; R < 8; ++R)
      for (int C = 0; C < 8; ++C)
        Cost += std::abs(P[R * S + C] - Mean);
  }
  return Cost;
}

int32_t halfPelEstimate(const MeCostTable &T, int32_t Vec[2]) {
  // Half-sample offsets of the table indexes; 0 is the forced zero vector.
  static constexpr int8_t kOffset[10][2] = {{0, 0},  {-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                            {0, 0},  {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
  const int32_t *E = T.E;
  const int K = E[10];
  // For a forced zero vector this is the unbiased E[0], not E[11].
  const int32_t M = E[K];
  int Chosen = 5;
  // Any other index skips refinement, so the vector is only doubled.
  if (K == 5) {
    // Opposite pairs: falling diagonal, vertical, rising diagonal, then
    // horizontal, which has the last word.
    for (int J = 1; J <= 4; ++J) {
      const int O = 10 - J;
      // A negative cost marks a position outside the window, and the test needs both neighbours.
      if (E[J] < 0 || E[O] < 0)
        continue;
      const bool FirstLower = E[J] < E[O];
      const int32_t Lo = FirstLower ? E[J] : E[O], Hi = FirstLower ? E[O] : E[J];
      // With M = 100 and Lo = 110, Hi = 140 gives 90 and moves; Hi = 120 gives 100 and stays.
      if (Lo - (Hi - M) / 2 < M)
        Chosen = FirstLower ? J : O;
    }
  }
  Vec[0] = 2 * Vec[0] + kOffset[Chosen][0];
  Vec[1] = 2 * Vec[1] + kOffset[Chosen][1];
  return M;
}

}  // namespace mvenc
