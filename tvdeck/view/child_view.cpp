/*
 * Builds the main view, picks the deck it starts on, routes its messages and timers, and takes
 * everything down again. CreateView registers the messages and makes the window; OnCreate then
 * opens the database client, the video window, the mixer and the capture component, in that order,
 * before vwAfterCreate starts a deck. Deck and recording state live in the application object from
 * theDeck(), where m_nDeck is 0 for deck A and 1 for deck B. vwIsTVOperable condenses that state
 * into the test that guards channel, input and TV start commands.
 */
#include "tvdeck/view/child_view.h"

#include "tvdeck/app/command_line.h"
#include "tvdeck/app/registered_messages.h"
#include "tvdeck/app/rerar_app.h"
#include "tvdeck/view/view_ids.h"

#include "vaultdb/vaultdb.h"

namespace tvdeck {

namespace {

constexpr DWORD ViewerClientType = 1;
constexpr UINT VideoWindowId = 1001;
// Just under a minute, so the mouse input sent by OnTimer comes before a one-minute idle limit
// runs out.
constexpr UINT KeepAwakePeriodMs = 59000;
constexpr UINT RecordableTimePeriodMs = 1000;
// Database notice codes.
constexpr DWORD NoticeDefaultQualityChanged = 33;
constexpr DWORD NoticeServerDisconnected = 48;

// The registered message the frame posts when the console session changes;
// set when the view is made.
UINT SessionConnectionChangedMessage = 0;

} // namespace

// The registered-message entry refers to the variable, not its value, so the number may be filled
// in later, as long as that happens before messages arrive.
BEGIN_MESSAGE_MAP(CChildView, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_MOUSEWHEEL()
ON_MESSAGE(WM_VIEW_IGNORED, &CChildView::OnIgnored)
ON_MESSAGE(WM_KAVO_NOTICE_1801, &CChildView::OnIgnored)
ON_MESSAGE(WM_VIEW_STRIP_TIME, &CChildView::OnStripTime)
ON_MESSAGE(WM_KAVO_BROADCAST, &CChildView::OnKavoBroadcast)
ON_MESSAGE(WM_VIEW_DECK_SWITCH_READY, &CChildView::OnDeckSwitchReady)
ON_MESSAGE(WM_DISPLAY_MODE, &CChildView::OnDisplayMode)
ON_REGISTERED_MESSAGE(SessionConnectionChangedMessage, &CChildView::OnSessionConnectionChanged)
ON_MESSAGE(WM_VIEW_CHANNEL_UP, &CChildView::OnChannelUpMsg)
ON_MESSAGE(WM_VIEW_CHANNEL_DOWN, &CChildView::OnChannelDownMsg)
ON_MESSAGE(WM_VIEW_TUNE_KEY, &CChildView::OnTuneKeyMsg)
ON_MESSAGE(WM_VIEW_TUNE_LIST_ENTRY, &CChildView::OnTuneListEntryMsg)
ON_MESSAGE(WM_VIEW_TUNE_CHANNEL, &CChildView::OnTuneChannel)
ON_MESSAGE(WM_VIEW_3DIGIT, &CChildView::On3DigitChNum)
ON_MESSAGE(WM_VIEW_PANEL_CHANNEL, &CChildView::OnPanelChannel)
ON_COMMAND(ID_CHANNEL_UP, &CChildView::OnChannelUp)
ON_COMMAND(ID_CHANNEL_DOWN, &CChildView::OnChannelDown)
ON_UPDATE_COMMAND_UI(ID_CHANNEL_UP, &CChildView::OnUpdateChannelStep)
ON_UPDATE_COMMAND_UI(ID_CHANNEL_DOWN, &CChildView::OnUpdateChannelStep)
ON_COMMAND_RANGE(ID_FIRST_CHANNEL_KEY, ID_LAST_CHANNEL_KEY, &CChildView::OnChannelKey)
ON_COMMAND(ID_3DIGIT_COMMIT, &CChildView::On3DigitCommitKey)
ON_COMMAND(ID_3DIGIT_ZERO, &CChildView::On3DigitZeroKey)
ON_COMMAND(ID_PREVIOUS_CHANNEL, &CChildView::OnPreviousChannel)
ON_COMMAND(ID_INPUT_KEY, &CChildView::OnInputKey)
ON_COMMAND_RANGE(ID_FIRST_INPUT, ID_LAST_INPUT, &CChildView::OnSelectInput)
ON_UPDATE_COMMAND_UI_RANGE(ID_FIRST_INPUT, ID_LAST_INPUT, &CChildView::OnUpdateSelectInput)
ON_COMMAND(ID_AUDIO_CYCLE, &CChildView::OnAudioCycle)
ON_COMMAND(ID_AUDIO_MAIN, &CChildView::OnSettingAudioMain)
ON_COMMAND(ID_AUDIO_SUB, &CChildView::OnSettingAudioSub)
ON_COMMAND(ID_AUDIO_MIX, &CChildView::OnSettingAudioMix)
ON_COMMAND(ID_AUDIO_DUMMY, &CChildView::OnAudioDummy)
ON_UPDATE_COMMAND_UI(ID_AUDIO_MAIN, &CChildView::OnUpdateAudioSlot)
ON_UPDATE_COMMAND_UI(ID_AUDIO_SUB, &CChildView::OnUpdateAudioSlot)
ON_UPDATE_COMMAND_UI(ID_AUDIO_MIX, &CChildView::OnUpdateAudioSlot)
ON_UPDATE_COMMAND_UI(ID_AUDIO_DUMMY, &CChildView::OnUpdateAudioSlot)
ON_COMMAND(ID_VOLUME_UP, &CChildView::OnVolumeUp)
ON_COMMAND(ID_VOLUME_DOWN, &CChildView::OnVolDown)
ON_COMMAND_RANGE(ID_FIRST_QUALITY, ID_LAST_QUALITY, &CChildView::OnQualitySlot)
ON_UPDATE_COMMAND_UI_RANGE(ID_FIRST_QUALITY, ID_LAST_QUALITY, &CChildView::OnUpdateQualitySlot)
ON_COMMAND(ID_QUALITY_CYCLE, &CChildView::OnQualityCycle)
ON_COMMAND(ID_CHANNEL_SETTING, &CChildView::OnChannelSetting)
ON_UPDATE_COMMAND_UI(ID_CHANNEL_SETTING, &CChildView::OnUpdateSettingDialog)
ON_COMMAND(ID_PICTURE_SETTING, &CChildView::OnSettingQuality)
ON_UPDATE_COMMAND_UI(ID_PICTURE_SETTING, &CChildView::OnUpdateSettingDialog)
ON_COMMAND(ID_MOUSE_WHEEL_TOGGLE, &CChildView::OnMouseWheelToggle)
ON_UPDATE_COMMAND_UI(ID_MOUSE_WHEEL_TOGGLE, &CChildView::OnUpdateMouseWheelToggle)
ON_COMMAND(ID_NOTICE_63503, &CChildView::OnNotice63503)
ON_COMMAND(ID_START_TV, &CChildView::OnStartTV)
ON_COMMAND(ID_MAXSCREEN, &CChildView::OnMaxscreen)
ON_COMMAND(ID_MAXSCREEN_NORMAL, &CChildView::OnMaxscreenNormal)
ON_COMMAND(ID_MAXSCREEN_FULL, &CChildView::OnMaxscreenFull)
ON_COMMAND(ID_MAXSCREEN_ZOOM, &CChildView::OnMaxscreenZoom)
ON_COMMAND(ID_LAYOUT_TOGGLE, &CChildView::OnLayoutToggle)
ON_COMMAND(ID_LAYOUT_COMPACT, &CChildView::OnLayoutCompact)
ON_COMMAND(ID_LAYOUT_STANDARD, &CChildView::OnLayoutStandard)
ON_MESSAGE(WM_VIEW_LAYOUT, &CChildView::OnLayoutMessage)
ON_COMMAND(ID_REC, &CChildView::OnRec)
ON_UPDATE_COMMAND_UI(ID_REC, &CChildView::OnUpdateRec)
ON_COMMAND(ID_REC_START, &CChildView::OnRecStart)
ON_COMMAND(ID_REC_STOP, &CChildView::OnRecStop)
ON_COMMAND(ID_STOP, &CChildView::OnStop)
ON_COMMAND(ID_STOP_REC, &CChildView::OnStopRec)
ON_COMMAND(ID_REC_STOP_NOW, &CChildView::OnRecStopNow)
ON_COMMAND(ID_QUICK_TIMER, &CChildView::OnQuickTimer)
ON_COMMAND(ID_REC_LENGTH_STEP, &CChildView::OnRecLengthStep)
ON_MESSAGE(WM_REC_CONTROL, &CChildView::OnRecControlMsg)
ON_MESSAGE(WM_VIEW_REC_END, &CChildView::OnRecEnd)
ON_MESSAGE(WM_VIEW_REC_ELAPSED, &CChildView::OnRecElapsed)
ON_MESSAGE(WM_VIEW_DEFAULT_QUALITY, &CChildView::OnDefTapeChange)
ON_MESSAGE(WM_VIEW_DECK_TOGGLE, &CChildView::OnDeckToggleMsg)
ON_WM_QUERYENDSESSION()
END_MESSAGE_MAP()

CChildView::CChildView() {
  m_bDeckSwitchReady = true;
  // Loads the channel list before the window exists, so that handlers and the initial caption find
  // it filled.
  theDeck().m_ChannelSelector.Reload();
}

CChildView::~CChildView() = default;

BOOL CChildView::CreateView(CWnd *Frame) {
  // Must come before Create: the message map compares against the number stored here.
  registerViewerMessages();
  SessionConnectionChangedMessage = viewerMessages().SessionConnectionChanged;
  CRect Client;
  Frame->GetClientRect(&Client);
  // With the first pane's ID the frame treats the view as its main pane and sizes it along with
  // itself.
  return Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, Client, Frame, AFX_IDW_PANE_FIRST);
}

BOOL CChildView::PreCreateWindow(CREATESTRUCT &cs) {
  if (!CWnd::PreCreateWindow(cs))
    return FALSE;
  cs.style &= ~WS_BORDER;
  return TRUE;
}

// The base size of the current layout plus the clip allowance the application gives for that
// layout.
CRect CChildView::videoWindowRect() {
  const CRerarApp &App = theDeck();
  const bool Compact = App.m_bCompact;
  const int Width = (Compact ? CompactVideoWidth : VideoWidth) + App.apGetClipWidth(Compact);
  const int Height = (Compact ? CompactVideoHeight : VideoHeight) + App.apGetClipHeight(Compact);
  return CRect(VideoLeft, VideoTop, VideoLeft + Width, VideoTop + Height);
}

// True only on deck A with no recording running and no timer recording running, about to start or
// starting. Commands that would change the channel ask this first.
bool CChildView::vwIsTVOperable() const {
  const CRerarApp &App = theDeck();
  return App.m_nDeck == 0 && !App.m_bRecording && !App.m_bRsvRecording && !App.m_bRsvSoon && !App.m_bRsvStarting;
}

// Returning -1 makes window creation fail; returning 0 keeps the window.
int CChildView::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CWnd::OnCreate(lpCreateStruct) == -1)
    return -1;
  CRerarApp &App = theDeck();
  vwRegisterDBClient();

  if (!Video.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, videoWindowRect(), this, VideoWindowId))
    return -1;
  Video.Invalidate();
  if (!vwCreateOsd())
    return -1;

  // Without a mixer the window stays, but everything below is left out: timers, capture component,
  // drop target and the start of a deck.
  IQvxlMixer *Mixer = App.capgraph().mixer();
  if (!Mixer || FAILED(Mixer->OpenMixer(GetSafeHwnd())))
    return 0;

  armTimer(TimerKeepAwake, KeepAwakePeriodMs, m_nKeepAwakeTimer);
  armTimer(TimerRecordableTime, RecordableTimePeriodMs, m_nRecordableTimer);
  vwUpdateRecordableTime();
  App.m_hViewWnd = GetSafeHwnd();

  App.m_dwTapeID = App.m_Settings.LastTapeID;
  // A tape named on the command line replaces the last one of the settings and starts the viewer
  // on deck B; 0 means none was named.
  if (const DWORD Tape = App.apGetCmdTapeID()) {
    App.m_dwTapeID = Tape;
    App.m_nDeck = 1;
  }

  ICapgraph *Capgraph = App.capgraph().capgraph();
  if (!Capgraph || Capgraph->InitCapgraph(GetSafeHwnd(), CAPGRAPH_CLIENT_VIEWER) != S_OK) {
    App.apMessageBox(IdsComponentUnusable, 0);
    // Ends the process at once, so OnDestroy and its clean-up do not run.
    ExitProcess(0);
  }
  // Needed before vwAfterCreate, since vwStartInitialDeck chooses between preview and chasing
  // playback by it.
  App.m_bCanPreviewWhenRecording = App.apCanPreviewWhenRecording();
  // The drop goes on the video window itself: a window over it would
  // keep the renderer from drawing the picture there.
  if (App.m_bCanPreviewWhenRecording) {
    CapsuleDrop = std::make_unique<CCapsuleDropTarget>();
    // A target that failed to register is discarded, so a non-null CapsuleDrop is a registered
    // one.
    if (!CapsuleDrop->Register(&Video))
      CapsuleDrop.reset();
  }
  // The menus the model decides.
  vwCreateQUALTABMenu();
  vwCreateSoundMenu();
  vwAfterCreate();
  return 0;
}

