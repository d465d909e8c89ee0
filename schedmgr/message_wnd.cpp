/*
 * Drives a recording from window messages. A timer started in OnCreate calls DBInitialize until
 * the database accepts the registration, and the capture component is then set up; two atomic
 * flags record how far this got, and the handlers check both before they touch the recording
 * object. Errors end a recording either at once through EndRecording or in two steps: requestStop
 * stores a code and asks the main window for a stop, and the encoder's later notice 2 ends the
 * recording with that code.
 */
#include "schedmgr/message_wnd.h"

#include "schedmgr/rec_messages.h"
#include "schedmgr/res_text.h"

#include "vaultdb/vaultdb.h"

namespace schedmgr {

namespace {

constexpr DWORD ManagerClientType = 4;
constexpr DWORD DiskFullCode = 2012;

} // namespace

MessageWnd::MessageWnd(IRecApp &App) : App(App), Tape(App) {}

BOOL MessageWnd::createWindow() {
  return CreateEx(WS_EX_TOOLWINDOW, nullptr, "MessageWnd", 0, 0, 0, 0, 0, nullptr, nullptr);
}

// Blocks the creating thread, polling every 10 ms, until a main window exists. The database work
// is left to the timer, so window creation does not wait for it and the first attempt comes about
// one second later.
int MessageWnd::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CWnd::OnCreate(lpCreateStruct) == -1)
    return -1;
  // The main window takes this window's notices and failure report.
  while (!App.mainWindow())
    Sleep(10);
  SetProp(m_hWnd, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  Log.LogText("Set DBINIT-TIMER");
  SetTimer(DatabaseTimer, DatabaseRetryMs);
  return 0;
}

void MessageWnd::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != DatabaseTimer) {
    CWnd::OnTimer(nIDEvent);
    return;
  }
  // Killed first, which makes each tick a single shot however long the attempt takes. It is armed
  // again only while registration is refused; a failed component set-up leaves Registered true and
  // is not retried here.
  KillTimer(DatabaseTimer);
  if (DBInitialize() == 0 && !databaseRegistered())
    SetTimer(DatabaseTimer, DatabaseRetryMs);
}

int MessageWnd::DBInitialize() {
  Log.LogText("Start DBInitilize()");
  if (!databaseRegistered()) {
    Log.LogText("Start KavoDBInitialize()");
    const DWORD Code = KavoDBInitialize(m_hWnd, ManagerClientType);
    Log.LogText("End KavoDBInitialize()");
    if (Code != 0) {
      Log.LogId(6073);
      return 0;
    }
    Log.LogId(6072);
    // Set before the component is built, so that OnDestroy closes the database even when
    // CreateCapgraph fails.
    Registered.store(true);
    if (!Tape.CreateCapgraph(m_hWnd)) {
      Log.LogId(6132);
      if (HWND Main = App.mainWindow(); Main && IsWindow(Main))
        ::PostMessage(Main, WM_REC_INIT_FAILED, 0, 0);
      return 0;
    }
    Ready.store(true);
    Log.LogId(6131);
  }
  Log.LogText("End DBInitilize. (Illegual)");
  return 1;
}

// Undoes the set-up in reverse, component before database. Each flag is tested on its own, so a
// window destroyed after a partial set-up releases just what it acquired.
void MessageWnd::OnDestroy() {
  CWnd::OnDestroy();
  KillTimer(DatabaseTimer);
  if (componentReady()) {
    Log.LogId(6136);
    // Cleared before the release, so isReady already answers false while the component is being
    // taken down.
    Ready.store(false);
    Tape.ReleaseCapgraph();
    Log.LogId(6134);
  }
  if (databaseRegistered()) {
    Log.LogId(6079);
    Log.LogId(KavoDBClose(m_hWnd) == 0 ? 6077 : 6078);
    Registered.store(false);
  }
  Log.LogId(6115);
}

LRESULT MessageWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case KAVO_MSG_NOTICE:
    if (HWND Main = App.mainWindow())
      ::PostMessage(Main, KAVO_MSG_NOTICE, wParam, lParam);
    return 0;
  case WM_REC_CONTROL:
    return onRecControl(wParam, lParam);
  case WM_ENCODE_NOTIFY:
    onEncodeNotify(wParam, lParam);
    return 0;
  case WM_WRITER_NOTIFY:
    onWriterNotify(wParam, lParam);
    return 0;
  case WM_GRAPH_ABORT:
    onGraphAbort();
    return 0;
  case WM_REC_FORWARD:
    return onForward(wParam, lParam);
  default:
    return CWnd::WindowProc(message, wParam, lParam);
  }
}

