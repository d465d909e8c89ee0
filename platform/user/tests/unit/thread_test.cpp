// Messages between threads of one process: sending and waiting, sending to
// each other at once, time-outs, notify messages, early replies, waits that
// also watch the queue, and windows of a thread that ends.
#include "support/fixture.h"

#include "platform/kernel/internal/clock.h"
#include "platform/kernel/sync.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using tavisk::user::test::pumpUntil;

namespace {

constexpr UINT Add = WM_USER + 1;       // returns wParam + lParam
constexpr UINT AskBack = WM_USER + 2;   // sends Add(lParam, 1) to window wParam, returns it * 10
constexpr UINT SleepFor = WM_USER + 3;     // sleeps wParam ms
constexpr UINT EarlyReply = WM_USER + 4; // ReplyMessage(7), then waits for Release
constexpr UINT Note = WM_USER + 5;      // counts into Notes
constexpr UINT Quit = WM_USER + 6;      // PostQuitMessage

std::atomic<bool> Release{false};
std::atomic<int> Notes{0};
std::atomic<DWORD> SeenInSend{0};

LRESULT CALLBACK workerProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  switch (Message) {
  case Add:
    SeenInSend = InSendMessageEx(nullptr);
    return static_cast<LRESULT>(Wp) + Lp;
  case AskBack:
    return SendMessage(reinterpret_cast<HWND>(Wp), Add, static_cast<WPARAM>(Lp), 1) * 10;
  case SleepFor:
    std::this_thread::sleep_for(std::chrono::milliseconds(Wp));
    return 1;
  case EarlyReply:
    ReplyMessage(7);
    SeenInSend = InSendMessageEx(nullptr);
    while (!Release)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 99;
  case Note:
    SeenInSend = InSendMessageEx(nullptr);
    ++Notes;
    return 0;
  case Quit:
    PostQuitMessage(0);
    return 0;
  default:
    return DefWindowProc(W, Message, Wp, Lp);
  }
}

void registerWorkerClass() {
  static bool Done = false;
  if (Done)
    return;
  WNDCLASS Class{};
  Class.lpfnWndProc = workerProc;
  Class.lpszClassName = "Worker";
  ASSERT_NE(RegisterClass(&Class), 0);
  Done = true;
}