void CChildView::vwAfterCreate() {
  CRerarApp &App = theDeck();
  App.m_hVideoParent = Video.GetSafeHwnd();
  App.m_hGraphOwner = GetSafeHwnd();
  // The capture side learns its windows before a deck starts and a picture needs a place to go.
  App.capgraph().setVideoWindow(App.m_hVideoParent);
  App.capgraph().setGraphHolderWindow(App.m_hGraphOwner);
  // Translates the recording status into the notice code to replay: 0x110 gives 8, 0x100 gives 1,
  // 0x111 gives 2. Any other status leaves 0, which means a normal start.
  const DWORD Status = App.apGetRecordingStatus();
  WPARAM Replay = 0;
  if (Status == 0x110)
    Replay = 8;
  else if (Status == 0x100)
    Replay = 1;
  else if (Status == 0x111)
    Replay = 2;
  // Start-up replays the timer recording manager's last notice when it
  // records the deck B tape.
  if (Replay && App.apIsTapeRecorded(App.m_dwTapeID))
    SendMessage(WM_REC_CONTROL, Replay, 0);
  else
    vwStartInitialDeck();
  // The notice is sent, not posted, and the deck start is a direct call, so the flag is set only
  // after either has returned.
  m_bStartDone = true;
}

// Chooses the first picture. With no recording under way, deck A shows TV or deck B plays its tape
// from the command line's start position. Otherwise the viewer joins the running recording.
void CChildView::vwStartInitialDeck() {
  CRerarApp &App = theDeck();
  if (App.capgraph().tvTuner())
    vwShowInitialChannel();
  DWORD Recorded = 0;
  // A failed query counts as no recording, whatever it left in the variable.
  if (ICapgraph *Capgraph = App.capgraph().capgraph(); Capgraph && Capgraph->get_RecordingTapeID(&Recorded) != S_OK)
    Recorded = 0;
  if (!Recorded) {
    if (App.m_nDeck == 0) {
      vwDeckASwitch();
      return;
    }
    SendMessage(WM_PLAY_TAPE, App.m_dwTapeID, LPARAM(App.apGetCmdStartPos()));
    return;
  }
  // Started while the manager records: follow its recording.
  App.m_bRsvRecording = true;
  // Set together with m_bRsvRecording, which keeps OnDestroy from stopping a recording the viewer
  // did not start.
  App.m_bRecording = true;
  App.m_bSlip = false;
  App.m_dwRecTapeID = Recorded;
  // The tape to show is the one being recorded: a model that cannot preview while recording plays
  // it back in chase, the others switch to the live picture.
  if (App.m_dwTapeID == Recorded) {
    App.m_nDeck = 1;
    vwGetRMRecordingQuality();
    if (!App.m_bCanPreviewWhenRecording) {
      App.m_bSlip = true;
      vwPlaySlip(0);
    } else {
      vwDeckASwitch();
    }
    vwRsvRecStart();
    return;
  }
  if (App.m_nDeck == 1) {
    // Another tape is played from position 0 while the recording is followed alongside.
    SendMessage(WM_PLAY_TAPE, App.m_dwTapeID, 0);
    vwRsvRecStart();
  }
}

