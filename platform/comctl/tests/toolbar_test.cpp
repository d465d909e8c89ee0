// The toolbar: buttons from a module's bitmap strip, their states by
// message, clicks that send commands, and tooltips asked of the parent.
#include "bars_fixture.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/testing.h"
#include "tools/testing/ui/input.h"

namespace {

namespace ui = tavisk::testing::ui;
using tavisk::comctl::test::BarsTest;
using Records = std::vector<std::string>;

constexpr int IDB_TOOLS = 10;
constexpr int ID_RECORD = 40001, ID_PLAY = 40002, ID_SLOW = 40003, ID_FAST = 40004, ID_MUTE = 40005;

class ToolbarTest : public BarsTest {
protected:
  void SetUp() override {
    BarsTest::SetUp();
    Module = LoadLibrary("Z:" COMCTL_HELPER_DIR "/bars_res.dll");
    ASSERT_NE(Module, nullptr) << GetLastError();
    Bar = child(TOOLBARCLASSNAME, TBSTYLE_TOOLTIPS | CCS_TOP, 0, 0, 0, 0, 500);
    // Tells the bar how large the program's TBBUTTON is. It has to come before any button is
    // added, since the array below is read by that size.
    SendMessage(Bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    TBADDBITMAP Strip{Module, IDB_TOOLS};
    // The answer is the index of the strip's first image. Adding the same strip again gives 0 once
    // more and not 4, so the images are not stored twice.
    ASSERT_EQ(SendMessage(Bar, TB_ADDBITMAP, 4, reinterpret_cast<LPARAM>(&Strip)), 0);
    EXPECT_EQ(SendMessage(Bar, TB_ADDBITMAP, 4, reinterpret_cast<LPARAM>(&Strip)), 0) << "the same strip again";
    // The first field is an image index, except in a separator, where it is a width; 0 there asks
    // for the usual width. The slow and fast buttons form a check group with slow chosen at first.
    const TBBUTTON Buttons[] = {
        {0, ID_RECORD, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0},
        {1, ID_PLAY, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0},
        {0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, {}, 0, 0},
        {2, ID_SLOW, TBSTATE_ENABLED | TBSTATE_CHECKED, TBSTYLE_CHECKGROUP, {}, 0, 0},
        {3, ID_FAST, TBSTATE_ENABLED, TBSTYLE_CHECKGROUP, {}, 0, 0},
    };
    ASSERT_TRUE(SendMessage(Bar, TB_ADDBUTTONS, 5, reinterpret_cast<LPARAM>(Buttons)));
    // The bar was created 0 by 0 and gets its real size here, once its buttons are known.
    SendMessage(Bar, TB_AUTOSIZE, 0, 0);
    // Drops whatever the parent recorded during the setup.
    take();
  }
  void TearDown() override {
    BarsTest::TearDown();
    // TearDown also runs after a failed SetUp, when there may be no library to free.
    if (Module)
      FreeLibrary(Module);
  }
  POINT centreOf(int Index) {
    RECT R{};
    EXPECT_TRUE(SendMessage(Bar, TB_GETITEMRECT, Index, reinterpret_cast<LPARAM>(&R)));
    return POINT{(R.left + R.right) / 2, (R.top + R.bottom) / 2};
  }
  // The record expected from a click: the button's command id, then 0 as the notification code.
  static std::string command(int Id) { return "command " + std::to_string(Id) + " 0"; }

  HMODULE Module = nullptr;
  HWND Bar = nullptr;
};

TEST_F(ToolbarTest, ButtonsAreLaidOutAcrossTheTopAndKeepTheirStates) {
  RECT Area{}, R{};
  GetClientRect(Parent, &Area);
  GetWindowRect(Bar, &R);
  MapWindowPoints(nullptr, Parent, reinterpret_cast<POINT *>(&R), 2);
  EXPECT_EQ(R.top, 0);
  EXPECT_EQ(R.right - R.left, Area.right);
  EXPECT_EQ(SendMessage(Bar, TB_BUTTONCOUNT, 0, 0), 5);
  EXPECT_EQ(SendMessage(Bar, TB_COMMANDTOINDEX, ID_SLOW, 0), 3);
  EXPECT_EQ(SendMessage(Bar, TB_COMMANDTOINDEX, 12345, 0), -1);
  RECT First{}, Sep{}, Slow{};
  SendMessage(Bar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&First));
  SendMessage(Bar, TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&Sep));
  SendMessage(Bar, TB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&Slow));
  EXPECT_EQ(First.right - First.left, 23);
  EXPECT_EQ(Sep.right - Sep.left, 8);
  // Two buttons of 23 and a separator of 8 put the next button at 54.
  EXPECT_EQ(Slow.left, 23 * 2 + 8);

  // Each case sets a state and asks for it back. The states add up, so afterwards the play button
  // is enabled but hidden, which the checks below rely on.
  struct Case {
    UINT Set, Ask;
    int Id;
    BOOL On;
  } Cases[] = {
      {TB_ENABLEBUTTON, TB_ISBUTTONENABLED, ID_PLAY, FALSE},
      {TB_ENABLEBUTTON, TB_ISBUTTONENABLED, ID_PLAY, TRUE},
      {TB_CHECKBUTTON, TB_ISBUTTONCHECKED, ID_RECORD, TRUE},
      {TB_PRESSBUTTON, TB_ISBUTTONPRESSED, ID_RECORD, TRUE},
      {TB_HIDEBUTTON, TB_ISBUTTONHIDDEN, ID_PLAY, TRUE},
      {TB_INDETERMINATE, TB_ISBUTTONINDETERMINATE, ID_RECORD, TRUE},
  };
  for (const Case &C : Cases) {
    EXPECT_TRUE(SendMessage(Bar, C.Set, C.Id, MAKELONG(C.On, 0))) << C.Set;
    // Both sides are reduced to yes or no, as a query may answer with any nonzero value.
    EXPECT_EQ(SendMessage(Bar, C.Ask, C.Id, 0) != 0, C.On != 0) << C.Ask;
  }
  EXPECT_FALSE(SendMessage(Bar, TB_ENABLEBUTTON, 12345, TRUE)) << "no such command";
  EXPECT_EQ(SendMessage(Bar, TB_GETSTATE, 12345, 0), -1);
  EXPECT_FALSE(SendMessage(Bar, TB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&R))) << "hidden";
  SendMessage(Bar, TB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&R));
  // With the play button hidden, one button of 23 and the separator of 8 remain in front, so this
  // one starts at 31 and not at 54.
  EXPECT_EQ(R.left, 23 + 8) << "the buttons after a hidden one close up";

  // Checking one button of a group unchecks the other, with no message sent for it.
  EXPECT_TRUE(SendMessage(Bar, TB_CHECKBUTTON, ID_FAST, TRUE));
  EXPECT_FALSE(SendMessage(Bar, TB_ISBUTTONCHECKED, ID_SLOW, 0)) << "one of a check group";

  const TBBUTTON Mute{1, ID_MUTE, TBSTATE_ENABLED, TBSTYLE_CHECK, {}, 0, 0};
  EXPECT_TRUE(SendMessage(Bar, TB_INSERTBUTTON, 1, reinterpret_cast<LPARAM>(&Mute)));
  EXPECT_EQ(SendMessage(Bar, TB_COMMANDTOINDEX, ID_MUTE, 0), 1);
  // An index past the end is refused here, where the tab control would append.
  EXPECT_FALSE(SendMessage(Bar, TB_INSERTBUTTON, 99, reinterpret_cast<LPARAM>(&Mute)));
  TBBUTTON Back{};
  EXPECT_TRUE(SendMessage(Bar, TB_GETBUTTON, 1, reinterpret_cast<LPARAM>(&Back)));
  EXPECT_EQ(Back.idCommand, ID_MUTE);
  EXPECT_TRUE(SendMessage(Bar, TB_DELETEBUTTON, 1, 0));
  // The deletion brought the count back to five, so the last index is 4.
  EXPECT_FALSE(SendMessage(Bar, TB_DELETEBUTTON, 5, 0));
  EXPECT_FALSE(SendMessage(Bar, TB_GETBUTTON, 5, reinterpret_cast<LPARAM>(&Back)));
  EXPECT_EQ(SendMessage(Bar, TB_BUTTONCOUNT, 0, 0), 5);
  EXPECT_TRUE(take().empty());
}

