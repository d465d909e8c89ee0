#include "tvdeck/app/main_frame.h"

#include "tvdeck/app/command_line.h"
#include "tvdeck/app/rerar_app.h"
#include "tvdeck/settings/window_pos.h"

#include "vaultdb/vaultdb.h"

namespace tvdeck {

namespace {
constexpr DWORD ViewerClientType = 1;
} // namespace

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_MESSAGE(WM_SECOND_INSTANCE_COMMAND, &CMainFrame::OnSecondInstanceCommand)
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

  SetProp(GetSafeHwnd(), "Vidmora 1.0", reinterpret_cast<HANDLE>(1));
  DatabaseOpen = KavoDBInitialize(GetSafeHwnd(), ViewerClientType) == 0;
  ICapgraph *Capgraph = App.capgraph().capgraph();
  if (!Capgraph || Capgraph->InitCapgraph(GetSafeHwnd(), CAPGRAPH_CLIENT_VIEWER) != S_OK) {
    App.apMessageBox(63513, 0);
    ExitProcess(0);
  }
  App.m_bCanPreviewWhenRecording = App.apCanPreviewWhenRecording();
  return 0;
}

void CMainFrame::OnDestroy() {
  CRerarApp &App = theDeck();
  App.apReleaseCapgraph();
  if (DatabaseOpen)
    KavoDBClose(GetSafeHwnd());
  DatabaseOpen = false;
  CFrameWnd::OnDestroy();
}

// The view plays, records or repeats the tape; here the command is only noted.
LRESULT CMainFrame::OnSecondInstanceCommand(WPARAM wParam, LPARAM lParam) {
  theDeck().apTrace("OnSecondInstanceCommand(0x%x, %d)\n", unsigned(wParam), int(lParam));
  return 0;
}

} // namespace tvdeck