void CChildView::OnDestroy() {
  CRerarApp &App = theDeck();
  CWnd::OnDestroy();
  // The viewer's own recording ends with the viewer; a timer recording runs on.
  if (App.m_bRecording && !App.m_bRsvRecording && !App.m_bRsvSoon && !App.m_bRsvStarting)
    RecStop();
  // Recording and TV end first, while the database client and the capture component they may use
  // are still open; the component is left last.
  if (App.m_bTVStarted)
    vwExitTV();
  vwCloseDBClient();
  App.apWriteSettings();
  // Every timer member belongs in this list. killTimer skips those that are 0, so timers never
  // armed need no test.
  for (UINT_PTR *Member : {&m_nAudioModeTimer, &m_n3DigitTimer, &m_nKeepAwakeTimer, &m_nRecordableTimer,
                           &m_nFilmTimer, &m_nRecEndTimer, &m_nRecStopTimer, &m_nRecReqTimer, &m_nWaitRMTimer,
                           &m_nFullScreenChannelTimer, &m_nPosTimer, &m_nRecLenTimer, &m_nSlipTimer,
                           &m_nDisplayModeTimer})
    killTimer(*Member);
  if (ICapgraph *Capgraph = App.capgraph().capgraph())
    Capgraph->ExitCapgraph(CAPGRAPH_CLIENT_VIEWER);
  App.m_hViewWnd = nullptr;
}

