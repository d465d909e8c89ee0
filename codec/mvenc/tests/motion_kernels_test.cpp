// Block-matching kernels, the half-pel estimate, the search windows, the
// direction and field/frame decisions and the f_code rules, with values
// worked out by hand; and the SIMD SADs against their plain twins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "codec/mvenc/codepath.h"
#include "codec/mvenc/me_kernels.h"
#include "codec/mvenc/motion_decide.h"
#include "codec/mvenc/motion_search.h"
#include "codec/mvenc/tile_offset.h"

using namespace mvenc;

namespace {

MeCostTable table(std::initializer_list<int32_t> Entries) {
  MeCostTable T = {};
  int I = 0;
  for (int32_t V : Entries)
    T.E[I++] = V;
  return T;
}

}  // namespace

TEST(MotionKernels, CostBiasAndIntraThreshold) {
  struct Case {
    int32_t S, Bias16x16, Bias16x8;
  };
  const Case Cases[] = {{0, 0, 0},       {128, 0, 0},     {129, 0, 85},     {256, 0, 170},
                        {257, 170, 170}, {384, 255, 255}, {385, 255, 350},  {768, 510, 699},
                        {769, 699, 699}, {65280, 59415, 59415}};
  for (const Case &C : Cases) {
    EXPECT_EQ(costBias16x16(C.S), C.Bias16x16) << C.S;
    EXPECT_EQ(costBias16x8(C.S), C.Bias16x8) << C.S;
  }
  EXPECT_EQ(intraThreshold(0), 3072);
  EXPECT_EQ(intraThreshold(3072), 3072);
  EXPECT_EQ(intraThreshold(3073), 3073);
}

TEST(MotionKernels, HalfPelEstimate) {
  struct Case {
    const char *What;
    MeCostTable T;
    int32_t In[2];
    int32_t Out[2];
    int32_t Cost;
  };
  const Case Cases[] = {
      {"forced zero vector", table({500, 9, 9, 9, 9, 9, 9, 9, 9, 9, 0, 400}), {0, 0}, {0, 0}, 500},
      {"edge winner is only doubled", table({0, 50, 50, 7, 50, 10, 50, 50, 50, 50, 3, 0}), {2, -1}, {4, -2}, 7},
      {"low left neighbour moves half left",
       table({0, 300, 300, 300, 110, 100, 150, 300, 300, 300, 5, 0}), {3, 1}, {5, 2}, 100},
      {"neighbours too close to the centre", table({0, 300, 300, 300, 120, 100, 130, 300, 300, 300, 5, 0}),
       {3, 1}, {6, 2}, 100},
      {"vertical pair alone", table({0, 300, 105, 300, 300, 100, 300, 300, 200, 300, 5, 0}), {0, 4}, {0, 7}, 100},
      {"horizontal pair has the last word", table({0, 300, 105, 300, 300, 100, 104, 300, 200, 300, 5, 0}),
       {0, 4}, {1, 8}, 100},
      {"pairs outside the window are skipped", table({0, -1, -1, -1, 300, 100, 300, 300, 101, 90, 5, 0}),
       {1, 1}, {2, 2}, 100},
      {"falling diagonal", table({0, 102, 300, 300, 300, 100, 300, 300, 300, 250, 5, 0}), {1, 1}, {1, 1}, 100},
  };
  for (const Case &C : Cases) {
    int32_t V[2] = {C.In[0], C.In[1]};
    EXPECT_EQ(halfPelEstimate(C.T, V), C.Cost) << C.What;
    EXPECT_EQ(V[0], C.Out[0]) << C.What;
    EXPECT_EQ(V[1], C.Out[1]) << C.What;
  }
}

// The intra cost measures deviations from the mean of each 8x8 block.
TEST(MotionKernels, IntraCost) {
  std::vector<uint8_t> Y(16 * 32, 77);
  EXPECT_EQ(intraCost(Y.data(), 32), 0);
  // Left half 0, right half 255: every 8x8 block is flat.
  for (int R = 0; R < 16; ++R)
    for (int C = 0; C < 16; ++C)
      Y[size_t(R * 32 + C)] = C < 8 ? 0 : 255;
  EXPECT_EQ(intraCost(Y.data(), 32), 0);
  // Columns alternating 0 and 100 inside each block: mean 50, deviation 50.
  for (int R = 0; R < 16; ++R)
    for (int C = 0; C < 16; ++C)
      Y[size_t(R * 32 + C)] = C % 2 ? 100 : 0;
  EXPECT_EQ(intraCost(Y.data(), 32), 256 * 50);
}