// Until the component is ready the recording object holds no interfaces:
// requests are refused and notices dropped without touching it.
LRESULT MessageWnd::onRecControl(WPARAM What, LPARAM Value) {
  switch (What) {
  case REC_CONTROL_RECORD_NOW:
    Log.LogId(6137);
    return isReady() ? LRESULT(Tape.StartRequestedRecording()) : LRESULT(START_INIT_GRAPH);
  case REC_CONTROL_SET_END:
    Log.LogId(6138);
    if (isReady())
      Tape.SetRequestedEndTime(int64_t(Value));
    return 0;
  case REC_CONTROL_STOP:
    Log.LogId(6139);
    if (isReady())
      Tape.StopRequestedRecording();
    return 0;
  default:
    return 0;
  }
}

// The code is stored before the post, so it is in place when encoder notice 2 reads it. A second
// request before that notice replaces the first code.
void MessageWnd::requestStop(DWORD EndCode) {
  PendingEndCode = EndCode;
  if (HWND Main = App.mainWindow())
    ::PostMessage(Main, WM_STOP_REQUEST, 0, 0);
}

void MessageWnd::onEncodeNotify(WPARAM What, LPARAM Value) {
  if (!isReady())
    return;
  const DWORD Argument = DWORD(Value);
  switch (What) {
  case 1:
    Log.LogId(6140);
    // Drops the code of an earlier recording; otherwise a normal stop after a recording that had
    // failed would again report, say, END_ENCODER_ERROR_STOPPED.
    PendingEndCode = 0;
    Tape.OnEncodeStarted();
    return;
  case 2:
    Log.LogId(6141);
    Tape.EndRecording(PendingEndCode, 0);
    return;
  case 3:
    Log.LogId(6142);
    requestStop(END_ENCODER_ERROR_STOPPED);
    return;
  case 4:
    Log.LogId(6150);
    Tape.EndRecording(END_ENCODER_4, 0);
    return;
  case 5:
    Log.LogId(6168);
    Tape.EndRecording(END_ENCODER_5, 0);
    return;
  case 255:
    Log.LogText(resFormat(6143, {int64_t(Argument)}));
    Tape.EndRecording(END_ENCODER_CODE, Argument);
    return;
  default:
    return;
  }
}

void MessageWnd::onWriterNotify(WPARAM What, LPARAM Value) {
  if (!isReady())
    return;
  const DWORD Argument = DWORD(Value);
  // Argument 2012 asks for a stop and ends later as END_DISK_FULL_STOPPED, while 5, for example,
  // ends at once as END_WRITE_ERROR with 5 passed along.
  if (What == 1) {
    Log.LogText(resFormat(6165, {int64_t(Argument)}));
    // A full disk ends the recording normally: what was written is kept.
    if (Argument == DiskFullCode)
      requestStop(END_DISK_FULL_STOPPED);
    else
      Tape.EndRecording(END_WRITE_ERROR, Argument);
    return;
  }
  if (What == 2) {
    Log.LogText(resFormat(6166, {int64_t(Argument)}));
    Tape.EndRecording(END_WRITER_2, Argument);
  }
}

void MessageWnd::onGraphAbort() {
  if (!isReady())
    return;
  Log.LogId(6142);
  requestStop(END_GRAPH_ABORT);
}

LRESULT MessageWnd::onForward(WPARAM Operation, LPARAM Argument) {
  // Until set-up completes every operation answers 0, which reads the same as a 0 returned by the
  // recording object.
  if (!isReady())
    return 0;
  switch (Operation) {
  case FORWARD_NOTICE_RESERVE_SOON:
    Tape.NoticeReserveSoon();
    return 0;
  case FORWARD_WARN_RESERVE_SOON:
    Tape.WarnReserveSoon();
    return 0;
  case FORWARD_STOP_RECORDING:
    Tape.StopRecording();
    return 0;
  case FORWARD_PREPARE_RESERVE_START:
    return Tape.PrepareReserveStart();
  case FORWARD_START_RESERVE_RECORDING:
    return Tape.StartReserveRecording();
  case FORWARD_CANCEL_PRE_START:
    Tape.CancelPreStart();
    return 0;
  case FORWARD_CHECK_REQUESTED_END_TIME:
    Tape.CheckRequestedEndTime();
    return 0;
  case FORWARD_MEASURE_TAPE_LENGTH:
    return Tape.MeasureTapeLength(DWORD(Argument));
  case FORWARD_NOTIFY_VIEWER_RECORDING_ENDED:
    Tape.NotifyViewerRecordingEnded(DWORD(Argument));
    return 0;
  case FORWARD_GET_HARDWARE_VALUE1:
    return Tape.GetHardwareValue1();
  case FORWARD_IS_CHANNEL_AVAILABLE:
    return Tape.IsChannelAvailable(DWORD(Argument));
  case FORWARD_GET_FIRST_RESERVE_CHANNEL:
    return Tape.GetFirstReserveChannel();
  case FORWARD_CALL_RESERVED_CAPGRAPH1:
    return Tape.CallReservedCapgraph1();
  case FORWARD_ON_CRITICAL_RESUME:
    Tape.OnCriticalResume(Argument != 0);
    return 0;
  default:
    return 0;
  }
}

} // namespace schedmgr