void CChildView::vwRegisterDBClient() {
  CRerarApp &App = theDeck();
  // The database knows the frame as its client, not the view, so opening, closing and queries must
  // all pass the frame's handle.
  HWND Frame = ::GetParent(GetSafeHwnd());
  SetProp(Frame, "Vidmora 1.0", reinterpret_cast<HANDLE>(1));
  BeginWaitCursor();
  App.m_bDBOpen = KavoDBInitialize(Frame, ViewerClientType) == 0;
  EndWaitCursor();
}

void CChildView::vwCloseDBClient() {
  CRerarApp &App = theDeck();
  // Only a successful opening is closed, and a second call does nothing.
  if (!App.m_bDBOpen)
    return;
  KavoDBClose(::GetParent(GetSafeHwnd()));
  App.m_bDBOpen = false;
}

void CChildView::armTimer(UINT_PTR Id, UINT Period, UINT_PTR &Member) {
  // A timer already running keeps its phase. The member is also the running flag: 0 means stopped,
  // and a failed SetTimer leaves it 0, so the next call tries again.
  if (!Member)
    Member = SetTimer(Id, Period);
}

void CChildView::killTimer(UINT_PTR &Member) {
  if (!Member)
    return;
  KillTimer(Member);
  // Without this armTimer would take the timer for running and never start it again.
  Member = 0;
}

