/*
 * Runs CWinThread objects through their whole life: created suspended, resumed, ended by their
 * main window or by a failed start, and deleted by themselves. The thread object may vanish at any
 * time after it is resumed, so it writes its findings into a Report on the test's stack, and the
 * test waits on its own duplicate of the thread handle. The Report must be attached before
 * ResumeThread, as both InitInstance and the destructor write through it.
 */
#include "platform/mfc/mfc.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// What a test thread reports back, kept outside the self-deleting object.
struct Report {
  // Atomic, because the new thread writes these fields while the test thread polls them.
  std::atomic<DWORD> InitThread{0};
  std::atomic<bool> CurrentWasThis{false};
  std::atomic<bool> Exited{false};
  std::atomic<bool> Deleted{false};
  std::atomic<HWND> MainWindow{nullptr};
};

class SelfDeletingWnd : public CWnd {
protected:
  // Last call a window object gets, so deleting here is possible, but only for objects made with
  // new.
  void PostNcDestroy() override { delete this; }
};

class TestThread : public CWinThread {
public:
  Report *Out = nullptr;
  bool FailInit = false;

  ~TestThread() override { Out->Deleted = true; }

  BOOL InitInstance() override {
    Out->InitThread = GetCurrentThreadId();
    Out->CurrentWasThis = AfxGetThread() == this;
    if (FailInit)
      return FALSE;
    m_pMainWnd = new SelfDeletingWnd;
    if (!m_pMainWnd->CreateEx(0, nullptr, "main", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr))
      return FALSE;
    // Stored last: once the test sees a window here, the fields written above are set as well.
    Out->MainWindow = m_pMainWnd->m_hWnd;
    return TRUE;
  }
  int ExitInstance() override {
    Out->Exited = true;
    // Becomes the exit code of the thread.
    return 42;
  }
};

TEST(CWinThreadTest, SuspendedThreadRunsAfterResumeAndEndsWithItsMainWindow) {
  Report R;
  TestThread *Thread = AfxBeginThread<TestThread>(THREAD_PRIORITY_ABOVE_NORMAL, 0,
                                                  CREATE_SUSPENDED);
  ASSERT_NE(Thread, nullptr);
  Thread->Out = &R;
  EXPECT_EQ(Thread->GetThreadPriority(), THREAD_PRIORITY_ABOVE_NORMAL);
  HANDLE Handle = nullptr;
  // The thread object takes m_hThread with it when it deletes itself; the duplicate stays valid
  // for the wait and the exit code.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), Thread->m_hThread, GetCurrentProcess(),
                              &Handle, 0, FALSE, DUPLICATE_SAME_ACCESS));
  // Copied now, while the suspended thread cannot yet delete the object.
  DWORD Id = Thread->m_nThreadID;
  Sleep(50);
  EXPECT_EQ(R.InitThread.load(), 0u) << "a suspended thread ran before ResumeThread";

  Thread->ResumeThread();
  DWORD Start = GetTickCount();
  // Gives up after five seconds; the unsigned subtraction stays right even if the tick count
  // wraps.
  while (!R.MainWindow.load() && GetTickCount() - Start < 5000)
    Sleep(5);
  ASSERT_NE(R.MainWindow.load(), nullptr);
  EXPECT_EQ(R.InitThread.load(), Id);
  EXPECT_NE(R.InitThread.load(), GetCurrentThreadId());
  EXPECT_TRUE(R.CurrentWasThis);
  EXPECT_FALSE(R.Exited);

  // WM_CLOSE destroys the main window, which ends the loop and the thread.
  ASSERT_TRUE(PostMessage(R.MainWindow.load(), WM_CLOSE, 0, 0));
  ASSERT_EQ(WaitForSingleObject(Handle, 5000), WAIT_OBJECT_0);
  DWORD Code = 0;
  GetExitCodeThread(Handle, &Code);
  CloseHandle(Handle);
  EXPECT_EQ(Code, 42u);
  EXPECT_TRUE(R.Exited);
  EXPECT_TRUE(R.Deleted);
  EXPECT_FALSE(IsWindow(R.MainWindow.load()));
}

TEST(CWinThreadTest, FailedInitInstanceRunsExitInstanceAndDeletes) {
  Report R;
  TestThread *Thread = AfxBeginThread<TestThread>(THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(Thread, nullptr);
  Thread->Out = &R;
  // Set while the thread is suspended, so InitInstance is sure to see it. No window is made, and
  // the thread ends without being sent a message.
  Thread->FailInit = true;
  HANDLE Handle = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), Thread->m_hThread, GetCurrentProcess(),
                              &Handle, 0, FALSE, DUPLICATE_SAME_ACCESS));
  Thread->ResumeThread();
  ASSERT_EQ(WaitForSingleObject(Handle, 5000), WAIT_OBJECT_0);
  CloseHandle(Handle);
  EXPECT_TRUE(R.Exited);
  EXPECT_TRUE(R.Deleted);
}

TEST(CWinThreadTest, PriorityOutsideTheRelativeRangeIsRefused) {
  CWinThread Thread;
  // Relative priorities run from -2 to 2, plus the special values -15 and 15, so 5 is refused and
  // the old priority stays.
  EXPECT_FALSE(Thread.SetThreadPriority(5));
  EXPECT_EQ(Thread.GetThreadPriority(), THREAD_PRIORITY_NORMAL);
  EXPECT_TRUE(Thread.SetThreadPriority(THREAD_PRIORITY_BELOW_NORMAL));
}

} // namespace
