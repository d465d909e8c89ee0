// The recording object's state, its published signals, the component it
// drives and the reports it makes. The start steps are in rec_tape_start.cpp,
// the end of a recording in rec_tape_end.cpp, the length measurement in
// tape_length.cpp.
#include "schedmgr/rec_tape.h"

#include "schedmgr/rec_messages.h"
#include "schedmgr/rec_time.h"
#include "schedmgr/res_text.h"

#include "lookup/qualtab/qualtab.h"
#include "vaultdb/vaultdb.h"

namespace schedmgr {

namespace {

// What a state publishes as "Recording Status" and tells the viewer.
struct StateSignals {
  DWORD Published;
  WPARAM ViewerMessage; // 0: none
  UINT LogId;
};

// REC_RESERVE_300 publishes 0 just as REC_IDLE does, so a reader of the published status sees no
// difference until 180 s before the start. LogId is used only together with a viewer message.
StateSignals signalsOf(DWORD State) {
  switch (State) {
  case REC_IDLE:
  case REC_RESERVE_300:
    return {0, 0, 0};
  case REC_RESERVE_180:
    return {0x100, REC_CONTROL_RESERVE_SOON, 6167};
  case REC_RESERVE_STARTING:
    return {0x110, REC_CONTROL_RESERVE_STARTING, 6144};
  case REC_RESERVE_RUNNING:
    return {0x111, REC_CONTROL_STARTED, 6145};
  case REC_REQUESTED_RUNNING:
    return {1, REC_CONTROL_STARTED, 6145};
  default:
    return {State, 0, 0};
  }
}

template <class T> void releaseInterface(T *&Pointer) {
  if (Pointer)
    Pointer->Release();
  Pointer = nullptr;
}

} // namespace

CRecTape::CRecTape(IRecApp &App) : App(App) {}

CRecTape::~CRecTape() { ReleaseCapgraph(); }

// ---- Component --------------------------------------------------------------

bool CRecTape::CreateCapgraph(HWND Window) {
  GUID Clsid{};
  if (QualtabGetQvxcomGUID(&Clsid) < 0 ||
      CoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IBaseFilter,
                       reinterpret_cast<void **>(&Component)) != S_OK) {
    Component = nullptr;
    Log.LogId(6151);
    return false;
  }
  // A component that is only half set up is released at once, so nothing
  // later mistakes it for a ready one.
  auto giveUp = [this](UINT Id) {
    Log.LogId(Id);
    releaseInterface(HardwareInfo);
    releaseInterface(Tuner);
    releaseInterface(Capgraph);
    releaseInterface(Component);
    return false;
  };
  if (Component->QueryInterface(IID_ICapgraph, reinterpret_cast<void **>(&Capgraph)) != S_OK) {
    Capgraph = nullptr;
    return giveUp(6152);
  }
  if (Component->QueryInterface(IID_IQvxlTVTuner, reinterpret_cast<void **>(&Tuner)) != S_OK) {
    Tuner = nullptr;
    return giveUp(6153);
  }
  const HRESULT Hardware = Component->QueryInterface(IID_IQvxlHardwareInfo, reinterpret_cast<void **>(&HardwareInfo));
  // This interface is optional: E_NOINTERFACE leaves the pointer null, and the hardware queries
  // then answer 0. Another failure means that the component itself is in trouble, so the set-up is
  // given up.
  if (Hardware != S_OK) {
    HardwareInfo = nullptr;
    if (Hardware != E_NOINTERFACE)
      return giveUp(6171);
  }
  if (Capgraph->InitCapgraph(Window, CAPGRAPH_CLIENT_RECORDER) != S_OK)
    return giveUp(6155);
  // Set only after full success. The database calls, the memo check and ExitGraph all use this
  // window later.
  ClientWindow = Window;
  return true;
}

