// The trackbar: its range, position, page and line sizes and ticks by
// message, and what keys and the mouse make it tell its parent.
#include "bars_fixture.h"

#include "tools/testing/ui/input.h"

namespace {

namespace ui = tavisk::testing::ui;
using tavisk::comctl::test::BarsTest;
using Records = std::vector<std::string>;

// Sends a trackbar messages, keys and mouse input, then checks its position, its ticks and what
// its parent was told. Scrolls are recorded as direction, code and position, and gather until
// take() empties them; the position is 0 except with the thumb's codes 5 and 4. All tests but the
// vertical one start from make(), which leaves a range of 0 to 100, position 50 and no records,
// and the expected numbers count from there.
class TrackbarTest : public BarsTest {
protected:
  HWND make(DWORD Style = TBS_AUTOTICKS) {
    HWND T = child(TRACKBAR_CLASS, Style | WS_TABSTOP, 10, 10, 200, 30);
    SendMessage(T, TBM_SETRANGE, FALSE, MAKELONG(0, 100));
    SendMessage(T, TBM_SETPOS, TRUE, 50);
    take();
    return T;
  }
  static int pos(HWND T) { return static_cast<int>(SendMessage(T, TBM_GETPOS, 0, 0)); }
};

TEST_F(TrackbarTest, PositionsOutsideTheRangeAreClampedAndTheRangeKeepsThePositionInside) {
  HWND T = make();
  struct Case {
    const char *What;
    UINT Message;
    WPARAM W;
    LPARAM L;
    int Pos, Min, Max;
  } Cases[] = {
      {"past the maximum", TBM_SETPOS, TRUE, 500, 100, 0, 100},
      {"below the minimum", TBM_SETPOS, TRUE, -3, 0, 0, 100},
      {"inside", TBM_SETPOS, TRUE, 42, 42, 0, 100},
      {"a minimum above the position", TBM_SETRANGEMIN, TRUE, 60, 60, 60, 100},
      {"a negative minimum", TBM_SETRANGEMIN, TRUE, -120, 60, -120, 100},
      {"a maximum below the position", TBM_SETRANGEMAX, TRUE, 15, 15, -120, 15},
      {"both ends in words", TBM_SETRANGE, TRUE, MAKELONG(0, 255), 15, 0, 255},
      {"far past the new maximum", TBM_SETPOS, TRUE, 1000, 255, 0, 255},
  };
  // The cases build on each other: 42 is pushed up to 60 by the new minimum, stays there when the
  // minimum falls to -120, and is pulled down to 15 by the new maximum.
  for (const Case &C : Cases) {
    SendMessage(T, C.Message, C.W, C.L);
    EXPECT_EQ(pos(T), C.Pos) << C.What;
    EXPECT_EQ(SendMessage(T, TBM_GETRANGEMIN, 0, 0), C.Min) << C.What;
    EXPECT_EQ(SendMessage(T, TBM_GETRANGEMAX, 0, 0), C.Max) << C.What;
  }
  EXPECT_TRUE(take().empty()) << "a program's own moves are not reported";
}

TEST_F(TrackbarTest, TicksFollowTheFrequencyAndTheRange) {
  HWND T = make();
  // The tuner's slider: 0-255, a page of 2, a tick every 25.
  SendMessage(T, TBM_SETRANGE, TRUE, MAKELONG(0, 255));
  // Setting the page size returns the one it replaces: 255 / 5 = 51.
  EXPECT_EQ(SendMessage(T, TBM_SETPAGESIZE, 0, 2), 51) << "a fifth of the range until set";
  SendMessage(T, TBM_SETTICFREQ, 25, 0);
  EXPECT_EQ(SendMessage(T, TBM_GETPAGESIZE, 0, 0), 2);
  EXPECT_EQ(SendMessage(T, TBM_GETNUMTICS, 0, 0), 12) << "both ends and 25, 50 ... 250";
  // The count includes both ends, but the index runs over the ticks between them: 0 is 25, 9 is
  // 250, and 10 finds none.
  EXPECT_EQ(SendMessage(T, TBM_GETTIC, 0, 0), 25);
  EXPECT_EQ(SendMessage(T, TBM_GETTIC, 9, 0), 250);
  EXPECT_EQ(SendMessage(T, TBM_GETTIC, 10, 0), -1);
  const auto *Tics = reinterpret_cast<const DWORD *>(SendMessage(T, TBM_GETPTICS, 0, 0));
  ASSERT_NE(Tics, nullptr);
  EXPECT_EQ(Tics[1], 50u);
  EXPECT_LT(SendMessage(T, TBM_GETTICPOS, 0, 0), SendMessage(T, TBM_GETTICPOS, 1, 0));

  // The move page's slider: -120 to 120 with a tick every 15.
  SendMessage(T, TBM_SETRANGEMIN, FALSE, -120);
  SendMessage(T, TBM_SETRANGEMAX, FALSE, 120);
  SendMessage(T, TBM_SETTICFREQ, 15, 0);
  // 240 / 15 = 16 steps make 17 ticks with both ends, and index 0 is the first one inside, -120 +
  // 15 = -105.
  EXPECT_EQ(SendMessage(T, TBM_GETNUMTICS, 0, 0), 17);
  EXPECT_EQ(SendMessage(T, TBM_GETTIC, 0, 0), -105);

  SendMessage(T, TBM_CLEARTICS, TRUE, 0);
  EXPECT_EQ(SendMessage(T, TBM_GETNUMTICS, 0, 0), 2);
  EXPECT_FALSE(SendMessage(T, TBM_SETTIC, 0, 500)) << "outside the range";
  EXPECT_TRUE(SendMessage(T, TBM_SETTIC, 0, 7));
  EXPECT_TRUE(SendMessage(T, TBM_SETTIC, 0, -7));
  EXPECT_TRUE(SendMessage(T, TBM_SETTIC, 0, 7)) << "twice is one tick";
  EXPECT_EQ(SendMessage(T, TBM_GETNUMTICS, 0, 0), 4);
  // Ticks are indexed by position, not by the order they were added: -7 came after 7 yet is first.
  EXPECT_EQ(SendMessage(T, TBM_GETTIC, 0, 0), -7);
}

// A key gives one step code and then 8, the end of the track. The page keys move by a fifth of the
// range, 20, so 50 becomes 70 or 30; Home and End go to the minimum and the maximum.
TEST_F(TrackbarTest, KeysStepAndEndTheTrackWhenLetGo) {
  struct Case {
    WORD Key;
    Records Expected;
    int Pos;
  } Cases[] = {
      {VK_RIGHT, {"hscroll 1 0", "hscroll 8 0"}, 51}, {VK_DOWN, {"hscroll 1 0", "hscroll 8 0"}, 51},
      {VK_LEFT, {"hscroll 0 0", "hscroll 8 0"}, 49},  {VK_UP, {"hscroll 0 0", "hscroll 8 0"}, 49},
      {VK_NEXT, {"hscroll 3 0", "hscroll 8 0"}, 70},  {VK_PRIOR, {"hscroll 2 0", "hscroll 8 0"}, 30},
      {VK_HOME, {"hscroll 6 0", "hscroll 8 0"}, 0},   {VK_END, {"hscroll 7 0", "hscroll 8 0"}, 100},
  };
  HWND T = make();
  focus(T);
  for (const Case &C : Cases) {
    // Back to the middle, so that each case counts from 50 and not from where the last one ended.
    SendMessage(T, TBM_SETPOS, TRUE, 50);
    take();
    ASSERT_TRUE(ui::pressKey(C.Key));
    EXPECT_EQ(take(), C.Expected) << "key " << C.Key;
    EXPECT_EQ(pos(T), C.Pos) << "key " << C.Key;
  }
  // At the end a line step still reports, and stays.
  SendMessage(T, TBM_SETPOS, TRUE, 100);
  take();
  ASSERT_TRUE(ui::pressKey(VK_RIGHT));
  EXPECT_EQ(take(), (Records{"hscroll 1 0", "hscroll 8 0"}));
  EXPECT_EQ(pos(T), 100);
}

TEST_F(TrackbarTest, AVerticalTrackbarReportsVerticalScrolls) {
  HWND T = child(TRACKBAR_CLASS, TBS_VERT | TBS_NOTICKS, 10, 10, 30, 200);
  SendMessage(T, TBM_SETRANGEMAX, FALSE, 32767);
  focus(T);
  take();
  ASSERT_TRUE(ui::pressKey(VK_DOWN));
  EXPECT_EQ(take(), (Records{"vscroll 1 0", "vscroll 8 0"}));
  EXPECT_EQ(pos(T), 1) << "the minimum is at the top";
  // TBS_NOTICKS leaves out even the two end ticks.
  EXPECT_EQ(SendMessage(T, TBM_GETNUMTICS, 0, 0), 0);
}

TEST_F(TrackbarTest, DraggingTheThumbTracksThenSettlesAndReleasesTheCapture) {
  HWND T = make();
  RECT Thumb{};
  SendMessage(T, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&Thumb));
  const POINT From{(Thumb.left + Thumb.right) / 2, (Thumb.top + Thumb.bottom) / 2};
  ASSERT_TRUE(ui::drag(T, From, POINT{From.x + 60, From.y}));
  Records Got = take();
  ASSERT_GE(Got.size(), 4u);
  const int End = pos(T);
  // Bounds rather than an exact value, as the thumb's size and the margins decide the scale: 60
  // pixels must be worth 30 to 40 of the 100 units, a travel of 150 to 200 pixels.
  EXPECT_GT(End, 80);
  EXPECT_LT(End, 90);
  EXPECT_EQ(Got[Got.size() - 4], "hscroll 5 " + std::to_string(End)) << "the last track is the end";
  EXPECT_EQ(Got[Got.size() - 3], "hscroll 4 " + std::to_string(End));
  EXPECT_EQ(Got[Got.size() - 2], "hscroll 8 0");
  EXPECT_EQ(Got.back(), "notify 100 " + std::to_string(static_cast<int>(NM_RELEASEDCAPTURE)));
  // Everything before the closing three records has to be a track message. Adding 3 to I, rather
  // than subtracting it from the size, keeps the unsigned arithmetic from wrapping.
  for (size_t I = 0; I + 3 < Got.size(); ++I)
    EXPECT_EQ(Got[I].rfind("hscroll 5 ", 0), 0u) << Got[I];
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(TrackbarTest, AClickInTheChannelPagesTowardThePointer) {
  HWND T = make();
  RECT Thumb{};
  SendMessage(T, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&Thumb));
  const int Y = (Thumb.top + Thumb.bottom) / 2;
  const std::string Released = "notify 100 " + std::to_string(static_cast<int>(NM_RELEASEDCAPTURE));
  ASSERT_TRUE(ui::click(T, POINT{Thumb.right + 40, Y}));
  EXPECT_EQ(take(), (Records{"hscroll 3 0", "hscroll 8 0", Released}));
  EXPECT_EQ(pos(T), 70);
  // Near the left end, well before the thumb now at 70, so one page of 20 leads back to 50.
  ASSERT_TRUE(ui::click(T, POINT{12, Y}));
  EXPECT_EQ(take(), (Records{"hscroll 2 0", "hscroll 8 0", Released}));
  EXPECT_EQ(pos(T), 50);
}

} // namespace
