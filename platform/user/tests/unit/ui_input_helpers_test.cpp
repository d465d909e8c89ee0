// The test helpers that drive windows as a user would: what each one makes
// a window hear, through the real router.
#include "support/fixture.h"
#include "tools/testing/ui/input.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/testing.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace ui = tavisk::testing::ui;

// Opens a pop-up window that records the mouse messages, characters and Ctrl state reaching its
// procedure, then calls the input helpers and compares the record with what a user's action should
// cause. Mouse messages go to Log, characters to Typed, and buttons() filters out the moves that
// helpers cause on the way. Tests clear these globals before each new action. The clock is held
// still for the whole fixture, so time never separates two clicks.
struct Heard {
  UINT Message;
  WPARAM W;
  POINT At;
};
std::vector<Heard> Log;
std::string Typed;
bool ControlHeldAtKey = false;

LRESULT CALLBACK recorderProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  switch (Message) {
  case WM_LBUTTONDOWN:
    // Without the capture, moves and the button release outside the window would not reach it, and
    // the drag test ends outside.
    SetCapture(Window);
    [[fallthrough]];
  case WM_LBUTTONUP:
  case WM_LBUTTONDBLCLK:
  case WM_RBUTTONDOWN:
  case WM_RBUTTONUP:
  case WM_MOUSEMOVE:
    if (Message == WM_LBUTTONUP)
      ReleaseCapture();
    // These macros keep the sign, which matters under capture, when a point left of or above the
    // window is negative.
    Log.push_back({Message, W, {GET_X_LPARAM(L), GET_Y_LPARAM(L)}});
    return 0;
  case WM_MOUSEWHEEL:
    Log.push_back({Message, W, {GET_X_LPARAM(L), GET_Y_LPARAM(L)}});
    return 0;
  case WM_KEYDOWN:
    // GetKeyState is negative while the key is down, as of the message being handled, so Ctrl must
    // have been pressed before S.
    if (W == 'S')
      ControlHeldAtKey = GetKeyState(VK_CONTROL) < 0;
    return 0;
  case WM_CHAR:
    Typed += static_cast<char>(W);
    return 0;
  default:
    return DefWindowProc(Window, Message, W, L);
  }
}

