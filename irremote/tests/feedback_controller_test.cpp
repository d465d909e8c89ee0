// The dispatcher's menu keys driving the feedback window's model, and the
// main window's fade timer on the test clock.
#include "irremote/feedback_controller.h"

#include "platform/kernel/testing.h"
#include "platform/kernel/testing/temp_root.h"
#include "platform/user/user.h"

#include <gtest/gtest.h>

namespace {

using namespace irremote;

// fadeTestProc is a plain callback with no way to hold a fixture, so it finds the controller
// through this global. SetUp fills it once the controller exists and TearDown clears it before
// DestroyWindow; a timer message outside that span goes to DefWindowProcA.
FeedbackController *ControllerUnderTest = nullptr;

LRESULT CALLBACK fadeTestProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  if (Message == WM_TIMER && Wp == FadeTimerId && ControllerUnderTest) {
    ControllerUnderTest->onFadeTimer();
    return 0;
  }
  return DefWindowProcA(W, Message, Wp, Lp);
}

// Reports the viewer as the one running target and records nothing but launches. Launched stays -1
// until a launch call stores that target's number, so 1 matches the DVD player's number in
// currentTarget().
class QuietTargets : public DispatchTargets {
public:
  int Launched = -1;
  bool viewerRunning() override { return true; }
  bool dvdPlayerFound() override { return false; }
  bool melodromRunning() override { return false; }
  bool orvoMediaRunning() override { return false; }
  int countryCode() override { return 0; }
  void viewerKeyAction(int) override {}
  void dvdKeyAction(int) override {}
  void melodromKeyAction(int) override {}
  void orvoMediaKeyAction(int) override {}
  void zqrLaunch() override { Launched = 0; }
  void dvdLaunch() override { Launched = 1; }
  void melodromLaunch() override { Launched = 2; }
  void orvoMediaLaunch() override { Launched = 3; }
  void zqrExit() override {}
  void dvdClose() override {}
  void melodromClose() override {}
  void orvoMediaClose() override {}
  void volumeUp() override {}
  void volumeDown() override {}
  void muteToggle() override {}
  bool padmoteSheetOpen() override { return false; }
  void padmoteSheetKey(uint16_t, int) override {}
  void padmoteVideoKey(uint16_t, int) override {}
};

class FeedbackControllerTest : public ::testing::Test {
protected:
  void SetUp() override {
    WNDCLASSA Class = {};
    Class.lpfnWndProc = fadeTestProc;
    Class.lpszClassName = "IrremoteFadeTest";
    RegisterClassA(&Class);
    Main = CreateWindowExA(0, "IrremoteFadeTest", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                           nullptr);
    Controller = std::make_unique<FeedbackController>(Main);
    ControllerUnderTest = Controller.get();
    Dispatcher.Settings.ReceiverHasPcCategory = true; // menu mode
    Dispatcher.Feedback = Controller.get();
    // A rate of 0 holds the clock still, so the 47 and 48 second edges depend on the steps in
    // seconds() and not on how fast the test runs.
    tavisk::kernel::setMonotonicClockRate(0);
  }
  void TearDown() override {
    tavisk::kernel::clearTestMonotonicClock();
    ControllerUnderTest = nullptr;
    DestroyWindow(Main);
  }
  // Sends the key under category 5722, then calls the animation handler by hand until the model is
  // idle. Without that drain the next key would arrive during a transition and be dropped.
  void key(int Key) {
    Dispatcher.dispatch(Key, 5722);
    while (Controller->Model.busy())
      Controller->onAnimationTimer();
  }
  // Steps one second at a time and empties the queue after each step, so every due fade timer
  // reaches fadeTestProc before the clock moves on. A fade tick can start a collapse or a
  // fade-out, which is then run to its end.
  void seconds(int S) {
    for (int I = 0; I < S; ++I) {
      tavisk::kernel::stepMonotonicClock(1'000'000'000);
      MSG Msg;
      while (PeekMessageA(&Msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&Msg);
      while (Controller->Model.busy())
        Controller->onAnimationTimer();
    }
  }

  // Declaration order matters: Dispatcher is built from Targets and Log, so both have to stand
  // before it.
  tavisk::kernel::test::TempRoot Root{"irremote-fade"};
  IrremoteLog Log;
  QuietTargets Targets;
  KeyDispatcher Dispatcher{Targets, Log};
  HWND Main = nullptr;
  std::unique_ptr<FeedbackController> Controller;
};

TEST_F(FeedbackControllerTest, MenuKeysOpenMoveAndLaunchThenTheFadeTimerClosesIt) {
  key(67);
  EXPECT_EQ(Controller->displayState(), 1);
  key(67);
  EXPECT_EQ(Controller->displayState(), 2);
  key(49); // down to the DVD player's row
  key(52); // launch it and pick it
  EXPECT_EQ(Targets.Launched, 1);
  EXPECT_EQ(Controller->currentTarget(), 1);
  EXPECT_EQ(Controller->displayState(), 1); // the blink ends in the collapse
  seconds(3); // the indicator fades on the first fade tick
  EXPECT_EQ(Controller->displayState(), 0);
}

TEST_F(FeedbackControllerTest, UntouchedMenuCollapsesAt48SecondsAndFades3SecondsLater) {
  key(67);
  key(68);
  ASSERT_EQ(Controller->displayState(), 2);
  // Fade ticks come every 3 seconds, so 47 seconds hold 15 of them (45 s). The next second brings
  // the 16th, which collapses the menu.
  seconds(47);
  EXPECT_EQ(Controller->displayState(), 2);
  seconds(1);
  EXPECT_EQ(Controller->displayState(), 1);
  seconds(2);
  EXPECT_EQ(Controller->displayState(), 1);
  seconds(1);
  EXPECT_EQ(Controller->displayState(), 0);
  // A key restarts the count: 47 s after it the menu is still open.
  key(67);
  key(68);
  seconds(40);
  // Together 40 and 60 seconds pass the 48 second limit twice over, so a timer still running would
  // have closed the menu.
  key(1); // a digit in the menu: status only, the timer stays stopped
  seconds(60);
  EXPECT_EQ(Controller->displayState(), 2);
}

} // namespace
