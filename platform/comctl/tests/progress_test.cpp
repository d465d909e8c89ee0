// The progress bar's range, position, step and colours by message.
#include "bars_fixture.h"

namespace {

using tavisk::comctl::test::BarsTest;

using ProgressTest = BarsTest;

TEST_F(ProgressTest, PositionsStayInTheRangeAndSteppingPastTheEndStartsOver) {
  HWND Bar = child(PROGRESS_CLASS, 0, 10, 10, 200, 16);
  // TRUE asks for the low limit and FALSE for the high one, so a new bar runs from 0 to 100.
  EXPECT_EQ(SendMessage(Bar, PBM_GETRANGE, TRUE, 0), 0);
  EXPECT_EQ(SendMessage(Bar, PBM_GETRANGE, FALSE, 0), 100);
  // The cases share one bar and must stay in this order, as each starts from what the last one
  // left. With a step of 30 at position 85, the sum of 115 passes 100 by 15, and the bar goes on
  // from 15.
  struct Case {
    const char *What;
    UINT Message;
    WPARAM W;
    LPARAM L;
    // What the message returns is the state before it: the old position, the old step (10 at
    // first), or the old limits with the low one in the low word.
    LRESULT Answer;
    int Pos;
  } Cases[] = {
      {"set", PBM_SETPOS, 40, 0, 0, 40},
      {"past the end", PBM_SETPOS, 400, 0, 40, 100},
      {"below the start", PBM_DELTAPOS, static_cast<WPARAM>(-500), 0, 100, 0},
      {"delta", PBM_DELTAPOS, 25, 0, 0, 25},
      {"step size", PBM_SETSTEP, 30, 0, 10, 25},
      {"step", PBM_STEPIT, 0, 0, 25, 55},
      {"step", PBM_STEPIT, 0, 0, 55, 85},
      {"step past the end", PBM_STEPIT, 0, 0, 85, 15},
      {"a range without the position", PBM_SETRANGE32, 50, 60, MAKELONG(0, 100), 50},
      {"the old range in words", PBM_SETRANGE, 0, MAKELPARAM(0, 1000), MAKELONG(50, 60), 50},
      {"the large range", PBM_SETPOS, 999, 0, 50, 999},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(SendMessage(Bar, C.Message, C.W, C.L), C.Answer) << C.What;
    EXPECT_EQ(SendMessage(Bar, PBM_GETPOS, 0, 0), C.Pos) << C.What;
  }
  PBRANGE Range{};
  // Given a PBRANGE, the message fills in both limits and still returns the one the flag picks,
  // here the high one.
  EXPECT_EQ(SendMessage(Bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&Range)), 1000);
  EXPECT_EQ(Range.iLow, 0);
  EXPECT_EQ(Range.iHigh, 1000);
  EXPECT_EQ(SendMessage(Bar, PBM_SETBARCOLOR, 0, RGB(0, 128, 0)), static_cast<LRESULT>(CLR_DEFAULT));
  // Setting a colour returns the one before it, so this call also reads back the green.
  EXPECT_EQ(SendMessage(Bar, PBM_SETBARCOLOR, 0, CLR_DEFAULT), RGB(0, 128, 0));
  EXPECT_TRUE(take().empty()) << "a progress bar tells its parent nothing";
}

} // namespace
