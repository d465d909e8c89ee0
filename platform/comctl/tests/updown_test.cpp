// The up-down control with an integer buddy: range in either order, the
// buddy's text, wrapping, the parent's say over each step, and keys.
#include "bars_fixture.h"

#include "platform/kernel/testing.h"
#include "tools/testing/ui/input.h"

namespace {

namespace ui = tavisk::testing::ui;
using tavisk::comctl::test::BarsTest;
using Records = std::vector<std::string>;

// Pairs an edit control with up-down arrows and checks that the position, the edit's text and the
// parent's records agree. A step starts from the number in the edit, offers the parent the
// position and the change as a deltapos record, writes the result back and reports it with scroll
// codes 4 and 8. Each test calls make() first, as both handles are null until then, and take()
// empties the records gathered so far.
constexpr DWORD BuddyStyles = UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS;

class UpDownTest : public BarsTest {
protected:
  void make(DWORD Style = BuddyStyles, int Lower = 0, int Upper = 100) {
    // The edit has to exist first, because UDS_AUTOBUDDY ties the arrows to the control before
    // them. Lower may be greater than Upper, which turns the direction of the arrows round.
    Buddy = child("Edit", WS_BORDER | ES_AUTOHSCROLL, 10, 10, 80, 20, 200);
    Arrows = child(UPDOWN_CLASS, Style, 0, 0, 16, 20, 201);
    SendMessage(Arrows, UDM_SETRANGE32, Lower, Upper);
    SendMessage(Arrows, UDM_SETPOS32, 0, 0);
    take();
  }
  std::string buddyText() {
    char Text[64];
    GetWindowText(Buddy, Text, sizeof Text);
    return Text;
  }
  int pos() { return static_cast<int>(SendMessage(Arrows, UDM_GETPOS32, 0, 0)); }
  // The two arrows share a height of 20, so y 3 falls on the upper one and y 17 on the lower.
  bool clickUp() { return ui::click(Arrows, POINT{8, 3}); }
  bool clickDown() { return ui::click(Arrows, POINT{8, 17}); }

  HWND Buddy = nullptr, Arrows = nullptr;
};

TEST_F(UpDownTest, TheBuddyIsThePreviousControlAndGivesUpRoomOnItsRight) {
  make();
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(Arrows, UDM_GETBUDDY, 0, 0)), Buddy);
  RECT B{}, A{};
  GetWindowRect(Buddy, &B);
  GetWindowRect(Arrows, &A);
  // The edit shrinks to 66 and the arrows end 14 further right, so the pair keeps the edit's old
  // right edge: 10 + 66 + 14 = 90.
  EXPECT_EQ(B.right - B.left, 80 - 14);
  EXPECT_EQ(A.right, B.right + 14);
  EXPECT_EQ(A.top, B.top);
  EXPECT_EQ(A.bottom - A.top, 20);
}

TEST_F(UpDownTest, PositionsAreClampedAndWrittenToTheBuddy) {
  make(BuddyStyles, -5000, 5000);
  struct Case {
    int Set;
    int Pos;
    const char *Text;
  } Cases[] = {{1234, 1234, "1,234"}, {-1234567, -5000, "-5,000"}, {999999, 5000, "5,000"}, {7, 7, "7"}};
  for (const Case &C : Cases) {
    SendMessage(Arrows, UDM_SETPOS32, 0, C.Set);
    EXPECT_EQ(pos(), C.Pos) << C.Set;
    EXPECT_EQ(buddyText(), C.Text) << C.Set;
  }
  EXPECT_EQ(SendMessage(Arrows, UDM_SETPOS, 0, MAKELONG(40, 0)), 7) << "the old position";
  // The upper limit comes in the low word and the lower one in the high word, where -5000 is cut
  // to 16 bits.
  EXPECT_EQ(SendMessage(Arrows, UDM_GETRANGE, 0, 0), MAKELONG(5000, static_cast<WORD>(-5000)));
}

TEST_F(UpDownTest, WithoutThousandsTheBuddyShowsPlainDigitsAndTypedTextIsRead) {
  make(BuddyStyles | UDS_NOTHOUSANDS, 0, 9999);
  SendMessage(Arrows, UDM_SETPOS32, 0, 4321);
  EXPECT_EQ(buddyText(), "4321");
  SetWindowText(Buddy, "1,500");
  EXPECT_EQ(SendMessage(Arrows, UDM_GETPOS, 0, 0), MAKELONG(1500, 0));
  SetWindowText(Buddy, "12x");
  EXPECT_EQ(HIWORD(SendMessage(Arrows, UDM_GETPOS, 0, 0)), 1) << "not a number";
  BOOL Failed = FALSE;
  // Here the whole result is the number, so failure is told through the pointer; the last good
  // position, 1500, still comes back.
  EXPECT_EQ(SendMessage(Arrows, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&Failed)), 1500);
  EXPECT_TRUE(Failed);
  SetWindowText(Buddy, "20000");
  EXPECT_EQ(pos(), 9999) << "typed past the maximum";
}

