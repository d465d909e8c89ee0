#include "tvdeck/app/main_frame.h"

#include "tvdeck/app/command_line.h"
#include "tvdeck/app/frame_close.h"
#include "tvdeck/app/registered_messages.h"
#include "tvdeck/app/remote_driver.h"
#include "tvdeck/app/rerar_app.h"
#include "tvdeck/settings/window_pos.h"
#include "tvdeck/view/view_ids.h"

#include "platform/shell/system_events.h"
#include "vaultdb/vaultdb.h"

#include <cstdio>

namespace tvdeck {

namespace {
// The power event handed on to the frame after the system got its answer.
constexpr UINT WM_USER_POWER_BROADCAST = 0x47F;
constexpr UINT IdsSuspendRefused = 62028;
// Asks the frame to start the remote driver again.
constexpr UINT WM_START_REMOTE_DRIVER = 0x477;
// Tells the user the session end was refused (wParam 1: the older component).
constexpr UINT WM_END_SESSION_DENIED = 0x481;
constexpr UINT IdsEndSessionRefused = 62046, IdsEndSessionRefusedOlder = 63534;
constexpr UINT IdsExitRefused = 62027;
// How long TV waits after a critical suspend for the manager to be back.
constexpr DWORD ResumeWaitMs = 30000;
constexpr UINT WM_QMXL_ERROR = 0x474;
constexpr UINT WM_DENY_STANDBY = 0x475;
constexpr UINT IdrMainFrame = 128;
constexpr UINT IdsAppTitle = 57344;
// The frame's style: caption, system menu and minimise box; no sizing
// border and no maximise box, as the layouts have fixed sizes.
constexpr DWORD FrameStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | FWS_ADDTOTITLE;
// The frame's size before the picture's clipped border, and what its
// caption, menu bar and border add to the client area.
constexpr int FrameWidth = 646, FrameHeight = 571;
constexpr int NonClientWidth = 6, NonClientHeight = 44;
constexpr const char *SuiteKey = "Software\\Corvane Corporation\\Tavisk";
} // namespace

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_MESSAGE(WM_MOVE, &CMainFrame::OnMoveMsg)
ON_WM_ENDSESSION()
ON_WM_SYSCOMMAND()
ON_MESSAGE(WM_DISPLAYCHANGE, &CMainFrame::OnDisplayChange)
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_NCLBUTTONDOWN()
ON_WM_NCLBUTTONDBLCLK()
ON_WM_NCLBUTTONUP()
ON_MESSAGE(WM_SECOND_INSTANCE_COMMAND, &CMainFrame::OnSecondInstanceCommand)
ON_MESSAGE(WM_PLAY_TAPE, &CMainFrame::OnPlayTape)
ON_MESSAGE(WM_VIEW_REC_ELAPSED, &CMainFrame::OnRecElapsed)
ON_MESSAGE(WM_VIEW_REC_END, &CMainFrame::OnRecEnd)
ON_MESSAGE(WM_VIEW_DEFAULT_QUALITY, &CMainFrame::OnDefTapeChange)
ON_MESSAGE(KAVO_MSG_NOTICE, &CMainFrame::OnKavoNotice)
ON_MESSAGE(KAVO_MSG_NOTICE_WIDE, &CMainFrame::OnKavoNoticeWide)
ON_MESSAGE(WM_QMXL_ERROR, &CMainFrame::OnQmxlError)
ON_MESSAGE(WM_DENY_STANDBY, &CMainFrame::OnMsgDenyStandby)
ON_MESSAGE(WM_POWERBROADCAST, &CMainFrame::OnPowerBroadcast)
ON_MESSAGE(WM_USER_POWER_BROADCAST, &CMainFrame::OnUserPowerBroadcast)
ON_MESSAGE(WM_WTSSESSION_CHANGE, &CMainFrame::OnSessionChange)
ON_MESSAGE(WM_START_REMOTE_DRIVER, &CMainFrame::OnRestartRemoteDriver)
ON_WM_QUERYENDSESSION()
ON_MESSAGE(WM_END_SESSION_DENIED, &CMainFrame::OnEndSessionDenied)
ON_MESSAGE(WM_FRAME_EXIT_REQUEST, &CMainFrame::OnExitRequest)
END_MESSAGE_MAP()

// The frame's own class, a copy of the one the framework would choose with
// the viewer's icon, so that other programs find the frame by its name.
BOOL CMainFrame::PreCreateWindow(CREATESTRUCT &cs) {
  if (!CFrameWnd::PreCreateWindow(cs))
    return FALSE;
  CRerarApp &App = theDeck();
  WNDCLASS Existing{};
  if (!GetClassInfo(AfxGetInstanceHandle(), FrameClassName, &Existing)) {
    WNDCLASS Class{};
    Class.style = CS_DBLCLKS;
    Class.lpfnWndProc = AfxWndProc;
    Class.hInstance = AfxGetInstanceHandle();
    Class.hIcon = App.apLoadIcon(IdrMainFrame);
    Class.hCursor = LoadCursor(nullptr, IDC_ARROW);
    Class.lpszClassName = FrameClassName;
    if (!RegisterClass(&Class))
      return FALSE;
  }
  cs.lpszClass = FrameClassName;
  cs.style = LONG(FrameStyle & ~FWS_ADDTOTITLE);
  cs.dwExStyle &= ~DWORD(WS_EX_CLIENTEDGE);
  cs.cx = FrameWidth + App.apGetClipWidth(false);
  cs.cy = FrameHeight + App.apGetClipHeight(false);
  return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CFrameWnd::OnCreate(lpCreateStruct) == -1)
    return -1;
  CRerarApp &App = theDeck();
  // What the view does when it is made: it reads the command line itself,
  // so the frame's own forwarding at the end of start-up is skipped.
  const DWORD Tape = App.apGetCmdTapeID();
  App.apGetCmdStartPos();
  App.m_bForwardCmdLine = false;
  if (Tape)
    App.m_Settings.LastTapeID = Tape;

