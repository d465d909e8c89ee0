// The feedback window as drawn: its layered attributes and place in the
// corner, and each display state and transition rendered against its
// golden.
#include "irremote/feedback_window.h"

#include "platform/user/render.h"
#include "platform/user/user.h"
#include "tools/testing/ui/image_compare.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace irremote;
namespace tui = tavisk::testing::ui;

const tui::Tolerance kFeedbackGoldenTolerance{8, 40};

// The controller owns the model and the window draws from it. Tests set the rows through create(),
// ask the controller for a change, advance it with ticks() and compare a render with a golden. The
// tick counts choose which moment of a transition is pictured.
class FeedbackWindowDrawing : public ::testing::Test {
protected:
  void SetUp() override {
    WNDCLASSA Class = {};
    Class.lpfnWndProc = DefWindowProcA;
    Class.lpszClassName = "IrremoteFeedbackOwner";
    RegisterClassA(&Class);
    Owner = CreateWindowExA(0, "IrremoteFeedbackOwner", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_TRUE(Owner);
    Controller = std::make_unique<FeedbackController>(Owner);
    Window = std::make_unique<FeedbackWindow>(*Controller);
    Window->Labels.Rows = {"Vidmora TV", "DVD player", "Melodrom", "Orvo Media Player", "Close the program"};
    // The callback reaches Window through the fixture, so it must not run once Window is gone.
    Controller->Redraw = [this] { Window->redraw(); };
    // Fixed texts keep the goldens independent of any string resource.
    Controller->Model.LoadText = [](unsigned Id) {
      return std::string(Id == 8068 ? "Remote control" : "This key does nothing here.");
    };
  }
  void TearDown() override {
    // Window was built on a reference to the controller, so it goes first, and the owner window is
    // destroyed last.
    Window.reset();
    Controller.reset();
    if (Owner)
      DestroyWindow(Owner);
  }
  // Rows, font and corner are put in the model before the window is created, so it comes up with
  // the right size and place. Targets 1 and 3 are left idle, and target 2 runs only when its row
  // is shown.
  void create(bool AllRows, int FontSize = 0, int Position = 1) {
    FeedbackModel &M = Controller->Model;
    M.JukeboxRow = AllRows;
    M.MediaRow = AllRows;
    M.FontSize = FontSize;
    M.Position = Position;
    M.Running = {true, false, AllRows, false};
    ASSERT_TRUE(Window->create(Owner));
  }
  void ticks(int Count) {
    // SendMessageA runs the window procedure before it returns, so exactly Count animation steps
    // have happened afterwards, with no wait for a real timer.
    for (int I = 0; I < Count; ++I)
      SendMessageA(Window->window(), WM_TIMER, AnimationTimerId, 0);
  }
  void openMenu() {
    Controller->requestDisplay(1);
    ticks(5);
    ASSERT_EQ(Controller->Model.displayState(), 1);
    Controller->requestDisplay(2);
    // Five ticks expand the menu and four reveal the bar.
    ticks(9);
    ASSERT_EQ(Controller->Model.displayState(), 2);
    ASSERT_FALSE(Controller->Model.busy());
  }
  ::testing::AssertionResult looksLike(const char *Golden) {
    // Draws again first, so that a change made directly before the call is in the picture.
    Window->redraw();
    std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Window->window());
    if (!Shot)
      return ::testing::AssertionFailure() << "no render of " << Golden;
    return tui::matchesGolden(*Shot, std::string(IRREMOTE_GOLDEN_DIR "/") + Golden, kFeedbackGoldenTolerance);
  }

  HWND Owner = nullptr;
  std::unique_ptr<FeedbackController> Controller;
  std::unique_ptr<FeedbackWindow> Window;
};

TEST_F(FeedbackWindowDrawing, ALayeredTopmostToolWindowKeyedOnItsBackgroundWithTheModelsOpacityAsAlpha) {
  create(true);
  HWND W = Window->window();
  char Class[64] = {};
  GetClassNameA(W, Class, sizeof Class);
  EXPECT_STREQ(Class, "RemoconUIWnd");
  const LONG_PTR Ex = GetWindowLongPtrA(W, GWL_EXSTYLE);
  EXPECT_TRUE(Ex & WS_EX_LAYERED);
  EXPECT_TRUE(Ex & WS_EX_TOOLWINDOW);
  EXPECT_EQ(GetWindow(W, GW_OWNER), Owner);
  // The status line starts with its text, not the text's number.
  EXPECT_EQ(Controller->Model.statusText(), "Remote control");

  // Each step of the appearance raises the alpha by a fifth of 255.
  Controller->requestDisplay(1);
  // The ticks add up to 0, 1, 2, 4 and 5, which gives opacities of 0, 20, 40, 80 and 100. At 80
  // the alpha is 80 * 255 / 100 = 204; the step of two ticks passes over 60.
  const struct { int Ticks; BYTE Alpha; } Steps[] = {{0, 0}, {1, 51}, {1, 102}, {2, 204}, {1, 255}};
  for (const auto &Step : Steps) {
    ticks(Step.Ticks);
    COLORREF Key = 0;
    BYTE Alpha = 0;
    DWORD Flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(W, &Key, &Alpha, &Flags));
    // Pixels of exactly this colour are not shown on screen, so the window can keep the full menu
    // size while only the indicator is visible.
    EXPECT_EQ(Key, 0xC8C8C8u);
    EXPECT_EQ(Alpha, Step.Alpha) << "opacity " << Controller->Model.opacity();
    EXPECT_EQ(Flags, static_cast<DWORD>(LWA_COLORKEY | LWA_ALPHA));
  }
  EXPECT_EQ(Controller->Model.displayState(), 1);

  // The window sits in its corner of the work area at the menu's size.
  RECT Work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &Work, 0);
  RECT Placed{};
  GetWindowRect(W, &Placed);
  // The model places the window from a width and a height alone, so the comparison below takes a
  // work area that begins at 0,0.
  const FeedbackRect Expected = Controller->Model.windowRect(Work.right - Work.left, Work.bottom - Work.top);
  EXPECT_EQ(Placed.left, Expected.X);
  EXPECT_EQ(Placed.top, Expected.Y);
  EXPECT_EQ(Placed.right - Placed.left, 315);
  EXPECT_EQ(Placed.bottom - Placed.top, 251);
}