// The ids are tested in a fixed order; the two held in members (the end
// watch and the three-digit time-out) are compared with the members.
void CChildView::OnTimer(UINT_PTR nIDEvent) {
  CRerarApp &App = theDeck();
  // This test and the next stand outside the chain below, so they run whatever the chain does.
  if (nIDEvent == TimerRecLength)
    vwRefreshRecLength();
  if (m_nRecEndTimer && nIDEvent == m_nRecEndTimer && App.m_bRecording)
    onRecEndWatch();
  if (nIDEvent == TimerSlipStart) {
    killTimer(m_nSlipTimer); // chasing playback starts here once deck B plays
  } else if (nIDEvent == TimerAudioMode) {
    vwCheckTVAudioMode();
  } else if (nIDEvent == TimerRecRequest) {
    onRecRequestTimer();
  } else if (nIDEvent == TimerWaitManager) {
    onWaitManagerTimer();
  } else if (nIDEvent == TimerKeepAwake) {
    // A relative move of 0 by 0 counts as user input and holds off idle handling, yet leaves the
    // pointer where it is.
    INPUT Move{};
    Move.type = INPUT_MOUSE;
    Move.mi.dwFlags = MOUSEEVENTF_MOVE;
    SendInput(1, &Move, sizeof Move);
  } else if (nIDEvent == TimerFilmRefresh) {
    // One-shot timers stop themselves on their first tick, since a window timer otherwise repeats.
    killTimer(m_nFilmTimer);
  } else if (nIDEvent == TimerRecordableTime) {
    vwUpdateRecordableTime();
  } else if (nIDEvent == TimerFullScreenChannel) {
    killTimer(m_nFullScreenChannelTimer);
  } else if (nIDEvent == TimerSkipStep || nIDEvent == TimerSkipStepLong) {
    return;
  }
  if (m_n3DigitTimer && nIDEvent == m_n3DigitTimer) {
    App.apTrace("3Digit time-out\n");
    // Takes the same path as the commit key, so digits entered so far are tuned as if the user had
    // confirmed them.
    PostMessage(WM_VIEW_3DIGIT, ThreeDigitEntry::CommitKey, 0);
  }
  if (nIDEvent == TimerRecStopWatch)
    onRecStopWatch();
  if (nIDEvent == TimerDisplayMode)
    onDisplayModeTimer();
}

void CChildView::OnSize(UINT nType, int cx, int cy) { CWnd::OnSize(nType, cx, cy); }

// Claims the background as erased, so Windows does not fill it before painting, which would
// flicker.
BOOL CChildView::OnEraseBkgnd(CDC *) { return TRUE; }