  if (!View.CreateView(this))
    return -1;
  SetActiveView(&View);
  LoadWindowPlacement();
  CorrectClientSize();
  // Brought above every other window once, without staying there.
  ::SetWindowPos(GetSafeHwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::SetWindowPos(GetSafeHwnd(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetFocus();
  SetForegroundWindow();
  PublishFrameHandle(true);
  RegisterForSessionChanges();
  m_bPowerMessageAllowed = true;
  m_bMessageAllowed = true;
  startRemoteDriver();
  return 0;
}

// The stored corner with the frame's own size; an unreadable text leaves
// the frame where the system put it.
void CMainFrame::LoadWindowPlacement() {
  CRerarApp &App = theDeck();
  const std::optional<WINDOWPLACEMENT> Placement =
      frameWindowPos(App.m_Settings.WindowPos, UINT(App.m_nCmdShow), FrameWidth + App.apGetClipWidth(false),
                     FrameHeight + App.apGetClipHeight(false));
  if (!Placement) {
    App.apTrace("Window Pos unreadable: \"%s\"\n", App.m_Settings.WindowPos.c_str());
    return;
  }
  SetWindowPlacement(&*Placement);
}

void CMainFrame::StoreWindowPlacement() {
  WINDOWPLACEMENT Placement{};
  Placement.length = sizeof Placement;
  if (GetWindowPlacement(&Placement))
    theDeck().m_Settings.WindowPos = formatWindowPos(Placement);
}

void CMainFrame::CorrectClientSize() {
  CRerarApp &App = theDeck();
  CRect Outer, Client;
  GetWindowRect(&Outer);
  GetClientRect(&Client);
  const int ExtraWidth = Outer.Width() - Client.Width(), ExtraHeight = Outer.Height() - Client.Height();
  if (ExtraWidth == NonClientWidth && ExtraHeight == NonClientHeight)
    return;
  const int Width = FrameWidth - NonClientWidth + App.apGetClipWidth(false);
  const int Height = FrameHeight - NonClientHeight + App.apGetClipHeight(false);
  SetWindowPos(nullptr, 0, 0, Width + ExtraWidth, Height + ExtraHeight, SWP_NOMOVE | SWP_NOZORDER);
}

// The frame's handle for whoever looks for it in the user's registry, 0
// once it closes. The key is never made here.
void CMainFrame::PublishFrameHandle(bool Created) {
  const std::string Path = std::string(SuiteKey) + theDeck().apLoadText(IdsAppTitle);
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, Path.c_str(), 0, KEY_ALL_ACCESS, &Key) != ERROR_SUCCESS)
    return;
  const DWORD Value = Created ? DWORD(reinterpret_cast<uintptr_t>(GetSafeHwnd())) : 0;
  RegSetValueEx(Key, "ZQR_HWND", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Value), sizeof Value);
  RegCloseKey(Key);
}