namespace {

// A search over two planes of one size; the current plane is the reference
// displaced by (Dx, Dy) whole samples (current(x) = reference(x + Dx)). The
// reference is smooth, as pictures are: random values on an 8-sample grid,
// interpolated between.
struct SearchFixture {
  static constexpr int32_t kNoIntraLimit = 1 << 20;
  int W = 128, H = 96;
  std::vector<uint8_t> Ref, Cur;
  MeSearch S;
  SearchFixture(int Dx, int Dy) : Ref(size_t(W * H)), Cur(size_t(W * H)) {
    std::mt19937 Rng(7);
    std::vector<int> Grid(size_t((W / 8 + 2) * (H / 8 + 2)));
    for (int &V : Grid)
      V = int(Rng() % 200) + 20;
    const int Gw = W / 8 + 2;
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) {
        int I = X / 8, J = Y / 8, Fx = X % 8, Fy = Y % 8;
        int Top = Grid[size_t(J * Gw + I)] * (8 - Fx) + Grid[size_t(J * Gw + I + 1)] * Fx;
        int Bottom = Grid[size_t((J + 1) * Gw + I)] * (8 - Fx) + Grid[size_t((J + 1) * Gw + I + 1)] * Fx;
        Ref[size_t(Y * W + X)] = uint8_t((Top * (8 - Fy) + Bottom * Fy + 32) / 64);
      }
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) {
        int Sx = std::clamp(X + Dx, 0, W - 1), Sy = std::clamp(Y + Dy, 0, H - 1);
        Cur[size_t(Y * W + X)] = Ref[size_t(Sy * W + Sx)];
      }
    S.RefY = Ref.data();
    S.CurY = Cur.data();
    S.L = W;
    S.MbCols = W / 16;
    S.MbCount = (W / 16) * (H / 16);
  }
  void window(int X, int Y) {
    S.Left = std::max(0, X - 64);
    S.Right = std::min(W - 16, X + 63);
    S.Top = std::max(0, Y - 64);
    S.Bottom = std::min(H - 16, Y + 63);
    S.FieldTop = (S.Top + 1) >> 1;
    S.FieldBottom = S.Bottom >> 1;
  }
};

}  // namespace

TEST(MotionSearch, WindowSearchFindsTheDisplacementAndMarksTheEdges) {
  struct Case {
    int Dx, Dy, X, Y;
    int32_t Vec[2];
    int Index;
  };
  const Case Cases[] = {
      // On the coarse grid (every second position from the window's corner):
      // the neighbourhood's centre wins with cost 0.
      {3, -3, 48, 48, {3, -3}, 5},
      {-5, -1, 64, 32, {-5, -1}, 5},
      {0, 0, 48, 48, {0, 0}, 0},    // no motion: the zero vector is forced
  };
  for (const Case &C : Cases) {
    SearchFixture F(C.Dx, C.Dy);
    F.window(C.X, C.Y);
    int32_t V[2] = {0, 0};
    MeCostTable T;
    frameWindowSearch(F.S, V, T, F.kNoIntraLimit, 5, 3, C.X, C.Y);
    EXPECT_EQ(V[0], C.Vec[0]) << C.Dx << "," << C.Dy;
    EXPECT_EQ(V[1], C.Vec[1]) << C.Dx << "," << C.Dy;
    EXPECT_EQ(T.E[10], C.Index) << C.Dx << "," << C.Dy;
    if (C.Index == 5) {
      EXPECT_EQ(T.E[5], 0);
    }
  }
  // A macroblock at column 0 whose best position is column 0: the left
  // column of the neighbourhood is outside the window.
  SearchFixture F(0, 2);
  F.window(0, 32);
  int32_t V[2] = {0, 0};
  MeCostTable T;
  frameWindowSearch(F.S, V, T, F.kNoIntraLimit, 5, 3, 0, 32);
  EXPECT_EQ(V[0], 0);
  EXPECT_EQ(V[1], 2);
  for (int I : {1, 4, 7})
    EXPECT_EQ(T.E[I], -1) << I;
  for (int I : {2, 3, 5, 6, 8, 9})
    EXPECT_GE(T.E[I], 0) << I;
}

// The search members take their half costs on different columns: the plain
// and MMX members on the centre half (4 to 11), the SSE member in the field
// neighbourhood on the right half (8 to 15) in even macroblock columns and
// the left half (0 to 7) in odd ones. Every neighbourhood entry is twice the
// SAD of its member's columns.
TEST(MotionSearch, MembersTakeTheirHalves) {
  struct Case {
    SearchMember Member;
    int X;
    int Offset;
  };
  const Case Cases[] = {{SearchMember::Plain, 32, 4}, {SearchMember::Mmx, 48, 4},
                        {SearchMember::Sse, 32, 8},   {SearchMember::Sse, 48, 0}};
  for (const Case &C : Cases) {
    SearchFixture F(3, 2);
    F.window(C.X, 32);
    F.S.Member = C.Member;
    int32_t V[2] = {0, 0};
    MeCostTable T;
    fieldWindowSearch(F.S, 0, V, T, F.kNoIntraLimit, 5, 3, C.X, 32);
    ASSERT_NE(T.E[10], 0) << C.X;  // moved: the table is the neighbourhood of the vector
    const ptrdiff_t Step = 2 * F.W;
    const int32_t Yf = 16, Px = C.X + V[0], Py = Yf + V[1];
    for (int I = 1; I <= 9; ++I) {
      if (T.E[I] < 0)
        continue;
      const int32_t X = Px + (I - 1) % 3 - 1, Y = Py + (I - 1) / 3 - 1;
      const int32_t Sad = sad8Plain(F.Cur.data() + Yf * Step + C.X + C.Offset, F.Ref.data() + Y * Step + X + C.Offset,
                                    Step, 8);
      EXPECT_EQ(T.E[I], 2 * Sad) << "member " << int(C.Member) << " x " << C.X << " entry " << I;
    }
  }
  EXPECT_EQ(searchMemberOf(0), SearchMember::Plain);
  EXPECT_EQ(searchMemberOf(5), SearchMember::Mmx);
  EXPECT_EQ(searchMemberOf(6), SearchMember::Sse);
}