TEST_F(FeedbackWindowDrawing, TheIndicatorAppearsThenShowsTheCurrentTarget) {
  create(true);
  Controller->requestDisplay(1);
  // Two of the five steps: the indicator is caught at opacity 40.
  ticks(2);
  EXPECT_TRUE(looksLike("feedback_appear.png"));
  ticks(3);
  EXPECT_TRUE(looksLike("feedback_indicator.png"));
  // A target that does not run is shown greyed.
  Controller->setCurrentTarget(1);
  EXPECT_TRUE(looksLike("feedback_indicator_idle.png"));
}

TEST_F(FeedbackWindowDrawing, TheMenuExpandsFromTheIndicatorAndRevealsItsSelection) {
  create(true);
  Controller->requestDisplay(1);
  ticks(5);
  Controller->requestDisplay(2);
  // Three ticks bring the expansion to 60. The next four finish it with two and take the reveal to
  // 50 with the other two, and the last two complete the reveal.
  ticks(3);
  EXPECT_TRUE(looksLike("feedback_expand.png"));
  ticks(4);
  EXPECT_TRUE(looksLike("feedback_reveal.png"));
  ticks(2);
  EXPECT_TRUE(looksLike("feedback_menu.png"));
}

TEST_F(FeedbackWindowDrawing, TheSelectionMovesWrapsAndBlinks) {
  create(true);
  openMenu();
  Controller->moveSelectionDown();
  // A move lasts four ticks, so this pictures the bar halfway between rows 0 and 1.
  ticks(2);
  EXPECT_TRUE(looksLike("feedback_move.png"));
  ticks(2);
  EXPECT_EQ(Controller->Model.selectedRow(), 1);
  EXPECT_TRUE(looksLike("feedback_menu_row1.png"));
  Controller->moveSelectionUp();
  ticks(4);
  // The bar is back on row 0, so this second move up crosses the edge towards row 4.
  Controller->moveSelectionUp();
  ticks(2);
  EXPECT_TRUE(Controller->Model.wrapping());
  EXPECT_TRUE(looksLike("feedback_wrap.png"));
  ticks(2);
  EXPECT_EQ(Controller->Model.selectedRow(), 4);
  Controller->setStatusText(8069);
  EXPECT_TRUE(looksLike("feedback_menu_last_row.png"));
  // Goes from row 4 to row 3, which is why the target ends up as 3 below.
  Controller->moveSelectionUp();
  ticks(4);
  Controller->selectRow();
  // The first of the five blink ticks.
  ticks(1);
  EXPECT_TRUE(looksLike("feedback_blink.png"));
  ticks(4);
  EXPECT_EQ(Controller->Model.currentTarget(), 3);
  // The tick that ends the blink also starts the collapse; the model is not idle in between.
  EXPECT_EQ(Controller->Model.transition(), FeedbackTransition::Collapse);
  ticks(2);
  EXPECT_TRUE(looksLike("feedback_collapse.png"));
}

TEST_F(FeedbackWindowDrawing, TheLargeFontMenuWithTwoTargetRowsAtTheBottomLeft) {
  // Font size 1 with position 2, and rows 2 and 3 hidden, so the layout closes up around the three
  // remaining rows.
  create(false, 1, 2);
  openMenu();
  EXPECT_TRUE(looksLike("feedback_menu_large.png"));
  Controller->cancelMenu();
  ticks(5);
  EXPECT_TRUE(looksLike("feedback_indicator_large.png"));
}

} // namespace

namespace {

TEST_F(FeedbackWindowDrawing, ALabelTooWideForItsRowIsLeftOutAndThePollFollowsTheRunningTargets) {
  Window->Labels.Rows[1] = "A DVD player whose name is far too long for one row of the menu";
  std::array<bool, 4> Running{true, false, false, false};
  // The lambda holds a reference, so a later change to Running is seen at the next poll without
  // setting the callback again.
  Window->RunningTargets = [&Running] { return Running; };
  create(true);
  openMenu();
  std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Window->window());
  ASSERT_TRUE(Shot);
  // The bar is on row 0, so row 1 has its plain background. Starting 4 pixels down and stopping 2
  // short of the row's height keeps the row's edges out of the count.
  const int Top = Controller->Model.rowTop(1) + 4;
  const int RowHeight = feedbackLayout(0).RowHeight;
  int Marked = 0;
  for (int Y = Top; Y < Top + RowHeight - 6; ++Y)
    for (int X = 10; X < 300; ++X)
      Marked += Shot->at(X, Y) != 0xF4F4F5u ? 1 : 0;
  EXPECT_EQ(Marked, 0) << "nothing of the long label is drawn";

  Running[1] = true;
  // Target 1 was idle when the model was set up; the poll message is what carries the new state
  // into it.
  SendMessageA(Window->window(), WM_TIMER, PollTimerId, 0);
  EXPECT_EQ(Controller->Model.Running, Running);
}

} // namespace