// Each interface leaves its graph before it is released, and the component goes last because the
// others were obtained from it. The pointers are null afterwards, so the destructor may run this
// again after an explicit call.
void CRecTape::ReleaseCapgraph() {
  releaseInterface(HardwareInfo);
  if (Tuner) {
    Tuner->ExitGraph(ClientWindow);
    releaseInterface(Tuner);
  }
  if (Capgraph) {
    Capgraph->ExitCapgraph(CAPGRAPH_CLIENT_RECORDER);
    releaseInterface(Capgraph);
  }
  releaseInterface(Component);
}

DWORD CRecTape::GetHardwareValue1() {
  DWORD Value = 0;
  if (!HardwareInfo || HardwareInfo->GetHardwareValue1(&Value) != S_OK)
    return 0;
  return Value;
}

int CRecTape::IsChannelAvailable(DWORD Channel) {
  DWORD Available = 0;
  if (!HardwareInfo || HardwareInfo->IsChannelAvailable(Channel, &Available) != S_OK)
    return 0;
  return Available ? 1 : 0;
}

HRESULT CRecTape::CallReservedCapgraph1() {
  if (!Capgraph)
    return E_FAIL;
  return Capgraph->ReservedCapgraph1(0);
}

// Unsigned subtraction stays right when the tick count wraps after about 49.7 days: a start at
// 0xFFFFFF00 and a present count of 0x100 give 0x200, or 512 ms. The value has meaning only while
// a recording runs, since REC_IDLE sets StartTick to 0.
DWORD CRecTape::GetElapsedMs() const { return GetTickCount() - StartTick.load(); }

// ---- State ------------------------------------------------------------------

void CRecTape::ChangeRecStatus(DWORD Requested) {
  if (!Capgraph)
    return;
  Log.LogText("->CRecTape::ChangeRecStatus() ----------");
  const DWORD Current = status();
  DWORD Next = Requested;
  switch (Requested) {
  case REC_IDLE:
    // Going idle is a request, not a promise: a near reservation turns it into a waiting state.
    // The 180 s test comes first because such a start would pass the 300 s test too. Status and
    // ReservationID still describe the ending recording here, which lets the search skip it. An
    // unreadable database counts as nothing near.
    if (StartingNextReserveRecSoon(180).value_or(false))
      Next = REC_RESERVE_180;
    else if (StartingNextReserveRecSoon(300).value_or(false))
      Next = REC_RESERVE_300;
    break;
  case REC_RESERVE_300:
    // Each mask names the states that outrank the request. 0x28 matches every state but REC_IDLE,
    // so the early notice can only leave idle.
    if (Current & 0x28)
      Next = Current;
    break;
  case REC_RESERVE_180:
    // 0x0C matches REC_RESERVE_STARTING (0x24) and both running states (0x28 and 0x18), while
    // REC_RESERVE_300 (0x21) passes and moves on.
    if (Current & 0x0C)
      Next = Current;
    break;
  case REC_RESERVE_STARTING:
    if (Current & 0x08)
      Next = Current;
    break;
  default:
    break;
  }
  // Runs even when the state stays the same, so a repeated request sets the events again and, for
  // REC_RESERVE_180, looks up the next reservation afresh. Only the publishing below is limited to
  // real changes.
  enterState(Next);
  Log.LogText(formatText("rs(0x%x), m_RecStatus(0x%x)", {int64_t(Next), int64_t(Current)}));
  // The new state is visible before anyone hears of it.
  Status.store(Next);
  if (Next != Current) {
    const StateSignals Signals = signalsOf(Next);
    Capgraph->put_RecordingStatus(Signals.Published);
    if (Signals.ViewerMessage) {
      postToViewer(Signals.ViewerMessage, 0);
      Log.LogId(Signals.LogId);
    }
  }
  Log.LogText("<-CRecTape::ChangeRecStatus() ----------");
}