TEST(MotionSearch, HalfWidthCoarseStageAndFieldSearch) {
  SearchFixture F(6, 4);
  std::vector<uint8_t> RefHalf(size_t(F.W / 2 * F.H)), CurHalf(RefHalf.size());
  for (int Y = 0; Y < F.H; ++Y)
    for (int J = 0; J < F.W / 2; ++J) {
      RefHalf[size_t(Y * F.W / 2 + J)] = uint8_t((F.Ref[size_t(Y * F.W + 2 * J)] + F.Ref[size_t(Y * F.W + 2 * J + 1)] + 1) >> 1);
      CurHalf[size_t(Y * F.W / 2 + J)] = uint8_t((F.Cur[size_t(Y * F.W + 2 * J)] + F.Cur[size_t(Y * F.W + 2 * J + 1)] + 1) >> 1);
    }
  F.S.RefHalf = RefHalf.data();
  F.S.CurHalf = CurHalf.data();
  F.S.Hs = F.W / 2;
  F.window(48, 32);
  int32_t V[2] = {0, 0};
  MeCostTable T;
  frameWindowSearch(F.S, V, T, F.kNoIntraLimit, 8, 6, 48, 32);
  EXPECT_EQ(V[0], 6);
  EXPECT_EQ(V[1], 4);
  // Both fields move by two field lines; the bottom field search starts from
  // the top field's result.
  int32_t Top[2] = {0, 0};
  fieldWindowSearch(F.S, 0, Top, T, F.kNoIntraLimit, 8, 3, 48, 32);
  EXPECT_EQ(Top[0], 6);
  EXPECT_EQ(Top[1], 2);
  int32_t Bottom[2] = {Top[0], Top[1]};
  fieldWindowSearch(F.S, 1, Bottom, T, F.kNoIntraLimit, 1, 1, 48, 32);
  EXPECT_EQ(Bottom[0], 6);
  EXPECT_EQ(Bottom[1], 2);
}

TEST(MotionSearch, PredictorSearchPrefersTheSecondOnTies) {
  SearchFixture F(5, 1);
  F.window(48, 48);
  MeCostTable T;
  int32_t V[2];
  const int32_t Both[4] = {5, 1, 5, 1};
  framePredictorSearch(F.S, V, Both, T, 48, 48);
  EXPECT_EQ(V[0], 5);
  EXPECT_EQ(V[1], 1);
  // A far-off first predictor loses against the true one.
  const int32_t Far[4] = {-20, 7, 4, 1};
  framePredictorSearch(F.S, V, Far, T, 48, 48);
  EXPECT_EQ(V[0], 5);
  EXPECT_EQ(V[1], 1);
  EXPECT_EQ(T.E[10], 6);  // found one step right of the predictor
}

