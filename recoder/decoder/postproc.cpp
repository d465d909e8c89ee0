// Post-processing of the output luma: deblocking across the 8 x 8 block
// edges (three strengths), a temporal recursive filter against the previous
// output, and a clamp to the studio range 16..240.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "recoder/decoder/instance.h"

namespace mvdec {

// Corrections of the table-driven temporal filter, for d = previous - current
// from -11 to +11 (none at 12 levels of difference and more).
static const int8_t kIirCorrection[3][23] = {
    {0, 0, -1, -1, -1, -2, -2, -2, -1, -1, -1, 0, 1, 1, 1, 2, 2, 2, 1, 1, 1, 0, 0},
    {0, 0, -1, -2, -2, -2, -2, -2, -2, -2, -1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 1, 0, 0},
    {-1, -2, -2, -2, -3, -3, -3, -2, -2, -2, -1, 0, 1, 2, 2, 2, 3, 3, 3, 2, 2, 2, 1},
};

// Filters one line across an edge: P[-5 * Step] .. P[4 * Step] are
// a4 a3 a2 a1 a0 | b0 b1 b2 b3 b4.
static void filterLine(uint8_t *P, ptrdiff_t Step, const PostParams &Pp) {
  auto at = [&](int I) -> int { return P[I * Step]; };
  int A4 = at(-5), A3 = at(-4), A2 = at(-3), A1 = at(-2), A0 = at(-1);
  int B0 = at(0), B1 = at(1), B2 = at(2), B3 = at(3), B4 = at(4);
  int S = std::abs(B0 - A0);
  int Activity = (std::abs(A4 - A3) + std::abs(A3 - A2) + std::abs(A2 - A1) + std::abs(A1 - A0) + std::abs(B0 - B1) +
                  std::abs(B1 - B2) + std::abs(B2 - B3) + std::abs(B3 - B4) + 4) >> 3;
  if (!(std::abs(B1 - B0) <= S && std::abs(A1 - A0) <= S && S > Activity && S < Pp.Divisor))
    return;
  auto put = [&](int I, int V) { P[I * Step] = static_cast<uint8_t>(std::clamp(V, 0, 255)); };
  int Thr = Pp.Threshold;
  if (Pp.DBmode == 1 && std::abs(B2 - B1) > Thr && std::abs(B1 - B0) > Thr && std::abs(B0 - A0) > Thr &&
      std::abs(A0 - A1) > Thr && std::abs(A1 - A2) > Thr) {
    put(-2, (A2 + 2 * A1 + A0 + 2) >> 2);
    put(-1, (A1 + 2 * A0 + B0 + 2) >> 2);
    put(0, (A0 + 2 * B0 + B1 + 2) >> 2);
    put(1, (B0 + 2 * B1 + B2 + 2) >> 2);
    return;
  }
  int K = std::abs((A0 + B1) - (A1 + B0)) >> 1;
  int Dd;
  switch (Pp.DBmode) {
  case 1: Dd = (S - K + 1) >> 1; break;
  case 2: Dd = S < Thr ? (2 * (S + K) + 2) >> 2 : (S + K + 2) >> 2; break;
  default: Dd = (S + K + 2) >> 2; break;
  }
  int Delta = B0 >= A0 ? Dd : -Dd;
  put(-1, A0 + Delta);
  put(0, B0 - Delta);
  put(-2, A1 + (Delta >> 1));
  put(1, B1 - (Delta >> 1));
  put(-3, A2 + (Delta >> 2));
  put(2, B2 - (Delta >> 2));
  put(-4, A3 + (Delta >> 3));
  put(3, B3 - (Delta >> 3));
}

void postprocessLuma(const PostParams &Pp, const FrameStore &Src, FrameStore &Dst, std::vector<uint8_t> &Work) {
  const int W = Src.LumaPitch, H = Src.LumaLines;
  Work.resize(size_t(W) * H);
  uint8_t *L = Work.data();
  for (int R = 0; R < H; ++R)
    std::memcpy(L + size_t(R) * W, Src.Y + ptrdiff_t(R) * Src.LumaPitch, size_t(W));

  const bool Deblock = Pp.DBmode >= 1 && Pp.DBmode <= 3;
  // Vertical edges (between a block and its right neighbour), left to right;
  // then horizontal edges, top to bottom. Picture borders are not edges.
  if (Deblock && Pp.HorizontalDeblock)
    for (int R = 0; R < H; ++R)
      for (int X = 8; X < W; X += 8)
        if (X >= 5 && X + 4 < W)
          filterLine(L + size_t(R) * W + X, 1, Pp);
  if (Deblock && Pp.VerticalDeblock)
    for (int Y = 8; Y + 4 < H; Y += 8)
      for (int X = 0; X < W; ++X)
        filterLine(L + size_t(Y) * W + X, W, Pp);

  for (int R = 0; R < H; ++R) {
    const uint8_t *Cur = L + size_t(R) * W;
    uint8_t *Out = Dst.Y + ptrdiff_t(R) * Dst.LumaPitch;
    for (int X = 0; X < W; ++X) {
      int V = Cur[X];
      if (Pp.TemporalIIR) {
        int D = Out[X] - V;
        // Every mode above 2 is the proportional mode.
        if (Pp.IIRMode >= 3)
          V += (15 * std::clamp(D, -120, 120) + 8) >> 4;
        else if (Pp.IIRMode >= 0 && Pp.IIRMode <= 2 && D > -12 && D < 12)
          V += kIirCorrection[Pp.IIRMode][D + 11];
      }
      Out[X] = static_cast<uint8_t>(std::clamp(V, 16, 240));
    }
  }
}

}  // namespace mvdec