void CRecTape::enterState(DWORD State) {
  switch (State) {
  case REC_IDLE:
    // The ids are cleared here, so whatever needs the tape or the reservation, such as a memo line
    // or the end message, must be done before the change to REC_IDLE.
    Events.reset180();
    Events.reset300();
    RecordingMutex.release();
    Capgraph->put_RecordingTapeID(0);
    StartTick.store(0);
    TapeID = 0;
    ReservationID = 0;
    break;
  case REC_RESERVE_300:
    Events.reset180();
    Events.set300();
    RecordingMutex.release();
    break;
  case REC_RESERVE_180: {
    Events.set300();
    Events.set180();
    RecordingMutex.acquire();
    // Binds the object to the reservation about to start. If the lookup fails or finds nothing,
    // both ids become 0. REC_RESERVE_STARTING and REC_RESERVE_RUNNING change nothing here and
    // carry on with these ids, events and the mutex.
    NextReservations Found;
    GetFirstReserveID(Found);
    ReservationID = Found.First;
    TapeID = Found.FirstTape;
    Capgraph->put_RecordingTapeID(TapeID);
    break;
  }
  case REC_REQUESTED_RUNNING:
    RecordingMutex.acquire();
    break;
  default:
    break;
  }
}

// ---- Reservations -----------------------------------------------------------

DWORD CRecTape::GetFirstReserveID(NextReservations &Found) {
  Found = {};
  const int64_t Now = nowSeconds();
  // "No candidate" is its own state, never a far-away date.
  std::optional<int64_t> FirstStart, SecondStart;
  NextReservations Best;
  DWORD Id = 0;
  // Walks all reservations and keeps the two earliest future starts, in whatever order they come.
  // With A at 10:00, B at 9:00 and C at 9:30, B pushes A to second place and C then replaces A,
  // giving B and C. A locked table makes a call wait and repeat, which holds up the recording
  // thread meanwhile.
  DWORD Code = retryOnLock([&] { return KavoFirstReserve(ClientWindow, &Id, nullptr); });
  while (Code == 0 && Id != 0) {
    ReserveInfo *Info = nullptr;
    Code = retryOnLock([&] { return KavoGetReserveInfo(ClientWindow, Id, &Info); });
    if (Code != 0)
      break;
    KavoDateParts Start = Info->StartDate;
    Start.Second = 0;
    const int64_t At = localPartsToSeconds(Start);
    if (At > Now) {
      if (!FirstStart || At < *FirstStart) {
        if (FirstStart) {
          SecondStart = FirstStart;
          Best.Second = Best.First;
        }
        FirstStart = At;
        Best.First = Id;
        Best.FirstTape = Info->TapeID;
      } else if (!SecondStart || At < *SecondStart) {
        SecondStart = At;
        Best.Second = Id;
      }
    }
    KavoFreeReserve(ClientWindow, Info);
    const DWORD Current = Id;
    Code = retryOnLock([&] { return KavoNextReserve(ClientWindow, &Id, Current); });
  }
  if (Code != 0) {
    ReportDatabaseError(Code);
    return Code;
  }
  // Found was emptied at the top, so a first reservation without a tape looks to the caller like
  // no reservation at all, still with code 0.
  if (Best.First != 0 && Best.FirstTape != 0) {
    Found = Best;
    Log.LogText(formatText("CRecTape::GetFirstReserveID() success. [reserveID 1st(%u), 2nd(%u)]",
                           {int64_t(Best.First), int64_t(Best.Second)}));
  }
  return 0;
}

std::optional<bool> CRecTape::StartingNextReserveRecSoon(int Seconds) {
  Log.LogText("->CRecTape::StartingNextReserveRecSoon()");
  NextReservations Found;
  if (GetFirstReserveID(Found) != 0)
    return std::nullopt;
  DWORD Candidate = Found.First;
  // A reservation can be started ahead of its time and so still be the first future one. The
  // second then takes its place, or a recording would announce itself as the next.
  const DWORD Current = status();
  if (Candidate != 0 && Candidate == ReservationID &&
      (Current == REC_RESERVE_STARTING || Current == REC_RESERVE_RUNNING)) {
    Log.LogText("この予約は今実行中の予約だ");
    Candidate = Found.Second;
  }
  if (Candidate == 0) {
    Log.LogId(6086);
    return false;
  }
  ReserveInfo *Info = nullptr;
  const DWORD Code = retryOnLock([&] { return KavoGetReserveInfo(ClientWindow, Candidate, &Info); });
  if (Code != 0) {
    ReportDatabaseError(Code);
    return std::nullopt;
  }
  KavoDateParts Start = Info->StartDate;
  Start.Second = 0;
  // Seconds are dropped from the start, so one stored as 20:00:30 counts as 20:00:00 and is soon,
  // for 180, from 19:57:00 on.
  const bool Soon = nowSeconds() >= localPartsToSeconds(Start) - Seconds;
  KavoFreeReserve(ClientWindow, Info);
  Log.LogText("<-CRecTape::StartingNextReserveRecSoon()");
  return Soon;
}