// A zero-vector cost small enough to carry no bias (up to 256 for a frame
// block, 128 for a field block) keeps the zero vector even against an exact
// match four samples to the right; one unit more lets the search move. The
// reference repeats every four columns, and the zero block's own first four
// columns differ from the current block by Extra units, where the block four
// samples on does not reach.
TEST(MotionSearch, UnbiasedZeroVectorCostKeepsTheZeroVector) {
  enum class Kind { FrameWindow, FramePredictor, FieldPredictor };
  struct Case {
    Kind K;
    int Extra;
    bool Forced;
  };
  const Case Cases[] = {
      {Kind::FrameWindow, 256, true},     {Kind::FrameWindow, 257, false},
      {Kind::FramePredictor, 0, true},    {Kind::FramePredictor, 256, true},
      {Kind::FramePredictor, 257, false}, {Kind::FieldPredictor, 128, true},
      {Kind::FieldPredictor, 129, false}, {Kind::FieldPredictor, 256, false},
  };
  const int X = 48, Y = 32;
  for (const Case &C : Cases) {
    SearchFixture F(0, 0);
    for (int Row = 0; Row < F.H; ++Row)
      for (int Col = 0; Col < F.W; ++Col)
        F.Ref[size_t(Row * F.W + Col)] = F.Cur[size_t(Row * F.W + Col)] =
            uint8_t(60 + 25 * (Col % 4) + (Row * 37) % 90);
    // The units go one at a time over the zero block's first four columns,
    // on every line (frame) or on the top field's lines.
    const bool Field = C.K == Kind::FieldPredictor;
    const int Lines = Field ? 8 : 16, LineStep = Field ? 2 : 1;
    for (int U = 0; U < C.Extra; ++U) {
      const int Sample = U % (4 * Lines);
      F.Ref[size_t((Y + LineStep * (Sample / 4)) * F.W + X + Sample % 4)] += 1;
    }
    F.window(X, Y);
    MeCostTable T;
    int32_t V[2] = {4, 0};
    const int32_t Pred[4] = {4, 0, 4, 0};
    if (C.K == Kind::FrameWindow)
      frameWindowSearch(F.S, V, T, F.kNoIntraLimit, 1, 1, X, Y);
    else if (C.K == Kind::FramePredictor)
      framePredictorSearch(F.S, V, Pred, T, X, Y);
    else
      fieldPredictorSearch(F.S, 0, V, Pred, T, X, Y);
    const std::string Label = "kind " + std::to_string(int(C.K)) + " extra " + std::to_string(C.Extra);
    EXPECT_EQ(T.E[0], C.Extra) << Label;
    if (C.Forced) {
      EXPECT_EQ(T.E[10], 0) << Label;
      EXPECT_EQ(V[0], 0) << Label;
      EXPECT_EQ(V[1], 0) << Label;
      int32_t Half[2] = {V[0], V[1]};
      EXPECT_EQ(halfPelEstimate(T, Half), C.Extra) << Label;
    } else {
      EXPECT_NE(T.E[10], 0) << Label;
      if (C.K != Kind::FrameWindow) {  // the predictor's neighbourhood holds the exact match
        EXPECT_EQ(V[0], 4) << Label;
        EXPECT_EQ(V[1], 0) << Label;
      }
    }
  }
}

TEST(MotionDecision, BDirection) {
  struct Case {
    int32_t Mh, Mv, F, K, Position, M;
    int Want;
  };
  const Case Cases[] = {
      {0, 0, 1000, 1000, 1, 3, 3},     // equal costs: the backward joins
      {0, 0, 1000, 1999, 1, 3, 3},     // the worse joins below about twice the better
      {0, 0, 1000, 2001, 1, 3, 2},
      {0, 0, 2001, 1000, 1, 3, 1},
      {0, 0, 2000, 1000, 2, 3, 3},     // (2000 - 1) * 128 >> 8 = 999 < 1000
      {40, 10, 1000, 1999, 1, 3, 3},   // mostly horizontal motion: class 0 at any size
      {0, 100, 3000, 4000, 1, 3, 2},   // class 7, bias 2048: (4000 - 2048) * 192 >> 8 = 1464, not below 952
      {0, 20, 1512, 1812, 1, 3, 3},    // class 1, bias 512: first B-picture scales by 192: 975 < 1000
      {0, 20, 1512, 1812, 2, 3, 2},    // second B-picture scales by 205: 1041
      {0, 100, 2047, 2047, 1, 2, 3},   // below the bias, scaling rounds down: -2 < -1
      {0, 100, 2046, 2046, 1, 2, 2},   // -2 is not below -2
      {0, 20, 1512, 1812, 3, 4, 2},    // beyond M = 3 the outer weights apply
  };
  for (const Case &C : Cases)
    EXPECT_EQ(selectBDirection(C.Mh, C.Mv, C.F, C.K, C.Position, C.M), C.Want)
        << C.Mh << " " << C.Mv << " " << C.F << " " << C.K << " m=" << C.Position << " M=" << C.M;
}

