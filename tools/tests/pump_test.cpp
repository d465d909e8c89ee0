// The shared "pump until" helper on a stopped monotonic clock: only a
// message, a due timer or a step of the clock can end a wait, so a helper
// that slept (Sleep, or a wait longer than the time left) would never wake,
// and one that spun would not see the clock move. A watchdog on the host's
// clock turns such a hang into a failure.
#include "tools/testing/pump.h"

#include "platform/kernel/testing.h"
#include "platform/kernel/testing/temp_root.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using tavisk::testing::pumpUntil;

constexpr UINT SetFlag = WM_USER + 1;
constexpr UINT Taken = WM_USER + 2;

struct Heard {
  bool Flag = false;
  int Timers = 0;
  std::string Typed;
  std::vector<UINT> Messages;
};
Heard *Now = nullptr;

LRESULT CALLBACK recordingProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  if (!Now)
    return DefWindowProc(W, Message, Wp, Lp);
  Now->Messages.push_back(Message);
  switch (Message) {
  case SetFlag:
    Now->Flag = true;
    return 0;
  case WM_TIMER:
    ++Now->Timers;
    return 0;
  case WM_CHAR:
    Now->Typed += static_cast<char>(Wp);
    return 0;
  default:
    return DefWindowProc(W, Message, Wp, Lp);
  }
}

// Runs Action on a thread of its own once the pump has looked for the first
// time, so the pump has taken its start time and is about to wait.
class AfterFirstLook {
public:
  explicit AfterFirstLook(std::function<void()> Action)
      : Worker([this, Action = std::move(Action)] {
          std::unique_lock<std::mutex> Lock(Mutex);
          Changed.wait(Lock, [this] { return Looked; });
          Lock.unlock();
          Action();
        }) {}
  ~AfterFirstLook() {
    look();
    Worker.join();
  }
  void look() {
    std::lock_guard<std::mutex> Lock(Mutex);
    Looked = true;
    Changed.notify_all();
  }

private:
  std::mutex Mutex;
  std::condition_variable Changed;
  bool Looked = false;
  std::thread Worker;
};

class PumpTest : public ::testing::Test {
protected:
  void SetUp() override {
    Root.emplace("tavisk-pump");
    WNDCLASS Class{};
    Class.lpfnWndProc = recordingProc;
    Class.lpszClassName = "PumpTestWindow";
    RegisterClass(&Class);
    Window = CreateWindow("PumpTestWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(Window);
    Now = &Seen;
    tavisk::kernel::setMonotonicClockRate(0);
    Start = GetTickCount64();
    Watchdog = std::thread([this] {
      std::unique_lock<std::mutex> Lock(WatchdogMutex);
      if (!WatchdogDone.wait_for(Lock, std::chrono::seconds(20), [this] { return Finished; })) {
        ADD_FAILURE() << "the pump did not wake on a stopped clock";
        tavisk::kernel::stepMonotonicClock(3600LL * 1000000000);
      }
    });
  }
  void TearDown() override {
    {
      std::lock_guard<std::mutex> Lock(WatchdogMutex);
      Finished = true;
    }
    WatchdogDone.notify_all();
    Watchdog.join();
    tavisk::kernel::clearTestMonotonicClock();
    Now = nullptr;
    DestroyWindow(Window);
  }
  ULONGLONG elapsedMs() const { return GetTickCount64() - Start; }

  std::optional<tavisk::kernel::test::TempRoot> Root;
  HWND Window = nullptr;
  Heard Seen;
  ULONGLONG Start = 0;
  std::thread Watchdog;
  std::mutex WatchdogMutex;
  std::condition_variable WatchdogDone;
  bool Finished = false;
};

TEST_F(PumpTest, AMessagePostedWhileItWaitsWakesItAndIsDispatchedBeforeTheLook) {
  int Looks = 0;
  bool Held = false;
  {
    AfterFirstLook Poster([this] { PostMessage(Window, SetFlag, 0, 0); });
    Held = pumpUntil(5000, [&] {
      ++Looks;
      Poster.look();
      return Seen.Flag;
    });
  }
  EXPECT_TRUE(Held);
  EXPECT_GE(Looks, 2);
  EXPECT_EQ(elapsedMs(), 0u) << "the clock stood still: only the message could end the wait";
}

TEST_F(PumpTest, ATimerThatComesDueWakesIt) {
  ASSERT_NE(SetTimer(Window, 7, 400, nullptr), 0u);
  bool Held = false;
  {
    AfterFirstLook Stepper([] { tavisk::kernel::stepMonotonicClock(400LL * 1000000); });
    Held = pumpUntil(60000, [&] {
      Stepper.look();
      return Seen.Timers > 0;
    });
  }
  KillTimer(Window, 7);
  EXPECT_TRUE(Held);
  EXPECT_EQ(elapsedMs(), 400u);
}

TEST_F(PumpTest, ItGivesUpAtTheDeadlineAndNotAfter) {
  // TimeoutMs, and the clock's step after the first look. A wait longer than
  // what is left (a fixed slice, a Sleep) would outlast a step that lands
  // exactly on the deadline, and hang on the stopped clock.
  struct Case {
    DWORD TimeoutMs;
    ULONGLONG StepMs;
  };
  for (const Case &C : {Case{0, 0}, Case{3, 3}, Case{25, 25}, Case{25, 1000}}) {
    SCOPED_TRACE(C.TimeoutMs);
    const ULONGLONG From = GetTickCount64();
    int Looks = 0;
    bool Held = true;
    {
      AfterFirstLook Stepper([&] {
        if (C.StepMs)
          tavisk::kernel::stepMonotonicClock(static_cast<int64_t>(C.StepMs) * 1000000);
      });
      Held = pumpUntil(C.TimeoutMs, [&] {
        ++Looks;
        Stepper.look();
        return false;
      });
    }
    EXPECT_FALSE(Held);
    EXPECT_GE(Looks, 1);
    EXPECT_EQ(GetTickCount64() - From, C.StepMs);
  }
}

TEST_F(PumpTest, MessagesAreTranslatedUnlessTheInterceptTakesThem) {
  PostMessage(Window, WM_KEYDOWN, 'A', 1);
  PostMessage(Window, Taken, 0, 0);
  PostMessage(Window, SetFlag, 0, 0);
  std::vector<UINT> Intercepted;
  EXPECT_TRUE(pumpUntil(
      0, [&] { return Seen.Flag; },
      [&](MSG &Msg) {
        Intercepted.push_back(Msg.message);
        return Msg.message == Taken;
      }));
  EXPECT_EQ(Seen.Typed, "a");
  EXPECT_EQ(std::count(Seen.Messages.begin(), Seen.Messages.end(), Taken), 0);
  EXPECT_EQ(std::count(Intercepted.begin(), Intercepted.end(), Taken), 1);
}

} // namespace
