// WaitForInputIdle on real child processes: it returns once the child first
// waits for messages with none pending, at its time-out, or when the child
// ends without ever waiting for messages.
#include "support/fixture.h"
#include "support/peer_protocol.h"

#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace tavisk::user::test;

namespace {

// The peer helper started through CreateProcess, as the suite starts its
// programs; killed when the object goes.
class Started {
public:
  explicit Started(const std::vector<std::string> &Args) {
    std::string Program = "Z:" + std::string(USER_HELPER_DIR) + "/user_peer";
    for (char &C : Program)
      if (C == '/')
        C = '\\';
    std::string Line = "user_peer";
    for (const std::string &Arg : Args)
      Line += " " + Arg;
    STARTUPINFO Startup{};
    Startup.cb = sizeof Startup;
    if (!CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &Startup, &Info))
      Info = PROCESS_INFORMATION{};
  }
  ~Started() {
    if (!Info.hProcess)
      return;
    DWORD Code = 0;
    if (GetExitCodeProcess(Info.hProcess, &Code) && Code == STILL_ACTIVE)
      TerminateProcess(Info.hProcess, 1);
    CloseHandle(Info.hThread);
    CloseHandle(Info.hProcess);
  }
  Started(const Started &) = delete;
  Started &operator=(const Started &) = delete;

  HANDLE process() const { return Info.hProcess; }
  bool ended() const { return WaitForSingleObject(Info.hProcess, 0) == WAIT_OBJECT_0; }

private:
  PROCESS_INFORMATION Info{};
};

TEST(InputIdle, ReturnsOnceTheChildWaitsForMessagesNotBefore) {
  // Busy for a while before it makes its window and runs its message loop.
  Started Child({"late", "300", "idle-late"});
  ASSERT_TRUE(Child.process());
  ASSERT_EQ(WaitForInputIdle(Child.process(), 20000), 0u);
  // Its window is made before its loop runs, so it is there now.
  EXPECT_NE(FindWindow(PeerClass, "idle-late"), nullptr);
  EXPECT_FALSE(Child.ended());
  // Idle once is enough: later calls return at once, busy or not.
  EXPECT_EQ(WaitForInputIdle(Child.process(), 0), 0u);
}

TEST(InputIdle, TimesOutWhileTheChildIsStillStarting) {
  Started Child({"late", "5000", "idle-slow"});
  ASSERT_TRUE(Child.process());
  EXPECT_EQ(WaitForInputIdle(Child.process(), 100), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(FindWindow(PeerClass, "idle-slow"), nullptr);
  EXPECT_EQ(WaitForInputIdle(Child.process(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(InputIdle, AChildThatEndsWithoutALoopReleasesTheWaiter) {
  // Ends while the wait runs: the wait returns then, not at its time-out.
  Started Lingers({"linger", "300"});
  ASSERT_TRUE(Lingers.process());
  EXPECT_EQ(WaitForInputIdle(Lingers.process(), INFINITE), 0u);
  EXPECT_TRUE(Lingers.ended());
  // Ended before the wait began.
  EXPECT_EQ(WaitForInputIdle(Lingers.process(), INFINITE), 0u);
}

TEST(InputIdle, FailsForAHandleThatIsNoProcess) {
  EXPECT_EQ(WaitForInputIdle(nullptr, 0), WAIT_FAILED);
  HANDLE Event = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  SetLastError(0);
  EXPECT_EQ(WaitForInputIdle(Event, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(Event);
}

} // namespace
