// Tooltips: tools by rectangle and by window, their delays on the kernel's
// monotonic clock (stopped here and stepped by hand), text callbacks, and
// what the program can read of the shown tip.
#include "bars_fixture.h"

#include "platform/kernel/testing.h"
#include "tools/testing/ui/input.h"

namespace {

namespace ui = tavisk::testing::ui;
namespace kt = tavisk::kernel;
using tavisk::comctl::test::BarsTest;
using Records = std::vector<std::string>;

// Drives a tooltip over the fixture's parent window and checks when a tip shows, what it says and
// what it reports. A test adds tools, moves the pointer and then steps the stopped clock, so
// delays run out at the test's own steps. The parent's notifications gather as text records until
// take() empties them, so an expected list holds just what came since the take() before it. Some
// tools watch the parent by themselves, while others depend on mouse messages relayed by the test.
class TooltipTest : public BarsTest {
protected:
  void SetUp() override {
    BarsTest::SetUp();
    kt::setMonotonicClockRate(0);
    Tip = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Parent, nullptr, nullptr, nullptr);
    ASSERT_NE(Tip, nullptr);
  }
  void TearDown() override {
    kt::clearTestMonotonicClock();
    BarsTest::TearDown();
  }
  void elapse(int Ms) {
    // The clock counts nanoseconds. Widening first matters: 5000 ms is 5,000,000,000 ns, more than
    // a 32-bit int holds. The pump then lets timers that have come due run.
    kt::stepMonotonicClock(static_cast<int64_t>(Ms) * 1'000'000);
    ui::pumpMessages();
  }
  // TTF_SUBCLASS lets the tooltip see the parent's mouse messages itself, so tests with these
  // tools relay nothing. A failed add is checked with EXPECT, since ASSERT cannot be used in a
  // function that returns a value.
  TOOLINFO rectTool(UINT_PTR Id, RECT Rect, const char *Text, UINT Flags = TTF_SUBCLASS) {
    TOOLINFO Info{};
    Info.cbSize = sizeof Info;
    Info.uFlags = Flags;
    Info.hwnd = Parent;
    Info.uId = Id;
    Info.rect = Rect;
    Info.lpszText = const_cast<LPSTR>(Text);
    EXPECT_TRUE(SendMessage(Tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&Info)));
    return Info;
  }
  // Needs both a visible window and a current tool; with a null lParam the message merely tells
  // whether there is one.
  bool shown() { return IsWindowVisible(Tip) && SendMessage(Tip, TTM_GETCURRENTTOOL, 0, 0); }
  std::string shownText() {
    char Text[128];
    GetWindowText(Tip, Text, sizeof Text);
    return Text;
  }
  // Notification codes are negative numbers kept in a UINT, so the cast gives the signed form:
  // tool 7 showing its tip is "notify 7 -521".
  static std::string note(long long Id, UINT Code) {
    return "notify " + std::to_string(Id) + " " + std::to_string(static_cast<int>(Code));
  }

  HWND Tip = nullptr;
};

TEST_F(TooltipTest, ATipShowsAfterTheInitialDelayAndPopsAfterTheAutoPopDelay) {
  rectTool(7, RECT{20, 20, 120, 60}, "&Record now");
  EXPECT_EQ(SendMessage(Tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0), static_cast<LRESULT>(GetDoubleClickTime()));
  ASSERT_TRUE(ui::moveTo(Parent, POINT{50, 40}));
  // 50 ms short of the delay; the next step of 60 ends 10 ms past it.
  elapse(GetDoubleClickTime() - 50);
  EXPECT_FALSE(shown()) << "before its delay";
  elapse(60);
  ASSERT_TRUE(shown());
  EXPECT_EQ(shownText(), "Record now") << "the prefix mark is not shown";
  TOOLINFO Current{};
  Current.cbSize = sizeof Current;
  ASSERT_TRUE(SendMessage(Tip, TTM_GETCURRENTTOOL, 0, reinterpret_cast<LPARAM>(&Current)));
  EXPECT_EQ(Current.uId, 7u);
  EXPECT_EQ(take(), Records{note(7, TTN_SHOW)});

  // Counted from the moment the tip showed, as the clock has stood still since: first 200 ms
  // short, then 100 ms past.
  elapse(static_cast<int>(SendMessage(Tip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0)) - 200);
  EXPECT_TRUE(shown());
  elapse(300);
  EXPECT_FALSE(shown());
  EXPECT_EQ(take(), Records{note(7, TTN_POP)});
  elapse(5000);
  EXPECT_FALSE(shown()) << "not again while the pointer stays";
  ASSERT_TRUE(ui::moveTo(Parent, POINT{200, 100}));
  ASSERT_TRUE(ui::moveTo(Parent, POINT{60, 40}));
  elapse(GetDoubleClickTime() + 10);
  EXPECT_TRUE(shown()) << "back onto the tool";
}

