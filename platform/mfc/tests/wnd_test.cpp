/*
 * Exercises a window object's life against real windows: binding to its handle, message order,
 * refused creation, and who destroys what. The two helper classes report into a vector or a bool
 * that belongs to the test, so results can still be read once the window or the object is gone.
 * The tests then end windows in different ways: a posted close, DestroyWindow, deleting the
 * object, or letting the creating thread finish.
 */
#include "platform/mfc/mfc.h"
#include "tools/testing/pump.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using tavisk::testing::pumpUntil;

// Keeps the messages its handlers saw, in order, as short names.
class LoggingWnd : public CWnd {
public:
  explicit LoggingWnd(std::vector<std::string> &Log) : Log(Log) {}
  int RefuseCreate = 0;
  HWND HandleSeenInCreate = nullptr;

protected:
  int OnCreate(LPCREATESTRUCT Create) override {
    // Copied here because the test must show that m_hWnd is already set while CreateEx is still
    // running.
    HandleSeenInCreate = m_hWnd;
    Log.push_back("create");
    // Returning -1 from WM_CREATE makes window creation fail; 0 lets it go on.
    return RefuseCreate ? -1 : 0;
  }
  void OnTimer(UINT_PTR Id) override { Log.push_back("timer " + std::to_string(Id)); }
  void OnClose() override {
    Log.push_back("close");
    // The base handler goes on to destroy the window; without this call the log would stop at
    // "close".
    CWnd::OnClose();
  }
  void OnDestroy() override { Log.push_back("destroy"); }
  void PostNcDestroy() override { Log.push_back("post-nc-destroy"); }

  std::vector<std::string> &Log;
};

// Deletes itself once its window is gone, and says so.
class SelfDeletingWnd : public CWnd {
public:
  explicit SelfDeletingWnd(bool &Deleted) : Deleted(Deleted) {}
  ~SelfDeletingWnd() override { Deleted = true; }

protected:
  // Needs an object made with new, and nothing may touch a member after this.
  void PostNcDestroy() override { delete this; }

private:
  bool &Deleted;
};

TEST(CWndTest, ObjectIsBoundBeforeCreateAndGetsItsMessagesInOrder) {
  std::vector<std::string> Log;
  LoggingWnd Window(Log);
  ASSERT_TRUE(Window.CreateEx(0, nullptr, "logging", WS_POPUP, 0, 0, 100, 75, nullptr, nullptr));
  HWND Handle = Window.m_hWnd;
  EXPECT_EQ(Window.HandleSeenInCreate, Handle);
  EXPECT_EQ(CWnd::FromHandlePermanent(Handle), &Window);
  char Title[32] = {};
  GetWindowText(Handle, Title, sizeof(Title));
  EXPECT_STREQ(Title, "logging");

  ASSERT_EQ(Window.SetTimer(7, 10), UINT_PTR(7));
  // Waits for "create" plus one timer entry. The timer may fire more than once before KillTimer,
  // so the size check is a lower bound.
  pumpUntil(5000, [&] { return Log.size() >= 2; });
  Window.KillTimer(7);
  ASSERT_GE(Log.size(), 2u);
  EXPECT_EQ(Log[1], "timer 7");

  Log.clear();
  ASSERT_TRUE(Window.PostMessage(WM_CLOSE));
  pumpUntil(5000, [&] { return Window.m_hWnd == nullptr; });
  EXPECT_EQ(Log, (std::vector<std::string>{"close", "destroy", "post-nc-destroy"}));
  EXPECT_EQ(Window.m_hWnd, nullptr);
  EXPECT_FALSE(IsWindow(Handle));
  EXPECT_EQ(CWnd::FromHandlePermanent(Handle), nullptr);
}

TEST(CWndTest, RefusedCreationFailsAndLeavesNoWindow) {
  std::vector<std::string> Log;
  LoggingWnd Window(Log);
  Window.RefuseCreate = 1;
  EXPECT_FALSE(Window.CreateEx(0, nullptr, "refused", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr));
  EXPECT_EQ(Window.m_hWnd, nullptr);
  // A second object on the same thread is not taken for the refused one.
  std::vector<std::string> OtherLog;
  LoggingWnd Other(OtherLog);
  ASSERT_TRUE(Other.CreateEx(0, nullptr, "other", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr));
  EXPECT_EQ(OtherLog.front(), "create");
  EXPECT_EQ(CWnd::FromHandlePermanent(Other.m_hWnd), &Other);
}

TEST(CWndTest, SelfDeletingWindowIsDeletedWhenDestroyed) {
  bool Deleted = false;
  auto *Window = new SelfDeletingWnd(Deleted);
  ASSERT_TRUE(Window->CreateEx(0, nullptr, "self", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr));
  // Copied first, since DestroyWindow deletes the object and Window then dangles.
  HWND Handle = Window->m_hWnd;
  ASSERT_TRUE(Window->DestroyWindow());
  EXPECT_TRUE(Deleted);
  EXPECT_FALSE(IsWindow(Handle));
}

TEST(CWndTest, DeletingTheObjectDestroysItsWindow) {
  std::vector<std::string> Log;
  auto *Window = new LoggingWnd(Log);
  ASSERT_TRUE(Window->CreateEx(0, nullptr, "owned", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr));
  HWND Handle = Window->m_hWnd;
  // LoggingWnd has no destructor body, so the window goes in a base destructor, where its
  // overrides are no longer called. The checks therefore use the handle, not Log.
  delete Window;
  EXPECT_FALSE(IsWindow(Handle));
  EXPECT_EQ(CWnd::FromHandlePermanent(Handle), nullptr);
}

TEST(CWndTest, AThreadThatEndsDestroysItsWindowsSoSelfDeletingObjectsGo) {
  bool Deleted = false;
  std::vector<std::string> Log;
  auto *Child = new LoggingWnd(Log);
  HWND Handles[2] = {};
  std::thread Worker([&] {
    auto *Window = new SelfDeletingWnd(Deleted);
    if (!Window->CreateEx(0, nullptr, "left behind", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr))
      return;
    Handles[0] = Window->m_hWnd;
    if (Child->CreateEx(0, nullptr, "child", WS_CHILD, 0, 0, 1, 1, Window->m_hWnd,
                        reinterpret_cast<HMENU>(7)))
      Handles[1] = Child->m_hWnd;
  });
  // After the join the worker's writes to Deleted, Log and Handles can be read here without a
  // lock.
  Worker.join();
  // A creation that failed in the worker shows up here as a null handle.
  ASSERT_TRUE(Handles[0] && Handles[1]);
  EXPECT_TRUE(Deleted);
  // No "close" entry: the thread's end destroys windows without sending WM_CLOSE.
  EXPECT_EQ(Log, (std::vector<std::string>{"create", "destroy", "post-nc-destroy"}));
  EXPECT_FALSE(IsWindow(Handles[0]));
  EXPECT_FALSE(IsWindow(Handles[1]));
  delete Child;
}

} // namespace
