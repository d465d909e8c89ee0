/*
 * Builds a frame that does little itself and passes its work on to one child window, Main. The
 * constructor registers the messages and announces the thread, OnCreate then makes Main, and from
 * there commands are offered to Main first, while focus and export requests are handed on to it.
 * Main is null until OnCreate has made it, so the handlers test it before use.
 */
#include "mpegdown/app/main_frame.h"

#include "mpegdown/res/resource_ids.h"

namespace mpegdown {

namespace {

constexpr UINT kAboutSysCommand = 32;

} // namespace

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_SETFOCUS()
ON_WM_SYSCOMMAND()
ON_REGISTERED_MESSAGE(ConverterMsgs.ExportStart, &CMainFrame::OnExportStart)
END_MESSAGE_MAP()

CMainFrame::CMainFrame(const std::string &DocumentsFolder) : Documents(DocumentsFolder) {
  converterMessages();
  Hook.registerWith(AfxGetInstanceHandle(), GetCurrentThreadId());
}

CMainFrame::~CMainFrame() = default;

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT &Create) {
  if (!CFrameWnd::PreCreateWindow(Create))
    return FALSE;
  // A fixed-size window with a title bar and a system menu.
  Create.dwExStyle = 0;
  Create.style &= ~(WS_BORDER | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  Create.hMenu = nullptr;
  return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT Create) {
  if (CFrameWnd::OnCreate(Create) == -1)
    return -1;
  Main = std::make_unique<CConverterWnd>(Documents);
  if (!Main->CreateIn(this))
    return -1;
  HICON Icon = LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(res::MainFrame));
  SetIcon(Icon, TRUE);
  SetIcon(Icon, FALSE);
  if (HMENU System = ::GetSystemMenu(GetSafeHwnd(), FALSE)) {
    // Once these four are gone the standard system menu is down to Move, a separator and Close, so
    // position 1 below is the separator; deleting by position earlier would take another item.
    for (UINT Id : {UINT(SC_SIZE), UINT(SC_MAXIMIZE), UINT(SC_MINIMIZE), UINT(SC_RESTORE)})
      ::DeleteMenu(System, Id, MF_BYCOMMAND);
    ::DeleteMenu(System, 1, MF_BYPOSITION);
    CString About;
    if (About.LoadString(res::AboutItem) && !About.IsEmpty()) {
      ::AppendMenu(System, MF_SEPARATOR, 0, nullptr);
      ::AppendMenu(System, MF_STRING, kAboutSysCommand, About.GetString());
    }
  }
  return 0;
}

BOOL CMainFrame::OnCommand(WPARAM W, LPARAM L) {
  if (Main && Main->HandleCommand(LOWORD(W)))
    return TRUE;
  return CFrameWnd::OnCommand(W, L);
}

void CMainFrame::OnSetFocus(CWnd *) {
  if (Main && Main->GetSafeHwnd())
    Main->SetFocus();
}

void CMainFrame::OnSysCommand(UINT Id, LPARAM L) {
  // Windows uses the low four bits of the ID itself, so they are masked off; 32 (0x20) has them
  // clear and still compares equal.
  if ((Id & 0xFFF0) == kAboutSysCommand) {
    PostMessage(WM_COMMAND, res::CmdAbout, 0);
    return;
  }
  CFrameWnd::OnSysCommand(Id, L);
}

LRESULT CMainFrame::OnExportStart(WPARAM W, LPARAM L) {
  if (Main && Main->GetSafeHwnd())
    Main->PostMessage(ConverterMsgs.ExportStart, W, L);
  return 1;
}

} // namespace mpegdown