// Each wheel message moves one channel, whatever its size: a delta of -120 or -240 both post a
// single channel up. FALSE reports the message as not handled.
BOOL CChildView::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
  CRerarApp &App = theDeck();
  if (!App.m_Settings.MouseWheel)
    return FALSE;
  if (vwIsTVOperable()) {
    // Turning the wheel away from the user goes to the next lower channel.
    PostMessage(zDelta <= 0 ? WM_VIEW_CHANNEL_UP : WM_VIEW_CHANNEL_DOWN, 0, 0);
    return CWnd::OnMouseWheel(nFlags, zDelta, pt);
  }
  return FALSE; // the film roll turns with the wheel on deck B
}

void CChildView::OnMouseWheelToggle() {
  CRerarApp &App = theDeck();
  App.m_Settings.MouseWheel = App.m_Settings.MouseWheel ? 0 : 1;
}

void CChildView::OnUpdateMouseWheelToggle(CCmdUI *pCmdUI) { pCmdUI->SetCheck(theDeck().m_Settings.MouseWheel ? 1 : 0); }

void CChildView::OnNotice63503() { theDeck().apMessageBox(IdsNotice63503, 0); }

// TV comes back on deck A when nothing else holds the deck.
void CChildView::OnStartTV() {
  CRerarApp &App = theDeck();
  if (App.m_nDeck == 0 && !App.m_bTVStarted && vwIsTVOperable())
    vwStandardStartTV();
}

LRESULT CChildView::OnIgnored(WPARAM, LPARAM) { return 0; }

LRESULT CChildView::OnStripTime(WPARAM, LPARAM) { return 0; }

LRESULT CChildView::OnKavoBroadcast(WPARAM wParam, LPARAM lParam) {
  CRerarApp &App = theDeck();
  DWORD Notice[3] = {};
  // Unpacks the broadcast into Notice; element 1 is the code acted on, element 2 is only traced. A
  // nonzero result means there is nothing to handle.
  if (KavoEvalBroadcastMessage2(DWORD(wParam), DWORD(lParam), Notice) != 0)
    return 0;
  App.apTrace("Database notice %u (%u)\n", unsigned(Notice[1]), unsigned(Notice[2]));
  const DWORD Code = Notice[1];
  if (Code == NoticeDefaultQualityChanged) {
    DWORD Quality = 0;
    // The notice tells only that the default changed, so the new value is fetched here and posted
    // on to OnDefTapeChange.
    KavoGetTapeStandardInfo(::GetParent(GetSafeHwnd()), &Quality);
    PostMessage(WM_VIEW_DEFAULT_QUALITY, Quality, 0);
  } else if (Code == NoticeServerDisconnected) {
    // With the server gone the view is marked ready for a deck switch, just as OnDeckSwitchReady
    // does.
    m_bDeckSwitchReady = true;
  }
  return 0;
}

LRESULT CChildView::OnDeckSwitchReady(WPARAM, LPARAM) {
  m_bDeckSwitchReady = true;
  return 0;
}

// wParam 0 ends TV on deck A and marks the view suspended; 1 lifts that and restarts TV. Other
// values only repaint the video window.
LRESULT CChildView::OnSessionConnectionChanged(WPARAM wParam, LPARAM lParam) {
  CRerarApp &App = theDeck();
  App.apTrace("[OnSessionConnectionChanged] START! (w=%x, l=%x)\n", unsigned(wParam), unsigned(lParam));
  if (wParam == 0) {
    if (App.m_nDeck == 0 && App.m_bTVStarted)
      vwExitTV();
    m_bSuspended = true;
  } else if (wParam == 1) {
    // A recording that began in the meantime makes the deck inoperable, and TV then stays off.
    if (App.m_nDeck == 0 && !App.m_bTVStarted && vwIsTVOperable())
      vwStandardStartTV();
    m_bSuspended = false;
  }
  Video.Invalidate();
  return 0;
}

LRESULT CChildView::OnDisplayMode(WPARAM wParam, LPARAM lParam) {
  // Only wParam 9 carries a display mode, in lParam; other values are accepted without effect.
  if (wParam == 9)
    vwSetDisplayMode(int(lParam));
  return 0;
}


// The shared answer of channel and input commands when vwIsTVOperable says no: an on-screen notice
// instead of a message box, so nothing waits for the user.
void CChildView::vwShowRefusal() {
  theDeck().apTrace("vwShowRefusal()\n");
  vwPutOsd(osd::RequestNoTape);
}

} // namespace tvdeck
