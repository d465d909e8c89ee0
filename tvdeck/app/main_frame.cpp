#include "tvdeck/app/main_frame.h"

#include "tvdeck/app/command_line.h"
#include "tvdeck/app/rerar_app.h"
#include "tvdeck/settings/window_pos.h"

#include "vaultdb/vaultdb.h"

namespace tvdeck {

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_MESSAGE(WM_SECOND_INSTANCE_COMMAND, &CMainFrame::OnSecondInstanceCommand)
ON_MESSAGE(KAVO_MSG_NOTICE, &CMainFrame::OnKavoNotice)
ON_MESSAGE(KAVO_MSG_NOTICE_WIDE, &CMainFrame::OnKavoNoticeWide)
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

} // namespace tvdeck
