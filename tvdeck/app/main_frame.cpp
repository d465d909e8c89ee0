#include "tvdeck/app/main_frame.h"

#include "tvdeck/app/command_line.h"
#include "tvdeck/app/registered_messages.h"
#include "tvdeck/app/remote_driver.h"
#include "tvdeck/app/rerar_app.h"
#include "tvdeck/settings/window_pos.h"

#include "platform/shell/system_events.h"
#include "vaultdb/vaultdb.h"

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
} // namespace

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_MESSAGE(WM_SECOND_INSTANCE_COMMAND, &CMainFrame::OnSecondInstanceCommand)
ON_MESSAGE(KAVO_MSG_NOTICE, &CMainFrame::OnKavoNotice)
ON_MESSAGE(KAVO_MSG_NOTICE_WIDE, &CMainFrame::OnKavoNoticeWide)
ON_MESSAGE(WM_POWERBROADCAST, &CMainFrame::OnPowerBroadcast)
ON_MESSAGE(WM_USER_POWER_BROADCAST, &CMainFrame::OnUserPowerBroadcast)
ON_MESSAGE(WM_WTSSESSION_CHANGE, &CMainFrame::OnSessionChange)
ON_MESSAGE(WM_START_REMOTE_DRIVER, &CMainFrame::OnStartRemoteDriver)
ON_WM_QUERYENDSESSION()
ON_MESSAGE(WM_END_SESSION_DENIED, &CMainFrame::OnEndSessionDenied)
END_MESSAGE_MAP()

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

  const WINDOWPLACEMENT Placement = windowPosOrDefault(App.m_Settings.WindowPos);
  SetWindowPlacement(&Placement);

  if (!View.CreateView(this))
    return -1;
  SetActiveView(&View);
  RegisterForSessionChanges();
  m_bPowerMessageAllowed = true;
  m_bMessageAllowed = true;
  startRemoteDriver();
  return 0;
}

// The view goes first: it leaves the graphs and the database while the
// component is still bound.
void CMainFrame::OnDestroy() {
  if (View.GetSafeHwnd())
    View.DestroyWindow();
  theDeck().apReleaseCapgraph();
  CFrameWnd::OnDestroy();
}

// The view plays, records or repeats the tape; here the command is only noted.
LRESULT CMainFrame::OnSecondInstanceCommand(WPARAM wParam, LPARAM lParam) {
  theDeck().apTrace("OnSecondInstanceCommand(0x%x, %d)\n", unsigned(wParam), int(lParam));
  return 0;
}

LRESULT CMainFrame::OnKavoNotice(WPARAM wParam, LPARAM lParam) {
  return View.GetSafeHwnd() ? View.SendMessage(KAVO_MSG_NOTICE, wParam, lParam) : 0;
}

LRESULT CMainFrame::OnKavoNoticeWide(WPARAM wParam, LPARAM lParam) {
  return View.GetSafeHwnd() ? View.SendMessage(KAVO_MSG_NOTICE_WIDE, wParam, lParam) : 0;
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
    // Starting TV or the capsule again after a critical suspend comes with
    // the resume procedure; the event is noted.
    App.apTrace("PBT_APMRESUMECRITICAL\n");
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

LRESULT CMainFrame::OnStartRemoteDriver(WPARAM, LPARAM) {
  startRemoteDriver();
  return 0;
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
