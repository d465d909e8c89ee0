// The input router: mouse hit testing over overlapping, hidden, disabled
// and transparent children and under capture; double clicks by the kernel
// clock; caption drags; keys and the wheel to the focus window of the
// foreground window.
#include "support/fixture.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/testing.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace tavisk::kernel;

// Injects mouse and keyboard input and checks which window hears the messages that come of it.
// inputProc writes button and wheel messages to Heard and characters to Typed, which all tests
// share, so SetUp clears them and tests clear them again between steps. Input is injected first
// and delivered by pump(), so checks on either log come after a pump or after click(), which pumps
// by itself. The clock is held still by SetUp, and double clicks are timed by the steps a test
// gives it.
struct Seen {
  HWND Window;
  UINT Message;
  POINT At; // client coordinates of a client message
};
std::vector<Seen> Heard;
std::string Typed;

// Serves all three window classes, directly or through glassProc. WM_NCLBUTTONDOWN ends here, so
// the caption drag test cannot lean on DefWindowProc seeing that press.
LRESULT CALLBACK inputProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  switch (Message) {
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
  case WM_LBUTTONUP:
  case WM_MOUSEWHEEL:
  case WM_NCLBUTTONDOWN:
    Heard.push_back({W, Message, {GET_X_LPARAM(Lp), GET_Y_LPARAM(Lp)}});
    // The wheel is recorded and then still passed on, because DefWindowProc is what hands an
    // unhandled wheel message to the parent. One turn over a focused child therefore leaves two
    // entries.
    if (Message == WM_MOUSEWHEEL)
      return DefWindowProc(W, Message, Wp, Lp);
    return 0;
  case WM_CHAR:
    Typed += static_cast<char>(Wp);
    return 0;
  default:
    return DefWindowProc(W, Message, Wp, Lp);
  }
}

// A window the mouse passes through.
LRESULT CALLBACK glassProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  // Only the hit test differs from inputProc. A click that wrongly reached this window would still
  // be recorded under its handle and fail the comparison.
  if (Message == WM_NCHITTEST)
    return HTTRANSPARENT;
  return inputProc(W, Message, Wp, Lp);
}

class InputTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A class outlives the test that registered it, and registering the same name again returns 0,
    // so this happens once per process.
    static bool Registered = false;
    if (!Registered) {
      WNDCLASS Class{};
      Class.lpfnWndProc = inputProc;
      Class.lpszClassName = "InputWindow";
      Class.style = CS_DBLCLKS;
      ASSERT_NE(RegisterClass(&Class), 0);
      // The same structure is reused, so a field not set again carries over: GlassWindow keeps the
      // style 0 given to SingleClickWindow.
      Class.lpszClassName = "SingleClickWindow";
      Class.style = 0;
      ASSERT_NE(RegisterClass(&Class), 0);
      Class.lpfnWndProc = glassProc;
      Class.lpszClassName = "GlassWindow";
      ASSERT_NE(RegisterClass(&Class), 0);
      Registered = true;
    }
    Heard.clear();
    Typed.clear();
    setMonotonicClockRate(0); // double clicks measured by steps only
  }
  // Undoes the clock rate set in SetUp, so that later tests do not inherit a stopped clock.
  void TearDown() override { clearTestMonotonicClock(); }
  HWND make(const char *Class, DWORD Style, int X, int Y, int W, int H, HWND Parent = nullptr) {
    return CreateWindow(Class, "", Style, X, Y, W, H, Parent, nullptr, nullptr, nullptr);
  }
  // Absolute mouse positions, exact for every pixel of the 1024 x 768 screen.
  static DWORD absX(int X) { return static_cast<DWORD>((X * 65536 + 1023) / 1024); }
  // Rounds up so that scaling back lands on the same pixel. For Y = 110 this gives 9387, and 9387
  // * 768 / 65536 is just over 110; rounding down would give 9386, which scales back to 109.
  static DWORD absY(int Y) { return static_cast<DWORD>((Y * 65536 + 767) / 768); }
  // The press and release carry no position of their own and act where the cursor is, so the move
  // has to come first.
  void click(int X, int Y) {
    mouse_event(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, absX(X), absY(Y), 0, 0);
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    pump();
  }
  void pump() {
    MSG Msg;
    // A null window takes the messages of every window of the thread. PeekMessage ends the loop on
    // an empty queue, where GetMessage would block. Characters posted by TranslateMessage are
    // picked up by the same loop.
    while (PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&Msg);
      DispatchMessage(&Msg);
    }
  }
};

