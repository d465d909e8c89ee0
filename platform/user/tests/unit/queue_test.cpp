// One thread's queue: retrieval order and filters, WM_QUIT, the posting
// limit, refused posts, and timers.
#include "support/fixture.h"

#include "platform/kernel/testing.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

LRESULT CALLBACK plainProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  return DefWindowProc(W, Message, Wp, Lp);
}

class QueueTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The class outlives the fixture, and registering it twice would fail the assertion, so the
    // flag limits it to the first successful SetUp.
    static bool Registered = false;
    if (!Registered) {
      WNDCLASS Class{};
      Class.lpfnWndProc = plainProc;
      Class.lpszClassName = "QueueWindow";
      ASSERT_NE(RegisterClass(&Class), 0);
      Registered = true;
    }
    // Neither top-level window is made visible, so no paint messages mix with the ones the tests
    // post.
    A = CreateWindow("QueueWindow", "A", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    B = CreateWindow("QueueWindow", "B", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    AChild = CreateWindow("QueueWindow", "A1", WS_CHILD, 0, 0, 0, 0, A, nullptr, nullptr, nullptr);
    ASSERT_TRUE(A && B && AChild);
  }
  void TearDown() override {
    // Takes AChild with it, as a child goes with its parent.
    DestroyWindow(A);
    DestroyWindow(B);
    MSG Msg;
    // The queue belongs to the thread, not to the fixture: whatever a test leaves behind, even a
    // full queue, would otherwise show up in the next one.
    while (PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  HWND A = nullptr, B = nullptr, AChild = nullptr;
};

struct Posted {
  // Points at the handle variable; a row that points at a null handle stands for a message to the
  // thread itself.
  HWND *Window;
  UINT Message;
};

TEST_F(QueueTest, PeekMessageOrderAndFilters) {
  HWND None = nullptr;
  // As a filter, -1 asks for messages without a window, while null asks for messages of the whole
  // thread, with or without one.
  HWND ThreadOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
  // The queue each case starts from, oldest first; wParam is the index.
  const Posted Queue[] = {{&A, WM_USER + 1}, {&B, WM_USER + 2}, {&None, WM_USER + 3},
                          {&AChild, WM_USER + 4}, {&A, WM_APP + 1}, {&B, WM_USER + 1}};
  struct Case {
    const char *What;
    HWND *Filter;
    // Both 0 means no range at all.
    UINT Min, Max;
    std::vector<int> Expected; // indices, in the order PM_REMOVE returns them
  };
  // In the inverted row a message passes if it is at least WM_USER + 4 or at most WM_USER + 1.
  // That drops indices 1 and 2 (WM_USER + 2 and + 3) and keeps 4, since WM_APP + 1 lies above the
  // minimum.
  const Case Cases[] = {
      {"everything in order", &None, 0, 0, {0, 1, 2, 3, 4, 5}},
      {"one window and its child", &A, 0, 0, {0, 3, 4}},
      {"the child alone", &AChild, 0, 0, {3}},
      {"thread messages only", &ThreadOnly, 0, 0, {2}},
      {"a range", &None, WM_USER + 1, WM_USER + 2, {0, 1, 5}},
      {"a single message", &None, WM_APP + 1, WM_APP + 1, {4}},
      {"window and range together", &B, WM_USER + 1, WM_USER + 1, {5}},
      {"an inverted range passes what lies outside", &None, WM_USER + 4, WM_USER + 1,
       {0, 3, 4, 5}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    // PostThreadMessage is tried only when PostMessage refuses a null window, so each row queues
    // exactly one message either way.
    for (size_t I = 0; I < std::size(Queue); ++I)
      ASSERT_TRUE(PostMessage(*Queue[I].Window, Queue[I].Message, I, 0) ||
                  (!*Queue[I].Window &&
                   PostThreadMessage(static_cast<DWORD>(::gettid()), Queue[I].Message, I, 0)));
    MSG Msg;
    // PM_NOREMOVE shows the first match and leaves it.
    if (!C.Expected.empty()) {
      ASSERT_TRUE(PeekMessage(&Msg, *C.Filter, C.Min, C.Max, PM_NOREMOVE));
      EXPECT_EQ(static_cast<int>(Msg.wParam), C.Expected.front());
    }
    std::vector<int> Got;
    while (PeekMessage(&Msg, *C.Filter, C.Min, C.Max, PM_REMOVE)) {
      Got.push_back(static_cast<int>(Msg.wParam));
      // wParam leads back to the row that was posted, so window and message are checked against
      // their source.
      EXPECT_EQ(Msg.hwnd, *Queue[Msg.wParam].Window);
      EXPECT_EQ(Msg.message, Queue[Msg.wParam].Message);
    }
    EXPECT_EQ(Got, C.Expected);
    // Messages the filter held back are still queued; they must go before the next case posts its
    // own set.
    while (PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
}

TEST_F(QueueTest, QuitComesAfterPostedMessagesAndPassesEveryFilter) {
  PostMessage(A, WM_USER, 1, 0);
  // This sets a pending quit instead of taking a place in the queue, so message 2, posted later,
  // is still retrieved first.
  PostQuitMessage(42);
  PostMessage(A, WM_USER, 2, 0);
  MSG Msg;
  // A filter that passes nothing posted still gets WM_QUIT.
  ASSERT_TRUE(PeekMessage(&Msg, B, WM_APP, WM_APP, PM_NOREMOVE));
  EXPECT_EQ(Msg.message, static_cast<UINT>(WM_QUIT));
  ASSERT_EQ(GetMessage(&Msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(Msg.wParam, 1u);
  ASSERT_EQ(GetMessage(&Msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(Msg.wParam, 2u);
  // FALSE is the answer for WM_QUIT, and retrieving it clears the pending quit, so the peek below
  // finds nothing.
  EXPECT_EQ(GetMessage(&Msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(Msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(Msg.wParam, 42u);
  EXPECT_FALSE(PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE));
  // A filter window that is not this thread's is an error.
  EXPECT_EQ(GetMessage(&Msg, reinterpret_cast<HWND>(0x5555), 0, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(QueueTest, PostsAreRefusedAsOnThePlatform) {
  // The limit counts the thread's whole queue: filling it through A also shuts out posts to B and
  // to the thread.
  for (int I = 0; I < USER_POSTED_MESSAGE_LIMIT; ++I)
    ASSERT_TRUE(PostMessage(A, WM_USER, static_cast<WPARAM>(I), 0)) << I;
  SetLastError(0);
  EXPECT_FALSE(PostMessage(B, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));
  EXPECT_FALSE(PostThreadMessage(static_cast<DWORD>(::gettid()), WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));
  MSG Msg;
  // Removing the oldest message frees one place, which the post to B takes again. The queue is
  // therefore full for the rest of the test.
  ASSERT_TRUE(PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(Msg.wParam, 0u);
  EXPECT_TRUE(PostMessage(B, WM_USER, 0, 0));

  const UINT SyncOnly[] = {WM_COPYDATA, WM_SETTEXT, WM_GETTEXT};
  // These messages carry pointers that a post could not keep valid. With the queue full, the error
  // shows that the message is checked before the quota.
  for (UINT Message : SyncOnly) {
    EXPECT_FALSE(PostMessage(B, Message, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY));
  }
  HWND Gone = AChild;
  DestroyWindow(Gone);
  // A dead window and an unknown thread are likewise reported ahead of the full queue.
  EXPECT_FALSE(PostMessage(Gone, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(PostThreadMessage(0x7FFFFFF0u, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
}

TEST_F(QueueTest, BroadcastPostsReachTopLevelWindowsOnly) {
  HWND MessageOnly =
      CreateWindow("QueueWindow", "M", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_TRUE(MessageOnly);
  ASSERT_TRUE(PostMessage(HWND_BROADCAST, WM_APP + 9, 0, 0));
  std::vector<HWND> Got;
  MSG Msg;
  while (PeekMessage(&Msg, nullptr, WM_APP + 9, WM_APP + 9, PM_REMOVE))
    Got.push_back(Msg.hwnd);
  // Sorted because the order in which windows get the broadcast is not part of the check; a window
  // reached twice would still make the lists differ.
  std::sort(Got.begin(), Got.end());
  std::vector<HWND> Expected{A, B};
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(Got, Expected);
  // TearDown knows only A and B, so this window has to be destroyed here.
  DestroyWindow(MessageOnly);
}

// Global because a timer callback gets no pointer to the test's own data.
int TimerProcCalls = 0;
void CALLBACK countTimer(HWND, UINT Message, UINT_PTR, DWORD) {
  if (Message == WM_TIMER)
    ++TimerProcCalls;
}

TEST_F(QueueTest, TimersFireOnlyWhenLookedForAndYieldToPostedMessages) {
  ASSERT_EQ(SetTimer(A, 7, 20, nullptr), 7u);
  // 120 ms covers six periods of 20 ms, yet a single WM_TIMER is expected below.
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  PostMessage(B, WM_USER, 0, 0);
  MSG Msg;
  // The posted message first, however long the timer has been due.
  ASSERT_TRUE(PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(Msg.message, static_cast<UINT>(WM_USER));
  // Then one WM_TIMER, not one per lapsed period.
  ASSERT_TRUE(PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(Msg.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(Msg.hwnd, A);
  EXPECT_EQ(Msg.wParam, 7u);
  EXPECT_FALSE(PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE));
  // GetMessage sleeps until the next period.
  auto Start = std::chrono::steady_clock::now();
  ASSERT_EQ(GetMessage(&Msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(Msg.message, static_cast<UINT>(WM_TIMER));
  // The bound is half the period, since part of it may have passed before Start was taken.
  EXPECT_GE(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(10));
  EXPECT_TRUE(KillTimer(A, 7));
  EXPECT_FALSE(KillTimer(A, 7));
  // Two full periods, enough for a timer that survived KillTimer to show itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_FALSE(PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE));

  // A thread timer with a callback: DispatchMessage calls it.
  UINT_PTR Id = SetTimer(nullptr, 0, 10, countTimer);
  ASSERT_NE(Id, 0u);
  TimerProcCalls = 0;
  ASSERT_EQ(GetMessage(&Msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(Msg.hwnd, nullptr);
  EXPECT_EQ(Msg.wParam, Id);
  DispatchMessage(&Msg);
  EXPECT_EQ(TimerProcCalls, 1);
  EXPECT_TRUE(KillTimer(nullptr, Id));
  // A WM_TIMER whose callback this thread never registered calls nothing.
  MSG Forged{};
  Forged.message = WM_TIMER;
  Forged.wParam = Id;
  Forged.lParam = reinterpret_cast<LPARAM>(countTimer);
  DispatchMessage(&Forged);
  EXPECT_EQ(TimerProcCalls, 1);

  // A destroyed window's timers go with it.
  SetTimer(B, 1, 10, nullptr);
  DestroyWindow(B);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(PeekMessage(&Msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
}

TEST_F(QueueTest, TimersRunOnTheMonotonicClockThatTestsStopAndStep) {
  // Rate 0 stops the clock, so the 60-second timer can come due only through the step.
  tavisk::kernel::setMonotonicClockRate(0);
  ASSERT_NE(SetTimer(A, 3, 60000, nullptr), 0u);
  // A thread asleep in GetMessage wakes when the step makes its timer due.
  std::thread Stepper([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // 60000 ms times 1000000 is the timer's period in nanoseconds, so one step reaches it exactly.
    tavisk::kernel::stepMonotonicClock(60000LL * 1000000);
  });
  MSG Msg{};
  // Greater than 0 rules out both WM_QUIT (0) and an error (-1).
  ASSERT_GT(GetMessage(&Msg, nullptr, 0, 0), 0);
  Stepper.join();
  EXPECT_EQ(Msg.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(Msg.wParam, 3u);
  // Stopped again: nothing comes due however long the thread looks.
  EXPECT_FALSE(PeekMessage(&Msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  KillTimer(A, 3);
  // Later tests wait on timers in real time and need the clock running again.
  tavisk::kernel::clearTestMonotonicClock();
}

TEST_F(QueueTest, WaitMessageReturnsOnlyForSomethingNew) {
  PostMessage(A, WM_USER, 0, 0);
  MSG Msg;
  // Looking is enough to mark the message as seen, even though PM_NOREMOVE leaves it in the queue.
  ASSERT_TRUE(PeekMessage(&Msg, nullptr, 0, 0, PM_NOREMOVE));
  // The message was seen: WaitMessage waits for the next one.
  std::thread Poster([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PostMessage(B, WM_USER + 1, 0, 0);
  });
  auto Start = std::chrono::steady_clock::now();
  EXPECT_TRUE(WaitMessage());
  // An early return would mean the old message ended the wait; 40 ms leaves slack under the
  // poster's 50.
  EXPECT_GE(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(40));
  Poster.join();
}

} // namespace
