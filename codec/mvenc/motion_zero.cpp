// Pictures that get no motion search: intra-only coding, where every
// macroblock is intra and its cost is the exact 8x8 deviation, and repeated
// B-pictures, which the coder sends as copies and which only need plausible
// zero-vector costs and counters for rate control.
#include <algorithm>
#include <cstdlib>

#include "codec/mvenc/context.h"
#include "codec/mvenc/stages.h"

namespace mvenc {

// Sum over the four 8x8 luminance blocks of (sum |64 * pel - s|) >> 6.
static int32_t deviationActivity(const uint8_t *Y, int Stride) {
  int32_t Total = 0;
  for (int B = 0; B < 4; ++B) {
    const uint8_t *P = Y + (B / 2) * 8 * Stride + (B % 2) * 8;
    int32_t S = 0;
    for (int R = 0; R < 8; ++R)
      for (int C = 0; C < 8; ++C)
        S += P[R * Stride + C];
    int32_t Dev = 0;
    for (int R = 0; R < 8; ++R)
      for (int C = 0; C < 8; ++C)
        Dev += std::abs(64 * P[R * Stride + C] - S);
    // Scaling each sample by 64 avoids dividing the sum to get a mean, so this shift is the only
    // rounding. A block half 0 and half 255 has S = 8160 and 64 terms of 8160: 522240 >> 6 = 8160.
    // A flat block gives 0.
    Total += Dev >> 6;
  }
  return Total;
}

static int32_t sad16(const uint8_t *A, const uint8_t *B, int Stride) {
  int32_t Sum = 0;
  for (int R = 0; R < 16; ++R)
    for (int C = 0; C < 16; ++C)
      Sum += std::abs(A[R * Stride + C] - B[R * Stride + C]);
  return Sum;
}

static int32_t sadInterpolated(const uint8_t *Cur, const uint8_t *F, const uint8_t *B, int Stride) {
  int32_t Sum = 0;
  for (int R = 0; R < 16; ++R)
    for (int C = 0; C < 16; ++C) {
      int I = R * Stride + C;
      // Halves round upwards, the same rounding averageBlocks uses for a bidirectional prediction.
      Sum += std::abs(Cur[I] - ((F[I] + B[I] + 1) >> 1));
    }
  return Sum;
}

static const uint8_t *lumaOf(Gv &G, const PicParam &P) { return G.FrameIndex[P[kPwSlot]]; }

// Each macroblock owns four words per direction, so address 5 clears words 20 to 23 of both
// arrays.
static void clearVectors(MbParam &Mb, int Addr) {
  for (int I = 0; I < 4; ++I)
    Mb.MvFor[4 * Addr + I] = Mb.MvBak[4 * Addr + I] = 0;
  Mb.MotionType[Addr] = 0;
}

void intraOnlyPicture(Gv &G, PicParam &P, MbParam &Mb) {
  const uint8_t *Y = lumaOf(G, P);
  int64_t Sum = 0;
  for (int32_t A = 0; A < G.MbCount; ++A) {
    int Row = A / G.MbCols, Col = A % G.MbCols;
    Mb.Mad[A] = deviationActivity(Y + Row * 16 * G.LumaStride + Col * 16, G.LumaStride);
    Mb.Ad[A] = Mb.Mad[A];
    Mb.MbType[A] = kMbIntra;
    clearVectors(Mb, A);
    Sum += Mb.Mad[A];
  }
  // With no predicted macroblocks the three totals coincide. The sum is kept in 64 bits and
  // clamped, so a very large picture saturates instead of wrapping negative.
  P[kPwIntraCost] = P[kPwPredCost] = P[kPwIntraIntraCost] = int32_t(std::min<int64_t>(Sum, INT32_MAX));
  P[kPwPredPredCost] = 0;
  P[kPwIntraCount] = G.MbCount;
  P[kPwOneWayCount] = P[kPwTwoWayCount] = 0;
  // 15 is the f_code value MPEG-2 reserves for a direction without vectors.
  for (int I = 0; I < 4; ++I)
    P[kPwFCode + I] = 15;
}

// Predicted picture with zero vectors against the source of its references.
void zeroVectorPicture(Gv &G, PicParam &P, MbParam &Mb, const uint8_t *Fwd, const uint8_t *Bwd) {
  const uint8_t *Y = lumaOf(G, P);
  const int S = G.LumaStride;
  int64_t Intra = 0, Pred = 0, PredPred = 0, IntraIntra = 0;
  int32_t IntraCount = 0, OneWay = 0, TwoWay = 0;
  for (int32_t A = 0; A < G.MbCount; ++A) {
    const ptrdiff_t O = ptrdiff_t(A / G.MbCols) * 16 * S + (A % G.MbCols) * 16;
    // The added 1 keeps the activity above zero even for a flat macroblock.
    Mb.Mad[A] = deviationActivity(Y + O, S) + 1;
    Intra += Mb.Mad[A];
    clearVectors(Mb, A);
    int32_t CostF = sad16(Y + O, Fwd + O, S);
    uint8_t Type = kMbForward;
    int32_t Cost = CostF;
    if (Bwd) {
      int32_t CostB = sad16(Y + O, Bwd + O, S);
      int32_t CostI = sadInterpolated(Y + O, Fwd + O, Bwd + O, S);
      Cost = std::min(CostF, CostB);
      // Both comparisons are strict, so a tie goes to the simpler choice. Costs of 900 forward,
      // 800 backward and 800 interpolated give backward; interpolation would need 799 or less.
      Type = CostI < Cost ? kMbInterpolated : CostB < CostF ? kMbBackward : kMbForward;
    }
    Mb.Ad[A] = Cost;
    Mb.MbType[A] = Type;
    // The floor of 3072, or 12 per luma sample, keeps flat areas predicted: with an activity of 1,
    // a cost of 2000 still counts as predicted, while 3072 turns the macroblock intra.
    int32_t Threshold = std::max(Mb.Mad[A], 3072);
    if (Mb.Ad[A] < Threshold) {
      (Type == kMbInterpolated ? TwoWay : OneWay) += 1;
      Mb.Ad[A] += 1;
      PredPred += Mb.Ad[A];
    } else {
      ++IntraCount;
      Mb.MbType[A] = kMbIntra;
      IntraIntra += Mb.Mad[A];
    }
    // Intra macroblocks add their prediction cost here too, so this total covers the whole
    // picture, whereas PredPred and IntraIntra split it by the final decision.
    Pred += Mb.Ad[A];
  }
  auto Clip = [](int64_t V) { return int32_t(std::min<int64_t>(V, INT32_MAX)); };
  P[kPwIntraCost] = Clip(Intra);
  P[kPwPredCost] = Clip(Pred);
  P[kPwPredPredCost] = Clip(PredPred);
  P[kPwIntraIntraCost] = Clip(IntraIntra);
  P[kPwIntraCount] = IntraCount;
  P[kPwOneWayCount] = OneWay;
  P[kPwTwoWayCount] = TwoWay;
  P[kPwFCode] = P[kPwFCode + 1] = 1;
  // Zero vectors fit the smallest range, f_code 1; without a backward reference that pair is
  // marked unused.
  P[kPwFCode + 2] = P[kPwFCode + 3] = Bwd ? 1 : 15;
}

}  // namespace mvenc
