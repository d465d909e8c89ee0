/*
 * Runs postprocessLuma over 32 x 32 pictures and compares output samples with worked values. A
 * fixture supplies both stores and the work buffer, and the tests switch on the stages they need
 * in PostParams. The result is read from Previous: that store goes in as the earlier picture and
 * comes out holding the filtered one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "recoder/decoder/instance.h"

namespace mvdec {
namespace {

struct PostFixture {
  FrameStore Picture, Previous;
  std::vector<uint8_t> Work;
  PostFixture() {
    Picture.allocate(32, 32);
    Previous.allocate(32, 32);
  }
  // Relies on a luma pitch of 32, as does the 32 * row + column indexing below.
  void fill(FrameStore &S, int V) { std::memset(S.Y, V, 32 * 32); }
  int run(const PostParams &P, int Previous_, int Current) {
    fill(Previous, Previous_);
    fill(Picture, Current);
    postprocessLuma(P, Picture, Previous, Work);
    return Previous.Y[32 * 5 + 5];
  }
};

TEST(PostProcessing, TemporalFilterWorkedSteps) {
  struct Case {
    int Mode, Previous, Current, Want;
  };
  const Case Cases[] = {
      {3, 100, 100, 100},  // a static picture stays
      {3, 100, 110, 101},  // a step of +10 moves the output by 1
      {3, 16, 250, 138},   // the difference is clamped to 120
      {0, 100, 110, 110},  // no correction at 10 levels
      {0, 100, 104, 102},  // a step of +4 is pulled back by 2
      {2, 100, 89, 90},
  };
  for (const Case &C : Cases) {
    PostFixture F;
    PostParams P;
    P.On = 1;
    P.TemporalIIR = 1;
    P.IIRMode = C.Mode;
    EXPECT_EQ(F.run(P, C.Previous, C.Current), C.Want) << "mode " << C.Mode << " " << C.Previous << "->" << C.Current;
  }
}

TEST(PostProcessing, OutputStaysInsideTheStudioRange) {
  PostFixture F;
  PostParams P;
  P.On = 1;
  EXPECT_EQ(F.run(P, 0, 0), 16);
  EXPECT_EQ(F.run(P, 255, 255), 240);
}

TEST(PostProcessing, DeblockingSmoothsSmallStepsAcrossBlockEdges) {
  struct Case {
    const char *Name;
    int Mode, Divisor, Threshold;
    std::vector<int> Row;  // columns 4..11 across the edge at 8
  };
  // The smoothed rows are symmetric about 105: in "weak", 103 and 107 beside the edge add up to
  // 210, as 100 and 110 do. In the last case the step of 10 is not below the divisor of 10, so the
  // row stays as it was.
  const Case Cases[] = {
      {"strong", 1, 64, 20, {100, 101, 102, 105, 105, 108, 109, 110}},
      {"medium", 2, 64, 8, {100, 100, 101, 103, 107, 109, 110, 110}},
      {"weak", 3, 64, 0, {100, 100, 101, 103, 107, 109, 110, 110}},
      {"step above the divisor", 3, 10, 0, {100, 100, 100, 100, 110, 110, 110, 110}},
  };
  for (const Case &C : Cases) {
    PostFixture F;
    for (int R = 0; R < 32; ++R)
      for (int X = 0; X < 32; ++X)
        F.Picture.Y[32 * R + X] = X < 8 ? 100 : 110;
    // With zeros here, samples near 100 can only have come from Picture.
    F.fill(F.Previous, 0);
    PostParams P;
    P.On = 1;
    P.HorizontalDeblock = 1;
    P.DBmode = C.Mode;
    P.Divisor = C.Divisor;
    P.Threshold = C.Threshold;
    postprocessLuma(P, F.Picture, F.Previous, F.Work);
    for (int X = 4; X < 12; ++X)
      EXPECT_EQ(F.Previous.Y[32 * 3 + X], C.Row[X - 4]) << C.Name << " column " << X;
  }
}

}  // namespace
}  // namespace mvdec
