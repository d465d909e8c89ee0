// The inverse DCT: the exactly rounded integer matrix product of
// idct_kernel.h, with 32-bit sums in the first pass and 64-bit sums in the
// second. The SIMD twin reaches the very same samples by another grouping of
// the same integer sums.
#include "recoder/decoder/dsp.h"

#include <algorithm>
#include <cstring>

#include "recoder/decoder/idct_kernel.h"

namespace mvdec {

// Runs both passes; Out[r][c] is the rounded sample (not yet saturated).
// Rows of coefficients outside Rows03 / Rows47 are known to be zero, and a
// zero row transforms to zeros, so they are skipped.
static void idctBlock(const int16_t *Block, bool Rows03, bool Rows47, int32_t Out[8][8]) {
  int32_t Tmp[8][8] = {};  // Tmp[v][x]: first-pass output x of coefficient row v
  for (int V = 0; V < 8; ++V) {
    if (!(V < 4 ? Rows03 : Rows47))
      continue;
    int16_t F[8];
    for (int U = 0; U < 8; ++U)
      F[U] = Block[idctIndex(V, U)];
    for (int X = 0; X < 8; ++X) {
      int32_t Sum = 0;
      for (int U = 0; U < 8; ++U)
        Sum += int32_t(F[U]) * kIdctMatrix[U][X];
      Tmp[V][X] = (Sum + kIdctPass1Round) >> kIdctPass1Shift;
    }
  }
  for (int Y = 0; Y < 8; ++Y)
    for (int X = 0; X < 8; ++X) {
      int64_t Sum = 0;
      for (int V = 0; V < 8; ++V)
        Sum += int64_t(kIdctMatrix[V][Y]) * Tmp[V][X];
      Out[Y][X] = int32_t((Sum + kIdctPass2Round) >> kIdctPass2Shift);
    }
}

static void clearBlock(int16_t *Block, bool Rows03, bool Rows47) {
  if (Rows03)
    std::memset(Block, 0, 32 * sizeof(int16_t));
  if (Rows47)
    std::memset(Block + 32, 0, 32 * sizeof(int16_t));
}

static inline uint8_t clampByte(int32_t V) { return static_cast<uint8_t>(std::clamp(V, 0, 255)); }

void idctPut_c(int16_t *Block, uint32_t Mask, uint8_t *Dst, ptrdiff_t Stride) {
  if (idctDcOnly(Block, Mask)) {
    uint8_t V = clampByte(idctDcValue(Block[0]));
    Block[0] = 0;
    for (int R = 0; R < 8; ++R, Dst += Stride)
      std::memset(Dst, V, 8);
    return;
  }
  bool Rows47 = (Mask & 0xFF00) != 0;
  int32_t Out[8][8];
  idctBlock(Block, true, Rows47, Out);
  clearBlock(Block, true, Rows47);
  for (int R = 0; R < 8; ++R, Dst += Stride)
    for (int C = 0; C < 8; ++C)
      Dst[C] = clampByte(Out[R][C]);
}

void idctAdd_c(int16_t *Block, uint32_t Mask, const uint8_t *Pred, ptrdiff_t PredStride, uint8_t *Dst,
               ptrdiff_t Stride) {
  if (idctDcOnly(Block, Mask)) {
    int V = idctDcValue(Block[0]);
    Block[0] = 0;
    for (int R = 0; R < 8; ++R, Dst += Stride, Pred += PredStride)
      for (int C = 0; C < 8; ++C)
        Dst[C] = clampByte(V + Pred[C]);
    return;
  }
  bool Rows03 = (Mask & 0x00FF) != 0;
  bool Rows47 = (Mask & 0xFF00) != 0;
  int32_t Out[8][8];
  idctBlock(Block, Rows03, Rows47, Out);
  clearBlock(Block, Rows03, Rows47);
  for (int R = 0; R < 8; ++R, Dst += Stride, Pred += PredStride)
    for (int C = 0; C < 8; ++C)
      Dst[C] = clampByte(Out[R][C] + Pred[C]);
}

void idctPut2_c(int16_t *Blocks, const uint32_t Masks[2], uint8_t *DstA, uint8_t *DstB, ptrdiff_t Stride) {
  idctPut_c(Blocks, Masks[0], DstA, Stride);
  idctPut_c(Blocks + 64, Masks[1], DstB, Stride);
}

void idctAdd2_c(int16_t *Blocks, const uint32_t Masks[2], const uint8_t *PredA, const uint8_t *PredB,
                ptrdiff_t PredStride, uint8_t *DstA, uint8_t *DstB, ptrdiff_t Stride) {
  idctAdd_c(Blocks, Masks[0], PredA, PredStride, DstA, Stride);
  idctAdd_c(Blocks + 64, Masks[1], PredB, PredStride, DstB, Stride);
}

}  // namespace mvdec
