#include "setup/areasetup/scan_thread.h"

#include "setup/areasetup/auto_tune_messages.h"

namespace areasetup {

DWORD WINAPI ScanThread::threadMain(LPVOID Parameter) {
  auto *Self = static_cast<ScanThread *>(Parameter);
  Self->Engine->Run();
  // The page handles the result first and then stops the thread; until then
  // the thread and its event stay, so a new start cannot overlap this one.
  WaitForSingleObject(Self->StopEvent, INFINITE);
  ResetEvent(Self->StopEvent);
  return 0;
}

HRESULT ScanThread::start(CAutoTuneSweep &E) {
  if (Thread)
    return S_OK;
  StopEvent = CreateEvent(nullptr, TRUE, FALSE, AutoTuneStopEventName);
  if (!StopEvent)
    return E_FAIL;
  Engine = &E;
  DWORD Id = 0;
  Thread = CreateThread(nullptr, 0, threadMain, this, 0, &Id);
  if (!Thread) {
    HRESULT R = HRESULT_FROM_WIN32(GetLastError());
    CloseHandle(StopEvent);
    StopEvent = nullptr;
    return R;
  }
  return S_OK;
}

void ScanThread::stop() {
  if (!Thread)
    return;
  SetEvent(StopEvent);
  WaitForSingleObject(Thread, INFINITE);
  CloseHandle(Thread);
  CloseHandle(StopEvent);
  Thread = nullptr;
  StopEvent = nullptr;
}

} // namespace areasetup
