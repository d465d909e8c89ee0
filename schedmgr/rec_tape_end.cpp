// A recording that runs and ends: the encoder's start notice, every end,
// and what an end writes into the tape and tells the others.
#include "schedmgr/rec_tape.h"

#include "schedmgr/end_codes.h"
#include "schedmgr/rec_messages.h"
#include "schedmgr/rec_time.h"
#include "schedmgr/res_text.h"

#include "vaultdb/vaultdb.h"

namespace schedmgr {

void CRecTape::OnEncodeStarted() {
  if (!Capgraph)
    return;
  App.raiseRecordingPriority();
  if (Tuner->StartCapture2ndStep() != S_OK) {
    failStart(END_FAILED);
    App.restoreRecordingPriority();
    return;
  }
  if (IsReserveStarting()) {
    ChangeRecStatus(REC_RESERVE_RUNNING);
  } else {
    MaximumEnd = nowSeconds() + MaximumEnd;
    if (!RequestedEnd)
      RequestedEnd = MaximumEnd;
    ChangeRecStatus(REC_REQUESTED_RUNNING);
  }
  StartTick.store(GetTickCount());
}

// The stream could not be started after the tape was opened: nothing was
// recorded. A reservation keeps its tape, marked failed, and ends through the
// main window like any reservation recording, so the scheduler is never left
// bound to a tape that is gone; the viewer's new tape is deleted and the
// viewer hears that its recording ended.
void CRecTape::failStart(DWORD EndCode) {
  ReportMessage(2503, 0);
  const bool Reservation = IsReserveStarting();
  const DWORD Tape = TapeID;
  // The writer closes the tape first, so its closing stamps do not
  // overwrite the failure.
  DWORD Ignored = 0;
  Tuner->StopCapture2ndStep(&Ignored);
  Tuner->ExitGraph(ClientWindow);
  Capgraph->put_RecordingTapeID(0);
  if (Reservation) {
    AppendTapeMemo(2503, 0);
    markTapeFailed();
    if (HWND Main = App.mainWindow())
      SendMessage(Main, WM_RESERVE_REC_ENDED, ReservationID, LPARAM(EndCode));
  } else {
    KavoDeleteTape(ClientWindow, Tape, 0);
    NotifyViewerRecordingEnded(EndCode);
  }
  ChangeRecStatus(REC_IDLE);
}

void CRecTape::EndRecording(DWORD EndCode, DWORD Argument) {
  if (!IsRecording()) {
    App.restoreRecordingPriority();
    return;
  }
  if (!Resuming) {
    DWORD Ignored = 0;
    Tuner->StopCapture2ndStep(&Ignored);
  }
  Tuner->ExitGraph(ClientWindow);
  Capgraph->put_RecordingTapeID(0);
  if (!isNormalEnd(EndCode)) {
    markTapeFailed();
  } else if (const DWORD Length = MeasureTapeLength(TapeID); Length > 0) {
    StoreTapeLength(Length);
  }
  ReportEndCode(EndCode, Argument);
  if (IsReserveRecording()) {
    // The main window's handler calls NotifyViewerRecordingEnded back on
    // this thread while this send waits: a waiting sender serves messages
    // sent to it.
    if (HWND Main = App.mainWindow())
      SendMessage(Main, WM_RESERVE_REC_ENDED, ReservationID, LPARAM(EndCode));
  } else {
    NotifyViewerRecordingEnded(EndCode);
  }
  ChangeRecStatus(REC_IDLE);
  if (HWND Dialog = App.mainDialog(); Dialog && IsWindow(Dialog))
    PostMessage(Dialog, WM_SETMESSAGESTRING, IDLE_PROMPT, 0);
  postToMain(WM_BACK_TO_STANDBY, 0, 0);
  App.restoreRecordingPriority();
}

void CRecTape::ReportEndCode(DWORD EndCode, DWORD Argument) {
  const EndCodeReport *Report = endCodeReport(EndCode);
  if (!Report)
    return;
  if (Report->ReportsError)
    ReportDatabaseError(Argument);
  if (Report->Message)
    ReportMessage(Report->Message, Argument);
  if (Report->Memo)
    AppendTapeMemo(Report->Memo, Argument);
}

void CRecTape::StoreTapeLength(DWORD Length) {
  Log.LogText(resFormat(6019, {int64_t(Length)}));
  if (Length == 0) {
    ReportMessage(3523, 0);
    return;
  }
  const DWORD Code = retryOnLock([&] { return KavoSetTapeLength(ClientWindow, TapeID, Length); });
  if (Code == 0)
    return;
  ReportDatabaseError(Code);
  ReportMessage(3523, 0);
  Log.LogId(6061);
}

void CRecTape::OnCriticalResume(bool Critical) {
  if (!Capgraph)
    return;
  Resuming = true;
  Capgraph->ReservedCapgraph2(Critical ? 1 : 0, 0);
  // Only a running recording gets the memo line: a reservation that is
  // merely imminent keeps its tape untouched.
  if (Critical && IsRecording())
    AppendTapeMemo(2103, 0);
  if (Critical)
    EndRecording(END_CRITICAL_RESUME, 0);
  Resuming = false;
  if (!Critical)
    return;
  ChangeRecStatus(REC_IDLE);
  HANDLE Viewer = OpenMutex(SYNCHRONIZE, FALSE, "tvdeck");
  if (!Viewer)
    return;
  // Held by another process: the viewer runs and waits for the signal.
  const DWORD Waited = WaitForSingleObject(Viewer, 0);
  if (Waited == WAIT_TIMEOUT)
    Events.setResumed();
  else if (Waited == WAIT_OBJECT_0 || Waited == WAIT_ABANDONED)
    ReleaseMutex(Viewer);
  CloseHandle(Viewer);
}

} // namespace schedmgr