TEST_F(InputTest, ClicksGoToTheWindowTheHitTestFindsOrToTheCapture) {
  HWND Top = make("InputWindow", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200);
  HWND Under = make("InputWindow", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, Top);
  // Overlaps Under from 50 to 99 in both directions, so the point (60, 60) lies in both.
  HWND Over = make("InputWindow", WS_CHILD | WS_VISIBLE, 50, 50, 100, 100, Top);
  HWND Hidden = make("InputWindow", WS_CHILD, 150, 0, 50, 50, Top);
  HWND Disabled = make("InputWindow", WS_CHILD | WS_VISIBLE | WS_DISABLED, 0, 150, 50, 50, Top);
  HWND Glass = make("GlassWindow", WS_CHILD | WS_VISIBLE, 150, 150, 50, 50, Top);
  // Lies over a corner of Under, while Glass has only Top beneath it. The pair shows that a
  // transparent window yields to a sibling below it and not just to the parent.
  HWND GlassOverUnder = make("GlassWindow", WS_CHILD | WS_VISIBLE, 0, 0, 30, 30, Top);
  ASSERT_TRUE(Top && Under && Over && Hidden && Disabled && Glass && GlassOverUnder);
  struct Case {
    const char *What;
    POINT Client; // in Top's client area
    HWND *Capture;
    HWND *Expected;
    POINT At; // in the expected window's client area
  };
  // Its address fills the Capture column where there is no capture, so the loop tests the handle
  // and not the pointer.
  HWND None = nullptr;
  const Case Cases[] = {
      {"one child", {20, 40}, &None, &Under, {20, 40}},
      {"the upper of two", {60, 60}, &None, &Over, {10, 10}},
      {"a hidden child is passed over", {160, 10}, &None, &Top, {160, 10}},
      {"a disabled child is passed over", {10, 160}, &None, &Top, {10, 160}},
      {"a transparent child lets it through", {160, 160}, &None, &Top, {160, 160}},
      {"to the window beneath it", {10, 10}, &None, &Under, {10, 10}},
      {"the capture takes everything", {60, 60}, &Under, &Under, {60, 60}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    Heard.clear();
    if (*C.Capture)
      SetCapture(*C.Capture);
    // Top is a popup without a frame, so its client area begins at screen (100, 100): client (60,
    // 60) is clicked at (160, 160).
    click(100 + C.Client.x, 100 + C.Client.y);
    // Done for each case, so that a capture cannot leak into the next one.
    ReleaseCapture();
    ASSERT_EQ(Heard.size(), 2u);
    EXPECT_EQ(Heard[0].Window, *C.Expected);
    EXPECT_EQ(Heard[0].Message, static_cast<UINT>(WM_LBUTTONDOWN));
    // The position is relative to the receiving window. Over begins at (50, 50), so (60, 60)
    // arrives as (10, 10); captured by Under, which begins at (0, 0), it stays (60, 60).
    EXPECT_EQ(Heard[0].At.x, C.At.x);
    EXPECT_EQ(Heard[0].At.y, C.At.y);
    EXPECT_EQ(Heard[1].Message, static_cast<UINT>(WM_LBUTTONUP));
  }
  // A disabled top-level window (behind a modal dialog) takes nothing.
  EnableWindow(Top, FALSE);
  Heard.clear();
  // This is client (20, 40), the point that reached Under in the first case, so an enabled child
  // of a disabled window is shut off too.
  click(120, 140);
  EXPECT_TRUE(Heard.empty());
  DestroyWindow(Top);
}

TEST_F(InputTest, DoubleClicksFollowTheKernelClockAndTheClassStyle) {
  HWND Double = make("InputWindow", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND Single = make("SingleClickWindow", WS_POPUP | WS_VISIBLE, 200, 0, 100, 100);
  struct Case {
    const char *What;
    int X2, Y2;       // the second click
    int64_t GapMs;    // between the clicks
    UINT Second;      // what the second press becomes
  };
  const Case Cases[] = {
      {"quick and still", 10, 10, 100, WM_LBUTTONDBLCLK},
      {"just in time", 10, 10, 500, WM_LBUTTONDBLCLK},
      {"too slow", 10, 10, 501, WM_LBUTTONDOWN},
      {"two pixels off", 12, 8, 0, WM_LBUTTONDBLCLK},
      {"three pixels off", 13, 10, 0, WM_LBUTTONDOWN},
      {"without CS_DBLCLKS", 210, 10, 0, WM_LBUTTONDOWN},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    // The clock steps in nanoseconds, so this is 2000 ms, well past the 500 ms within which two
    // presses still pair.
    stepMonotonicClock(int64_t(2000) * 1000000); // apart from the case before
    // Puts the first click in the same window as the second: 210 is x 10 inside Single.
    const int X1 = C.X2 >= 200 ? 210 : 10;
    click(X1, 10);
    stepMonotonicClock(C.GapMs * 1000000);
    // Drops the first click, so that Heard[0] is the second press.
    Heard.clear();
    click(C.X2, C.Y2);
    ASSERT_FALSE(Heard.empty());
    EXPECT_EQ(Heard[0].Message, C.Second);
  }
  // A third quick press starts over.
  stepMonotonicClock(int64_t(2000) * 1000000);
  click(10, 10);
  click(10, 10);
  Heard.clear();
  // No time has passed since the second click, yet this press is a plain one: the pair before it
  // is used up.
  click(10, 10);
  EXPECT_EQ(Heard[0].Message, static_cast<UINT>(WM_LBUTTONDOWN));
  DestroyWindow(Double);
  DestroyWindow(Single);
}

TEST_F(InputTest, ACaptionDragMovesItsWindow) {
  HWND W = make("InputWindow", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 100, 100, 200, 150);
  ASSERT_TRUE(W);
  // The point is 10 pixels below the window's top edge, in its caption. The drag covers (30, 20),
  // which takes the corner from (100, 100) to (130, 120).
  mouse_event(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, absX(150), absY(110), 0, 0);
  mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
  mouse_event(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, absX(180), absY(130), 0, 0);
  mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
  pump();
  RECT R;
  ASSERT_TRUE(GetWindowRect(W, &R));
  EXPECT_EQ(R.left, 130);
  EXPECT_EQ(R.top, 120);
  EXPECT_EQ(GetForegroundWindow(), W) << "a click brings its window to the front";
  DestroyWindow(W);
}

TEST_F(InputTest, KeysAndTheWheelGoToTheFocusWindowOfTheForegroundWindow) {
  HWND Top = make("InputWindow", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND Box = make("InputWindow", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, Top);
  HWND Other = make("InputWindow", WS_POPUP | WS_VISIBLE, 300, 300, 100, 100);
  ASSERT_TRUE(SetForegroundWindow(Top));
  SetFocus(Box);
  INPUT Keys[4] = {};
  const WORD Order[4] = {VK_SHIFT, 'H', 'H', VK_SHIFT};
  for (int I = 0; I < 4; ++I) {
    Keys[I].type = INPUT_KEYBOARD;
    Keys[I].ki.wVk = Order[I];
    Keys[I].ki.dwFlags = I >= 2 ? KEYEVENTF_KEYUP : 0;
  }
  EXPECT_EQ(SendInput(4, Keys, sizeof(INPUT)), 4u);
  keybd_event('I', 0, 0, 0);
  keybd_event('I', 0, KEYEVENTF_KEYUP, 0);
  pump();
  EXPECT_EQ(Typed, "Hi");
  // The wheel: the focus window first, then (unhandled) its parent.
  Heard.clear();
  // The cursor rests over Other, so the two entries below show that the wheel follows the focus
  // and not the pointer.
  mouse_event(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, absX(350), absY(350), 0, 0);
  mouse_event(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(-WHEEL_DELTA), 0);
  pump();
  ASSERT_EQ(Heard.size(), 2u);
  EXPECT_EQ(Heard[0].Window, Box);
  EXPECT_EQ(Heard[1].Window, Top);
  // A disabled focus window takes no keys.
  EnableWindow(Box, FALSE);
  Typed.clear();
  keybd_event('J', 0, 0, 0);
  pump();
  EXPECT_EQ(Typed, "");
  // A structure size other than sizeof(INPUT) is refused and no event is counted as sent.
  EXPECT_EQ(SendInput(1, Keys, 3), 0u);
  DestroyWindow(Top);
  DestroyWindow(Other);
}

TEST_F(InputTest, WindowsBehindAModalPopupTakeNoInputButThePopupDoes) {
  HWND Owner = make("InputWindow", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300);
  HWND Field = make("InputWindow", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, Owner);
  ASSERT_TRUE(Owner && Field);
  EXPECT_EQ(GetLastActivePopup(Owner), Owner) << "no popup yet";
  // The dialog: the owner disabled, the owned popup enabled over it.
  EnableWindow(Owner, FALSE);
  HWND Dialog = make("InputWindow", WS_POPUP | WS_VISIBLE, 100, 100, 100, 100, Owner);
  // Created hidden. It covers (150, 150), where the click further down must still reach Dialog.
  HWND Nested = make("InputWindow", WS_POPUP, 120, 120, 40, 40, Dialog);
  ASSERT_TRUE(Dialog && Nested);
  // Puts the focus on an enabled child of a disabled window, so the key below is refused because
  // of the owner's state alone.
  SetForegroundWindow(Owner);
  SetFocus(Field);

  click(20, 20); // the owner's child
  click(250, 250); // the owner itself
  EXPECT_TRUE(Heard.empty());
  keybd_event('K', 0, 0, 0);
  keybd_event('K', 0, KEYEVENTF_KEYUP, 0);
  pump();
  EXPECT_EQ(Typed, "") << "the focus child of a disabled owner took a key";
  click(150, 150);
  ASSERT_EQ(Heard.size(), 2u);
  EXPECT_EQ(Heard[0].Window, Dialog);

  // The last active popup: the uppermost shown one, through owned popups.
  struct Case {
    const char *What;
    HWND Shown;
    HWND Expected;
  };
  // The order matters: the first case runs while Nested is still hidden, and the second shows it.
  const Case Cases[] = {
      {"the dialog", nullptr, Dialog},
      {"a popup the dialog owns", Nested, Nested},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    if (C.Shown)
      ShowWindow(C.Shown, SW_SHOWNA);
    EXPECT_EQ(GetLastActivePopup(Owner), C.Expected);
  }
  DestroyWindow(Nested);
  ShowWindow(Dialog, SW_HIDE);
  EXPECT_EQ(GetLastActivePopup(Owner), Owner) << "a hidden popup is not active";
  EXPECT_EQ(GetLastActivePopup(reinterpret_cast<HWND>(0x7ffffff0)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  DestroyWindow(Dialog);
  DestroyWindow(Owner);
}

TEST_F(InputTest, ThreadAttachmentAndTheInputMethodAreAcceptedAndChangeNothing) {
  const DWORD Self = GetCurrentThreadId();
  // No thread is started for this id; the call is expected to succeed all the same.
  EXPECT_TRUE(AttachThreadInput(Self, Self + 1, TRUE));
  EXPECT_TRUE(AttachThreadInput(Self, Self + 1, FALSE));
  EXPECT_FALSE(AttachThreadInput(Self, Self, TRUE));
  EXPECT_FALSE(AttachThreadInput(0, Self, TRUE));

  HWND Top = make("InputWindow", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  SetForegroundWindow(Top);
  SetFocus(Top);
  HIMC Context = ImmGetContext(Top);
  EXPECT_EQ(Context, nullptr);
  // The context is null, and the setters still report success. The open status read next stays
  // off, so the request was accepted without effect.
  EXPECT_TRUE(ImmSetOpenStatus(Context, TRUE));
  EXPECT_FALSE(ImmGetOpenStatus(Context));
  COMPOSITIONFORM Form{CFS_POINT, {5, 5}, {}};
  EXPECT_TRUE(ImmSetCompositionWindow(Context, &Form));
  EXPECT_EQ(ImmAssociateContext(Top, nullptr), nullptr);
  EXPECT_TRUE(ImmReleaseContext(Top, Context));
  // Keys still come through the layout as before.
  keybd_event('Q', 0, 0, 0);
  keybd_event('Q', 0, KEYEVENTF_KEYUP, 0);
  pump();
  EXPECT_EQ(Typed, "q");
  DestroyWindow(Top);
}

} // namespace