// A thread with one Worker window; pumps until Quit, or only when asked.
class WorkerThread {
public:
  explicit WorkerThread(bool Pump = true) {
    Thread = std::thread([this, Pump] {
      Window = CreateWindow("Worker", "worker", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                            nullptr);
      Ready = true;
      if (!Pump) {
        while (!Stop)
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return;
      }
      MSG Msg;
      while (GetMessage(&Msg, nullptr, 0, 0) > 0)
        DispatchMessage(&Msg);
    });
    while (!Ready)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~WorkerThread() {
    Stop = true;
    PostMessage(Window, Quit, 0, 0);
    Thread.join();
  }
  HWND window() const { return Window; }

private:
  std::thread Thread;
  std::atomic<bool> Ready{false};
  std::atomic<bool> Stop{false};
  HWND Window = nullptr;
};

class ThreadTest : public ::testing::Test {
protected:
  void SetUp() override {
    registerWorkerClass();
    Mine = CreateWindow("Worker", "mine", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(Mine);
    Release = false;
    Notes = 0;
  }
  void TearDown() override { DestroyWindow(Mine); }
  HWND Mine = nullptr;
};

TEST_F(ThreadTest, SendWaitsForTheAnswerAndServesSendsMeanwhile) {
  WorkerThread Worker;
  EXPECT_EQ(SendMessage(Worker.window(), Add, 2, 3), 5);
  EXPECT_EQ(SeenInSend.load(), static_cast<DWORD>(ISMEX_SEND));
  // The worker sends back to us while we wait for it.
  EXPECT_EQ(SendMessage(Worker.window(), AskBack, reinterpret_cast<WPARAM>(Mine), 4), 50);
  // To our own window: a plain call, not "in send".
  EXPECT_EQ(SendMessage(Mine, Add, 1, 1), 2);
  EXPECT_EQ(SeenInSend.load(), static_cast<DWORD>(ISMEX_NOSEND));
}

TEST_F(ThreadTest, TwoThreadsSendingToEachOtherAtOnceBothGetAnswers) {
  WorkerThread Worker;
  std::atomic<int> WorkerErrors{0};
  std::thread Other([&] {
    // A thread with a window of its own sends to the worker while the worker
    // is asked to send to it.
    HWND Own = CreateWindow("Worker", "other", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    for (int I = 0; I < 200; ++I)
      if (SendMessage(Worker.window(), AskBack, reinterpret_cast<WPARAM>(Own), I) != (I + 1) * 10)
        ++WorkerErrors;
    DestroyWindow(Own);
  });
  for (int I = 0; I < 200; ++I)
    EXPECT_EQ(SendMessage(Worker.window(), AskBack, reinterpret_cast<WPARAM>(Mine), I),
              (I + 1) * 10);
  Other.join();
  EXPECT_EQ(WorkerErrors.load(), 0);
}

TEST_F(ThreadTest, SendMessageTimeoutGivesUpOnASlowOrHungThread) {
  WorkerThread Worker;
  DWORD_PTR Result = 12345;
  SetLastError(0);
  auto Start = std::chrono::steady_clock::now();
  EXPECT_EQ(SendMessageTimeout(Worker.window(), SleepFor, 1000, 0, SMTO_NORMAL, 50, &Result), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(900));
  EXPECT_EQ(Result, 12345u); // untouched
  // The worker still handles the message; afterwards it answers normally.
  ASSERT_EQ(SendMessageTimeout(Worker.window(), Add, 1, 2, SMTO_BLOCK, 5000, &Result), 1);
  EXPECT_EQ(Result, 3u);

  // A thread that has not looked at its queue for five seconds is hung.
  WorkerThread Silent(false);
  tavisk::kernel::stepMonotonicClock(5200 * 1000000LL);
  Start = std::chrono::steady_clock::now();
  EXPECT_EQ(SendMessageTimeout(Silent.window(), Add, 1, 2, SMTO_ABORTIFHUNG, 3000, &Result), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(1000));
}

TEST_F(ThreadTest, NotifyDoesNotWaitAndReplyMessageAnswersEarly) {
  WorkerThread Worker;
  EXPECT_TRUE(SendNotifyMessage(Worker.window(), SleepFor, 200, 0));
  EXPECT_TRUE(SendNotifyMessage(Worker.window(), Note, 0, 0));
  EXPECT_TRUE(pumpUntil([] { return Notes.load() == 1; }));
  EXPECT_EQ(SeenInSend.load(), static_cast<DWORD>(ISMEX_NOTIFY));
  EXPECT_FALSE(SendNotifyMessage(Worker.window(), WM_SETTEXT, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY));

  // The answer comes while the worker's procedure still runs.
  EXPECT_EQ(SendMessage(Worker.window(), EarlyReply, 0, 0), 7);
  Release = true;
  EXPECT_EQ(SendMessage(Worker.window(), Add, 0, 0), 0);
}

TEST_F(ThreadTest, MsgWaitWakesForObjectsMessagesAndTimeOut) {
  HANDLE Event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(Event);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &Event, FALSE, 30, QS_ALLINPUT),
            static_cast<DWORD>(WAIT_TIMEOUT));
  std::thread Poster([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    PostMessage(Mine, WM_USER, 0, 0);
  });
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &Event, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  Poster.join();
  MSG Msg;
  while (PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  std::thread Setter([Event] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    SetEvent(Event);
  });
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &Event, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0);
  Setter.join();
  ResetEvent(Event);
  // A due timer wakes a wait that includes QS_TIMER.
  UINT_PTR Id = SetTimer(Mine, 3, 20, nullptr);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &Event, FALSE, 5000, QS_TIMER), WAIT_OBJECT_0 + 1);
  KillTimer(Mine, Id);
  CloseHandle(Event);
}

TEST_F(ThreadTest, AThreadsWindowsEndWithIt) {
  HWND Left = nullptr;
  std::thread([&] {
    Left = CreateWindow("Worker", "short-lived", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                        nullptr);
  }).join();
  ASSERT_TRUE(Left);
  EXPECT_FALSE(IsWindow(Left));
  EXPECT_EQ(FindWindow("Worker", "short-lived"), nullptr);
  EXPECT_EQ(SendMessage(Left, Add, 1, 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  // Only the owning thread may destroy a window.
  WorkerThread Worker;
  EXPECT_FALSE(DestroyWindow(Worker.window()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

} // namespace