TEST_F(ToolbarTest, ClicksOnEnabledButtonsSendCommands) {
  ASSERT_TRUE(ui::click(Bar, centreOf(0)));
  EXPECT_EQ(take(), Records{command(ID_RECORD)});
  SendMessage(Bar, TB_ENABLEBUTTON, ID_RECORD, FALSE);
  ASSERT_TRUE(ui::click(Bar, centreOf(0)));
  EXPECT_TRUE(take().empty()) << "disabled";
  // Index 2 is the separator, which has a place on the bar but no command.
  ASSERT_TRUE(ui::click(Bar, centreOf(2)));
  EXPECT_TRUE(take().empty()) << "a separator";
  ASSERT_TRUE(ui::click(Bar, centreOf(4)));
  // A click on a group button both sends its command and moves the check mark from slow to fast.
  EXPECT_EQ(take(), Records{command(ID_FAST)});
  EXPECT_TRUE(SendMessage(Bar, TB_ISBUTTONCHECKED, ID_FAST, 0));
  EXPECT_FALSE(SendMessage(Bar, TB_ISBUTTONCHECKED, ID_SLOW, 0));
  // Pressed and dragged off before letting go: no command.
  ASSERT_TRUE(ui::drag(Bar, centreOf(1), POINT{300, 100}));
  EXPECT_TRUE(take().empty());
  EXPECT_FALSE(SendMessage(Bar, TB_ISBUTTONPRESSED, ID_PLAY, 0));
}