// The view goes first: it leaves the graphs and the database while the
// component is still bound.
void CMainFrame::OnDestroy() {
  if (View.GetSafeHwnd())
    View.DestroyWindow();
  theDeck().apReleaseCapgraph();
  CFrameWnd::OnDestroy();
}

// Nothing closes while a message box or one of the capture component's
// settings dialogs is up: they run inside the viewer's own calls.
void CMainFrame::OnClose() {
  CRerarApp &App = theDeck();
  App.apTrace("★CMainFrame::OnClose()\n");
  if (App.m_bMessageBoxBusy || App.m_bSettingsOpen)
    return;
  if (PrepareToClose(true))
    CFrameWnd::OnClose();
}

bool CMainFrame::CanExit() {
  CRerarApp &App = theDeck();
  App.apTrace("★CMainFrame::CanExit()\n");
  return canExitWith(managerRuns(App.capgraph()), App.m_bRecRequested, App.m_bRsvSoon, App.m_bRsvStarting,
                     App.m_bRsvRecording);
}

// While full screen runs, a close ends the full-screen window alone and
// leaves the frame and TV running (the exit command closes the frame after
// it, see OnExitRequest).
bool CMainFrame::PrepareToClose(bool Ask) {
  CRerarApp &App = theDeck();
  App.apTrace("★CMainFrame::PrepareToClose(%d)\n", int(Ask));
  if (Ask && !CanExit()) {
    App.apMessageBox(IdsExitRefused, 0);
    return false;
  }
  if (App.m_bFullScreen) {
    View.vwEndMaxScreen(false);
    return false;
  }
  CloseFacts Facts;
  Facts.TVMode = App.apIsTVMode();
  Facts.RecLock = App.m_bRecLock;
  Facts.GraphHolder = App.m_hGraphOwner;
  endGraphsForClose(App.capgraph(), Facts, [&App] {
    App.m_TapeQueries.apWriteLastPlayedPos(App.m_pMainWnd ? App.m_pMainWnd->GetSafeHwnd() : nullptr,
                                           App.m_dwPlayingTapeID, DWORD(App.m_dPlaySeconds * 1000));
  });
  // The graphs have ended; the view does not end them again.
  App.m_bTVStarted = false;
  StoreWindowPlacement();
  PublishFrameHandle(false);
  App.apWriteSettings();
  return true;
}

LRESULT CMainFrame::OnExitRequest(WPARAM, LPARAM) {
  View.vwEndMaxScreen(true);
  return 0;
}

void CMainFrame::OnEndSession(BOOL bEnding) {
  if (bEnding)
    PrepareToClose(false);
  CFrameWnd::OnEndSession(bEnding);
}

LRESULT CMainFrame::OnMoveMsg(WPARAM wParam, LPARAM lParam) {
  theDeck().apTrace("★CMainFrame::OnMove(%d, %d)\n", int(short(LOWORD(lParam))), int(short(HIWORD(lParam))));
  const LRESULT Result = Default();
  if (View.GetSafeHwnd())
    View.SendMessage(WM_MOVE, 0, lParam);
  return Result;
}

// The video follows the graph, not the window: while the frame is
// minimised it is moved to a corner few pixels wide, and brought back to
// the video window's size (grown by the overscan margins) on restore.
void CMainFrame::OnSysCommand(UINT nID, LPARAM lParam) {
  CRerarApp &App = theDeck();
  App.apTrace("★CMainFrame::OnSysCommand(UINT %d, LPARAM %d)\n", int(nID), int(lParam));
  const UINT Command = nID & 0xFFF0;
  if (Command == SC_MINIMIZE) {
    moveVideo(RECT{1, 1, 3, 3});
  } else if (Command == SC_RESTORE) {
    const bool Small = App.m_bCompact;
    const RECT Window{0, 0, Small ? CompactVideoWidth : VideoWidth, Small ? CompactVideoHeight : VideoHeight};
    moveVideo(App.apGetVideoRect(Window, Small));
  } else {
    App.apTrace("無処理\n");
  }
  CFrameWnd::OnSysCommand(nID, lParam);
}

