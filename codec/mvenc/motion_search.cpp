#include "codec/mvenc/motion_search.h"

#include <algorithm>

namespace mvenc {

namespace {

// The block being searched: reference and current plane of one field (or the
// frame), its row step, height in rows and row window.
struct BlockView {
  const uint8_t *Ref, *Cur;
  ptrdiff_t Step;
  int Rows;
  int32_t Top, Bottom;
};

constexpr int32_t kNoCost = (1 << 30) - 1;

}  // namespace

static int32_t clampTo(int32_t V, int32_t Lo, int32_t Hi) { return std::max(Lo, std::min(V, Hi)); }

static BlockView fieldView(const MeSearch &S, int Parity) {
  return {S.RefY + Parity * S.L, S.CurY + Parity * S.L, 2 * S.L, 8, S.FieldTop, S.FieldBottom};
}

static BlockView frameView(const MeSearch &S) { return {S.RefY, S.CurY, S.L, 16, S.Top, S.Bottom}; }

// Which 8 columns a half cost takes: the centre half, or the SSE member's
// half chosen by the parity of the macroblock column (right half for even
// columns, left half for odd ones).
enum class Half { Centre, Sse };

static int columnOffset(const MeSearch &S, Half H, int32_t Cx) {
  if (H == Half::Sse && S.Member == SearchMember::Sse)
    return (Cx >> 4) & 1 ? 0 : 8;
  return 4;
}

// SAD of one half (8 columns) of the current block at (Cx, Cy) and the
// reference block at (X, Y).
static int32_t halfCost(const MeSearch &S, const BlockView &B, int32_t Cx, int32_t Cy, int32_t X, int32_t Y,
                        int Offset) {
  return S.Sad8(B.Cur + Cy * B.Step + Cx + Offset, B.Ref + Y * B.Step + X + Offset, B.Step, B.Rows);
}

// Zero-vector cost and its bias: entries 0 and 11.
static void zeroVector(const MeSearch &S, const BlockView &B, MeCostTable &T, int32_t Cx, int32_t Cy, bool Field) {
  const ptrdiff_t O = Cy * B.Step + Cx;
  const int32_t Z = S.Sad16(B.Cur + O, B.Ref + O, B.Step, B.Rows);
  T.E[0] = Z;
  T.E[11] = Field ? costBias16x8(Z) : costBias16x16(Z);
}

// The 3x3 neighbourhood of Pos (in/out): every position inside the window
// gets twice its half cost, the others -1; the cheapest, first in raster
// order on ties, becomes Pos and its index goes to entry 10.
static void neighbourhood(const MeSearch &S, const BlockView &B, int32_t Pos[2], MeCostTable &T, int32_t Cx,
                          int32_t Cy, Half H) {
  const int Offset = columnOffset(S, H, Cx);
  int32_t Best = kNoCost, BestX = Pos[0], BestY = Pos[1];
  int Index = 0;
  // A row of three inside the window is costed in one call, and the whole
  // neighbourhood in one when all nine positions are inside.
  const bool RowsOfThree = Pos[0] - 1 >= S.Left && Pos[0] + 1 <= S.Right;
  if (RowsOfThree && Pos[1] - 1 >= B.Top && Pos[1] + 1 <= B.Bottom) {
    int32_t C[9];
    S.Sad8Nine(B.Cur + Cy * B.Step + Cx + Offset, B.Ref + (Pos[1] - 1) * B.Step + Pos[0] - 1 + Offset, B.Step,
               B.Rows, C);
    for (int K = 0; K < 9; ++K) {
      T.E[1 + K] = 2 * C[K];
      if (C[K] < Best) {
        Best = C[K];
        Index = 1 + K;
      }
    }
    Pos[0] += (Index - 1) % 3 - 1;
    Pos[1] += (Index - 1) / 3 - 1;
    T.E[10] = Index;
    return;
  }
  for (int Dy = -1; Dy <= 1; ++Dy) {
    int32_t Row[3];
    const int32_t Yr = Pos[1] + Dy;
    const bool RowInside = Yr >= B.Top && Yr <= B.Bottom;
    if (RowsOfThree && RowInside)
      S.Sad8Triple(B.Cur + Cy * B.Step + Cx + Offset, B.Ref + Yr * B.Step + Pos[0] - 1 + Offset, B.Step, B.Rows, 1,
                   Row);
    for (int Dx = -1; Dx <= 1; ++Dx) {
      const int I = 1 + 3 * (Dy + 1) + (Dx + 1);
      const int32_t X = Pos[0] + Dx, Y = Yr;
      if (X < S.Left || X > S.Right || !RowInside) {
        T.E[I] = -1;
        continue;
      }
      const int32_t C = RowsOfThree ? Row[Dx + 1] : halfCost(S, B, Cx, Cy, X, Y, Offset);
      T.E[I] = 2 * C;
      if (C < Best) {
        Best = C;
        Index = I;
        BestX = X;
        BestY = Y;
      }
    }
  }
  Pos[0] = BestX;
  Pos[1] = BestY;
  T.E[10] = Index;
}

// Vector from the final position; the biased zero-vector cost wins ties.
static void finish(MeCostTable &T, const int32_t Pos[2], int32_t Cx, int32_t Cy, int32_t Vec[2]) {
  Vec[0] = Pos[0] - Cx;
  Vec[1] = Pos[1] - Cy;
  if (T.E[11] <= T.E[T.E[10]]) {
    Vec[0] = Vec[1] = 0;
    T.E[10] = 0;
  }
}

// The zero vector wins before anything else is costed when its bias is
// nothing: no displaced cost is negative, so finish() would force it whatever
// the search found, and halfPelEstimate() reads no other entry for it. Sets
// what finish() would and returns true then.
static bool zeroVectorForced(MeCostTable &T, int32_t Vec[2]) {
  if (T.E[11] != 0)
    return false;
  Vec[0] = Vec[1] = 0;
  T.E[10] = 0;
  return true;
}

// Coarse stage on every second position of the window (both directions),
// centre-half costs. Pos keeps the block's own position unless a candidate
// beats Best.
static void sparseGrid(const MeSearch &S, const BlockView &B, int32_t Best, int32_t X0, int32_t X1, int32_t Y0,
                       int32_t Y1, int32_t Cx, int32_t Cy, int32_t Pos[2]) {
  const int Offset = columnOffset(S, Half::Sse, Cx);
  const uint8_t *Cur = B.Cur + Cy * B.Step + Cx + Offset;
  auto Take = [&](int32_t C, int32_t X, int32_t Y) {
    if (C < Best) {
      Best = C;
      Pos[0] = X;
      Pos[1] = Y;
    }
  };
  for (int32_t Y = Y0; Y <= Y1; Y += 2) {
    // Five candidates per call while five are left, then three, in order.
    int32_t X = X0;
    for (; X + 8 <= X1; X += 10) {
      int32_t C[5];
      S.Sad8Five(Cur, B.Ref + Y * B.Step + X + Offset, B.Step, B.Rows, C);
      for (int K = 0; K < 5; ++K)
        Take(C[K], X + 2 * K, Y);
    }
    for (; X + 4 <= X1; X += 6) {
      int32_t C[3];
      S.Sad8Triple(Cur, B.Ref + Y * B.Step + X + Offset, B.Step, B.Rows, 2, C);
      Take(C[0], X, Y);
      Take(C[1], X + 2, Y);
      Take(C[2], X + 4, Y);
    }
    for (; X <= X1; X += 2)
      Take(halfCost(S, B, Cx, Cy, X, Y, Offset), X, Y);
  }
}

// Coarse stage on the half-width pictures: every column there (two samples
// of the full picture), every second row; whole 8-wide blocks.
static void halfWidthGrid(const MeSearch &S, int Parity, bool Field, int32_t Best, int32_t X0, int32_t X1,
                          int32_t Y0, int32_t Y1, int32_t Cx, int32_t Cy, int32_t Pos[2]) {
  const ptrdiff_t Step = Field ? 2 * S.Hs : S.Hs;
  const uint8_t *Ref = S.RefHalf + Parity * S.Hs, *Cur = S.CurHalf + Parity * S.Hs + Cy * Step + Cx / 2;
  // Frame blocks: all 16 lines in the plain member, the upper 8 otherwise.
  const int Rows = Field || S.Member != SearchMember::Plain ? 8 : 16;
  const int32_t First = (X0 + 1) >> 1, Last = X1 >> 1;
  auto Take = [&](int32_t C, int32_t X, int32_t Y) {
    if (C < Best) {
      Best = C;
      Pos[0] = 2 * X;
      Pos[1] = Y;
    }
  };
  for (int32_t Y = (Y0 + 1) & ~1; Y <= Y1; Y += 2) {
    // Three adjacent candidates per call while three are left, in order.
    int32_t X = First;
    for (; X + 2 <= Last; X += 3) {
      int32_t C[3];
      S.Sad8Triple(Cur, Ref + Y * Step + X, Step, Rows, 1, C);
      Take(C[0], X, Y);
      Take(C[1], X + 1, Y);
      Take(C[2], X + 2, Y);
    }
    for (; X <= Last; ++X)
      Take(S.Sad8(Cur, Ref + Y * Step + X, Step, Rows), X, Y);
  }
}

void fieldWindowSearch(MeSearch &S, int Parity, int32_t Vec[2], MeCostTable &T, int32_t Threshold, int32_t Rh,
                       int32_t Rv, int32_t X, int32_t Y) {
  const BlockView B = fieldView(S, Parity);
  const int32_t Yf = Y / 2;
  zeroVector(S, B, T, X, Yf, true);
  if (zeroVectorForced(T, Vec))
    return;
  const int32_t Bound = std::min(T.E[11], Threshold >> 1);
  const int32_t L = clampTo(X + Vec[0] - Rh, S.Left, S.Right), R = clampTo(X + Vec[0] + Rh, L, S.Right);
  const int32_t Top = clampTo(Yf + Vec[1] - Rv, B.Top, B.Bottom), Bottom = clampTo(Yf + Vec[1] + Rv, Top, B.Bottom);
  int32_t Pos[2] = {X, Yf};
  if (S.RefHalf)
    halfWidthGrid(S, Parity, true, Bound >> 1, L, R, Top, Bottom, X, Yf, Pos);
  else
    sparseGrid(S, B, Bound >> 1, L, R, Top, Bottom, X, Yf, Pos);
  neighbourhood(S, B, Pos, T, X, Yf, Half::Sse);
  finish(T, Pos, X, Yf, Vec);
}

void frameWindowSearch(MeSearch &S, int32_t Vec[2], MeCostTable &T, int32_t Threshold, int32_t Rh, int32_t Rv,
                       int32_t X, int32_t Y) {
  const BlockView B = frameView(S);
  zeroVector(S, B, T, X, Y, false);
  if (zeroVectorForced(T, Vec))
    return;
  const int32_t Bound = std::min(T.E[11], Threshold);
  const int32_t L = clampTo(X + Vec[0] - Rh, S.Left, S.Right), R = clampTo(X + Vec[0] + Rh, L, S.Right);
  const int32_t Top = clampTo(Y + Vec[1] - Rv, B.Top, B.Bottom), Bottom = clampTo(Y + Vec[1] + Rv, Top, B.Bottom);
  int32_t Pos[2] = {X, Y};
  if (S.RefHalf)
    halfWidthGrid(S, 0, false, Bound, L, R, Top, Bottom, X, Y, Pos);
  else
    sparseGrid(S, B, Bound >> 1, L, R, Top, Bottom, X, Y, Pos);
  neighbourhood(S, B, Pos, T, X, Y, Half::Centre);
  finish(T, Pos, X, Y, Vec);
}

// Two candidates from neighbours' vectors; the first must be strictly
// cheaper to win.
static void predictorSearch(MeSearch &S, const BlockView &B, bool Field, int32_t Vec[2], const int32_t Pred[4],
                            MeCostTable &T, int32_t X, int32_t Y) {
  zeroVector(S, B, T, X, Y, Field);
  if (zeroVectorForced(T, Vec))
    return;
  int32_t C1[2] = {clampTo(X + Pred[0], S.Left, S.Right), clampTo(Y + Pred[1], B.Top, B.Bottom)};
  int32_t C2[2] = {clampTo(X + Pred[2], S.Left, S.Right), clampTo(Y + Pred[3], B.Top, B.Bottom)};
  // Field candidates take the centre half in every member, frame candidates
  // the SSE member's half; both neighbourhoods follow their window search.
  // Neighbours that agree (the usual case in smooth motion) leave nothing to
  // compare: the second candidate wins a tie, and it is the same position.
  const int Offset = columnOffset(S, Field ? Half::Centre : Half::Sse, X);
  const bool Same = C1[0] == C2[0] && C1[1] == C2[1];
  const bool First =
      !Same && halfCost(S, B, X, Y, C1[0], C1[1], Offset) < halfCost(S, B, X, Y, C2[0], C2[1], Offset);
  int32_t Pos[2] = {First ? C1[0] : C2[0], First ? C1[1] : C2[1]};
  neighbourhood(S, B, Pos, T, X, Y, Field ? Half::Sse : Half::Centre);
  finish(T, Pos, X, Y, Vec);
}

void fieldPredictorSearch(MeSearch &S, int Parity, int32_t Vec[2], const int32_t Pred[4], MeCostTable &T, int32_t X,
                          int32_t Y) {
  predictorSearch(S, fieldView(S, Parity), true, Vec, Pred, T, X, Y / 2);
}

void framePredictorSearch(MeSearch &S, int32_t Vec[2], const int32_t Pred[4], MeCostTable &T, int32_t X, int32_t Y) {
  predictorSearch(S, frameView(S), false, Vec, Pred, T, X, Y);
}

// Full-pel predictors from the two neighbours of the category, the vector at
// word Word of their records; (0, 0) for a neighbour outside the picture.
static void neighbourPredictors(const MeSearch &S, MeCategory Kind, const int32_t *Records, int32_t Address,
                                int Word, int32_t Pred[4]) {
  int32_t First = -1, Second = -1;
  if (Kind == MeCategory::Row) {
    const int32_t Col = Address % S.MbCols;
    if (Col >= 1)
      First = Address - 1;
    if (Col + 1 < S.MbCols)
      Second = Address + 1;
  } else {
    if (Address - S.MbCols >= 0)
      First = Address - S.MbCols;
    if (Address + S.MbCols < S.MbCount)
      Second = Address + S.MbCols;
  }
  for (int K = 0; K < 2; ++K) {
    const int32_t N = K ? Second : First;
    // Half-pel to full-pel, truncating toward zero.
    Pred[2 * K] = N < 0 ? 0 : Records[kRecordWords * N + Word] / 2;
    Pred[2 * K + 1] = N < 0 ? 0 : Records[kRecordWords * N + Word + 1] / 2;
  }
}

int32_t searchFieldMacroblock(MeSearch &S, MeCategory Kind, int32_t *Records, int32_t *Costs, int32_t Address,
                              int32_t IntraCost, int32_t X, int32_t Y) {
  const int32_t Threshold = intraThreshold(IntraCost);
  int32_t *Rec = Records + kRecordWords * Address;
  int32_t Top[2] = {Rec[0], Rec[1]}, Bottom[2];
  if (Kind == MeCategory::First) {
    fieldWindowSearch(S, 0, Top, S.TopTable, Threshold, S.Range[2], S.Range[3], X, Y);
    // The bottom field searches around the top field's full-pel result.
    Bottom[0] = Top[0];
    Bottom[1] = Top[1];
    fieldWindowSearch(S, 1, Bottom, S.BottomTable, Threshold, S.Range[4], S.Range[5], X, Y);
  } else {
    int32_t Pred[4];
    neighbourPredictors(S, Kind, Records, Address, 0, Pred);
    fieldPredictorSearch(S, 0, Top, Pred, S.TopTable, X, Y);
    neighbourPredictors(S, Kind, Records, Address, 2, Pred);
    fieldPredictorSearch(S, 1, Bottom, Pred, S.BottomTable, X, Y);
  }
  int32_t *Cost = Costs + kCostWords * Address;
  Cost[0] = halfPelEstimate(S.TopTable, Top);
  Cost[1] = halfPelEstimate(S.BottomTable, Bottom);
  Rec[0] = Top[0];
  Rec[1] = Top[1];
  Rec[2] = Bottom[0];
  Rec[3] = Bottom[1];
  return Threshold;
}

int32_t searchFrameMacroblock(MeSearch &S, MeCategory Kind, int32_t *Records, int32_t *Costs, int32_t Address,
                              int32_t IntraCost, int32_t X, int32_t Y) {
  const int32_t Threshold = intraThreshold(IntraCost);
  int32_t *Rec = Records + kRecordWords * Address;
  int32_t Vec[2] = {Rec[4], Rec[5]};
  if (Kind == MeCategory::First) {
    frameWindowSearch(S, Vec, S.FrameTable, Threshold, S.Range[2], S.Range[3], X, Y);
  } else {
    int32_t Pred[4];
    neighbourPredictors(S, Kind, Records, Address, 4, Pred);
    framePredictorSearch(S, Vec, Pred, S.FrameTable, X, Y);
  }
  Costs[kCostWords * Address + 2] = halfPelEstimate(S.FrameTable, Vec);
  Rec[4] = Vec[0];
  Rec[5] = Vec[1];
  return Threshold;
}

}  // namespace mvenc
