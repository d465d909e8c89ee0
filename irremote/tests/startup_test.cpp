// The start of the program: switches, one copy, requests handed to the
// running copy.
#include "irremote/startup.h"

#include "platform/kernel/testing/temp_root.h"
#include "platform/user/user.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace irremote;

// What runningCopyProc heard, shared by the fixture and its cases. SetUp empties it, and the
// switch case also takes it empty after each row, so one row's commands can't count for the next.
std::vector<std::pair<UINT, WPARAM>> RunningCopyHeard;

LRESULT CALLBACK runningCopyProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  if (Message == WM_COMMAND)
    RunningCopyHeard.push_back({Message, Wp});
  return DefWindowProcA(W, Message, Wp, Lp);
}

// Leading blanks are skipped and case is ignored, but the token must match whole: "/remocon2" is
// not "/remocon", and in "x /quit" the first token is "x", so the switch behind it is not looked
// at.
TEST(StartSwitchText, FirstTokenWithoutRegardToCase) {
  const SwitchTexts Texts;
  EXPECT_EQ(parseStartSwitch("", Texts), StartSwitch::None);
  EXPECT_EQ(parseStartSwitch("  /QUIT", Texts), StartSwitch::Quit);
  EXPECT_EQ(parseStartSwitch("/padmote extra", Texts), StartSwitch::PadmoteSheet);
  EXPECT_EQ(parseStartSwitch("/Remocon", Texts), StartSwitch::RemoconSheet);
  EXPECT_EQ(parseStartSwitch("/remocon2", Texts), StartSwitch::None);
  EXPECT_EQ(parseStartSwitch("x /quit", Texts), StartSwitch::None);
}

class StartupTest : public ::testing::Test {
protected:
  void SetUp() override { RunningCopyHeard.clear(); }
  void TearDown() override {
    if (Running)
      DestroyWindow(Running);
  }
  // A running copy: its ticket and its marked main window.
  void runningCopy() {
    // The ticket must be the first one alive. A failed ASSERT leaves only this helper, so Running
    // then stays null and TearDown skips it.
    First = std::make_unique<InstanceTicket>();
    ASSERT_FALSE(First->anotherCopyRuns());
    WNDCLASSA Class = {};
    Class.lpfnWndProc = runningCopyProc;
    Class.lpszClassName = "IrremoteRunningCopy";
    RegisterClassA(&Class);
    Running = CreateWindowExA(0, "IrremoteRunningCopy", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                              nullptr);
    SetPropA(Running, MainWindowProperty, reinterpret_cast<HANDLE>(1));
  }
  // Empties this thread's queue to the end, so a WM_QUIT can't leak into the next row. Dispatching
  // is also what brings posted commands to runningCopyProc, hence this must run before
  // RunningCopyHeard is read.
  static bool quitPosted() {
    MSG Msg;
    bool Quit = false;
    while (PeekMessageA(&Msg, nullptr, 0, 0, PM_REMOVE)) {
      Quit = Quit || Msg.message == WM_QUIT;
      DispatchMessageA(&Msg);
    }
    return Quit;
  }

  tavisk::kernel::test::TempRoot Root{"irremote-startup"};
  std::unique_ptr<InstanceTicket> First;
  HWND Running = nullptr;
};

TEST_F(StartupTest, SecondStartHandsItsSwitchToTheRunningCopyAndEnds) {
  runningCopy();
  const SwitchTexts Texts;
  struct Case {
    const char *Line;
    std::vector<std::pair<UINT, WPARAM>> Heard;
    bool Quit;
  };
  const Case Cases[] = {{"/padmote", {{WM_COMMAND, 35211}}, false},
                        {"/remocon", {{WM_COMMAND, 35212}}, false},
                        {"", {}, false},
                        {"/quit", {}, true}};
  for (const Case &C : Cases) {
    // Made anew for each row, while First stays held by the fixture, so every row is a second
    // start.
    InstanceTicket Second;
    EXPECT_TRUE(Second.anotherCopyRuns());
    EXPECT_FALSE(claimStart(C.Line, Texts, Second)) << C.Line;
    EXPECT_EQ(quitPosted(), C.Quit) << C.Line;
    EXPECT_EQ(std::exchange(RunningCopyHeard, {}), C.Heard) << C.Line;
  }
}

TEST_F(StartupTest, QuitWithNoRunningCopyStartsNothingOtherwiseTheFirstStarts) {
  const SwitchTexts Texts;
  {
    // The block ends this ticket before the next one is made; held any longer, it would make the
    // "/padmote" start below a second copy.
    InstanceTicket Ticket;
    EXPECT_FALSE(claimStart("/quit", Texts, Ticket));
    EXPECT_EQ(findRunningCopy(), nullptr);
  }
  InstanceTicket Ticket;
  EXPECT_TRUE(claimStart("/padmote", Texts, Ticket));
  // The ticket is held: a later start finds it, but no window yet.
  InstanceTicket Later;
  EXPECT_TRUE(Later.anotherCopyRuns());
  EXPECT_FALSE(claimStart("", Texts, Later));
}

} // namespace
