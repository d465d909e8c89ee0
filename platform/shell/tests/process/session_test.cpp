// tavisk-session against windows of this process: who hears which notice,
// and what a refusal stops.
#include "support/fixture.h"

#include "platform/kernel/kernel.h"
#include "platform/shell/shell.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace tavisk::user::test;

namespace {

// One message as the listener received it. L is filled in only for session changes and stays 0 for
// the rest.
struct Heard {
  HWND Window;
  UINT Message;
  WPARAM W;
  LPARAM L = 0;
};
// Globals because the window procedure is a plain function with no access to the fixture; SetUp
// resets all three for each test.
std::vector<Heard> HeardMessages;
bool DenySuspend = false;
bool DenyEnd = false;

// Window procedure of both test windows. It records the notices under test and answers the two
// queries according to the Deny flags.
LRESULT CALLBACK listener(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  switch (Message) {
  case WM_POWERBROADCAST:
    HeardMessages.push_back({W, Message, Wp});
    // Only the suspend query can be refused; every other power event gets TRUE even while
    // DenySuspend is set.
    return Wp == PBT_APMQUERYSUSPEND && DenySuspend ? BROADCAST_QUERY_DENY : TRUE;
  case WM_QUERYENDSESSION:
    HeardMessages.push_back({W, Message, Wp});
    return DenyEnd ? FALSE : TRUE;
  case WM_WTSSESSION_CHANGE:
    HeardMessages.push_back({W, Message, Wp, Lp});
    return 0;
  case WM_ENDSESSION:
  case WM_DEVICECHANGE:
  case WM_DISPLAYCHANGE:
    HeardMessages.push_back({W, Message, Wp});
    return 0;
  default:
    // RegisterWindowMessage hands out numbers from 0xC000 up. These are recorded and still passed
    // on to DefWindowProc.
    if (Message >= 0xC000) // a registered message: "TaskbarCreated"
      HeardMessages.push_back({W, Message, Wp});
    return DefWindowProc(W, Message, Wp, Lp);
  }
}

class SessionTest : public ::testing::Test {
protected:
  void SetUp() override {
    testRoot();
    ::setenv("TAVISK_LIBRARY_PATH", TAVISK_BIN_DIR, 1);
    WNDCLASS C{};
    C.lpfnWndProc = listener;
    C.lpszClassName = "SessionListener";
    RegisterClass(&C);
    // Two windows of one class, so that a notice to all windows can be told from one to registered
    // windows. Registered is only a name until a test registers it.
    Plain = CreateWindowEx(0, "SessionListener", "plain", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10,
                           nullptr, nullptr, nullptr, nullptr);
    Registered = CreateWindowEx(0, "SessionListener", "registered", WS_OVERLAPPEDWINDOW, 0, 0, 10,
                                10, nullptr, nullptr, nullptr, nullptr);
    // Cleared after the windows exist, so nothing heard during their creation counts in a test.
    HeardMessages.clear();
    DenySuspend = DenyEnd = false;
  }

  // Runs the tool, serving this thread's windows meanwhile; its exit code.
  int run(const std::vector<std::string> &Args, std::string *Output = nullptr) {
    // The tool sends messages to windows of this thread and needs their answers, so the thread has
    // to keep pumping; a blocking wait would leave the tool without replies.
    Child Tool("../../bin/tavisk-session", Args, true);
    int Code = -1;
    EXPECT_TRUE(pumpUntil(
        [&] {
          // Polls without waiting. A negative result counts as still running, so after the 30
          // second limit run() returns a negative code, which no test accepts.
          Code = Tool.wait(0);
          return Code >= 0;
        },
        30000));
    if (Output)
      *Output = Tool.output();
    return Code;
  }

  // The wParams of one message at one window, in order of arrival. Comparing the whole list
  // therefore checks order and count, and catches extra notices too.
  std::vector<WPARAM> heardBy(HWND W, UINT Message) {
    std::vector<WPARAM> Out;
    for (const Heard &H : HeardMessages)
      if (H.Window == W && H.Message == Message)
        Out.push_back(H.W);
    return Out;
  }

