// Recording requests: the viewer never records itself. The record commands
// find (or start) the timer recording manager, hand the TV hardware over and
// ask the manager's recording window to record; the manager's answers and
// notices arrive as WM_REC_CONTROL and move the view between TV, its own
// recording and the recordings the manager makes by timer.
#include "tvdeck/view/child_view.h"

#include "tvdeck/app/rerar_app.h"
#include "tvdeck/view/rec_end_dlg.h"
#include "tvdeck/view/rec_plan.h"
#include "tvdeck/view/view_ids.h"

#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <cstdio>

namespace tvdeck {

namespace {

constexpr UINT RecRequestDelayMs = 0;
constexpr UINT WaitManagerMs = 100;
constexpr UINT RecEndWatchMs = 5000;
constexpr UINT RecStopWatchMs = 30000;
constexpr UINT RecLengthMs = 1000;
constexpr UINT FilmRefreshMs = 1000;
constexpr UINT SlipOnRecordMs = 1000;
// The end watch lets a recording outlive its planned end this long before
// the view stops it itself: the manager ends it at its end on its own.
constexpr int64_t RecEndGraceSeconds = 5000;
// How the end time dialog writes the longest allowed end (strftime style).
constexpr UINT IdsLimitTimeFormat = 62023;
constexpr DWORD NoTime = 0xFFFFFFFF;

int64_t now() { return CTime::GetCurrentTime().GetTime(); }

int secondOfDay(int64_t Time) {
  const CTime T(Time);
  return T.GetHour() * 3600 + T.GetMinute() * 60 + T.GetSecond();
}

} // namespace

// ---- Commands ----------------------------------------------------------------

void CChildView::OnRec() {
  CRerarApp &App = theDeck();
  if (App.m_bRecording) {
    RecStop();
    return;
  }
  armTimer(TimerRecRequest, RecRequestDelayMs, m_nRecReqTimer);
  if (!App.m_bCanPreviewWhenRecording)
    vwPlaySlip(SlipOnRecordMs);
}

void CChildView::OnUpdateRec(CCmdUI *pCmdUI) {
  CRerarApp &App = theDeck();
  if (!App.m_bRecording) {
    pCmdUI->SetText(App.apLoadText(IdsRecord).c_str());
    pCmdUI->Enable(vwIsTVOperable());
    return;
  }
  pCmdUI->SetText(App.apLoadText(IdsStopRecording).c_str());
  pCmdUI->Enable(App.m_nDeck == 0 && !App.m_bRsvRecording && !App.m_bRsvSoon && !App.m_bRsvStarting);
}

void CChildView::OnRecStart() {
  CRerarApp &App = theDeck();
  if (App.m_bRsvSoon || App.m_bRsvStarting || App.m_bRsvRecording || App.m_bRecording || App.m_nDeck == 1) {
    vwShowRefusal();
    return;
  }
  armTimer(TimerRecRequest, RecRequestDelayMs, m_nRecReqTimer);
}

// The stop commands stop the viewer's own recording once its tape has been
// seen growing; before that they do nothing.
void CChildView::OnRecStop() {
  CRerarApp &App = theDeck();
  if (!App.m_bRecording) {
    vwShowRefusal();
    Gui.StopLit = false;
    return;
  }
  if (App.m_bRecConfirmed)
    RecStop();
}

void CChildView::OnStop() {
  CRerarApp &App = theDeck();
  if (App.m_nDeck == 1) {
    if (!App.m_bPlaying)
      vwShowRefusal();
    return; // stopping a capsule comes with deck B's playback
  }
  const bool TimerRecording = App.m_bRsvRecording || App.m_bRsvSoon || App.m_bRsvStarting;
  if (!App.m_bRecording || TimerRecording) {
    vwShowRefusal();
    return;
  }
  if (App.m_bRecConfirmed)
    RecStop();
}

void CChildView::OnStopRec() {
  CRerarApp &App = theDeck();
  if (App.m_nDeck == 1 || !App.m_bRecording || App.m_bRsvRecording || App.m_bRsvSoon || App.m_bRsvStarting) {
    vwShowRefusal();
    return;
  }
  if (App.m_bRecConfirmed)
    RecStop();
}

void CChildView::OnRecStopNow() { RecStop(); }

LRESULT CChildView::OnRecEnd(WPARAM, LPARAM) {
  RecStop();
  return 1;
}

LRESULT CChildView::OnRecElapsed(WPARAM, LPARAM lParam) {
  theDeck().m_dwRecElapsed = DWORD(lParam);
  Gui.UpperTime = DWORD(lParam);
  return 0;
}

LRESULT CChildView::OnDefTapeChange(WPARAM wParam, LPARAM lParam) {
  CRerarApp &App = theDeck();
  App.apTrace("OnDefTapeChange(%d, %d)\n", int(wParam), int(lParam));
  if (App.m_bRecording)
    return 0;
  App.m_nRecQuality = int(wParam);
  vwUpdateRecordableTime();
  Invalidate();
  return 1;
}

LRESULT CChildView::OnDeckToggleMsg(WPARAM, LPARAM) {
  if (theDeck().m_bRsvRecording)
    RsvDeck();
  // The deck switch itself comes with deck B's playback.
  return 0;
}

BOOL CChildView::OnQueryEndSession() {
  CWnd::OnQueryEndSession();
  return !theDeck().m_bRecording;
}

LRESULT CChildView::OnRecControlMsg(WPARAM wParam, LPARAM lParam) { return OnRecControl(wParam, lParam); }

// ---- The request ---------------------------------------------------------------

// Runs after the command's message: the manager is found or started first.
void CChildView::onRecRequestTimer() {
  CRerarApp &App = theDeck();
  killTimer(m_nRecReqTimer);
  if (App.apStartSchedmgr() && !m_nWaitRMTimer)
    armTimer(TimerWaitManager, WaitManagerMs, m_nWaitRMTimer);
}

// Polls until the manager's recording window has registered with the
// component; the window stays live meanwhile.
void CChildView::onWaitManagerTimer() {
  m_nRMReady = managerWindow() ? 1 : 0;
  if (m_nRMReady != 1)
    return;
  killTimer(m_nWaitRMTimer);
  RecStart();
}

HWND CChildView::managerWindow() {
  ICapgraph *Capgraph = theDeck().capgraph().capgraph();
  HWND Manager = nullptr;
  if (!Capgraph || Capgraph->get_Hwnd(&Manager, CAPGRAPH_CLIENT_RECORDER) != S_OK)
    return nullptr;
  return Manager;
}

void CChildView::RecStart() {
  CRerarApp &App = theDeck();
  App.apTrace("★CChildView::RecStart()\n");
  const HWND Manager = managerWindow();
  if (!Manager) {
    App.apMessageBox(IdsManagerNotStarted, 0);
    return;
  }
  const bool Preview = App.m_bCanPreviewWhenRecording;
  if (!Preview) {
    // The hardware cannot show TV while it records: give it up first.
    if (FAILED(vwExitTV()))
      return;
    vwSetDisplayMode(2);
  }
  App.m_dwRecTapeID = 0;
  Invalidate();
  App.m_bRecRequesting = true;
  App.m_bSlipArranged = true;
  vwShowRecRequestMark();

  // Sent when TV was given up, so that a refusal can bring it back at once.
  LRESULT Answer = 0;
  if (!Preview)
    Answer = ::SendMessage(Manager, WM_REC_CONTROL, RecControlRecordNow, LPARAM(App.m_nRecQuality));
  else
    ::PostMessage(Manager, WM_REC_CONTROL, RecControlRecordNow, LPARAM(App.m_nRecQuality));
  App.apTrace("RecStart: request 0x%08x\n", unsigned(Answer));
  if (Answer != 0) {
    App.m_bRecRequesting = false;
    App.m_bRecording = false;
    HRESULT Result = CreateTVGraph(App.m_hGraphOwner);
    if (SUCCEEDED(Result)) {
      RECT Client{};
      ::GetClientRect(App.m_hVideoParent, &Client);
      Result = vwStartTV(App.m_hVideoParent, App.m_hGraphOwner, Client);
    }
    if (FAILED(Result)) {
      App.m_bPlaying = false;
      vwExitTV();
      return;
    }
    Video.Invalidate();
    vwHideOsdMark();
    App.apMessageBox(IdsTvNotRestarted, 0);
    return;
  }

  App.m_bRecording = true;
  App.m_bRecRequested = true;
  App.m_bRecConfirmed = false;
  App.m_bRecRequesting = false;
  setRecLook(true);
  App.m_bRecIndicator = true;
  Gui.ChannelButtons = false;
  Gui.RecButtonMode = 1;

  ICapgraph *Capgraph = App.capgraph().capgraph();
  DWORD MaxSeconds = 0;
  if (Capgraph)
    Capgraph->get_MAXRecordingTime(&MaxSeconds);
  DWORD Recordable = 0;
  if (!App.m_TapeQueries.apGetRecordableTime(nullptr, &Recordable))
    return; // it records on without a planned end
  App.m_dwRecordableTime = Recordable;
  const DWORD Allowed = std::min<uint64_t>(Recordable, uint64_t(MaxSeconds) * 1000);
  Gui.LowerTime = Allowed;
  Gui.Blink = true;
  App.m_RecPlan = RecPlan::started(now(), Allowed);
  App.apTrace("RecStart: planned end in %u s\n", unsigned(App.m_RecPlan.Length));

  killTimer(m_nRecEndTimer);
  armTimer(TimerRecEndWatch, RecEndWatchMs, m_nRecEndTimer);
  armTimer(TimerRecLength, RecLengthMs, m_nRecLenTimer);
  Invalidate();
}

void CChildView::onRecEndWatch() {
  CRerarApp &App = theDeck();
  App.apTrace("録画終了タイマー ON\n");
  if (now() <= App.m_RecPlan.End + RecEndGraceSeconds)
    return;
  killTimer(m_nRecEndTimer);
  PostMessage(WM_COMMAND, ID_REC_STOP, 0);
}

void CChildView::RecStop() {
  CRerarApp &App = theDeck();
  App.apTrace("★CChildView::RecStop()\n");
  if (!App.m_bRecording)
    return;
  const HWND Manager = managerWindow();
  if (!Manager) {
    // The manager has gone and no end notice will come: the recording ends
    // here as one that got no answer, which brings TV and the look back.
    App.apTrace("RecStop: no manager\n");
    OnRecControl(RecControlEnded, LPARAM(RecEndNoAnswer));
    return;
  }
  ::PostMessage(Manager, WM_REC_CONTROL, RecControlStop, 0);
  App.apTrace("録画終了メッセージ送信完了\n");
  vwShowRecStopMark();
  if (App.m_bCanPreviewWhenRecording)
    App.m_dwRecTapeID = 0;
  else
    Gui.RecButtonEnabled = false;
  // Watched on every model: a posted request the manager could not carry
  // out is never answered, and without the watch such a recording could be
  // neither stopped nor left.
  if (!m_nRecStopTimer) {
    App.apTrace("録画終了監視タイマー発動\n");
    armTimer(TimerRecStopWatch, RecStopWatchMs, m_nRecStopTimer);
  }
}

// No answer to the stop request: the view ends the recording itself.
void CChildView::onRecStopWatch() {
  if (!m_nRecStopTimer)
    return;
  killTimer(m_nRecStopTimer);
  OnRecControl(RecControlEnded, LPARAM(RecEndNoAnswer));
}

// What the recorded-length refresh needs before chasing playback exists:
// the tape being recorded, and whether it has been seen being written.
void CChildView::vwRefreshRecLength() {
  CRerarApp &App = theDeck();
  ICapgraph *Capgraph = App.capgraph().capgraph();
  DWORD Tape = 0;
  if (Capgraph && Capgraph->get_RecordingTapeID(&Tape) == S_OK && Tape)
    App.m_dwRecTapeID = Tape;
  if (!App.m_dwRecTapeID)
    return;
  HWND Frame = ::GetParent(GetSafeHwnd());
  TapeInfo *Record = nullptr;
  if (KavoGetTapeInfo(Frame, App.m_dwRecTapeID, &Record) != 0 || !Record) {
    App.m_bRecConfirmed = false;
    return;
  }
  const bool Writing = Record->Status == 2;
  const DWORD Stored = Record->Length;
  App.m_strRecTapeName = Record->Name ? Record->Name : "";
  KavoFreeTape(Frame, Record);
  if (Writing) {
    App.m_bRecConfirmed = true;
    Gui.UpperTime = Stored;
    return;
  }
  DWORD Length = 0;
  App.m_bRecConfirmed = App.m_TapeQueries.GetPTSLength(App.m_dwRecTapeID, Frame, &Length) && Length > 0;
  if (App.m_bRecConfirmed)
    Gui.UpperTime = Length;
}

// ---- The manager's notices -----------------------------------------------------

LRESULT CChildView::OnRecControl(WPARAM wParam, LPARAM lParam) {
  CRerarApp &App = theDeck();
  App.apTrace("OnRecControl(%d, 0x%08x)\n", int(wParam), unsigned(lParam));
  if (wParam < RecControlRsvSoon || wParam > RecControlRsvStarting || wParam == RecControlRecordNow ||
      wParam == RecControlSetEnd || wParam == RecControlStop)
    return 0;
  DWORD Status = App.apGetRecordingStatus();
  const bool Preview = App.m_bCanPreviewWhenRecording;
  WPARAM What = wParam;
  DWORD EndCode = DWORD(lParam);

  if (What == RecControlStarted && lParam != 0) {
    // Refused or failed after a posted request: shown, then ended.
    App.m_bRecNameShown = false;
    App.apMessageBox(IdsTvNotRestarted, 0);
    Status = App.apGetRecordingStatus();
    What = RecControlEnded;
    EndCode = RecEndNoAnswer;
  }

  switch (What) {
  case RecControlRsvSoon:
    App.m_bRecNameShown = false;
    App.m_bRsvSoon = true;
    App.m_bRsvStarting = false;
    if (Status == RecStatusRsvSoon)
      vwPrepareRsvRecBefore3Minute();
    break;
  case RecControlStarted:
    vwHideOsdMark();
    App.m_bRsvSoon = false;
    App.m_bRsvStarting = false;
    if (Status == RecStatusOwn) {
      if (App.m_nDeck == 0) {
        App.m_bRsvRecording = false;
        App.m_bRecording = true;
        if (!Preview)
          vwPlaySlip(0);
      }
    } else if (Status == RecStatusRsvRunning) {
      App.m_bRsvRecording = true;
      App.m_bRecording = true;
      if (!vwReCreateTapeGraphForReservrRecording()) {
        App.apTrace("vwReCreateTapeGraphForReservrRecording(Start) Failed!\n");
        break;
      }
      vwRsvRecStart();
      if (App.m_nDeck == 0) {
        vwStandByRsvRec();
        if (!App.m_bSlipArranged) {
          if (!Preview)
            vwPlaySlip(0);
          else if (!m_bStartDone)
            vwDeckASwitch();
        }
      } else if (!m_bStartDone) {
        App.m_bSlip = true; // deck B follows the recording once its playback exists
      }
    }
    break;
  case RecControlEnded:
    vwHideOsdMark();
    killTimer(m_nRecEndTimer);
    killTimer(m_nRecStopTimer);
    if (EndCode)
      showRecEndCode(EndCode);
    killTimer(m_nRecLenTimer);
    if (App.m_nDeck == 0) {
      if (!Preview)
        vwReleaseVCGraph();
      App.m_bRecording = false;
      if (!Preview) {
        App.m_bPlaying = false;
        vwDeckASwitch();
      }
    }
    App.m_bRecording = false;
    App.m_bRecRequested = false;
    App.m_bSlip = false;
    vwRecStopGUI();
    break;
  case RecControlRsvEnded:
    if (EndCode)
      showRecEndCode(EndCode);
    if (!vwReCreateTapeGraphForReservrRecording())
      App.apTrace("vwReCreateTapeGraphForReservrRecording(Stopp) Failed!\n");
    vwStoppedRsvRec();
    break;
  case RecControlRsvStarting:
    App.m_bRecNameShown = false;
    vwRsvRecStart();
    App.m_bRsvSoon = false;
    App.m_bRsvStarting = true;
    App.m_bRecording = true;
    if (Status != RecStatusRsvStarting)
      break;
    if (App.m_nDeck == 0 && Preview) {
      vwLockTV();
    } else if (App.m_nDeck == 0) {
      if (m_bStartDone && FAILED(vwExitTV())) {
        vwHideOsdMark();
        return 0;
      }
      vwStandByRsvRec();
      if (!App.m_bSlipArranged)
        vwPlaySlip(0);
    } else if (!m_bStartDone) {
      App.m_bSlip = true;
    }
    break;
  default:
    break;
  }
  armTimer(TimerFilmRefresh, FilmRefreshMs, m_nFilmTimer);
  Invalidate();
  return 0;
}

void CChildView::showRecEndCode(DWORD Code) {
  CRerarApp &App = theDeck();
  const RecEndNotice Notice = recEndNotice(Code);
  if (Notice.Shown == RecEndNotice::Message) {
    App.apMessageBox(Notice.Id, 0);
  } else if (Notice.Shown == RecEndNotice::DiskFullBox) {
    char Text[1200];
    std::snprintf(Text, sizeof Text, "ZQR(%d)\n%s", int(Notice.Id), App.apLoadText(Notice.Id).c_str());
    App.apMessageBoxText(Text, 0);
  }
}

void CChildView::vwRecStopGUI() {
  CRerarApp &App = theDeck();
  App.apTrace("★CChildView::vwRecStopGUI()\n");
  vwShowRecStopMark();
  Gui.RecButtonMode = 0;
  Gui.RecButtonEnabled = true;
  Gui.StopLit = false;
  setRecLook(false);
  App.m_bRecIndicator = false;
  Gui.ChannelButtons = true;
  Gui.UpperTime = 0;
  Gui.Blink = false;
  vwShowChannel(true, -2);
  App.m_dwRecElapsed = 0;
  vwUpdateRecordableTime();
  Gui.OsdMark = 5;
  vwPutOsd(osd::RequestCaption);
  if (!App.m_bRecording)
    Gui.RecordEnable = true;
  Invalidate();
}

int CChildView::vwUpdateRecordableTime() {
  CRerarApp &App = theDeck();
  if (App.m_bRecording || App.m_bRsvRecording || App.m_bRsvSoon || App.m_bRsvStarting)
    return 1;
  DWORD Time = 0;
  if (!App.m_TapeQueries.apGetRecordableTime(nullptr, &Time))
    return 0;
  if (Time <= 1000) {
    Gui.RecButtonEnabled = false;
    Time = 0;
  } else if (App.m_nDeck == 0) {
    Gui.RecButtonEnabled = true;
  }
  if (App.m_dwRecordableTime != Time || Gui.LowerTime != Time) {
    App.m_dwRecordableTime = Time;
    Gui.LowerTime = Time;
    Invalidate();
  }
  return 1;
}

// ---- The planned end -------------------------------------------------------------

void CChildView::postPlannedEnd() {
  CRerarApp &App = theDeck();
  App.m_dwRecordableTime = App.m_RecPlan.RecordableMs;
  Gui.LowerTime = App.m_dwRecordableTime;
  Gui.Blink = true;
  Invalidate();
  if (const HWND Manager = managerWindow())
    ::PostMessage(Manager, WM_REC_CONTROL, RecControlSetEnd, LPARAM(App.m_RecPlan.End));
}

void CChildView::OnQuickTimer() {
  CRerarApp &App = theDeck();
  App.apTrace("★CChildView::OnQuickTimer()\n");
  if (!App.m_bRecording)
    return;
  const RecPlan Plan = App.m_RecPlan;
  CRecEndDlg Dialog(
      Plan, secondOfDay(Plan.Start), [] { return now(); }, [&App](unsigned Id) { App.apMessageBox(Id, 0); },
      App.m_bJapaneseSystem);
  Dialog.m_nChoice = Plan.Mode;
  Dialog.m_nDurationIndex = Plan.Step;
  const CTime End(Plan.End);
  Dialog.m_nHour = UINT(End.GetHour());
  Dialog.m_nMinute = UINT(End.GetMinute());
  char Format[64] = "";
  LoadString(AfxGetResourceHandle(), IdsLimitTimeFormat, Format, sizeof Format);
  Dialog.m_strLimit = CTime(Plan.Limit).Format(Format);
  if (Dialog.DoModal() != IDOK)
    return;
  vwApplyEndTime(Dialog.m_nChoice, Dialog.m_nDurationIndex, int(Dialog.m_nHour), int(Dialog.m_nMinute));
}

void CChildView::vwApplyEndTime(int Mode, int Step, int Hour, int Minute) {
  CRerarApp &App = theDeck();
  if (!App.m_bRecording)
    return;
  Video.Invalidate();
  App.m_RecPlan.applyEndDialog(Mode, Step, Hour, Minute, secondOfDay(App.m_RecPlan.Start));
  postPlannedEnd();
}

void CChildView::OnRecLengthStep() { vwStepRecLength(); }

void CChildView::vwStepRecLength() {
  CRerarApp &App = theDeck();
  if (!App.m_RecPlan.pressLengthStep(now()))
    return;
  postPlannedEnd();
}

// ---- Marks and looks --------------------------------------------------------------

void CChildView::vwShowRecRequestMark() {
  if (theDeck().m_nDeck != 0)
    return;
  Gui.OsdMark = 7;
  vwPutOsd(osd::RequestRecStart);
}

void CChildView::vwShowRecStopMark() {
  Gui.OsdMark = 8;
  vwPutOsd(osd::RequestRecStop);
}

void CChildView::vwHideOsdMark() {
  Gui.OsdMark = 0;
  vwDeleteOsd();
}

void CChildView::setRecLook(bool On) {
  Gui.RecLook = On;
  Invalidate();
}

} // namespace tvdeck