class UiInputHelpersTest : public ::testing::Test {
protected:
  void SetUp() override {
    tavisk::kernel::setMonotonicClockRate(0); // both clicks of a double click at one instant
    WNDCLASS Class{};
    Class.lpfnWndProc = recorderProc;
    // Without this style the second press would arrive as another WM_LBUTTONDOWN.
    Class.style = CS_DBLCLKS;
    Class.lpszClassName = "HelperRecorder";
    RegisterClass(&Class);
    Window = CreateWindow("HelperRecorder", "", WS_POPUP | WS_VISIBLE, 200, 150, 300, 200,
                          nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(Window, nullptr);
    SetForegroundWindow(Window);
    SetFocus(Window);
    ui::pumpMessages();
    Log.clear();
    Typed.clear();
  }
  void TearDown() override {
    DestroyWindow(Window);
    // Undoes the stopped clock from SetUp so that it does not carry over into later tests.
    tavisk::kernel::clearTestMonotonicClock();
  }
  // The button messages heard, without the moves.
  std::vector<Heard> buttons() const {
    std::vector<Heard> Out;
    for (const Heard &H : Log)
      if (H.Message != WM_MOUSEMOVE)
        Out.push_back(H);
    return Out;
  }
  HWND Window = nullptr;
};

TEST_F(UiInputHelpersTest, MouseHelpersLandOnTheClientPointNamed) {
  struct Case {
    const char *What;
    bool (*Act)(HWND);
    std::vector<UINT> Expected;
    POINT At;
  };
  // The pop-up has no frame, so (299, 199) is the last pixel of its 300 by 200 client area. With
  // time standing still, distance keeps the first case's click at (10, 20) from pairing with the
  // double click at (0, 0).
  const Case Cases[] = {
      {"click", [](HWND W) { return ui::click(W, {10, 20}); },
       {WM_LBUTTONDOWN, WM_LBUTTONUP}, {10, 20}},
      {"right click", [](HWND W) { return ui::click(W, {299, 199}, ui::MouseButton::Right); },
       {WM_RBUTTONDOWN, WM_RBUTTONUP}, {299, 199}},
      {"double click", [](HWND W) { return ui::doubleClick(W, {0, 0}); },
       {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}, {0, 0}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    Log.clear();
    ASSERT_TRUE(C.Act(Window));
    std::vector<Heard> Got = buttons();
    ASSERT_EQ(Got.size(), C.Expected.size());
    for (size_t I = 0; I < Got.size(); ++I) {
      EXPECT_EQ(Got[I].Message, C.Expected[I]) << I;
      EXPECT_EQ(Got[I].At.x, C.At.x) << I;
      EXPECT_EQ(Got[I].At.y, C.At.y) << I;
    }
  }
  // A point off the screen is refused, and nothing is sent.
  Log.clear();
  EXPECT_FALSE(ui::click(Window, {2000, 10}));
  EXPECT_TRUE(Log.empty());
}

TEST_F(UiInputHelpersTest, DragMovesInStepsUnderTheCaptureAndWheelTurnsByNotches) {
  // The drag ends outside the window: the capture still brings it home.
  ASSERT_TRUE(ui::drag(Window, {10, 10}, {350, 90}, 4));
  // One move to the start, the press, four steps and the release make seven.
  ASSERT_GE(Log.size(), 7u);
  EXPECT_EQ(Log[1].Message, static_cast<UINT>(WM_LBUTTONDOWN));
  std::vector<POINT> Moves;
  // Starts after the press and stops before the last entry, the release.
  for (size_t I = 2; I + 1 < Log.size(); ++I) {
    EXPECT_EQ(Log[I].Message, static_cast<UINT>(WM_MOUSEMOVE));
    EXPECT_TRUE(Log[I].W & MK_LBUTTON);
    Moves.push_back(Log[I].At);
  }
  ASSERT_EQ(Moves.size(), 4u);
  // A quarter of the way: 10 + 340 / 4 = 95 across and 10 + 80 / 4 = 30 down.
  EXPECT_EQ(Moves[0].x, 95);
  EXPECT_EQ(Moves[0].y, 30);
  EXPECT_EQ(Log.back().Message, static_cast<UINT>(WM_LBUTTONUP));
  EXPECT_EQ(Log.back().At.x, 350);
  EXPECT_EQ(Log.back().At.y, 90);

  for (int Notches : {1, -3}) {
    Log.clear();
    ASSERT_TRUE(ui::wheel(Window, {5, 5}, Notches));
    std::vector<Heard> Got = buttons();
    ASSERT_EQ(Got.size(), 1u);
    EXPECT_EQ(Got[0].Message, static_cast<UINT>(WM_MOUSEWHEEL));
    // The high word is signed: -3 notches give -360, which would read as a large positive number
    // without the cast.
    EXPECT_EQ(static_cast<short>(HIWORD(Got[0].W)), Notches * WHEEL_DELTA);
    EXPECT_EQ(Got[0].At.x, 205); // the wheel's point is on the screen
  }
}

TEST_F(UiInputHelpersTest, TypingGivesTheCharactersOfTheUsLayout) {
  const std::string Text = "Hello, World! 1+1=2 ~`_-\"'?/|\\{}[]:;<>.\t\n";
  ASSERT_TRUE(ui::typeText(Text));
  // The newline is typed as Enter, which arrives as a carriage return.
  EXPECT_EQ(Typed, std::string("Hello, World! 1+1=2 ~`_-\"'?/|\\{}[]:;<>.\t\r"));
  EXPECT_GE(GetKeyState(VK_SHIFT), 0) << "Shift is let go after the text";

  Typed.clear();
  // The last character is not on the layout, and the whole text is refused before even "caf" is
  // typed.
  EXPECT_FALSE(ui::typeText("caf\xc3\xa9"));
  EXPECT_TRUE(Typed.empty());

  ASSERT_TRUE(ui::pressKey('S', ui::Control));
  EXPECT_TRUE(ControlHeldAtKey);
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);
}

} // namespace