TEST(MotionDecision, FieldOrFrame) {
  const int32_t Costs[3] = {100, 200, 0};
  struct Case {
    int32_t Record[6];
    uint8_t Motion;
    int32_t Mv[4];
  };
  const Case Cases[] = {
      {{10, 4, 11, 3, 0, 0}, 0, {11, 6, 0, 0}},
      {{10, 4, 12, 4, 0, 0}, 0x90, {10, 4, 12, 4}},
      {{-3, -1, -3, 1, 0, 0}, 0x90, {-3, -1, -3, 1}},
  };
  for (const Case &C : Cases) {
    int32_t Mv[4] = {9, 9, 9, 9}, Cost = 0;
    uint8_t Type = 0, Motion = 0xFF;
    decideFieldMotionP(Mv, &Cost, &Type, &Motion, FieldResult{C.Record, Costs});
    EXPECT_EQ(Type, 2);
    EXPECT_EQ(Cost, 300);
    EXPECT_EQ(Motion, C.Motion);
    for (int I = 0; I < 4; ++I)
      EXPECT_EQ(Mv[I], C.Mv[I]) << I;
  }
  // B: forward only; the unused backward pair is far apart but does not
  // count, and both entries are written.
  const int32_t Fwd[6] = {2, 2, 2, 3, 0, 0}, Bwd[6] = {-8, 0, 8, 0, 0, 0};
  const int32_t FwdCost[3] = {100, 100, 0}, BwdCost[3] = {900, 900, 0};
  int32_t MvF[4], MvB[4], Cost;
  uint8_t Type, Motion;
  decideFieldMotionB(MvF, MvB, &Cost, &Type, &Motion, {Fwd, FwdCost}, {Bwd, BwdCost}, 1, 3);
  EXPECT_EQ(Type, 2);
  EXPECT_EQ(Motion, 0);
  EXPECT_EQ(Cost, 200);
  EXPECT_EQ(MvF[0], 2);
  EXPECT_EQ(MvF[1], 6);
  EXPECT_EQ(MvB[0], 8);
  EXPECT_EQ(MvB[1], 0);
  // Interpolated: the backward pair now counts.
  const int32_t BwdCheap[3] = {110, 110, 0};
  decideFieldMotionB(MvF, MvB, &Cost, &Type, &Motion, {Fwd, FwdCost}, {Bwd, BwdCheap}, 1, 3);
  EXPECT_EQ(Type, 3);
  EXPECT_EQ(Motion, 0x99);
  EXPECT_EQ(MvB[0], -8);
  EXPECT_EQ(MvB[2], 8);
}

TEST(MotionDecision, FCodes) {
  struct Case {
    bool Vertical;
    int32_t Reach, Want;
  };
  const Case Cases[] = {{false, 7, 1},    {false, 9, 2},    {false, 2047, 9}, {false, 2049, 0},
                        {true, 3, 1},     {true, 5, 2},     {true, 1023, 9},  {true, 1025, 0},
                        {false, 0, 1},    {true, 63, 5}};
  for (const Case &C : Cases)
    EXPECT_EQ(selectFCode(C.Vertical, C.Reach), C.Want) << C.Reach;

  // 720x480 interlaced with tile steps (5, 4) and ranges (4, 2, 3, 2):
  // (5, 5) over one or two pictures, (6, 5) over three once capped.
  for (int D : {1, 2, 3}) {
    int Fh = selectFCode(false, searchReach(true, 0, D, 5, 4, 3));
    int Fv = std::min(selectFCode(true, searchReach(true, 1, D, 4, 2, 2)), 5);
    EXPECT_EQ(Fh, D == 3 ? 6 : 5) << D;
    EXPECT_EQ(Fv, 5) << D;
  }
  // The same size progressive over one picture: (4, 4).
  EXPECT_EQ(selectFCode(false, searchReach(true, 2, 1, 5, 4, 0)), 4);
  EXPECT_EQ(selectFCode(false, searchReach(true, 2, 1, 4, 2, 0)), 4);
  // Without the tile search the reach has no distance term: frame vectors
  // reach twice the range plus 7 half-pels.
  EXPECT_EQ(searchReach(false, 2, 3, 5, 4, 0), 15);
  EXPECT_EQ(searchReach(false, 0, 3, 5, 4, 3), 23);
  EXPECT_EQ(searchReach(false, 1, 3, 4, 2, 2), 17);
}