void CMainFrame::moveVideo(const RECT &Rect) {
  CRerarApp &App = theDeck();
  const DWORD Owner = DWORD(reinterpret_cast<uintptr_t>(App.m_hGraphOwner));
  if (App.apIsTVMode()) {
    if (IQvxlTVTuner *Tuner = App.capgraph().tvTuner())
      Tuner->SetVideoPosition(App.m_hVideoParent, Rect.left, Rect.top, Rect.right, Rect.bottom, Owner);
  } else if (IQvxlVideoCapsule *Capsule = App.capgraph().videoCapsule()) {
    Capsule->SetVideoPosition(App.m_hVideoParent, Rect.left, Rect.top, Rect.right, Rect.bottom, Owner);
  }
}

// The renderer that shows the picture is told the display changed.
LRESULT CMainFrame::OnDisplayChange(WPARAM, LPARAM) {
  CRerarApp &App = theDeck();
  const HWND Video = View.videoWindow();
  if (!App.m_Settings.PlaybackDeck && !App.m_bRecRequested) {
    if (IQvxlTVTuner *Tuner = App.capgraph().tvTuner())
      Tuner->DisplayModeChanged(DWORD(reinterpret_cast<uintptr_t>(Video)));
  } else if (IQvxlVideoCapsule *Capsule = App.capgraph().videoCapsule()) {
    Capsule->DisplayModeChanged(Video);
  }
  return Default();
}

BOOL CMainFrame::OnEraseBkgnd(CDC *) { return FALSE; }

void CMainFrame::OnLButtonDown(UINT nFlags, CPoint point) {
  theDeck().apTrace("★CMainFrame::OnLButtonDown()\n");
  CFrameWnd::OnLButtonDown(nFlags, point);
}

void CMainFrame::OnLButtonUp(UINT nFlags, CPoint point) {
  theDeck().apTrace("★CMainFrame::OnLButtonUp()\n");
  CFrameWnd::OnLButtonUp(nFlags, point);
}

void CMainFrame::OnRButtonDown(UINT nFlags, CPoint point) {
  theDeck().apTrace("★CMainFrame::OnRButtonDown()\n");
  CFrameWnd::OnRButtonDown(nFlags, point);
}

void CMainFrame::OnRButtonUp(UINT nFlags, CPoint point) {
  theDeck().apTrace("★CMainFrame::OnRButtonUp()\n");
  CFrameWnd::OnRButtonUp(nFlags, point);
}

void CMainFrame::OnNcLButtonDown(UINT nHitTest, CPoint point) {
  theDeck().apTrace("★CMainFrame::OnNcLButtonDown()\n");
  CFrameWnd::OnNcLButtonDown(nHitTest, point);
}

void CMainFrame::OnNcLButtonDblClk(UINT nHitTest, CPoint point) {
  theDeck().apTrace("★CMainFrame::OnNcLButtonDblClk()\n");
  CFrameWnd::OnNcLButtonDblClk(nHitTest, point);
}

void CMainFrame::OnNcLButtonUp(UINT nHitTest, CPoint point) {
  theDeck().apTrace("★CMainFrame::OnNcLButtonUp()\n");
  CFrameWnd::OnNcLButtonUp(nHitTest, point);
  if (View.GetSafeHwnd())
    View.SendMessage(WM_NCLBUTTONUP, 0, 0);
}

// A second start's command: its start offset waits in the settings (read
// once and cleared), the tape comes in lParam.
LRESULT CMainFrame::OnSecondInstanceCommand(WPARAM wParam, LPARAM lParam) {
  CRerarApp &App = theDeck();
  App.apTrace("OnSecondInstanceCommand(0x%x, %d)\n", unsigned(wParam), int(lParam));
  App.m_bPlayByCommand = true;
  const DWORD Offset = App.apReadLastPlayOffset();
  App.apWriteLastPlayOffset(0);
  App.apTrace("start offset %u\n", unsigned(Offset));
  if (wParam == WM_REPEAT_TAPE)
    App.m_bRepeat = true;
  if (wParam == WM_TAPEOUT_TAPE) {
    char Text[64];
    std::snprintf(Text, sizeof Text, "tapeout %u", unsigned(DWORD(lParam)));
    MessageBox(Text);
    App.apMessageBoxText(Text, 0);
    return 0;
  }
  for (const ViewPost &Post : secondInstancePosts(wParam, DWORD(lParam), Offset))
    if (View.GetSafeHwnd())
      View.PostMessage(Post.Message, Post.W, Post.L);
  return 0;
}

