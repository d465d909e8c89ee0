// The disk pane's figures and pie, and the preview's play states, slide
// show and memo pop-up count.
#include "shelfview/app/disk_info_logic.h"
#include "shelfview/app/preview_logic.h"

#include <gtest/gtest.h>

namespace shelfview::test {
namespace {

constexpr uint64_t DiskGiB = 1024ull * 1024 * 1024;

TEST(DiskFigures, UsedShareModesAndTimes) {
  EXPECT_EQ(usedShareOf(100 * DiskGiB, 75 * DiskGiB), 7500);
  EXPECT_EQ(usedShareOf(0, 0), 10000);
  EXPECT_EQ(usedShareOf(3, 1), 3333);
  // Figures whose product with 10000 passes 64 bits stay exact.
  EXPECT_EQ(usedShareOf(uint64_t(4) << 60, uint64_t(1) << 60), 2500);
  EXPECT_EQ(usedShareOf(10, 12), 10000);

  EXPECT_EQ(normalizeDiskMode(1000), 1000);
  EXPECT_EQ(normalizeDiskMode(1002), 1002);
  EXPECT_EQ(normalizeDiskMode(1005), 1001);
  EXPECT_EQ(normalizeDiskMode(-1), 1001);

  const HoursMinutes T = hoursMinutesOf((5 * 3600 + 59 * 60 + 59) * 1000ull + 999);
  EXPECT_EQ(T.Hours, 5u);
  EXPECT_EQ(T.Minutes, 59u);
}

TEST(DiskFigures, GeometryByCountry) {
  struct Case {
    int Country, TitleHeight, FirstRowTop, RowHeight, LabelWidth;
  };
  const Case Cases[] = {{33, 70, 69, 14, 65}, {49, 70, 69, 14, 65}, {81, 28, 27, 12, 45}, {1, 56, 55, 14, 65}};
  for (const Case &C : Cases) {
    const DiskPaneLayout L = layoutDiskPane(200, 220, C.Country);
    EXPECT_EQ(L.Title.bottom, C.TitleHeight) << C.Country;
    EXPECT_EQ(L.Label[0].top, C.FirstRowTop) << C.Country;
    EXPECT_EQ(L.Label[2].top, C.FirstRowTop + 30) << C.Country;
    EXPECT_EQ(L.Label[1].bottom - L.Label[1].top, C.RowHeight) << C.Country;
    EXPECT_EQ(L.Label[0].right, C.LabelWidth) << C.Country;
    EXPECT_EQ(L.Value[0].left, 46);
    const int B = C.FirstRowTop + 30 + C.RowHeight;
    EXPECT_EQ(L.Usage.top, B + 12) << C.Country;
    EXPECT_EQ(L.Pie.bottom - L.Pie.top, 41);
    EXPECT_EQ(L.Pie.right - L.Pie.left, 200);
    EXPECT_EQ((L.Pie.top + L.Pie.bottom) / 2, (B + 220 + 16) / 2 - 5) << C.Country;
  }
}

TEST(DiskFigures, ThePieEndsWhereTheShareSays) {
  const RECT Box{0, 100, 200, 141};
  struct Case {
    int Share;
    POINT End;
    bool FreeTop;
  };
  const Case Cases[] = {
      {0, {0, 120}, true},        // nothing used: the end is the start
      {2500, {100, 100}, true},   // a quarter: the top
      {5000, {200, 120}, true},   // half: the right end
      {7500, {100, 140}, true},   // three quarters: the bottom
      {10000, {0, 120}, false},   // full: no free sector
      {9990, {0, 119}, false},    // within a pixel of full
  };
  for (const Case &C : Cases) {
    const PieGeometry P = pieGeometry(Box, C.Share);
    EXPECT_EQ(P.Left.x, 0);
    EXPECT_EQ(P.Left.y, 120);
    EXPECT_NEAR(P.End.x, C.End.x, 1) << C.Share;
    EXPECT_NEAR(P.End.y, C.End.y, 1) << C.Share;
    EXPECT_EQ(P.DrawFreeTop, C.FreeTop) << C.Share;
  }
}

TEST(PreviewStates, ButtonLooksSlidesAndTheBestSceneFirst) {
  EXPECT_EQ(buttonLooksOf(PlayStopped), (ButtonLooks{1, 1, 1}));
  EXPECT_EQ(buttonLooksOf(PlayPlaying), (ButtonLooks{2, 1, 1}));
  EXPECT_EQ(buttonLooksOf(PlayPaused), (ButtonLooks{2, 1, 2}));
  EXPECT_EQ(buttonLooksOf(PlayUnavailable), (ButtonLooks{1, 1, 1}));
  // Twelve scenes: the show steps 1 to 11, then stops.
  std::vector<int> Shown;
  for (int P = 0; P >= 0; P = nextSlidePosition(P, 11))
    Shown.push_back(P);
  ASSERT_EQ(Shown.size(), 12u);
  EXPECT_EQ(Shown.back(), 11);
  EXPECT_EQ(sceneForPosition(0, false), -1);
  EXPECT_EQ(sceneForPosition(0, true), 0);
  EXPECT_EQ(sceneForPosition(4, false), 4);
}

TEST(PreviewStates, TheMemoHidesAfterSixTicksOutsideInARow) {
  MemoHideCount Count;
  for (int I = 0; I < 5; ++I)
    EXPECT_FALSE(Count.tick(false));
  // Back inside within 500 ms: the count starts again.
  EXPECT_FALSE(Count.tick(true));
  for (int I = 0; I < 5; ++I)
    EXPECT_FALSE(Count.tick(false));
  EXPECT_TRUE(Count.tick(false));
  EXPECT_TRUE(memoHoverHeld(10, 10, 20, 0));
  EXPECT_FALSE(memoHoverHeld(10, 10, 21, 10));
  EXPECT_FALSE(memoHoverHeld(10, 10, 10, -1));
}

} // namespace
} // namespace shelfview::test