// Every SIMD twin gives exactly what its plain form gives: seeded random
// blocks, extreme values, every row count used and the odd ones, unaligned
// pointers and odd strides; the SADs and the intra cost.
TEST(MotionKernels, SimdSadsEqualTheirPlainTwins) {
  struct Twin {
    const char *Name;
    uint32_t Needs;
    int32_t (*Sad16)(const uint8_t *, const uint8_t *, ptrdiff_t, int);
    int32_t (*Sad8)(const uint8_t *, const uint8_t *, ptrdiff_t, int);
    int32_t (*IntraCost)(const uint8_t *, ptrdiff_t);
    void (*Sad8Triple)(const uint8_t *, const uint8_t *, ptrdiff_t, int, int, int32_t[3]);
    void (*Sad8Five)(const uint8_t *, const uint8_t *, ptrdiff_t, int, int32_t[5]);
    void (*Sad8Nine)(const uint8_t *, const uint8_t *, ptrdiff_t, int, int32_t[9]);
  };
  const Twin Twins[] = {
      {"SSE2", kSimdSse2, sad16Sse2, sad8Sse2, intraCostSse2, sad8TriplePlain, sad8FivePlain, sad8NinePlain},
      {"AVX2", kSimdAvx2, sad16Avx2, sad8Avx2, intraCostSse2, sad8TripleAvx2, sad8FiveAvx2, sad8NineAvx2},
  };
  const unsigned Seed = std::random_device{}();
  std::printf("seed %u\n", Seed);
  int Tested = 0;
  for (const Twin &K : Twins) {
    if (!(processorSimd() & K.Needs))
      continue;
    ++Tested;
    SCOPED_TRACE(K.Name);
    std::mt19937 Rng(Seed);
    std::vector<uint8_t> A(64 * 40 + 64), B(A.size());
    auto Check = [&](ptrdiff_t Stride, int Rows, int OffA, int OffB) {
      EXPECT_EQ(K.Sad16(A.data() + OffA, B.data() + OffB, Stride, Rows),
                sad16Plain(A.data() + OffA, B.data() + OffB, Stride, Rows))
          << "seed " << Seed << " stride " << Stride << " rows " << Rows;
      EXPECT_EQ(K.Sad8(A.data() + OffA, B.data() + OffB, Stride, Rows),
                sad8Plain(A.data() + OffA, B.data() + OffB, Stride, Rows))
          << "seed " << Seed << " stride " << Stride << " rows " << Rows;
      if (Stride >= 16) {
        EXPECT_EQ(K.IntraCost(A.data() + OffA, Stride), intraCost(A.data() + OffA, Stride))
            << "seed " << Seed << " stride " << Stride;
      }
      for (int Step : {1, 2}) {
        int32_t Got[3] = {-1, -1, -1}, Want[3];
        K.Sad8Triple(A.data() + OffA, B.data() + OffB, Stride, Rows, Step, Got);
        sad8TriplePlain(A.data() + OffA, B.data() + OffB, Stride, Rows, Step, Want);
        EXPECT_TRUE(std::equal(Got, Got + 3, Want))
            << "triple, seed " << Seed << " stride " << Stride << " rows " << Rows << " step " << Step;
      }
      int32_t Got[9], Want[9];
      std::fill_n(Got, 5, -1);
      K.Sad8Five(A.data() + OffA, B.data() + OffB, Stride, Rows, Got);
      sad8FivePlain(A.data() + OffA, B.data() + OffB, Stride, Rows, Want);
      EXPECT_TRUE(std::equal(Got, Got + 5, Want)) << "five, seed " << Seed << " stride " << Stride << " rows " << Rows;
      std::fill_n(Got, 9, -1);
      K.Sad8Nine(A.data() + OffA, B.data() + OffB, Stride, Rows, Got);
      sad8NinePlain(A.data() + OffA, B.data() + OffB, Stride, Rows, Want);
      EXPECT_TRUE(std::equal(Got, Got + 9, Want)) << "nine, seed " << Seed << " stride " << Stride << " rows " << Rows;
    };
    for (int Fill = 0; Fill < 4; ++Fill) {
      for (size_t I = 0; I < A.size(); ++I) {
        switch (Fill) {
        case 0:  // random
          A[I] = uint8_t(Rng());
          B[I] = uint8_t(Rng());
          break;
        case 1:  // largest differences
          A[I] = 0;
          B[I] = 255;
          break;
        case 2:
          A[I] = B[I] = uint8_t(Rng());
          break;
        default:  // alternating extremes
          A[I] = (I % 3) ? 255 : 0;
          B[I] = (I % 2) ? 0 : 255;
        }
      }
      for (ptrdiff_t Stride : {16, 17, 33, 64})
        for (int Rows : {1, 2, 3, 4, 5, 7, 8, 16})
          for (int Off : {0, 1, 3, 15})
            Check(Stride, Rows, Off, (Off * 5) % 16);
    }
    EXPECT_EQ(K.Sad16(A.data(), B.data(), 32, 16), sad16Plain(A.data(), B.data(), 32, 16));
    std::fill(A.begin(), A.end(), 0);
    std::fill(B.begin(), B.end(), 255);
    EXPECT_EQ(K.Sad16(A.data() + 1, B.data() + 2, 64, 16), 65280);
    EXPECT_EQ(K.Sad8(A.data() + 1, B.data() + 2, 64, 16), 32640);
  }
  if (!Tested)
    GTEST_SKIP() << "no SIMD block matching on this processor";
}