LRESULT CMainFrame::postToView(UINT Message, WPARAM wParam, LPARAM lParam) {
  if (View.GetSafeHwnd())
    View.PostMessage(Message, wParam, lParam);
  return 0;
}

LRESULT CMainFrame::OnPlayTape(WPARAM wParam, LPARAM lParam) { return postToView(WM_PLAY_TAPE, wParam, lParam); }
LRESULT CMainFrame::OnRecElapsed(WPARAM wParam, LPARAM lParam) {
  return postToView(WM_VIEW_REC_ELAPSED, wParam, lParam);
}
LRESULT CMainFrame::OnRecEnd(WPARAM wParam, LPARAM lParam) { return postToView(WM_VIEW_REC_END, wParam, lParam); }
LRESULT CMainFrame::OnDefTapeChange(WPARAM wParam, LPARAM lParam) {
  return postToView(WM_VIEW_DEFAULT_QUALITY, wParam, lParam);
}

// The view needs only the wide notices.
LRESULT CMainFrame::OnKavoNotice(WPARAM, LPARAM) { return 0; }

LRESULT CMainFrame::OnKavoNoticeWide(WPARAM wParam, LPARAM lParam) {
  if (View.GetSafeHwnd())
    View.PostMessage(KAVO_MSG_NOTICE_WIDE, wParam, lParam);
  return 0;
}

LRESULT CMainFrame::OnQmxlError(WPARAM wParam, LPARAM lParam) {
  char Text[96];
  std::snprintf(Text, sizeof Text, "CMainFrame::OnQmxlError  w = %d, l = %d", int(wParam), int(lParam));
  theDeck().apMessageBoxText(Text, MB_OK);
  return 0;
}

// Another program's word on a power event: a suspend pauses a playing
// capsule; after a critical suspend TV or the capsule comes back.
LRESULT CMainFrame::OnMsgDenyStandby(WPARAM wParam, LPARAM lParam) {
  CRerarApp &App = theDeck();
  App.apTrace("OnMsgDenyStandby(WPARAM %d, LPARAM %d)\n", int(wParam), int(lParam));
  switch (wParam) {
  case PBT_APMQUERYSUSPEND:
    App.apTrace("Request for permission to suspend.\n");
    if (App.m_Settings.PlaybackDeck && App.m_bRecLock && !App.m_bPaused)
      if (IQvxlVideoCapsule *Capsule = App.capgraph().videoCapsule())
        Capsule->PausePlay();
    break;
  case PBT_APMQUERYSUSPENDFAILED:
    App.apTrace("Suspension request denied.\n");
    break;
  case PBT_APMSUSPEND:
    App.apTrace("System is suspending operation.\n");
    break;
  case PBT_APMRESUMECRITICAL: {
    App.apTrace("Operation resuming after critical suspension.\n");
    App.apReadSettings();
    if (!App.m_Settings.PlaybackDeck) {
      View.PostMessage(WM_COMMAND, ID_START_TV, 0);
      break;
    }
    const DWORD Tape = App.m_Settings.LastTapeID;
    DWORD Point = 0;
    TapeInfo *Info = nullptr;
    if (KavoGetTapeInfo(GetSafeHwnd(), Tape, &Info) == 0 && Info) {
      Point = Info->LastPlayedPoint;
      KavoFreeTape(GetSafeHwnd(), Info);
    }
    View.PostMessage(WM_PLAY_TAPE, Tape, LPARAM(Point));
    break;
  }
  case PBT_APMRESUMESUSPEND:
    App.apTrace("Operation resuming after suspension.\n");
    break;
  case PBT_APMBATTERYLOW:
    App.apTrace("Battery power is low.\n");
    break;
  case PBT_APMPOWERSTATUSCHANGE:
    App.apTrace("Power status has changed.\n");
    break;
  case PBT_APMOEMEVENT:
    App.apTrace("OEM-defined event occurred.");
    break;
  case PBT_APMRESUMEAUTOMATIC:
    App.apTrace("Operation resuming automatically after event.\n");
    break;
  default:
    App.apTrace("UnKnow Message!\n");
    break;
  }
  return 1;
}

