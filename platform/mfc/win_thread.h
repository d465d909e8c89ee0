// CWinThread: a user-interface thread. The object is made first, then its
// thread: InitInstance runs on the new thread; when it succeeds the thread
// runs its message loop until WM_QUIT (posted when its main window is
// destroyed, or by PostQuitMessage), then ExitInstance. The loop offers
// each message to the windows it is for (PreTranslateMessage, for
// accelerators and dialog keys) before dispatching it, and calls OnIdle
// whenever the queue runs empty. With m_bAutoDelete
// (the default) the object deletes itself when its thread ends.
//
//   class CWorker : public CWinThread { BOOL InitInstance() override; ... };
//   CWorker *W = AfxBeginThread<CWorker>(THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
//   W->m_hSocket = Accepted;   // hand it what it needs before it runs
//   W->ResumeThread();
#pragma once

#include "platform/kernel/kernel.h"
#include "platform/mfc/cmd_target.h"

class CWnd;

class TAVISK_PLATFORM_API CWinThread : public CCmdTarget {
public:
  CWinThread();
  ~CWinThread() override;

  // Starts the thread (held until ResumeThread with CREATE_SUSPENDED).
  // StackSize 0 takes the default.
  BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0);
  DWORD ResumeThread();
  // Applies to the object's own thread; may be called before it runs (the
  // value is applied when it starts) or on the thread itself. Raising above
  // normal can be refused by the host (FALSE); the thread runs on anyway.
  BOOL SetThreadPriority(int nPriority);
  int GetThreadPriority() const { return m_nPriority; }
  BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);

  // On the new thread: FALSE ends the thread at once (after ExitInstance).
  virtual BOOL InitInstance();
  // The message loop; returns ExitInstance's result.
  virtual int Run();
  // On the new thread after the loop; the result is the thread's exit code.
  virtual int ExitInstance();
  // Called while the queue is empty, with 0 after each message and then
  // rising; TRUE asks for another call before waiting. The default drops
  // the thread's temporary wrappers at count 0.
  virtual BOOL OnIdle(LONG lCount);
  // Offers a message to the windows from its target up to the main window;
  // TRUE when one of them took it.
  virtual BOOL PreTranslateMessage(MSG *pMsg);
  // Takes one message and dispatches it; FALSE on WM_QUIT.
  virtual BOOL PumpMessage();

  HANDLE m_hThread = nullptr;
  DWORD m_nThreadID = 0;
  // The window whose destruction ends the loop.
  CWnd *m_pMainWnd = nullptr;
  BOOL m_bAutoDelete = TRUE;

protected:
  // Makes this the CWinThread of the calling thread (the program's first
  // thread, which no CreateThread started).
  void makeCurrentThread();
  void leaveCurrentThread();

private:
  static DWORD WINAPI threadEntry(LPVOID Parameter);
  int m_nPriority = THREAD_PRIORITY_NORMAL;

protected:
  int m_nExitCode = 0;
};

// The CWinThread object of the calling thread (null on threads not started
// through CWinThread).
TAVISK_PLATFORM_API CWinThread *AfxGetThread();

// Makes a T (a CWinThread) and starts its thread with the given priority;
// null when the thread cannot be started.
template <class T>
T *AfxBeginThread(int nPriority = THREAD_PRIORITY_NORMAL, UINT nStackSize = 0,
                  DWORD dwCreateFlags = 0) {
  T *Thread = new T;
  Thread->SetThreadPriority(nPriority);
  if (!Thread->CreateThread(dwCreateFlags, nStackSize)) {
    delete Thread;
    return nullptr;
  }
  return Thread;
}