// Blocks at the bottom right of a picture end where its buffer ends: each
// AVX2 kernel, given blocks whose last sample is the last byte of their
// buffer (exactly sized, so a sanitizer build sees any read beyond), gives
// its plain twin's sums.
TEST(MotionKernels, AvxSadsReadNoFurtherThanTheirBlocks) {
  if (!(processorSimd() & kSimdAvx2))
    GTEST_SKIP() << "no AVX2 on this processor";
  using Kernel = void (*)(const uint8_t *, const uint8_t *, ptrdiff_t, int, int32_t *);
  // Samples of each row the kernel covers in the current and the reference
  // block, and reference rows beyond the current block's.
  struct Case {
    const char *Name;
    int CurColumns, RefColumns, ExtraRows;
    Kernel Simd, Plain;
  };
  const Case Cases[] = {
      {"sad16", 16, 16, 0,
       [](const uint8_t *C, const uint8_t *R, ptrdiff_t S, int N, int32_t *O) { O[0] = sad16Avx2(C, R, S, N); },
       [](const uint8_t *C, const uint8_t *R, ptrdiff_t S, int N, int32_t *O) { O[0] = sad16Plain(C, R, S, N); }},
      {"sad8", 8, 8, 0,
       [](const uint8_t *C, const uint8_t *R, ptrdiff_t S, int N, int32_t *O) { O[0] = sad8Avx2(C, R, S, N); },
       [](const uint8_t *C, const uint8_t *R, ptrdiff_t S, int N, int32_t *O) { O[0] = sad8Plain(C, R, S, N); }},
      {"triple step 1", 8, 10, 0,
       [](const uint8_t *C, const uint8_t *R, ptrdiff_t S, int N, int32_t *O) { sad8TripleAvx2(C, R, S, N, 1, O); },
       [](const uint8_t *C, const uint8_t *R, ptrdiff_t S, int N, int32_t *O) { sad8TriplePlain(C, R, S, N, 1, O); }},
      {"triple step 2", 8, 12, 0,
       [](const uint8_t *C, const uint8_t *R, ptrdiff_t S, int N, int32_t *O) { sad8TripleAvx2(C, R, S, N, 2, O); },
       [](const uint8_t *C, const uint8_t *R, ptrdiff_t S, int N, int32_t *O) { sad8TriplePlain(C, R, S, N, 2, O); }},
      {"five", 8, 16, 0, sad8FiveAvx2, sad8FivePlain},
      {"nine", 8, 10, 2, sad8NineAvx2, sad8NinePlain},
  };
  std::mt19937 Rng(7);
  for (const Case &K : Cases)
    for (ptrdiff_t Stride : {16, 24, 736})
      for (int Rows : {1, 2, 7, 8, 16}) {
        std::vector<uint8_t> Cur(size_t((Rows - 1) * Stride + K.CurColumns));
        std::vector<uint8_t> Ref(size_t((Rows + K.ExtraRows - 1) * Stride + K.RefColumns));
        for (uint8_t &V : Cur)
          V = uint8_t(Rng());
        for (uint8_t &V : Ref)
          V = uint8_t(Rng());
        int32_t Got[9] = {}, Want[9] = {};
        K.Simd(Cur.data(), Ref.data(), Stride, Rows, Got);
        K.Plain(Cur.data(), Ref.data(), Stride, Rows, Want);
        EXPECT_TRUE(std::equal(Got, Got + 9, Want)) << K.Name << " stride " << Stride << " rows " << Rows;
      }
}

TEST(MotionKernels, QuarterRowEqualsItsPlainTwin) {
  if (!(processorSimd() & kSimdSse2))
    GTEST_SKIP() << "no SSE2 on this processor";
  std::mt19937 Rng(11);
  const ptrdiff_t Stride = 419;
  std::vector<uint8_t> In(4 * Stride);
  for (uint8_t &V : In)
    V = uint8_t(Rng());
  In[0] = 255, In[Stride] = 254, In[2 * Stride] = 0, In[3 * Stride] = 1;
  for (int Width : {0, 8, 15, 16, 17, 176, 400}) {
    std::vector<uint8_t> A(size_t(Width) + 1, 9), B(A);
    quarterRowPlain(In.data() + 3, Stride, A.data(), Width);
    quarterRowSse2(In.data() + 3, Stride, B.data(), Width);
    EXPECT_EQ(A, B) << "width " << Width;
  }
}

TEST(MotionKernels, ReducedRowSumsEqualTheirPlainTwin) {
  if (!(processorSimd() & kSimdSse2))
    GTEST_SKIP() << "no SSE2 on this processor";
  // A random row, and one of 255s whose sums of four and eight are the
  // largest any row gives; widths with and without a tail under one step.
  std::mt19937 Rng(5);
  std::vector<uint8_t> Random(720), Full(720, 255);
  for (uint8_t &V : Random)
    V = uint8_t(Rng());
  for (const std::vector<uint8_t> *Row : {&Random, &Full})
    for (int Width : {0, 8, 16, 24, 32, 40, 56, 64, 88, 720}) {
      std::vector<uint8_t> DecA(size_t(Width / 4) + 1, 9), ChkA(size_t(Width / 8) + 1, 9), DecB(DecA), ChkB(ChkA);
      reduceRowPlain(Row->data(), DecA.data(), ChkA.data(), Width);
      reduceRowSse2(Row->data(), DecB.data(), ChkB.data(), Width);
      EXPECT_EQ(DecA, DecB) << "width " << Width;
      EXPECT_EQ(ChkA, ChkB) << "width " << Width;
    }
}

