#include "codec/mvenc/tile_offset.h"

#include <algorithm>
#include <climits>

namespace mvenc {

void buildReducedPicture(const uint8_t *Luma, ptrdiff_t S, int32_t W, int32_t H, const ReducedPicture &Out) {
  for (int32_t J = 0; J < H / 4; ++J) {
    const uint8_t *P = Luma + 4 * J * S;
    uint8_t *Dec = Out.Decimated + J * Out.DecimatedStride;
    uint8_t *Chk = Out.Checker + J * Out.CheckerStride;
    for (int32_t K = 0; K < W / 8; ++K) {
      int V[8];
      for (int C = 0; C < 8; ++C) {
        const int X = 8 * K + C;
        const int A = (P[X] + P[S + X] + 1) >> 1, B = (P[2 * S + X] + P[3 * S + X] + 1) >> 1;
        V[C] = (A + B + 1) >> 1;
      }
      Dec[2 * K] = uint8_t((V[0] + V[1] + V[2] + V[3]) >> 2);
      Dec[2 * K + 1] = uint8_t((V[4] + V[5] + V[6] + V[7]) >> 2);
      Chk[K] = uint8_t((V[0] + V[1] + V[2] + V[3] + V[4] + V[5] + V[6] + V[7]) >> 3);
    }
  }
}

static int32_t clampTo(int32_t V, int32_t Lo, int32_t Hi) { return std::max(Lo, std::min(V, Hi)); }

void searchTileOffset(const ReducedPicture &Ref, const ReducedPicture &Cur, const TileWindow &Win, int32_t Ch,
                      int32_t Cv, int32_t X, int32_t Y, int32_t Offset[2],
                      int32_t (*Sad16)(const uint8_t *, const uint8_t *, ptrdiff_t, int),
                      int32_t (*Sad8)(const uint8_t *, const uint8_t *, ptrdiff_t, int)) {
  // Checker step: every second column (one checker sample) and every second
  // row; the tile there is 8 samples wide and 16 rows high.
  int32_t X0 = clampTo(X + Offset[0] - Ch, Win.Left, Win.Right), X1 = clampTo(X + Offset[0] + Ch, X0, Win.Right);
  int32_t Y0 = clampTo(Y + Offset[1] - Cv, Win.Top, Win.Bottom), Y1 = clampTo(Y + Offset[1] + Cv, Y0, Win.Bottom);
  const ptrdiff_t Cs = Cur.CheckerStride;
  const uint8_t *CurChecker = Cur.Checker + Y * Cs + (X >> 1);
  int32_t Bx = (X0 + 1) >> 1, By = (Y0 + 1) & ~1, Best = INT32_MAX;
  for (int32_t R = (Y0 + 1) & ~1; R <= Y1; R += 2)
    for (int32_t C = (X0 + 1) >> 1; C <= X1 >> 1; ++C) {
      const int32_t Cost = Sad8(CurChecker, Ref.Checker + R * Cs + C, Cs, 16);
      if (Cost < Best) {
        Best = Cost;
        Bx = C;
        By = R;
      }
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
  for (int32_t R = Y0; R <= Y1; ++R)
    for (int32_t C = X0; C <= X1; ++C) {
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