  HWND Plain = nullptr, Registered = nullptr;
};

TEST_F(SessionTest, SuspendSendsSuspendThenResumeWhenNoWindowRefuses) {
  ASSERT_EQ(run({"suspend"}), 0);
  // The query comes first, and the two resume events follow the suspend within the same run of the
  // tool.
  const std::vector<WPARAM> Expected = {PBT_APMQUERYSUSPEND, PBT_APMSUSPEND,
                                        PBT_APMRESUMEAUTOMATIC, PBT_APMRESUMESUSPEND};
  EXPECT_EQ(heardBy(Plain, WM_POWERBROADCAST), Expected);
  EXPECT_EQ(heardBy(Registered, WM_POWERBROADCAST), Expected);
}

TEST_F(SessionTest, ARefusedSuspendIsReportedAndNothingIsSuspended) {
  DenySuspend = true;
  std::string Output;
  ASSERT_EQ(run({"suspend"}, &Output), 1);
  EXPECT_NE(Output.find("suspend refused by window"), std::string::npos) << Output;
  EXPECT_NE(Output.find("\"plain\" (class SessionListener"), std::string::npos) << Output;
  // After the refusal the window hears that the query failed; PBT_APMSUSPEND must not appear. The
  // tool reports this with exit code 1.
  const std::vector<WPARAM> Expected = {PBT_APMQUERYSUSPEND, PBT_APMQUERYSUSPENDFAILED};
  EXPECT_EQ(heardBy(Plain, WM_POWERBROADCAST), Expected);
}

TEST_F(SessionTest, EndSessionAsksThenEnds) {
  DenyEnd = true;
  std::string Output;
  ASSERT_EQ(run({"endsession"}, &Output), 1);
  EXPECT_NE(Output.find("end of session refused by window"), std::string::npos) << Output;
  // WM_ENDSESSION is sent after a refusal as well, with wParam FALSE to say that the session goes
  // on.
  EXPECT_EQ(heardBy(Plain, WM_ENDSESSION), std::vector<WPARAM>{FALSE});
  // Without this the second run's lists would still contain the refused round, giving two queries
  // instead of one.
  HeardMessages.clear();
  DenyEnd = false;
  ASSERT_EQ(run({"endsession"}), 0);
  EXPECT_EQ(heardBy(Plain, WM_QUERYENDSESSION).size(), 1u);
  EXPECT_EQ(heardBy(Plain, WM_ENDSESSION), std::vector<WPARAM>{TRUE});
}

TEST_F(SessionTest, LockAndUnlockReachRegisteredWindowsOnly) {
  HMODULE Wts = LoadLibrary("wtsapi32.dll");
  ASSERT_NE(Wts, nullptr);
  auto Register = reinterpret_cast<PWTSREGISTERSESSIONNOTIFICATION>(
      reinterpret_cast<void *>(GetProcAddress(Wts, "WTSRegisterSessionNotification")));
  auto Unregister = reinterpret_cast<PWTSUNREGISTERSESSIONNOTIFICATION>(
      reinterpret_cast<void *>(GetProcAddress(Wts, "WTSUnRegisterSessionNotification")));
  ASSERT_NE(Register, nullptr);
  ASSERT_NE(Unregister, nullptr);
  ASSERT_TRUE(Register(Registered, NOTIFY_FOR_THIS_SESSION));
  // 7 is neither of the two defined flags. The refusal must leave the earlier registration in
  // place, as the lock notices below show.
  EXPECT_FALSE(Register(Registered, 7));

  ASSERT_EQ(run({"lock"}), 0);
  ASSERT_EQ(run({"unlock"}), 0);
  const std::vector<WPARAM> Expected = {WTS_SESSION_LOCK, WTS_SESSION_UNLOCK};
  EXPECT_EQ(heardBy(Registered, WM_WTSSESSION_CHANGE), Expected);
  // Plain has the same class and thread as Registered, so registration alone makes the difference.
  EXPECT_TRUE(heardBy(Plain, WM_WTSSESSION_CHANGE).empty());

  // The notice names the console's session: the one the tool runs in.
  ::setenv("TAVISK_SESSION", "2", 1);
  ASSERT_EQ(run({"connect"}), 0);
  ::unsetenv("TAVISK_SESSION");
  ASSERT_FALSE(HeardMessages.empty());
  EXPECT_EQ(HeardMessages.back().W, WPARAM(WTS_CONSOLE_CONNECT));
  EXPECT_EQ(HeardMessages.back().L, LPARAM(2));
  // Takes the connect notice off again, so the list is back to lock and unlock and Expected can be
  // reused below.
  HeardMessages.pop_back();

  ASSERT_TRUE(Unregister(Registered));
  ASSERT_EQ(run({"disconnect"}), 0);
  // Still just lock and unlock: the disconnect sent after unregistering was not heard, while the
  // tool itself succeeded.
  EXPECT_EQ(heardBy(Registered, WM_WTSSESSION_CHANGE), Expected);
  FreeLibrary(Wts);
}

TEST_F(SessionTest, DeviceDisplayAndTrayNoticesReachEveryWindow) {
  ASSERT_EQ(run({"devicechange"}), 0);
  ASSERT_EQ(run({"displaychange"}), 0);
  EXPECT_EQ(heardBy(Plain, WM_DEVICECHANGE), std::vector<WPARAM>{DBT_DEVNODES_CHANGED});
  // The wParam of WM_DISPLAYCHANGE is the colour depth in bits per pixel.
  EXPECT_EQ(heardBy(Registered, WM_DISPLAYCHANGE), std::vector<WPARAM>{32});

  std::string Output;
  ASSERT_EQ(run({"trayrestart"}, &Output), 0);
  EXPECT_NE(Output.find("TaskbarCreated: "), std::string::npos) << Output;
  // Registering the same text gives the same number in every process, so this matches what the
  // tool used.
  const UINT Created = RegisterWindowMessage("TaskbarCreated");
  // Pumps until both windows have it, as the message may still be on its way when the tool has
  // ended.
  EXPECT_TRUE(pumpUntil([&] {
    return heardBy(Plain, Created).size() == 1 && heardBy(Registered, Created).size() == 1;
  }));
  // An unknown command exits with 2, distinct from the 1 of a refusal.
  EXPECT_EQ(run({"nonsense"}), 2);
}

} // namespace