// The viewer refuses every suspend while it runs: the answer goes back at
// once, and the user is told from the posted copy, outside the system's call.
LRESULT CMainFrame::OnPowerBroadcast(WPARAM wParam, LPARAM lParam) {
  PostMessage(WM_USER_POWER_BROADCAST, wParam, lParam);
  return wParam == PBT_APMQUERYSUSPEND ? LRESULT(BROADCAST_QUERY_DENY) : TRUE;
}

LRESULT CMainFrame::OnUserPowerBroadcast(WPARAM wParam, LPARAM lParam) {
  CRerarApp &App = theDeck();
  App.apTrace("★CMainFrame::OnUserPowerBroadcast(WPARAM = %x, LPARAM = %x)\n", unsigned(wParam), unsigned(lParam));
  switch (wParam) {
  case PBT_APMQUERYSUSPEND:
    App.apTrace("PBT_APMQUERYSUSPEND\n");
    if (m_bPowerMessageAllowed) {
      m_bPowerMessageAllowed = false;
      App.apMessageBox(IdsSuspendRefused, 0);
      m_bPowerMessageAllowed = true;
    }
    break;
  case PBT_APMQUERYSUSPENDFAILED:
    App.apTrace("PBT_APMQUERYSUSPENDFAILED\n");
    break;
  case PBT_APMSUSPEND:
    App.apTrace("PBT_APMSUSPEND\n");
    if (lParam == 1)
      App.apTrace("サスペンド失敗\n");
    break;
  case PBT_APMRESUMECRITICAL:
    App.apTrace("PBT_APMRESUMECRITICAL\n");
    m_bResuming = true;
    Resume();
    m_bResuming = false;
    break;
  case PBT_APMRESUMESUSPEND:
    App.apTrace("PBT_APMRESUMESUSPEND\n");
    break;
  case PBT_APMBATTERYLOW:
    App.apTrace("PBT_APMBATTERYLOW\n");
    break;
  case PBT_APMPOWERSTATUSCHANGE:
    App.apTrace("PBT_APMPOWERSTATUSCHANGE\n");
    break;
  case PBT_APMOEMEVENT:
    App.apTrace("PBT_APMOEMEVENT\n");
    break;
  case PBT_APMRESUMEAUTOMATIC:
    App.apTrace("PBT_APMRESUMEAUTOMATIC\n");
    break;
  default:
    App.apTrace("UnKnow Value!\n");
    break;
  }
  return 0;
}

BOOL CMainFrame::OnQueryEndSession() {
  CRerarApp &App = theDeck();
  App.apTrace("★CMainFrame::OnQueryEndSession()\n");
  WPARAM Older = 1;
  if (App.m_bCurrentComponent) {
    LONG State = 0;
    if (IQvxlVideoCapsule *Capsule = App.capgraph().videoCapsule())
      Capsule->GetGraphState(&State);
    if (!App.m_bRecRequested && (State == 0 || App.m_nDeck != 1)) {
      App.apTrace("Shout Down OK!\n");
      return TRUE;
    }
    App.apTrace("Shout Down NG!\n");
    Older = 0;
  }
  PostMessage(WM_END_SESSION_DENIED, Older, 0);
  startRemoteDriver();
  return FALSE;
}

LRESULT CMainFrame::OnEndSessionDenied(WPARAM wParam, LPARAM) {
  if (!m_bMessageAllowed)
    return 0;
  m_bMessageAllowed = false;
  theDeck().apMessageBox(wParam == 1 ? IdsEndSessionRefusedOlder : IdsEndSessionRefused, 0);
  m_bMessageAllowed = true;
  return 0;
}

// Another program asks for the remote driver again: the user is told the
// session end was refused (the driver's own reason to ask), once at a time.
LRESULT CMainFrame::OnRestartRemoteDriver(WPARAM, LPARAM) {
  if (m_bMessageAllowed) {
    m_bMessageAllowed = false;
    theDeck().apMessageBox(IdsEndSessionRefused, 0);
    m_bMessageAllowed = true;
  }
  startRemoteDriver();
  return Default();
}

