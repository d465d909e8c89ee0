/*
 * Builds motion-compensated predictions, turns them into residuals and adds decoded residuals back
 * to give the reconstruction. Predictions are formed at half-sample positions and two of them can
 * be averaged; macroblockError then packs the difference as 256 luma and two times 64 chroma
 * values. The luma cost and the DCT type decision read only the first 256 of these. No state is
 * kept between calls, and all buffers belong to the caller.
 */
#include "codec/mvenc/predict.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace mvenc {

void predictBlock(const uint8_t *Ref, int Stride, int LineStep, int Mx, int My, int W, int H, uint8_t *Out,
                  int OutPitch) {
  // The shift rounds down and the low bit stays positive, so negative vectors work too: -3 gives
  // whole part -2 and half 1, that is -1.5. A half position also reads one column or line beyond
  // the block.
  int Ix = Mx >> 1, Hx = Mx & 1, Iy = My >> 1, Hy = My & 1;
  // A LineStep of 2 stays within one field, and the vertical vector then counts in that field's
  // lines.
  const ptrdiff_t Line = ptrdiff_t(Stride) * LineStep;
  const uint8_t *Src = Ref + Iy * Line + Ix;
  for (int Y = 0; Y < H; ++Y) {
    const uint8_t *A = Src + Y * Line;
    const uint8_t *Below = A + Line;
    uint8_t *O = Out + Y * OutPitch;
    for (int X = 0; X < W; ++X) {
      int V;
      if (!Hx && !Hy)
        V = A[X];
      else if (Hx && !Hy)
        V = (A[X] + A[X + 1] + 1) >> 1;
      else if (!Hx && Hy)
        V = (A[X] + Below[X] + 1) >> 1;
      else  // the four-sample mean of a standard decoder
        V = (A[X] + A[X + 1] + Below[X] + Below[X + 1] + 2) >> 2;
      O[X] = uint8_t(V);
    }
  }
}

void averageBlocks(uint8_t *A, const uint8_t *B, int W, int H, int Pitch) {
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      A[Y * Pitch + X] = uint8_t((A[Y * Pitch + X] + B[Y * Pitch + X] + 1) >> 1);
}

void predictionError(const uint8_t *Src, int Stride, const uint8_t *Pred, int PredPitch, int W, int H, int16_t *Diff,
                     int16_t *PredOut) {
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      int S = Src[Y * Stride + X];
      // Without a prediction the samples themselves are the residual, and PredOut is left
      // untouched.
      if (!Pred) {
        Diff[Y * W + X] = int16_t(S);
        continue;
      }
      int P = Pred[Y * PredPitch + X];
      Diff[Y * W + X] = int16_t(S - P);
      PredOut[Y * W + X] = int16_t(P);
    }
}

bool macroblockError(const MacroblockView &Src, const MacroblockView &Pred, int16_t Diff[384],
                     int16_t PredOut[384]) {
  static constexpr int kSize[3] = {16, 8, 8}, kOffset[3] = {0, 256, 320};
  bool Equal = true;
  for (int P = 0; P < 3 && Equal; ++P)
    for (int Y = 0; Y < kSize[P] && Equal; ++Y)
      Equal = std::memcmp(Src.Samples[P] + ptrdiff_t(Y) * Src.Pitch[P], Pred.Samples[P] + ptrdiff_t(Y) * Pred.Pitch[P],
                          size_t(kSize[P])) == 0;
  // An exact match returns before anything is written, so after false the caller must not read
  // Diff or PredOut.
  if (Equal)
    return false;
  for (int P = 0; P < 3; ++P)
    predictionError(Src.Samples[P], Src.Pitch[P], Pred.Samples[P], Pred.Pitch[P], kSize[P], kSize[P],
                    Diff + kOffset[P], PredOut + kOffset[P]);
  return true;
}

int sumAbsLumaError(const int16_t *Diff) {
  uint16_t Sum = 0;
  for (int I = 0; I < 256; ++I)
    Sum = uint16_t(Sum + std::abs(Diff[I]));
  return int16_t(Sum);
}

// Compares neighbouring lines (F) with lines of the same parity (D) in groups of four. Lines of 0,
// 100, 0, 100 halve to steps of 50, so each column adds 100 to F and 0 to D, and the result is 1,
// field DCT. A tie also gives 1.
int decideDctType(const int16_t *Diff) {
  int F = 0, D = 0;
  for (int G = 0; G < 4; ++G)
    for (int C = 0; C < 16; ++C) {
      int W[4];
      for (int K = 0; K < 4; ++K)
        W[K] = (Diff[(4 * G + K) * 16 + C] >> 1) + 128;
      F += std::abs(W[0] - W[1]) + std::abs(W[2] - W[3]);
      D += std::abs(W[0] - W[2]) + std::abs(W[1] - W[3]);
    }
  return F >= D ? 1 : 0;
}

void reconstructBlock(const int16_t *Residual, int ResidualPitch, const int16_t *Pred, int PredPitch, bool Intra,
                      uint8_t *Out, int Stride, int W, int H) {
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      int V = Residual[Y * ResidualPitch + X];
      if (!Intra)
        V = int16_t(V + Pred[Y * PredPitch + X]);
      // Clamping is needed because a quantised residual can overshoot: 250 plus 20 is stored as
      // 255. For intra blocks Pred is never read.
      Out[Y * Stride + X] = uint8_t(V < 0 ? 0 : V > 255 ? 255 : V);
    }
}

}  // namespace mvenc