DWORD CRecTape::GetFirstReserveChannel() {
  if (!Capgraph)
    return 0;
  NextReservations Found;
  if (GetFirstReserveID(Found) != 0 || Found.First == 0)
    return 0;
  TapeInfo *Info = nullptr;
  if (retryOnLock([&] { return KavoGetTapeInfoLight(ClientWindow, Found.FirstTape, &Info); }) != 0)
    return 0;
  const DWORD Channel = Info->Channel;
  KavoFreeTape(ClientWindow, Info);
  return Channel;
}

// ---- Operations of the scheduler --------------------------------------------

void CRecTape::NoticeReserveSoon() { ChangeRecStatus(REC_RESERVE_300); }

void CRecTape::WarnReserveSoon() {
  if (!Capgraph)
    return;
  // The viewer's recording gives way to the reservation. While it is still in state 0x18 the
  // change below leaves that state alone; EndRecording later asks for REC_IDLE, which becomes
  // REC_RESERVE_180 if the start is that near.
  if (IsRequestedRecording()) {
    Tuner->StopCapture1stStep();
    RequestedEnd.reset();
    MaximumEnd = 0;
    Log.LogId(6156);
  }
  ChangeRecStatus(REC_RESERVE_180);
}

void CRecTape::StopRecording() {
  // Only the first stop step. The second one, and the work on the tape, belong to EndRecording.
  if (IsRecording())
    Tuner->StopCapture1stStep();
}

int CRecTape::PrepareReserveStart() {
  if (!Capgraph)
    return 0;
  if (IsRecording()) {
    ReportMessage(2000, 0);
    AppendTapeMemo(2000, 0);
    return 0;
  }
  ChangeRecStatus(REC_RESERVE_STARTING);
  return 1;
}

int CRecTape::StartReserveRecording() {
  if (!Capgraph)
    return 0;
  if (IsRecording()) {
    ReportMessage(2000, 0);
    AppendTapeMemo(2000, 0);
    return 0;
  }
  return StartRecordingGraph() == 0 ? 1 : 0;
}

void CRecTape::CancelPreStart() {
  const DWORD Current = status();
  if (Current == REC_RESERVE_300 || Current == REC_RESERVE_180 || Current == REC_RESERVE_STARTING)
    ChangeRecStatus(REC_IDLE);
}

void CRecTape::SetRequestedEndTime(int64_t Time) {
  const std::string When = resTime(303, Time);
  // A time that has already come is refused and an earlier accepted end stays in force. A
  // recording need not run yet: OnEncodeStarted keeps an end that was set before it.
  if (Time <= nowSeconds()) {
    Log.LogText(resFormat(6170, {When}));
    return;
  }
  RequestedEnd = Time;
  Log.LogText(resFormat(6169, {When}));
}

void CRecTape::StopRequestedRecording() {
  if (!IsRequestedRecording())
    return;
  Tuner->StopCapture1stStep();
  RequestedEnd.reset();
  MaximumEnd = 0;
}

void CRecTape::CheckRequestedEndTime() {
  // The running test also protects MaximumEnd, which is a length in seconds until OnEncodeStarted
  // turns it into a moment. Whichever of the two ends comes first stops the recording.
  if (!RequestedEnd || !IsRecording() || IsReserveRecording())
    return;
  const int64_t Now = nowSeconds();
  if (*RequestedEnd <= Now || MaximumEnd <= Now)
    StopRequestedRecording();
}