TEST_F(ToolbarTest, TooltipsAskTheParentByCommandId) {
  // Stops the clock, so that the hover delay passes only when the test steps it.
  tavisk::kernel::setMonotonicClockRate(0);
  HWND Tip = reinterpret_cast<HWND>(SendMessage(Bar, TB_GETTOOLTIPS, 0, 0));
  ASSERT_NE(Tip, nullptr);
  EXPECT_EQ(SendMessage(Tip, TTM_GETTOOLCOUNT, 0, 0), 4) << "one per button, none for the separator";
  // What the parent will answer when the tooltip asks for its text; it has to be set before the
  // pointer moves.
  Answer.TipText = "Play";
  ASSERT_TRUE(ui::moveTo(Bar, centreOf(1)));
  // A tooltip waits for the double-click time by default. The step is 10 ms longer, turned from
  // milliseconds into nanoseconds: 500 ms would give 510,000,000.
  tavisk::kernel::stepMonotonicClock(static_cast<int64_t>(GetDoubleClickTime() + 10) * 1'000'000);
  ui::pumpMessages();
  // The real clock returns before the checks below, any of which may end the test early.
  tavisk::kernel::clearTestMonotonicClock();
  ASSERT_TRUE(IsWindowVisible(Tip));
  char Text[64];
  GetWindowText(Tip, Text, sizeof Text);
  EXPECT_STREQ(Text, "Play");
  const Records Got = take();
  ASSERT_FALSE(Got.empty());
  // The parent is given the button's command id, not its index of 1. The code is negative, hence
  // the cast to int before it is printed.
  EXPECT_EQ(Got[0], "notify " + std::to_string(ID_PLAY) + " " + std::to_string(static_cast<int>(TTN_GETDISPINFO)));
}

} // namespace
