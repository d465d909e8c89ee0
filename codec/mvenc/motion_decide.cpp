#include "codec/mvenc/motion_decide.h"

#include <algorithm>
#include <cstdlib>

namespace mvenc {

// Weights (in 1/256) by which the worse direction's cost is scaled before it
// is compared with the better one: index 0 for M = 2 and slow motion, 1 and 2
// for the first and second B-picture when M = 3.
static constexpr int32_t kBackwardFactor[3] = {128, 192, 205};
static constexpr int32_t kForwardFactor[3] = {128, 205, 192};
// Bias by motion class: fast vertical motion makes interpolation cheaper.
static constexpr int32_t kMotionBias[8] = {0, 512, 1024, 1536, 2048, 2048, 2048, 2048};

static int32_t scaled(int32_t X) { return X < 0 ? (X >> 8) - 1 : X >> 8; }

int selectBDirection(int32_t Mh, int32_t Mv, int32_t F, int32_t K, int32_t Position, int32_t M) {
  int32_t Class = Mh < 4 * Mv ? std::min(((Mh + Mv) * 51) >> 9, 7) : 0;
  const int32_t H = kMotionBias[Class];
  // The tables cover M = 2 and 3; larger distances take the outer weights.
  const int T = Class == 0 ? 0 : std::clamp(M + Position - 3, 0, 2);
  const bool Forward = F <= K || scaled((F - H - 1) * kForwardFactor[T]) < K - H;
  const bool Backward = K < F || scaled((K - H) * kBackwardFactor[T]) < F - H;
  return 2 * Forward + Backward;
}

void decideFieldMotionP(int32_t MvFor[4], int32_t *Cost, uint8_t *Type, uint8_t *Motion, const FieldResult &Fwd) {
  const int32_t *R = Fwd.Record;
  *Type = 2;
  *Cost = Fwd.Cost[0] + Fwd.Cost[1];
  if (std::abs(R[0] - R[2]) > 1 || std::abs(R[1] - R[3]) > 1) {
    *Motion = kSameParityForward;
    std::copy(R, R + 4, MvFor);
    return;
  }
  // Nearly equal field vectors: one frame vector, the bottom field's, with
  // its vertical part in half frame lines.
  *Motion = 0;
  MvFor[0] = R[2];
  MvFor[1] = 2 * R[3];
  MvFor[2] = MvFor[3] = 0;
}

void decideFieldMotionB(int32_t MvFor[4], int32_t MvBak[4], int32_t *Cost, uint8_t *Type, uint8_t *Motion,
                        const FieldResult &Fwd, const FieldResult &Bwd, int32_t Position, int32_t M) {
  const int32_t *F = Fwd.Record, *B = Bwd.Record;
  const int32_t CostF = Fwd.Cost[0] + Fwd.Cost[1], CostK = Bwd.Cost[0] + Bwd.Cost[1];
  const int32_t Mh = (std::abs(F[0]) + std::abs(F[2]) + std::abs(B[0]) + std::abs(B[2])) / 8;
  const int32_t Mv = (std::abs(F[1]) + std::abs(F[3]) + std::abs(B[1]) + std::abs(B[3])) / 4;
  const int Direction = selectBDirection(Mh, Mv, CostF, CostK, Position, M);
  *Type = uint8_t(Direction);
  *Cost = std::min(CostF, CostK);
  auto Apart = [](const int32_t *R) { return std::abs(R[0] - R[2]) > 1 || std::abs(R[1] - R[3]) > 1; };
  if (((Direction & 2) && Apart(F)) || ((Direction & 1) && Apart(B))) {
    *Motion = kSameParityBoth;
    std::copy(F, F + 4, MvFor);
    std::copy(B, B + 4, MvBak);
    return;
  }
  *Motion = 0;
  const int32_t FrameF[4] = {F[2], 2 * F[3], 0, 0}, FrameB[4] = {B[2], 2 * B[3], 0, 0};
  std::copy(FrameF, FrameF + 4, MvFor);
  std::copy(FrameB, FrameB + 4, MvBak);
}

int32_t searchReach(bool TileSearch, int Axis, int32_t Distance, int32_t Coarse, int32_t First, int32_t Second) {
  // The tile offset moves at most Coarse + 1 reduced samples (4 pels) per
  // picture of distance.
  const int32_t Base = (4 * Coarse + 4) * Distance;
  switch (Axis) {
  case 2:
    return TileSearch ? 2 * (First + Base + 3) + 1 : 2 * First + 7;
  case 0:
    return 2 * (First + Second + 4 + (TileSearch ? Base : 0)) + 1;
  default:
    return 2 * (First + Second + 4 + (TileSearch ? Base >> 1 : 0)) + 1;
  }
}

int32_t selectFCode(bool Vertical, int32_t Reach) {
  const int64_t V = 2 * int64_t(Reach);
  for (int32_t F = 1; F <= 9; ++F)
    if (V <= (int64_t(Vertical ? 8 : 16) << (F - 1)) - 1)
      return F;
  return 0;
}

}  // namespace mvenc
