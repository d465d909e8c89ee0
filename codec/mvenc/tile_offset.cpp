#include "codec/mvenc/tile_offset.h"

#include <algorithm>
#include <climits>

namespace mvenc {

void buildReducedPicture(const uint8_t *Luma, ptrdiff_t S, int32_t W, int32_t H, const ReducedPicture &Out,
                         void (*QuarterRow)(const uint8_t *, ptrdiff_t, uint8_t *, int),
                         void (*ReduceRow)(const uint8_t *, uint8_t *, uint8_t *, int)) {
  // The rounded pair means of four rows, one row of them at a time (widths
  // are below 4096), then the columns' sums of that row.
  uint8_t Row[4096];
  const int32_t Used = std::min<int32_t>(W / 8 * 8, int32_t(sizeof Row));
  for (int32_t J = 0; J < H / 4; ++J) {
    QuarterRow(Luma + 4 * J * S, S, Row, Used);
    ReduceRow(Row, Out.Decimated + J * Out.DecimatedStride, Out.Checker + J * Out.CheckerStride, Used);
  }
}

static int32_t clampTo(int32_t V, int32_t Lo, int32_t Hi) { return std::max(Lo, std::min(V, Hi)); }

void searchTileOffset(const ReducedPicture &Ref, const ReducedPicture &Cur, const TileWindow &Win, int32_t Ch,
                      int32_t Cv, int32_t X, int32_t Y, int32_t Offset[2],
                      int32_t (*Sad16)(const uint8_t *, const uint8_t *, ptrdiff_t, int),
                      int32_t (*Sad8)(const uint8_t *, const uint8_t *, ptrdiff_t, int),
                      void (*Sad8Triple)(const uint8_t *, const uint8_t *, ptrdiff_t, int, int, int32_t[3])) {
  // Checker step: every second column (one checker sample) and every second
  // row; the tile there is 8 samples wide and 16 rows high.
  int32_t X0 = clampTo(X + Offset[0] - Ch, Win.Left, Win.Right), X1 = clampTo(X + Offset[0] + Ch, X0, Win.Right);
  int32_t Y0 = clampTo(Y + Offset[1] - Cv, Win.Top, Win.Bottom), Y1 = clampTo(Y + Offset[1] + Cv, Y0, Win.Bottom);
  const ptrdiff_t Cs = Cur.CheckerStride;
  const uint8_t *CurChecker = Cur.Checker + Y * Cs + (X >> 1);
  int32_t Bx = (X0 + 1) >> 1, By = (Y0 + 1) & ~1, Best = INT32_MAX;
  auto Take = [&](int32_t Cost, int32_t C, int32_t R) {
    if (Cost < Best) {
      Best = Cost;
      Bx = C;
      By = R;
    }
  };
  // A candidate must be strictly cheaper to win, so a cost of 0 ends the
  // search: nothing after it can take its place.
  for (int32_t R = (Y0 + 1) & ~1; R <= Y1 && Best != 0; R += 2) {
    // Three adjacent columns per call while three are left, in order.
    int32_t C = (X0 + 1) >> 1;
    for (; C + 2 <= X1 >> 1 && Best != 0; C += 3) {
      int32_t Cost[3];
      Sad8Triple(CurChecker, Ref.Checker + R * Cs + C, Cs, 16, 1, Cost);
      Take(Cost[0], C, R);
      Take(Cost[1], C + 1, R);
      Take(Cost[2], C + 2, R);
    }
    for (; C <= X1 >> 1 && Best != 0; ++C)
      Take(Sad8(CurChecker, Ref.Checker + R * Cs + C, Cs, 16), C, R);
  }
  // Decimated step: the nine positions around the winner.
  X0 = clampTo(2 * Bx - 1, Win.Left, Win.Right);
  X1 = clampTo(2 * Bx + 1, X0, Win.Right);
  Y0 = clampTo(By - 1, Win.Top, Win.Bottom);
  Y1 = clampTo(By + 1, Y0, Win.Bottom);
  const ptrdiff_t Ds = Cur.DecimatedStride;
  const uint8_t *CurDec = Cur.Decimated + Y * Ds + X;
  int32_t Dx = X0, Dy = Y0;
  Best = INT32_MAX;
  for (int32_t R = Y0; R <= Y1 && Best != 0; ++R)
    for (int32_t C = X0; C <= X1 && Best != 0; ++C) {
      const int32_t Cost = Sad16(CurDec, Ref.Decimated + R * Ds + C, Ds, 16);
      if (Cost < Best) {
        Best = Cost;
        Dx = C;
        Dy = R;
      }
    }
  Offset[0] = Dx - X;
  Offset[1] = Dy - Y;
}

}  // namespace mvenc