// After a critical suspend nothing the viewer had runs any more: the words
// of its recordings and playback are cleared, and TV comes back once the
// timer recording manager has come back itself (it says so with an
// event). A manager this procedure starts never sets that event, so the
// wait is bounded; TV then comes back all the same.
void CMainFrame::Resume() {
  CRerarApp &App = theDeck();
  App.apTrace("★CMainFrame::Resume()\n");
  const bool RecRequested = App.m_bRecRequested;
  App.m_bRecLock = false;
  App.m_bRecRequested = false;
  App.m_bRsvSoon = App.m_bRsvStarting = App.m_bRsvRecording = false;
  App.m_bPlaying = false;
  if (App.m_Settings.PlaybackDeck) {
    App.apTrace("カプセル開始\n");
    return;
  }
  App.apTrace("TV開始\n");
  App.apTrace("イベント待ち開始\n");
  if (!App.apStartSchedmgr())
    return;
  HANDLE Resumed = OpenEvent(EVENT_ALL_ACCESS, FALSE, "QvxlEventRMResumed");
  if (!Resumed) {
    App.apTrace("OpenEvent() Failed!\n");
    return;
  }
  App.apTrace("OpenEvent() Success!\n");
  const DWORD Waited = WaitForSingleObject(Resumed, ResumeWaitMs);
  CloseHandle(Resumed);
  switch (Waited) {
  case WAIT_OBJECT_0:
    App.apTrace("WAIT_OBJECT_0\n");
    App.apTrace("WaitForSingleObject() Success!\n");
    break;
  case WAIT_TIMEOUT:
    App.apTrace("WAIT_TIMEOUT\n");
    break;
  case WAIT_ABANDONED:
    App.apTrace("WAIT_ABANDONED\n");
    App.apTrace("WaitForSingleObject() Failed!\n");
    return;
  default:
    App.apTrace(Waited == WAIT_FAILED ? "WAIT_FAILED\n" : "UnKnown Result!\n");
    App.apTrace("WaitForSingleObject() Failed!\n");
    return;
  }
  App.apTrace("イベント待ち終了\n");
  if (!RecRequested && View.GetSafeHwnd())
    View.SendMessage(WM_COMMAND, ID_START_TV, 0);
}

// The session library may be missing: the viewer then runs without the
// notices.
void CMainFrame::RegisterForSessionChanges() {
  HMODULE Module = LoadLibraryExA("wtsapi32.dll", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!Module)
    return;
  auto Register = reinterpret_cast<PWTSREGISTERSESSIONNOTIFICATION>(
      reinterpret_cast<void *>(GetProcAddress(Module, "WTSRegisterSessionNotification")));
  if (Register)
    Register(GetSafeHwnd(), NOTIFY_FOR_THIS_SESSION);
  FreeLibrary(Module);
}

// A lock that comes while TV is being brought back after a resume waits
// for it, two seconds at most.
void CMainFrame::WaitWhileResuming() {
  for (int Waited = 0; m_bResuming && Waited <= 2000; Waited += 100)
    Sleep(100);
}

void CMainFrame::postSessionConnection(WPARAM Connected) {
  if (View.GetSafeHwnd())
    View.PostMessage(viewerMessages().SessionConnectionChanged, Connected, 0);
}

LRESULT CMainFrame::OnSessionChange(WPARAM wParam, LPARAM) {
  switch (wParam) {
  case WTS_CONSOLE_CONNECT:
    if (!m_bSessionLocked)
      postSessionConnection(1);
    m_bConsoleDisconnected = false;
    break;
  case WTS_CONSOLE_DISCONNECT:
    m_bConsoleDisconnected = true;
    break;
  case WTS_SESSION_LOCK:
    WaitWhileResuming();
    m_bSessionLocked = true;
    postSessionConnection(0);
    break;
  case WTS_SESSION_UNLOCK:
    if (!m_bConsoleDisconnected)
      postSessionConnection(1);
    m_bSessionLocked = false;
    break;
  default:
    break;
  }
  return Default();
}

} // namespace tvdeck
