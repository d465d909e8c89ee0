// The inverse DCT: a separable 8 x 8 transform in 16-bit fixed point, after
// the Loeffler-Ligtenberg-Moschytz factorisation with merged multipliers.
// Every operation is one that a 16-bit SIMD lane does (high half of a signed
// product, saturating add and subtract, wrapping shift), so the plain code
// here and the SIMD twin give identical samples. Each pass multiplies the
// orthonormal transform by 2 * sqrt(2); with coefficients scaled by 8 the
// second pass yields 64 times the sample.
#include "recoder/decoder/dsp.h"

#include <algorithm>
#include <cstring>

#include "recoder/decoder/idct_kernel.h"

namespace mvdec {

namespace {
struct ScalarOps {
  using V = int16_t;
  static V add(V A, V B) { return static_cast<V>(std::clamp(A + B, -32768, 32767)); }
  static V sub(V A, V B) { return static_cast<V>(std::clamp(A - B, -32768, 32767)); }
  static V mulHigh(V A, int16_t K) { return static_cast<V>((int32_t(A) * K) >> 16); }
  static V shl1(V A) { return static_cast<V>(static_cast<uint16_t>(A) << 1); }
};
}  // namespace

// Runs both passes; Out[r][c] is the rounded sample (not yet saturated).
static void idctBlock(const int16_t *Block, bool Rows03, bool Rows47, int16_t Out[8][8]) {
  int16_t Tmp[8][8];  // Tmp[r][k]: first-pass output k of coefficient row r
  for (int R = 0; R < 8; ++R) {
    bool Active = R < 4 ? Rows03 : Rows47;
    if (!Active) {
      std::memset(Tmp[R], 0, sizeof(Tmp[R]));
      continue;
    }
    int16_t X[8], Y[8];
    for (int C = 0; C < 8; ++C)
      X[C] = Block[idctIndex(R, C)];
    idct1d<ScalarOps>(X, Y);
    std::memcpy(Tmp[R], Y, sizeof(Y));
  }
  for (int K = 0; K < 8; ++K) {
    int16_t X[8], Y[8];
    for (int R = 0; R < 8; ++R)
      X[R] = Tmp[R][K];
    idct1d<ScalarOps>(X, Y);
    for (int R = 0; R < 8; ++R)
      Out[R][K] = static_cast<int16_t>(ScalarOps::add(Y[R], 32) >> 6);
  }
}

static void clearBlock(int16_t *Block, bool Rows03, bool Rows47) {
  if (Rows03)
    std::memset(Block, 0, 32 * sizeof(int16_t));
  if (Rows47)
    std::memset(Block + 32, 0, 32 * sizeof(int16_t));
}

static inline uint8_t clampByte(int V) { return static_cast<uint8_t>(std::clamp(V, 0, 255)); }

void idctPut_c(int16_t *Block, uint32_t Mask, uint8_t *Dst, ptrdiff_t Stride) {
  if (idctDcOnly(Block, Mask)) {
    uint8_t V = clampByte(idctDcValue(Block[0]));
    Block[0] = 0;
    for (int R = 0; R < 8; ++R, Dst += Stride)
      std::memset(Dst, V, 8);
    return;
  }
  bool Rows47 = (Mask & 0xFF00) != 0;
  int16_t Out[8][8];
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
  int16_t Out[8][8];
  idctBlock(Block, Rows03, Rows47, Out);
  clearBlock(Block, Rows03, Rows47);
  for (int R = 0; R < 8; ++R, Dst += Stride, Pred += PredStride)
    for (int C = 0; C < 8; ++C)
      Dst[C] = clampByte(Out[R][C] + Pred[C]);
}

}  // namespace mvdec