TEST_F(TooltipTest, LeavingTheToolOrPressingAButtonHidesTheTip) {
  rectTool(7, RECT{20, 20, 120, 60}, "Record");
  // Sets all three delays from one number: 100 ms to show, ten times that to pop, a fifth of it to
  // reshow.
  SendMessage(Tip, TTM_SETDELAYTIME, TTDT_AUTOMATIC, 100);
  ASSERT_TRUE(ui::moveTo(Parent, POINT{50, 40}));
  elapse(110);
  ASSERT_TRUE(shown());
  ASSERT_TRUE(ui::moveTo(Parent, POINT{300, 200}));
  EXPECT_FALSE(shown());
  ASSERT_TRUE(ui::moveTo(Parent, POINT{50, 40}));
  elapse(110);
  ASSERT_TRUE(shown());
  ASSERT_TRUE(ui::click(Parent, POINT{50, 40}));
  EXPECT_FALSE(shown());
  elapse(1000);
  EXPECT_FALSE(shown()) << "a press puts the tip away until the pointer leaves";
}

TEST_F(TooltipTest, WindowToolsAskTheirOwnerForTextAndRelayedMovesSwitchAfterTheReshowDelay) {
  HWND Play = child("Button", BS_PUSHBUTTON, 20, 100, 80, 24, 1000, "Play");
  HWND Stop = child("Button", BS_PUSHBUTTON, 110, 100, 80, 24, 1001, "Stop");
  SendMessage(Tip, TTM_SETDELAYTIME, TTDT_AUTOMATIC, 100);
  EXPECT_EQ(SendMessage(Tip, TTM_GETDELAYTIME, TTDT_RESHOW, 0), 20);
  for (HWND B : {Play, Stop}) {
    TOOLINFO Info{};
    Info.cbSize = TTTOOLINFOA_V2_SIZE; // an older structure still works
    Info.uFlags = TTF_IDISHWND;
    Info.hwnd = Parent;
    Info.uId = reinterpret_cast<UINT_PTR>(B);
    Info.lpszText = LPSTR_TEXTCALLBACK;
    ASSERT_TRUE(SendMessage(Tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&Info)));
  }
  EXPECT_EQ(SendMessage(Tip, TTM_GETTOOLCOUNT, 0, 0), 2);
  // These tools are added without TTF_SUBCLASS, so the tooltip has to be handed the mouse move as
  // a message.
  auto relayMove = [&](HWND Over) {
    ASSERT_TRUE(ui::moveTo(Over, POINT{10, 10}));
    MSG M{Over, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10), 0, {}};
    SendMessage(Tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&M));
  };
  const auto PlayId = static_cast<long long>(reinterpret_cast<UINT_PTR>(Play));
  const auto StopId = static_cast<long long>(reinterpret_cast<UINT_PTR>(Stop));
  Answer.TipText = "Starts playing";
  relayMove(Play);
  elapse(110);
  ASSERT_TRUE(shown());
  EXPECT_EQ(shownText(), "Starts playing");
  EXPECT_EQ(take(), (Records{note(PlayId, TTN_GETDISPINFO), note(PlayId, TTN_SHOW)}));

  Answer.TipText = "Stops";
  relayMove(Stop);
  EXPECT_FALSE(shown());
  // 25 ms is past the reshow delay of 20 but far short of the initial 100.
  elapse(25);
  ASSERT_TRUE(shown()) << "the reshow delay, not the initial one";
  EXPECT_EQ(shownText(), "Stops");
  EXPECT_EQ(take(), (Records{note(PlayId, TTN_POP), note(StopId, TTN_GETDISPINFO), note(StopId, TTN_SHOW)}));

  // The tool is picked out by hwnd and uId; the same structure, its flags left at zero, serves the
  // later calls too.
  TOOLINFO Fixed{};
  Fixed.cbSize = sizeof Fixed;
  Fixed.hwnd = Parent;
  Fixed.uId = reinterpret_cast<UINT_PTR>(Stop);
  Fixed.lpszText = const_cast<LPSTR>("Stops at once");
  SendMessage(Tip, TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&Fixed));
  EXPECT_EQ(shownText(), "Stops at once");
  char Buffer[80] = "";
  Fixed.lpszText = Buffer;
  EXPECT_TRUE(SendMessage(Tip, TTM_GETTEXT, sizeof Buffer, reinterpret_cast<LPARAM>(&Fixed)));
  EXPECT_STREQ(Buffer, "Stops at once");

  SendMessage(Tip, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&Fixed));
  EXPECT_FALSE(shown()) << "its tool is gone";
  EXPECT_EQ(SendMessage(Tip, TTM_GETTOOLCOUNT, 0, 0), 1);
  EXPECT_FALSE(SendMessage(Tip, TTM_GETTOOLINFO, 0, reinterpret_cast<LPARAM>(&Fixed)));
}

TEST_F(TooltipTest, AnInactiveTooltipShowsNothing) {
  rectTool(7, RECT{20, 20, 120, 60}, "Record");
  SendMessage(Tip, TTM_ACTIVATE, FALSE, 0);
  ASSERT_TRUE(ui::moveTo(Parent, POINT{50, 40}));
  elapse(5000);
  EXPECT_FALSE(shown());
  SendMessage(Tip, TTM_ACTIVATE, TRUE, 0);
  // One pixel further on, so that a fresh mouse move arrives after the tooltip is made active.
  ASSERT_TRUE(ui::moveTo(Parent, POINT{51, 40}));
  elapse(GetDoubleClickTime() + 10);
  EXPECT_TRUE(shown());
  TOOLINFO Bad{};
  Bad.cbSize = 8; // too small to be a tool
  EXPECT_FALSE(SendMessage(Tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&Bad)));
  EXPECT_FALSE(SendMessage(Tip, TTM_ADDTOOL, 0, 0));
}

} // namespace
