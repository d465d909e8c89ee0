// Luminance post-processing: deblocking across 8 x 8 block edges and a
// temporal recursive filter, with the parameter block that drives them.
#include "vdec/kernels/kernels.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vdec {

const int32_t kIirCoef[3][26] = {
    {0, 0, 0, -1, -1, -1, -2, -2, -2, -1, -1, -1, 0, 1, 1, 1, 2, 2, 2, 1, 1, 1, 0, 0, 0, 0},
    {0, 0, 0, -1, -2, -2, -2, -2, -2, -2, -2, -1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 1, 0, 0, 0, 0},
    {0, -1, -2, -2, -2, -3, -3, -3, -2, -2, -2, -1, 0, 1, 2, 2, 2, 3, 3, 3, 2, 2, 2, 1, 0, 0},
};

void SetPostParams(PostParamBlock &Block, int IIRMode, int /*DBmode*/, int Divisor, int EdgeThr,
                   int CorrThr) {
  auto set = [&](int Entry, int Value) {
    for (auto &Lane : Block.Entry[Entry])
      Lane = static_cast<uint16_t>(Value);
  };
  set(1, Divisor);
  set(2, 4);
  set(3, 2);
  set(4, 32767 - 240);
  set(5, 32767 - 224);
  set(6, 16);
  set(7, CorrThr);
  set(8, EdgeThr);
  set(9, 0xFFFF);
  set(10, 1);
  // Differences are limited by adding the high value with signed saturation
  // and taking the low one away with unsigned saturation: +-12 for the table
  // filters, +-120 for the linear one.
  set(11, IIRMode <= 2 ? 32767 - 12 : 32767 - 120);
  set(12, IIRMode <= 2 ? 32767 - 24 : 32767 - 240);
  set(13, 15);
  set(14, 8);
  set(15, 120);
}

static uint8_t clampByte(int V) { return static_cast<uint8_t>(std::clamp(V, 0, 255)); }

// Filters one line of ten taps across the edge between P[4] and P[5].
static void deblockLine(int16_t *const *P, const PostParamBlock &Params, int Strength) {
  int V[10];
  for (int I = 0; I < 10; ++I)
    V[I] = *P[I];
  int D = std::abs(V[5] - V[4]);
  int Sign = V[5] < V[4] ? -1 : 1;
  int Act = 4;
  for (int I = 0; I < 9; ++I)
    if (I != 4)
      Act += std::abs(V[I] - V[I + 1]);
  Act >>= 3;
  int Div = static_cast<int16_t>(Params.Entry[1][0]);
  if (!(D > Act && std::abs(V[3] - V[4]) <= D && std::abs(V[5] - V[6]) <= D && D < Div))
    return;
  int T = std::abs((V[3] + V[5]) - (V[4] + V[6])) >> 1;
  int Delta;
  if (Strength == 3) {
    Delta = (D + T + 2) >> 2;
  } else if (Strength == 2) {
    int CorrThr = Params.Entry[7][0];
    Delta = D >= CorrThr ? (D + T + 2) >> 2 : (2 * (D + T) + 2) >> 2;
  } else {
    int EdgeThr = Params.Entry[8][0];
    bool Edge = true;
    for (int I = 2; I < 7; ++I)
      Edge = Edge && std::abs(V[I] - V[I + 1]) > EdgeThr;
    if (Edge) {
      for (int I = 3; I <= 6; ++I)
        *P[I] = clampByte((V[I - 1] + 2 * V[I] + V[I + 1] + 2) >> 2);
      return;
    }
    Delta = (D - T + 1) >> 1;
  }
  Delta *= Sign;
  for (int K = 0; K < 4; ++K) {
    *P[4 - K] = clampByte(V[4 - K] + (Delta >> K));
    *P[5 + K] = clampByte(V[5 + K] - (Delta >> K));
  }
}

void PostFilterPlane(const uint8_t *Src, uint8_t *Dst, int Width, int Height,
                     const PostParamBlock &Params, int Strength, int IIRMode, bool VerticalDeblock,
                     bool HorizontalDeblock, bool TemporalIIR) {
  int W = Width & ~7, H = Height & ~7;
  if (W <= 0 || H <= 0)
    return;
  std::vector<int16_t> Plane(static_cast<size_t>(W) * H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      Plane[static_cast<size_t>(Y) * W + X] = Src[static_cast<ptrdiff_t>(Y) * Width + X];
  int16_t *Taps[10];
  // Edges between block columns first, left to right, then the edges
  // between block rows, top to bottom: each pixel sees every horizontal
  // step before any vertical one, as the block-ring traversal does.
  if (HorizontalDeblock && Strength >= 1 && Strength <= 3)
    for (int Y = 0; Y < H; ++Y)
      for (int E = 8; E < W; E += 8) {
        for (int I = 0; I < 10; ++I)
          Taps[I] = &Plane[static_cast<size_t>(Y) * W + E - 5 + I];
        deblockLine(Taps, Params, Strength);
      }
  if (VerticalDeblock && Strength >= 1 && Strength <= 3)
    for (int E = 8; E < H; E += 8)
      for (int X = 0; X < W; ++X) {
        for (int I = 0; I < 10; ++I)
          Taps[I] = &Plane[static_cast<size_t>(E - 5 + I) * W + X];
        deblockLine(Taps, Params, Strength);
      }
  int Mode = std::clamp(IIRMode, 0, 3);
  for (int Y = 0; Y < H; ++Y) {
    uint8_t *Out = Dst + static_cast<ptrdiff_t>(Y) * Width;
    for (int X = 0; X < W; ++X) {
      int Cur = Plane[static_cast<size_t>(Y) * W + X];
      if (TemporalIIR) {
        int Diff = Out[X] - Cur;
        if (Mode == 3)
          Cur += (15 * std::clamp(Diff, -120, 120) + 8) >> 4;
        else
          Cur += kIirCoef[Mode][std::clamp(Diff + 12, 0, 24)];
      }
      Out[X] = static_cast<uint8_t>(std::clamp(Cur, 16, 240));
    }
  }
}

}  // namespace vdec
