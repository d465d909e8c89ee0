#include "platform/mfc/win_thread.h"

#include "platform/mfc/control_bars.h"
#include "platform/mfc/wnd.h"
#include "platform/user/user.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

thread_local CWinThread *CurrentThread = nullptr;

// Relative priorities become nice values of the host thread. Raising a
// thread above its process (a negative nice value) needs a privilege that
// ordinary users lack; the host then refuses and the thread keeps its
// priority, which is harmless: the priority is a hint for the scheduler.
bool applyHostPriority(int Priority) {
  int Nice = -Priority * 5;
  pid_t Tid = static_cast<pid_t>(::syscall(SYS_gettid));
  return ::setpriority(PRIO_PROCESS, static_cast<id_t>(Tid), Nice) == 0;
}

} // namespace

CWinThread *AfxGetThread() { return CurrentThread; }

CWinThread::CWinThread() = default;

CWinThread::~CWinThread() {
  if (m_hThread)
    CloseHandle(m_hThread);
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize) {
  if (m_hThread) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Always made suspended: an auto-deleting thread that ran at once could end
  // and delete this object before the handle and id are stored in it.
  DWORD Id = 0;
  HANDLE Thread = ::CreateThread(nullptr, nStackSize, threadEntry, this,
                                 dwCreateFlags | CREATE_SUSPENDED, &Id);
  if (!Thread)
    return FALSE;
  m_hThread = Thread;
  m_nThreadID = Id;
  if (!(dwCreateFlags & CREATE_SUSPENDED))
    ::ResumeThread(Thread);
  return TRUE;
}

DWORD CWinThread::ResumeThread() { return m_hThread ? ::ResumeThread(m_hThread) : 0; }

BOOL CWinThread::SetThreadPriority(int nPriority) {
  if (nPriority < THREAD_PRIORITY_LOWEST || nPriority > THREAD_PRIORITY_HIGHEST) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  m_nPriority = nPriority;
  if (CurrentThread != this)
    return TRUE; // applied when the thread starts
  return applyHostPriority(nPriority) ? TRUE : FALSE;
}

BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostThreadMessage(m_nThreadID, message, wParam, lParam);
}

BOOL CWinThread::InitInstance() { return FALSE; }

void CWinThread::makeCurrentThread() {
  CurrentThread = this;
  m_nThreadID = GetCurrentThreadId();
}

void CWinThread::leaveCurrentThread() {
  if (CurrentThread == this)
    CurrentThread = nullptr;
}

int CWinThread::Run() {
  MSG Message;
  for (;;) {
    LONG IdleCount = 0;
    while (!PeekMessage(&Message, nullptr, 0, 0, PM_NOREMOVE) && OnIdle(IdleCount++)) {
    }
    if (!PumpMessage())
      break;
  }
  return ExitInstance();
}

BOOL CWinThread::PumpMessage() {
  MSG Message;
  const BOOL Got = GetMessage(&Message, nullptr, 0, 0);
  if (Got == 0) {
    m_nExitCode = static_cast<int>(Message.wParam);
    return FALSE;
  }
  if (Got == -1)
    return FALSE;
  if (!PreTranslateMessage(&Message)) {
    TranslateMessage(&Message);
    DispatchMessage(&Message);
  }
  return TRUE;
}

BOOL CWinThread::PreTranslateMessage(MSG *pMsg) {
  // From the target window up through its parents, then the main window:
  // the first object that takes the message (a dialog's keys, a frame's
  // accelerators) ends the walk.
  HWND Stop = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
  for (HWND Window = pMsg->hwnd; Window; Window = GetParent(Window)) {
    if (CWnd *Object = CWnd::FromHandlePermanent(Window))
      if (Object->PreTranslateMessage(pMsg))
        return TRUE;
    if (Window == Stop)
      return FALSE;
  }
  return m_pMainWnd && m_pMainWnd->m_hWnd && m_pMainWnd->PreTranslateMessage(pMsg);
}

BOOL CWinThread::OnIdle(LONG lCount) {
  if (lCount == 0) {
    // The main window's bars catch up with the update handlers once per
    // idle spell.
    if (m_pMainWnd && m_pMainWnd->m_hWnd && (m_pMainWnd->GetStyle() & WS_VISIBLE))
      m_pMainWnd->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    AfxDeleteTempObjects();
  }
  return FALSE;
}

int CWinThread::ExitInstance() { return m_nExitCode; }

DWORD WINAPI CWinThread::threadEntry(LPVOID Parameter) {
  CWinThread *Thread = static_cast<CWinThread *>(Parameter);
  CurrentThread = Thread;
  if (Thread->m_nPriority != THREAD_PRIORITY_NORMAL)
    applyHostPriority(Thread->m_nPriority);
  int Result = Thread->InitInstance() ? Thread->Run() : Thread->ExitInstance();
  CurrentThread = nullptr;
  if (Thread->m_bAutoDelete)
    delete Thread;
  return static_cast<DWORD>(Result);
}