TEST_F(UpDownTest, EachStepAsksTheParentThenReportsThePosition) {
  make();
  SetWindowText(Buddy, "41"); // typed: the step starts from it
  ASSERT_TRUE(clickUp());
  EXPECT_EQ(take(), (Records{"deltapos 41 1", "vscroll 4 42", "vscroll 8 42"}));
  EXPECT_EQ(buddyText(), "42");
  EXPECT_EQ(GetFocus(), Buddy);

  Answer.RefuseDelta = true;
  ASSERT_TRUE(clickDown());
  // A refused step skips code 4 and leaves 42 in place, but the end of the scroll is still
  // reported.
  EXPECT_EQ(take(), (Records{"deltapos 42 -1", "vscroll 8 42"}));
  EXPECT_EQ(pos(), 42) << "refused";

  Answer = {};
  Answer.Delta = 10; // the frequency dialog's own step
  ASSERT_TRUE(clickUp());
  EXPECT_EQ(take(), (Records{"deltapos 42 1", "vscroll 4 52", "vscroll 8 52"}));
  EXPECT_EQ(buddyText(), "52");
}

TEST_F(UpDownTest, TheEndsClampOrWrap) {
  struct Case {
    DWORD Extra;
    int Start;
    bool Up;
    int Pos;
  } Cases[] = {
      {0, 100, true, 100}, {0, 0, false, 0}, {UDS_WRAP, 100, true, 0}, {UDS_WRAP, 0, false, 100},
  };
  for (const Case &C : Cases) {
    make(BuddyStyles | C.Extra);
    SendMessage(Arrows, UDM_SETPOS32, 0, C.Start);
    ASSERT_TRUE(C.Up ? clickUp() : clickDown());
    EXPECT_EQ(pos(), C.Pos) << C.Extra << " " << C.Start;
    // Each case makes a new pair, so the old one is removed to keep controls with the same ids
    // from piling up in the parent.
    DestroyWindow(Arrows);
    DestroyWindow(Buddy);
  }
}

TEST_F(UpDownTest, AReversedRangeMakesTheUpArrowLowerTheNumber) {
  make(BuddyStyles, 10, 0); // lower 10, upper 0
  SendMessage(Arrows, UDM_SETPOS32, 0, 5);
  take();
  ASSERT_TRUE(clickUp());
  // Up moves toward the upper limit, here 0, so the change offered is -1.
  EXPECT_EQ(take(), (Records{"deltapos 5 -1", "vscroll 4 4", "vscroll 8 4"}));
  ASSERT_TRUE(clickDown());
  EXPECT_EQ(pos(), 5);
  // The default range is the reversed 100 to 0.
  HWND Plain = child(UPDOWN_CLASS, 0, 200, 10, 16, 20, 300);
  EXPECT_EQ(SendMessage(Plain, UDM_GETRANGE, 0, 0), MAKELONG(0, 100));
}

TEST_F(UpDownTest, ArrowKeysInTheBuddyStep) {
  make();
  SendMessage(Arrows, UDM_SETPOS32, 0, 10);
  take();
  focus(Buddy);
  ASSERT_TRUE(ui::pressKey(VK_UP));
  ASSERT_TRUE(ui::pressKey(VK_UP));
  ASSERT_TRUE(ui::pressKey(VK_DOWN));
  EXPECT_EQ(take(), (Records{"deltapos 10 1", "vscroll 4 11", "vscroll 8 11", "deltapos 11 1", "vscroll 4 12",
                             "vscroll 8 12", "deltapos 12 -1", "vscroll 4 11", "vscroll 8 11"}));
  EXPECT_EQ(buddyText(), "11");
}

TEST_F(UpDownTest, HoldingAnArrowSpeedsUpByTheAccelerationTable) {
  make(BuddyStyles, 0, 1000);
  // Seconds held, then the step from that time on: 1 at first, 10 after one second.
  const UDACCEL Accel[] = {{0, 1}, {1, 10}};
  EXPECT_TRUE(SendMessage(Arrows, UDM_SETACCEL, 2, reinterpret_cast<LPARAM>(Accel)));
  tavisk::kernel::setMonotonicClockRate(0);
  // Sent directly rather than through clickUp(), as the button must stay down while time passes.
  // The press itself makes the first step, 0 to 1.
  SendMessage(Arrows, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 3));
  EXPECT_EQ(pos(), 1);
  tavisk::kernel::stepMonotonicClock(600'000'000); // the first repeat
  ui::pumpMessages();
  EXPECT_EQ(pos(), 2);
  // 600 + 500 = 1100 ms held, past the table's one second, so this repeat adds 10 and 2 becomes
  // 12.
  tavisk::kernel::stepMonotonicClock(500'000'000); // held over a second
  ui::pumpMessages();
  EXPECT_EQ(pos(), 12);
  SendMessage(Arrows, WM_LBUTTONUP, 0, MAKELPARAM(8, 3));
  // This fixture has no TearDown of its own to do it, and a clock left stopped would carry over
  // into later tests in the same process. The checks above are EXPECTs, so a failed one does not
  // skip this.
  tavisk::kernel::clearTestMonotonicClock();
  EXPECT_EQ(take().back(), "vscroll 8 12");
}

} // namespace