TEST(MotionKernels, HalfWidthRowEqualsItsPlainTwin) {
  if (!(processorSimd() & kSimdSse2))
    GTEST_SKIP() << "no SSE2 on this processor";
  std::mt19937 Rng(7);
  std::vector<uint8_t> In(2 * 400 + 3);
  for (uint8_t &V : In)
    V = uint8_t(Rng());
  In[0] = 255, In[1] = 254, In[2] = 0, In[3] = 1;  // rounding up at both ends of the range
  for (int Width : {0, 1, 15, 16, 17, 176, 360, 400}) {
    std::vector<uint8_t> A(size_t(Width) + 1, 9), B(A);
    halveRowPlain(In.data(), A.data(), Width);
    halveRowSse2(In.data(), B.data(), Width);
    EXPECT_EQ(A, B) << "width " << Width;
  }
}

// The twins are chosen by what the processor runs, whatever the paths ask
// for; forcing the plain forms keeps them.
TEST(MotionKernels, TwinsFollowTheProcessorNotThePath) {
  const int32_t Reference[10] = {};
  const Kernels K = makeKernels(Reference);
  const Kernels P = makeKernels(Reference, true);
  EXPECT_EQ(P.Sad16, sad16Plain);
  EXPECT_EQ(P.IntraCost, intraCost);
  EXPECT_EQ(K.Search, SearchMember::Plain);
  EXPECT_FALSE(K.FastForward);
  if (processorSimd() & kSimdAvx2) {
    EXPECT_EQ(K.Sad16, sad16Avx2);
  } else if (processorSimd() & kSimdSse2) {
    EXPECT_EQ(K.Sad16, sad16Sse2);
  }
  if (processorSimd() & kSimdSse2) {
    EXPECT_EQ(K.IntraCost, intraCostSse2);
  }
}

TEST(TileOffset, ReducedPicturesRoundPairMeansUp) {
  // Eight columns, each constant down its four rows, then rows 0 1 0 1.
  const uint8_t Columns[8] = {0, 0, 0, 3, 4, 4, 4, 5};
  std::vector<uint8_t> Luma(8 * 8);
  for (int R = 0; R < 8; ++R)
    for (int C = 0; C < 8; ++C)
      Luma[size_t(R * 8 + C)] = R < 4 ? Columns[C] : uint8_t(R % 2);
  std::vector<uint8_t> Dec(4 * 2, 0xEE), Chk(2 * 2, 0xEE);
  buildReducedPicture(Luma.data(), 8, 8, 8, {Dec.data(), 4, Chk.data(), 2});
  EXPECT_EQ(Dec[0], 0);  // (0 + 0 + 0 + 3) >> 2
  EXPECT_EQ(Dec[1], 4);  // 17 >> 2
  EXPECT_EQ(Chk[0], 2);  // taken from the eight column values: 20 >> 3
  EXPECT_EQ(Dec[4], 1);  // rows 0 1 0 1: pair means rounded up
  EXPECT_EQ(Dec[5], 1);
  EXPECT_EQ(Chk[2], 1);
}

TEST(TileOffset, FindsTheShiftAndKeepsInsideTheWindow) {
  // Reduced pictures 64 x 48 with a shift of (3, -2) decimated samples.
  const int W = 64, H = 48;
  std::mt19937 Rng(11);
  std::vector<uint8_t> RefDec(size_t(W * H)), CurDec(RefDec.size()), RefChk(size_t(W / 2 * H)),
      CurChk(RefChk.size());
  for (auto &V : RefDec)
    V = uint8_t(Rng() % 256);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      CurDec[size_t(Y * W + X)] = RefDec[size_t(std::clamp(Y - 2, 0, H - 1) * W + std::clamp(X + 3, 0, W - 1))];
  for (int Y = 0; Y < H; ++Y)
    for (int K = 0; K < W / 2; ++K) {
      RefChk[size_t(Y * W / 2 + K)] = uint8_t((RefDec[size_t(Y * W + 2 * K)] + RefDec[size_t(Y * W + 2 * K + 1)]) / 2);
      CurChk[size_t(Y * W / 2 + K)] = uint8_t((CurDec[size_t(Y * W + 2 * K)] + CurDec[size_t(Y * W + 2 * K + 1)]) / 2);
    }
  const ReducedPicture Ref{RefDec.data(), W, RefChk.data(), W / 2}, Cur{CurDec.data(), W, CurChk.data(), W / 2};
  int32_t Offset[2] = {0, 0};
  searchTileOffset(Ref, Cur, {0, W - 16, 0, H - 16}, 4, 4, 16, 16, Offset, sad16Plain, sad8Plain);
  EXPECT_EQ(Offset[0], 3);
  EXPECT_EQ(Offset[1], -2);
  // A window collapsed to one odd position: the checker step finds nothing,
  // the decimated step comes back to that position.
  Offset[0] = Offset[1] = 0;
  searchTileOffset(Ref, Cur, {21, 21, 19, 19}, 4, 4, 16, 16, Offset, sad16Plain, sad8Plain);
  EXPECT_EQ(Offset[0], 5);
  EXPECT_EQ(Offset[1], 3);
}
