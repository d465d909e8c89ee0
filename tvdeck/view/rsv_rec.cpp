// Following the recordings the timer recording manager makes by itself:
// deck A locked to the recorded channel where the hardware shows TV while it
// records, the graphs given up where it cannot, the recording look, and
// deck A put back on the channel it showed before once the recording ends.
#include "tvdeck/view/child_view.h"

#include "tvdeck/app/command_line.h"
#include "tvdeck/app/rerar_app.h"
#include "tvdeck/view/view_ids.h"

#include "vaultdb/vaultdb.h"

namespace tvdeck {

namespace {
constexpr UINT FilmRefreshMs = 1000;
constexpr DWORD NoTime = 0xFFFFFFFF;
constexpr LONG GraphStopped = 0;
} // namespace

int CChildView::vwPrepareRsvRecBefore3Minute() {
  CRerarApp &App = theDeck();
  App.apTrace("★CChildView::vwPrepareRsvRecBefore3Minute()\n");
  App.m_bRecIndicator = true;
  if (App.m_nDeck == 0) {
    vwLockTV();
    App.m_bPlaying = true;
  }
  // Deck B keeps playing what it plays.
  vwShowChannel(false, -3);
  Gui.UpperTime = NoTime;
  Gui.LowerTime = NoTime;
  Gui.Blink = false;
  setRecLook(true);
  return 1;
}

int CChildView::vwRsvRecStart() {
  CRerarApp &App = theDeck();
  App.apTrace("★CChildView::vwRsvRecStart()\n");
  setRecLook(true);
  App.m_bRecIndicator = true;
  Gui.RecordEnable = false;
  vwShowChannel(false, -3);
  Gui.UpperTime = NoTime;
  Gui.LowerTime = NoTime;
  Gui.Blink = false;
  vwShowRecRequestMark();
  return 1;
}

int CChildView::vwStandByRsvRec() {
  CRerarApp &App = theDeck();
  App.apTrace("★CChildView::vwStandByRsvRec()\n");
  if (App.m_bCanPreviewWhenRecording)
    return 1;
  if (App.m_nDeck == 0) {
    // Deck A has nothing playing but TV, which was given up before.
    if (App.m_bRecording && FAILED(vwReleaseVCGraph()))
      return 0;
    App.m_bPlaying = false;
    App.m_bPaused = false;
    App.m_bSlip = false;
    vwShowRecRequestMark();
  } else if (App.m_bSlip) {
    if (FAILED(vwReleaseVCGraph()))
      return 0;
    App.m_bPlaying = false;
    App.m_bPaused = false;
    App.m_bSlip = false;
    killTimer(m_nPosTimer);
  }
  return vwRsvRecStart();
}

int CChildView::vwLockTV() {
  CRerarApp &App = theDeck();
  App.apTrace("★CChildView::vwLockTV()\n");
  IQvxlTVTuner *Tuner = App.capgraph().tvTuner();
  ICapgraph *Capgraph = App.capgraph().capgraph();
  if (!Tuner || !Capgraph)
    return 0;
  LONG State = GraphStopped;
  if (FAILED(Tuner->GetGraphState(&State)) || State == GraphStopped) {
    App.apTrace("TV停止中\n");
    if (SUCCEEDED(CreateTVGraph(App.m_hGraphOwner))) {
      RECT Client{};
      ::GetClientRect(App.m_hVideoParent, &Client);
      vwStartTV(App.m_hVideoParent, App.m_hGraphOwner, Client);
    }
  } else {
    App.apTrace("TV活動中\n");
  }
  DWORD Tape = 0;
  if (Capgraph->get_RecordingTapeID(&Tape) != S_OK) {
    App.apMessageBoxText("Get Tape ID Failed!", 0);
    return 0;
  }
  App.m_dwRecTapeID = Tape;
  BOOL HasText = FALSE;
  const DWORD TapeChannel = App.m_TapeQueries.apGetSource(::GetParent(GetSafeHwnd()), Tape, &HasText);
  if (!TapeChannel && !HasText) {
    App.apMessageBoxText("Get Tape Information Failed!", 0);
    return 0;
  }
  if (!m_bTVLocked) {
    m_bTVLocked = true;
    App.m_dwPrevChannel = App.m_dwChannel;
    DWORD Current = 0;
    if (FAILED(Tuner->GetTVChannel(&Current))) {
      App.apMessageBoxText("Get Tape Channel Failed!", 0);
      return 0;
    }
    App.m_dwChannel = Current;
  }
  App.apTrace("vwLockTV(%d)\n", int(TapeChannel));
  if (TapeChannel != App.m_dwChannel) {
    if (!App.apIsCurrentChAvailable(TapeChannel)) {
      App.apTrace("apIsCurrentChAvailable(%d) 8\n", int(TapeChannel));
      App.apMessageBox(IdsChannelUnavailable, 0);
      return 0;
    }
    if (!vwTuneChannel(TapeChannel))
      return 0;
  }
  armTimer(TimerFilmRefresh, FilmRefreshMs, m_nFilmTimer);
  Gui.ChannelButtons = false;
  App.m_bPlaying = true;
  return 1;
}

int CChildView::vwStoppedRsvRec() {
  CRerarApp &App = theDeck();
  App.apTrace("★CChildView::vwStoppedRsvRec(%d)\n", int(App.m_dwChannel));
  killTimer(m_nRecLenTimer);
  App.m_bRsvRecording = false;
  App.m_bRsvSoon = false;
  App.m_bRsvStarting = false;
  App.m_bRecording = false;
  m_bTVLocked = false;
  Gui.ChannelButtons = true;
  Gui.RecordEnable = true;
  Gui.StopLit = true;
  vwRecStopGUI();
  if (App.m_nDeck == 1) {
    if (!App.m_bSlip) {
      App.m_bRetuneChannel = true; // the next TV start tunes it
      Gui.UpperTime = 0;
      vwUpdateRecordableTime();
    } else {
      Gui.UpperTime = 0;
      App.m_bRetuneChannel = false;
    }
    vwShowRecStopMark();
    return 1;
  }
  killTimer(m_nPosTimer);
  if (!App.m_bCanPreviewWhenRecording && FAILED(vwReleaseVCGraph()))
    return 0;
  App.m_bPlaying = false;
  App.m_bSlip = false;
  // Back to the channel deck A showed before the lock.
  const DWORD Channel = App.m_dwChannel;
  if (!App.apIsCurrentChAvailable(Channel)) {
    App.apTrace("apIsCurrentChAvailable(%d) 7\n", int(Channel));
    App.apMessageBox(IdsChannelUnavailable, 0);
    return 0;
  }
  if (!vwTuneChannel(Channel))
    return 0;
  vwShowChannel(true, App.m_ChannelSelector.IndexOf(uint16_t(Channel)));
  if (!App.m_bCanPreviewWhenRecording)
    vwDeckASwitch(); // TV was given up: rebuilt on the channel
  armTimer(TimerFilmRefresh, FilmRefreshMs, m_nFilmTimer);
  App.m_bRetuneChannel = false;
  vwShowRecStopMark();
  return 1;
}

// Deck B's playback graph depends on whether the hardware records; it is
// rebuilt when that changes under a playing tape.
int CChildView::vwReCreateTapeGraphForReservrRecording() {
  CRerarApp &App = theDeck();
  if (App.m_nDeck != 1 || !App.m_bPlaying || !App.m_bRsvRecording)
    return 1;
  if (FAILED(vwReleaseVCGraph()))
    return 0;
  App.m_bPlaying = false;
  // Deck B's playback comes with its own part; it is asked to play again.
  SendMessage(WM_PLAY_TAPE, App.m_dwTapeID, 0);
  return 1;
}

void CChildView::RsvDeck() {
  CRerarApp &App = theDeck();
  App.apTrace("★CChildView::RsvDeck()\n");
  if ((!App.m_bCanPreviewWhenRecording || App.m_nDeck == 1) && FAILED(vwReleaseVCGraph()))
    return;
  if (App.m_nDeck == 1) {
    App.m_nDeck = 0;
    SetFocus();
    Invalidate();
    if (!App.m_bCanPreviewWhenRecording) {
      vwPlaySlip(0);
      return;
    }
  } else {
    App.m_nDeck = 1;
  }
  SendMessage(WM_PLAY_TAPE, App.m_dwTapeID, 0);
}

void CChildView::vwGetRMRecordingQuality() {
  CRerarApp &App = theDeck();
  ICapgraph *Capgraph = App.capgraph().capgraph();
  DWORD Tape = 0;
  if (!Capgraph || Capgraph->get_RecordingTapeID(&Tape) != S_OK) {
    App.apMessageBox(IdsRecTapeUnknown, 0);
    return;
  }
  HWND Frame = ::GetParent(GetSafeHwnd());
  TapeInfo *Record = nullptr;
  if (KavoGetTapeInfo(Frame, Tape, &Record) != 0 || !Record) {
    App.apMessageBox(IdsRecTapeUnreadable, 0);
    return;
  }
  App.m_nRecQuality = int(Record->Quality);
  KavoFreeTape(Frame, Record);
}

// ---- Pieces of deck B that the hand-over needs ------------------------------------

// Lets go of the capsule graph when one is built.
HRESULT CChildView::vwReleaseVCGraph() {
  CRerarApp &App = theDeck();
  IQvxlVideoCapsule *Capsule = App.capgraph().videoCapsule();
  if (!Capsule)
    return S_OK;
  LONG State = 0;
  if (FAILED(Capsule->GetGraphState(&State)))
    return S_OK; // none built
  Capsule->StopPlay();
  return Capsule->ExitGraph(App.m_hGraphOwner);
}

// Chasing playback of the tape being recorded starts from timer 1042 once
// deck B's playback exists; here the start is arranged.
void CChildView::vwPlaySlip(UINT DelayMs) {
  CRerarApp &App = theDeck();
  App.apTrace("vwPlaySlip(%u)\n", DelayMs);
  killTimer(m_nSlipTimer);
  armTimer(TimerSlipStart, DelayMs, m_nSlipTimer);
}

// The deck A switch: TV on deck A.
void CChildView::vwDeckASwitch() {
  CRerarApp &App = theDeck();
  App.m_nDeck = 0;
  vwSetDisplayMode(0);
  if (!App.m_bTVStarted)
    vwStandardStartTV();
  Invalidate();
}

} // namespace tvdeck
