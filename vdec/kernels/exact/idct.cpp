// Inverse DCT in 16-bit lanes: a scaled Loeffler-Ligtenberg-Moschytz
// factorisation with saturating sums and multiply-high products.
//
// Every multiplier is an integer part (added or doubled) plus a fraction in
// [-0.5, 0.5) taken by one signed multiply-high, so each product needs one
// 16-bit multiply. The row stage leaves 2 sqrt 2 times the 1-D transform,
// the column stage the same again with (x + 32) >> 6, which removes the x8
// of the dequantised input and the x8 of the two stages.
#include "vdec/kernels/kernels.h"

#include <algorithm>
#include <cstring>

#include "vdec/kernels/exact/dispatch.h"
#include "vdec/kernels/exact/idct_impl.h"
#include "vdec/kernels/exact/lanes.h"

namespace vdec {

using lanes::adds;
using lanes::clampByte;
using lanes::dbl;
using lanes::mulhi;
using lanes::subs;

using namespace idct_constants;

// One 1-D stage: In[0..7] frequency, Out[0..7] samples. With Final set the
// outputs are rounded and scaled down by 64.
static void stage(const int16_t *In, int16_t *Out, bool Final) {
  int X0 = In[0], X1 = In[1], X2 = In[2], X3 = In[3];
  int X4 = In[4], X5 = In[5], X6 = In[6], X7 = In[7];

  // Odd part.
  int16_t S5 = adds(X5, mulhi(X5, K4));
  int16_t S3 = adds(X3, mulhi(X3, K4));
  int16_t U = subs(subs(S3, subs(dbl(X5), mulhi(X5, K5))), X5);
  int16_t W = subs(subs(mulhi(X3, K5), dbl(X3)), adds(S5, X3));
  int16_t Z4 = adds(X5, X1);
  int16_t Z3 = adds(X3, X7);
  int16_t T = adds(Z4, Z3);
  int16_t Z5 = adds(mulhi(T, K6), T);
  int16_t Z3b = adds(subs(mulhi(Z3, K8), dbl(Z3)), Z5);
  int16_t Z4b = adds(mulhi(Z4, K9), Z5);
  int16_t R = adds(X7, X1);
  int16_t Z1 = subs(mulhi(R, K11), R);
  int16_t O0 = adds(adds(adds(dbl(X1), mulhi(X1, K10)), Z4b), Z1);
  int16_t O1 = adds(U, Z3b);
  int16_t O2 = adds(W, Z4b);
  int16_t O3 = adds(adds(mulhi(X7, K7), Z3b), Z1);

  // Even part.
  int16_t Ea = adds(mulhi(X2, K3), X2);
  int16_t G = adds(X2, X6);
  int16_t Eb = adds(mulhi(G, K1), G);
  int16_t P = adds(Ea, Eb);
  int16_t N = adds(subs(mulhi(X6, K2), dbl(X6)), Eb);
  int16_t A = adds(X0, X4);
  int16_t D = subs(X0, X4);
  int16_t E0 = adds(A, P), E3 = subs(A, P), E1 = adds(D, N), E2 = subs(D, N);

  int16_t Y[8] = {adds(E0, O0), adds(E1, O1), adds(E2, O2), adds(E3, O3),
                  subs(E3, O3), subs(E2, O2), subs(E1, O1), subs(E0, O0)};
  for (int I = 0; I < 8; ++I)
    Out[I] = Final ? static_cast<int16_t>(adds(Y[I], 32) >> 6) : Y[I];
}

// The full 2-D transform from the transform layout to raster samples. The
// occupancy mask only lets the packed kernels skip zero halves; every path
// equals the full transform, so this one ignores it.
void idct2dPlain(const int16_t *Block, int16_t *Out) {
  int16_t Rows[64];
  for (int V = 0; V < 8; ++V) {
    int16_t In[8];
    for (int U = 0; U < 8; ++U)
      In[U] = Block[transformIndex(V, U)];
    stage(In, Rows + 8 * V, false);
  }
  for (int U = 0; U < 8; ++U) {
    int16_t In[8], Col[8];
    for (int V = 0; V < 8; ++V)
      In[V] = Rows[8 * V + U];
    stage(In, Col, true);
    for (int V = 0; V < 8; ++V)
      Out[8 * V + U] = Col[V];
  }
}

static const int kFrameRows[8] = {0, 8, 16, 24, 32, 40, 48, 56};
// Field DCT: rows 0, 2, 4, 6 of one prediction block, then of the one below.
static const int kFieldRows[8] = {0, 16, 32, 48, 128, 144, 160, 176};

// Every kernel leaves the block cleared for the next one the block layer
// fills.
static void addPrediction(int16_t *Block, uint8_t *Dst, ptrdiff_t Stride, const uint8_t *Pred,
                          const int RowOffset[8]) {
#if defined(__SSE2__)
  if (!usePlainKernels())
    return idctAddSse2(Block, Dst, Stride, Pred, RowOffset);
#endif
  int16_t S[64];
  idct2dPlain(Block, S);
  for (int R = 0; R < 8; ++R, Dst += Stride) {
    const uint8_t *P = Pred + RowOffset[R];
    for (int C = 0; C < 8; ++C)
      Dst[C] = clampByte(adds(S[8 * R + C], P[C]));
  }
  std::memset(Block, 0, 64 * sizeof *Block);
}

// A block whose only coefficient is its DC d (Mask 1: entries 0-3, the
// first four rows of column 0, and of those only entry 0 set): every sample
// of the transform is then (d + 32) >> 6, held at 511 where the lanes'
// sums saturate. The tests check this against the transform for every d.
static bool dcOnly(const int16_t *Block, uint16_t Mask, int &Sample) {
  if (Mask != 1 || (Block[1] | Block[2] | Block[3]) != 0)
    return false;
  Sample = std::min((Block[0] + 32) >> 6, 511);
  return true;
}

void IdctIntraStore(int16_t *Block, uint8_t *Dst, ptrdiff_t Stride, uint16_t Mask) {
  int Dc;
  if (dcOnly(Block, Mask, Dc)) {
    Block[0] = 0;
    for (int R = 0; R < 8; ++R, Dst += Stride)
      std::memset(Dst, clampByte(Dc), 8);
    return;
  }
#if defined(__SSE2__)
  if (!usePlainKernels())
    return idctStoreSse2(Block, Dst, Stride);
#endif
  int16_t S[64];
  idct2dPlain(Block, S);
  for (int R = 0; R < 8; ++R, Dst += Stride)
    for (int C = 0; C < 8; ++C)
      Dst[C] = clampByte(S[8 * R + C]);
  std::memset(Block, 0, 64 * sizeof *Block);
}

void IdctAddPrediction(int16_t *Block, uint8_t *Dst, ptrdiff_t Stride, const uint8_t *Pred,
                       uint16_t) {
  addPrediction(Block, Dst, Stride, Pred, kFrameRows);
}

void IdctAddFieldPrediction(int16_t *Block, uint8_t *Dst, ptrdiff_t Stride, const uint8_t *Pred,
                            uint16_t) {
  addPrediction(Block, Dst, Stride, Pred, kFieldRows);
}

void IdctAddInPlace(int16_t *Block, uint8_t *Dst, ptrdiff_t Stride, uint16_t Mask) {
  int Dc;
  if (dcOnly(Block, Mask, Dc)) {
    // A sample of -512..511 plus a byte never saturates the 16-bit sum.
    Block[0] = 0;
    for (int R = 0; R < 8; ++R, Dst += Stride)
      for (int C = 0; C < 8; ++C)
        Dst[C] = clampByte(Dst[C] + Dc);
    return;
  }
#if defined(__SSE2__)
  if (!usePlainKernels())
    return idctAddInPlaceSse2(Block, Dst, Stride);
#endif
  int Rows[8];
  for (int R = 0; R < 8; ++R)
    Rows[R] = static_cast<int>(R * Stride);
  addPrediction(Block, Dst, Stride, Dst, Rows);
}

}  // namespace vdec
