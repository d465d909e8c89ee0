// CRecThread: the manager's recording thread, a user-interface thread with
// OLE whose only window is MessageWnd. The UI thread reaches the recording
// object only through this object: operations that change state are sent to
// the window and run on the recording thread; the predicates and the elapsed
// time read atomic copies. No lock is held across a send, so the recording
// thread may send its end message to the UI thread at any time.
#pragma once

#include "schedmgr/log_file.h"
#include "schedmgr/message_wnd.h"
#include "schedmgr/rec_app.h"

#include "platform/mfc/mfc.h"

#include <atomic>
#include <memory>

namespace schedmgr {

class CRecThread : public CWinThread {
public:
  // Started with start(); the owner deletes the object after
  // CloseRecordingWindow and waitForEnd.
  explicit CRecThread(IRecApp &App);
  ~CRecThread() override;

  // Starts the thread at above-normal priority.
  bool start();
  // Waits until the thread has ended (after CloseRecordingWindow).
  void waitForEnd();

  BOOL InitInstance() override;
  int ExitInstance() override;

  int CloseRecordingWindow();
  int IsReady() const;
  HWND messageWindow() const { return Window.load(); }

  void NoticeReserveSoon() { forward(FORWARD_NOTICE_RESERVE_SOON); }
  void WarnReserveSoon() { forward(FORWARD_WARN_RESERVE_SOON); }
  void StopRecording() { forward(FORWARD_STOP_RECORDING); }
  int PrepareReserveStart() { return int(forward(FORWARD_PREPARE_RESERVE_START)); }
  int StartReserveRecording() { return int(forward(FORWARD_START_RESERVE_RECORDING)); }
  void CancelPreStart() { forward(FORWARD_CANCEL_PRE_START); }
  void CheckRequestedEndTime() { forward(FORWARD_CHECK_REQUESTED_END_TIME); }
  DWORD MeasureTapeLength(DWORD TapeID) { return DWORD(forward(FORWARD_MEASURE_TAPE_LENGTH, TapeID)); }
  void NotifyViewerRecordingEnded(DWORD EndCode) { forward(FORWARD_NOTIFY_VIEWER_RECORDING_ENDED, EndCode); }
  DWORD GetHardwareValue1() { return DWORD(forward(FORWARD_GET_HARDWARE_VALUE1)); }
  int IsChannelAvailable(DWORD Channel) { return int(forward(FORWARD_IS_CHANNEL_AVAILABLE, Channel)); }
  DWORD GetFirstReserveChannel() { return DWORD(forward(FORWARD_GET_FIRST_RESERVE_CHANNEL)); }
  HRESULT CallReservedCapgraph1() { return HRESULT(forward(FORWARD_CALL_RESERVED_CAPGRAPH1)); }
  void OnCriticalResume(bool Critical) { forward(FORWARD_ON_CRITICAL_RESUME, Critical ? 1 : 0); }

  int IsRecording() const;
  int IsReserveRecording() const;
  int IsRequestedRecording() const;
  int IsReserveStarting() const;
  DWORD GetElapsedMs() const;

private:
  LRESULT forward(RecForward Operation, LPARAM Argument = 0);
  const CRecTape *tape() const;

  IRecApp &App;
  CLogFile Log;
  // Made on the recording thread, deleted with this object, so the
  // predicates may read it for as long as this object lives.
  std::unique_ptr<MessageWnd> Wnd;
  std::atomic<MessageWnd *> WndReady{nullptr};
  std::atomic<HWND> Window{nullptr};
  bool OleStarted = false;
};

} // namespace schedmgr
