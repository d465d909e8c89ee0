/*
 * Runs a message window on a thread of its own and passes calls to it from other threads.
 * InitInstance creates the window on the new thread and publishes its handle and its object
 * through two atomics. forward sends an operation to the handle and blocks until the window has
 * answered, while the predicates read the recording object directly through tape(). Until the
 * window is published, both ways answer 0.
 */
#include "schedmgr/rec_thread.h"

#include "schedmgr/rec_messages.h"
#include "schedmgr/res_text.h"

#include "platform/com/com.h"

namespace schedmgr {

CRecThread::CRecThread(IRecApp &App) : App(App) { m_bAutoDelete = FALSE; }

CRecThread::~CRecThread() {
  // A window still open would keep the thread's loop running for ever.
  CloseRecordingWindow();
  waitForEnd();
  WndReady.store(nullptr);
}

bool CRecThread::start() {
  SetThreadPriority(THREAD_PRIORITY_ABOVE_NORMAL);
  return CreateThread() != FALSE;
}

void CRecThread::waitForEnd() {
  // On the recording thread itself the wait would never end, since the thread would be waiting for
  // its own exit.
  if (m_hThread && GetCurrentThreadId() != m_nThreadID)
    WaitForSingleObject(m_hThread, INFINITE);
}

BOOL CRecThread::InitInstance() {
  // A thread that cannot start OLE still runs: the component then cannot
  // be made, which ends the program through the failure report.
  HRESULT Ole = OleInitialize(nullptr);
  // S_FALSE, for OLE already initialised on this thread, counts as success too and needs its own
  // OleUninitialize in ExitInstance.
  OleStarted = SUCCEEDED(Ole);
  if (!OleStarted)
    MessageBox(nullptr, resText(503).c_str(), "", MB_OK | MB_ICONERROR);
  Wnd = std::make_unique<MessageWnd>(App);
  if (!Wnd->createWindow())
    return FALSE;
  Window.store(Wnd->GetSafeHwnd());
  WndReady.store(Wnd.get());
  m_pMainWnd = Wnd.get();
  Log.LogId(6116);
  return TRUE;
}

int CRecThread::ExitInstance() {
  // Cleared first, so that later calls of forward answer 0; WndReady stays set because the window
  // object lives as long as this one.
  Window.store(nullptr);
  Log.LogId(6117);
  if (OleStarted)
    OleUninitialize();
  return CWinThread::ExitInstance();
}

int CRecThread::CloseRecordingWindow() {
  HWND W = Window.load();
  if (!W || !IsWindow(W))
    return 0;
  ::SendMessage(W, WM_CLOSE, 0, 0);
  return 1;
}

LRESULT CRecThread::forward(RecForward Operation, LPARAM Argument) {
  HWND W = Window.load();
  if (!W || !IsWindow(W))
    return 0;
  return ::SendMessage(W, WM_REC_FORWARD, Operation, Argument);
}

const CRecTape *CRecThread::tape() const {
  const MessageWnd *W = WndReady.load();
  return W ? &W->recTape() : nullptr;
}

int CRecThread::IsReady() const {
  const MessageWnd *W = WndReady.load();
  // WndReady stays set after the thread has ended, so the handle is what tells a running window
  // from a finished one.
  return W && Window.load() && W->isReady() ? 1 : 0;
}

int CRecThread::IsRecording() const { return tape() && tape()->IsRecording() ? 1 : 0; }
int CRecThread::IsReserveRecording() const { return tape() && tape()->IsReserveRecording() ? 1 : 0; }
int CRecThread::IsRequestedRecording() const { return tape() && tape()->IsRequestedRecording() ? 1 : 0; }
int CRecThread::IsReserveStarting() const { return tape() && tape()->IsReserveStarting() ? 1 : 0; }
DWORD CRecThread::GetElapsedMs() const { return tape() ? tape()->GetElapsedMs() : 0; }

} // namespace schedmgr