// ---- Reports ----------------------------------------------------------------

HWND CRecTape::viewerWindow() {
  HWND Viewer = nullptr;
  // Asked anew for each message, since the viewer may close or restart at any time; IsWindow drops
  // a handle whose window is gone.
  if (!Capgraph || Capgraph->get_Hwnd(&Viewer, CAPGRAPH_CLIENT_VIEWER) != S_OK || !Viewer || !IsWindow(Viewer))
    return nullptr;
  return Viewer;
}

void CRecTape::postToViewer(WPARAM What, LPARAM Value) {
  if (HWND Viewer = viewerWindow())
    PostMessage(Viewer, WM_REC_CONTROL, What, Value);
}

void CRecTape::postToMain(UINT Message, WPARAM W, LPARAM L) {
  if (HWND Main = App.mainWindow())
    PostMessage(Main, Message, W, L);
}

void CRecTape::NotifyViewerRecordingEnded(DWORD EndCode) {
  // Must be called before the change to REC_IDLE, because the state decides which of the two
  // messages is sent.
  HWND Viewer = viewerWindow();
  if (!Viewer)
    return;
  // A reservation in hand (also one whose start failed) ends as a
  // reservation for the viewer.
  const bool Reservation = (status() & 0x20) != 0;
  PostMessage(Viewer, WM_REC_CONTROL, Reservation ? REC_CONTROL_RESERVE_ENDED : REC_CONTROL_ENDED,
              LPARAM(EndCode));
  Log.LogId(Reservation ? 6146 : 6147);
}

void CRecTape::ReportMessage(UINT Id, DWORD Argument) {
  // States 0x22, 0x24 and 0x28 send a notice to the main window. A viewer's recording (0x18) and
  // the early wait (0x21) get only a log line.
  if (IsReserveStarting() || IsReserveRecording()) {
    postToMain(WM_ERROR_NOTICE, Id, LPARAM(Argument));
    return;
  }
  Log.LogText(resFormat(Id, {int64_t(Argument)}));
}

void CRecTape::ReportDatabaseError(DWORD Code) { postToMain(WM_LOG_ERROR, Code, 0); }

std::string CRecTape::joinMemo(const std::string &Line, const std::string &Old) {
  std::string Memo = Line + "\r\n" + Old;
  if (Memo.size() <= MemoLimit)
    return Memo;
  // If byte 4096 is the second byte of a character that began at 4095, the cut moves back to 4095
  // and the whole character goes. The new line stands first, so it is old text that is lost.
  size_t Cut = MemoLimit;
  // Never end inside a character: step back over continuation bytes.
  while (Cut > 0 && (static_cast<unsigned char>(Memo[Cut]) & 0xC0) == 0x80)
    --Cut;
  Memo.resize(Cut);
  return Memo;
}

void CRecTape::AppendTapeMemo(UINT Id, DWORD Argument) {
  if (!IsWindow(ClientWindow) || TapeID == 0)
    return;
  TapeInfo *Info = nullptr;
  if (retryOnLock([&] { return KavoGetTapeInfo(ClientWindow, TapeID, &Info); }) != 0)
    return;
  // The old memo is copied into the new string before the tape record is freed.
  const std::string Memo = joinMemo(resFormat(Id, {int64_t(Argument)}), Info->Memo ? Info->Memo : "");
  KavoFreeTape(ClientWindow, Info);
  retryOnLock([&] { return KavoSetTapeMemo(ClientWindow, TapeID, Memo.c_str()); });
}

void CRecTape::markTapeFailed() {
  // Neither result is checked, so a refused write does not keep the recording from ending.
  retryOnLock([&] { return KavoSetTapeLength(ClientWindow, TapeID, 0); });
  retryOnLock([&] { return KavoSetTapeStatus(ClientWindow, TapeID, 9); });
}

} // namespace schedmgr
