#include "shelfview/app/main_frame.h"

#include "shelfview/app/explorer_app.h"
#include "shelfview/app/explorer_flags.h"
#include "shelfview/lib/explorer_messages.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/res/resource_ids.h"

namespace shelfview {

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_REGISTERED_MESSAGE(WmSelectTape, &CMainFrame::OnSelectTape)
ON_REGISTERED_MESSAGE(WmMountCabinet, &CMainFrame::OnMountCabinet)
ON_COMMAND(ids::CommandToggleTrace, &CMainFrame::OnToggleTrace)
ON_WM_QUERYENDSESSION()
ON_REGISTERED_MESSAGE(WmShowMessage, &CMainFrame::OnShowEndRefused)
END_MESSAGE_MAP()

CMainFrame::CMainFrame(CTapeApi &Api, std::function<void(const std::string &)> Trace, bool ExtMediaDisabled)
    : Api(Api), Trace(std::move(Trace)), m_bExtMediaDisabled(ExtMediaDisabled) {
  explorerMessages(); // before any of them can arrive
  CWinApp *App = AfxGetApp();
  if (App)
    m_bMaximized = App->GetProfileInt("Settings", "Maximized", 0) != 0;
  // The system-event hook, when it is there, must take the program.
  m_pHook = std::make_unique<COutsideHelper>(CLSID_SystemEventHook);
  if (*m_pHook && SetHook(*m_pHook, AfxGetInstanceHandle(), GetCurrentThreadId(), App ? App->m_pszAppName : "") != 0) {
    AfxMessageBox(resText(ids::HookRefused).c_str(), MB_OK | MB_ICONERROR);
    m_bReady = false;
  }
}

int CMainFrame::OnCreate(LPCREATESTRUCT) {
  // The window the explorer's database calls name.
  SetProp(GetSafeHwnd(), KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  if (Api.InitializeClient(GetSafeHwnd()))
    Api.RebuildIndex();
  return 0;
}

void CMainFrame::OnDestroy() {
  Api.CloseClient();
  RemoveProp(GetSafeHwnd(), KAVO_CLIENT_PROPERTY);
}

void CMainFrame::FinishStart() {}

LRESULT CMainFrame::OnSelectTape(WPARAM Tape, LPARAM) {
  m_nSelected = DWORD(Tape);
  Trace(formatText("WmSelectTape %d", {int(Tape)}));
  return 0;
}

LRESULT CMainFrame::OnMountCabinet(WPARAM Letter, LPARAM OnlyRemovable) {
  Trace(formatText("WmMountCabinet %c %d", {int(Letter), int(OnlyRemovable)}));
  return 0;
}

BOOL CMainFrame::OnQueryEndSession() {
  if (!CFrameWnd::OnQueryEndSession())
    return FALSE;
  if (!explorerFlags().Busy)
    return TRUE;
  CWnd *Main = AfxGetMainWnd();
  ::PostMessage(Main ? Main->GetSafeHwnd() : GetSafeHwnd(), WmShowMessage, 0, 0);
  return FALSE;
}

LRESULT CMainFrame::OnShowEndRefused(WPARAM, LPARAM) {
  AfxMessageBox(resText(ids::EndSessionRefused).c_str(), MB_OK);
  return 1;
}

void CMainFrame::OnToggleTrace() {
  if (auto *App = dynamic_cast<CExplorerApp *>(AfxGetApp()))
    App->ToggleTraceWindow();
}

} // namespace shelfview
