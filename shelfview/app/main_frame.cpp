/*
 * The frame is built in two stages. The constructor reads the stored placement, makes the view
 * object and offers the program to the system-event hook; PreCreateWindow and OnCreate then make
 * the window, its bars and the view's window. After that the frame is mostly a relay: commands go
 * to the view first, and registered messages are passed on to it or answered with a box. Size and
 * move events keep m_placement current, and OnDestroy writes it out. m_bListBuilder, settled in
 * PreCreateWindow, decides the menu, the toolbar and the image strips together.
 */
#include "shelfview/app/main_frame.h"

#include "shelfview/app/explorer_app.h"
#include "shelfview/app/explorer_flags.h"
#include "shelfview/app/frame_menu_edits.h"
#include "shelfview/lib/explorer_messages.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/lib/suite_programs.h"
#include "shelfview/res/resource_ids.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/shell/system_events.h"

#include <cstring>

namespace shelfview {

namespace {

constexpr const char *FrameClassName = "ReelbrowseFrame";
// Applied once, to a first window that has no stored placement; the user may make the window lower
// afterwards.
constexpr int MinimumHeight = 560;

// The message map keeps the addresses of these variables, not their values, so they may be filled
// after the map is built. Registered message numbers lie between 0xC000 and 0xFFFF, so the
// starting value matches none of them.
UINT WmUpdateViewHere = 0xFFFFFFFF; // until registerFrameMessages()
UINT WmUpdateViewExHere = 0xFFFFFFFF; // until registerFrameMessages()
UINT WmDenySuspend = 0xFFFFFFFF; // until registerFrameMessages()
UINT WmRunPreview = 0xFFFFFFFF; // until registerFrameMessages()

// Registered when the first window is made, never while the program's
// statics are: that would bind the process to a machine root before it chose
// one.
void registerFrameMessages() {
  // The initializer of a function's static runs once, so further frames reuse the numbers.
  static const bool Registered = [] {
    const UINT *Numbers = explorerMessages();
    WmUpdateViewHere = Numbers[10];
    WmUpdateViewExHere = Numbers[19];
    WmDenySuspend = Numbers[14];
    WmRunPreview = Numbers[15];
    return true;
  }();
  (void)Registered;
}

// Any answer other than exactly 1 counts as not installed.
bool listBuilderInstalled() { return QualtabIsExistsQoz() == 1; }

// The names keep the application's plug-in order. The list is empty when the application object is
// not a CExplorerApp.
std::vector<std::string> plugInNames() {
  std::vector<std::string> Names;
  if (auto *App = dynamic_cast<CExplorerApp *>(AfxGetApp()))
    for (int I = 0; I < App->GetPlugInCount(); ++I)
      Names.push_back(App->GetPlugInName(I));
  return Names;
}

} // namespace

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_MOVE()
ON_WM_SETFOCUS()
ON_WM_INITMENUPOPUP()
ON_WM_QUERYENDSESSION()
ON_WM_ENDSESSION()
ON_WM_POWERBROADCAST()
ON_REGISTERED_MESSAGE(WmSelectTape, &CMainFrame::OnSelectTape)
ON_REGISTERED_MESSAGE(WmUpdateViewHere, &CMainFrame::OnForwardUpdate)
ON_REGISTERED_MESSAGE(WmUpdateViewExHere, &CMainFrame::OnForwardUpdateEx)
ON_REGISTERED_MESSAGE(WmDenySuspend, &CMainFrame::OnDenySuspend)
ON_REGISTERED_MESSAGE(WmRunPreview, &CMainFrame::OnRunPreview)
ON_REGISTERED_MESSAGE(WmMountCabinet, &CMainFrame::OnMountCabinet)
ON_REGISTERED_MESSAGE(WmShowMessage, &CMainFrame::OnShowEndRefused)
ON_COMMAND(ids::CommandToggleTrace, &CMainFrame::OnToggleTrace)
ON_COMMAND(32806, &CMainFrame::OnStartViewer)
ON_COMMAND(32807, &CMainFrame::OnStartListBuilder)
ON_COMMAND(32808, &CMainFrame::OnStartManager)
ON_COMMAND(ids::ChangeToolbarSize, &CMainFrame::OnToolbarSize)
END_MESSAGE_MAP()

CMainFrame::CMainFrame(CTapeApi &Api, std::function<void(const std::string &)> Trace, bool ExtMediaDisabled,
                       PaneFactory Panes)
    : Api(Api), Trace(std::move(Trace)), m_bExtMediaDisabled(ExtMediaDisabled) {
  registerFrameMessages();
  explorerMessages(); // before any of them can arrive
  CWinApp *App = AfxGetApp();
  // A placement of any other size than its own is not one.
  BYTE *Stored = nullptr;
  UINT Size = 0;
  // A value that is missing or not 20 bytes long leaves m_placement all zero, which
  // PreCreateWindow takes as a first start.
  if (App && App->GetProfileBinary("Settings", "Pos", &Stored, &Size) && Size == sizeof m_placement)
    std::memcpy(&m_placement, Stored, sizeof m_placement);
  // GetProfileBinary allocates the buffer and leaves it to the caller, also when the size did not
  // fit. Deleting a null pointer does nothing.
  delete[] Stored;
  // The member is named through this-> because the parameter of the same name was already moved
  // from in the initializer list.
  m_pView = std::make_unique<CExplorerView>(Api, this->Trace, std::move(Panes));
  m_pView->TrackingContextMenu = [this] { return m_bTracking; };
  // The high bit of GetKeyState means the key is down; the low bit is just its toggle state.
  ShiftHeld = [] { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; };
  // The system-event hook, when it is there, must take the program; the
  // older form of it takes it without the program's name.
  m_pHook = std::make_unique<COutsideHelper>(CLSID_SystemEventHook);
  // Zero means accepted. It stays zero when neither form of the hook can be made, so a machine
  // without the hook still gets its explorer.
  LONG Refused = 0;
  if (*m_pHook) {
    Refused = SetHook(*m_pHook, AfxGetInstanceHandle(), GetCurrentThreadId(), "Vidmora");
  } else {
    m_pHook = std::make_unique<COutsideHelper>(CLSID_OlderSystemEventHook);
    if (*m_pHook)
      Refused = SetOlderHook(*m_pHook, AfxGetInstanceHandle(), GetCurrentThreadId());
  }
  if (Refused != 0) {
    AfxMessageBox(resText(ids::HookRefused).c_str(), MB_OK | MB_ICONERROR);
    // The early return leaves m_pClassService null, and PreCreateWindow dereferences it. The
    // window may therefore be created only when IsReady() is true.
    m_bReady = false;
    return;
  }
  m_pClassService = std::make_unique<COutsideHelper>(CLSID_WindowClassHelper);
}

// The handle is still set here only if a plain menu was loaded and OnCreate did not get far enough
// to give it to the window.
CMainFrame::~CMainFrame() {
  if (m_hMenuReplaced)
    DestroyMenu(m_hMenuReplaced);
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT &cs) {
  if (!CFrameWnd::PreCreateWindow(cs))
    return FALSE;
  WNDCLASS Class{};
  // Registering a name twice in one module fails, and this method can run more than once, so an
  // existing class is used as it is.
  if (!GetClassInfo(AfxGetInstanceHandle(), FrameClassName, &Class)) {
    Class.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    Class.lpfnWndProc = AfxWndProc;
    Class.hInstance = AfxGetInstanceHandle();
    Class.hIcon = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(ids::MainFrame));
    Class.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // Win32 takes a system color index plus one in place of a brush handle.
    Class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    Class.lpszClassName = FrameClassName;
    if (!RegisterClass(&Class))
      return FALSE;
  }
  cs.lpszClass = FrameClassName;
  cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
  // Settled before the window exists, because OnCreate picks the toolbar and image resources by
  // it.
  m_bListBuilder = listBuilderInstalled();
  if (!m_bListBuilder) {
    if (HMENU Plain = LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(ids::MenuWithoutListBuilder))) {
      // The menu LoadFrame made stays its to free should the window fail.
      m_hMenuReplaced = Plain;
      cs.hMenu = Plain;
    }
  }
  const FramePlacement &P = m_placement;
  // A stored rectangle of 100, 80, 900, 680 gives a window of 800 by 600 at 100, 80. An empty or
  // inverted one leaves the default position, and the first OnSize then enforces the minimum
  // height.
  if (P.Right - P.Left > 0 && P.Bottom - P.Top > 0) {
    cs.x = P.Left;
    cs.y = P.Top;
    cs.cx = P.Right - P.Left;
    cs.cy = P.Bottom - P.Top;
    m_bFirstShow = false;
  } else {
    m_bFirstShow = true;
  }
  if (*m_pClassService) {
    LONG Known = 0;
    // The class name is added only when the query succeeds and reports it unknown. The outcome
    // does not affect the creation of the window.
    if (QueryWindowClass(*m_pClassService, FrameClassName, &Known) == 0 && Known == 0)
      AddWindowClass(*m_pClassService, FrameClassName);
  }
  return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT Create) {
  if (CFrameWnd::OnCreate(Create) == -1)
    return -1;
  // The window owns the plain menu now; the default one is not used.
  if (m_hMenuReplaced) {
    // A window destroys its own menu, so the handle is dropped here to keep the destructor from
    // freeing it again.
    m_hMenuReplaced = nullptr;
    if (HMENU Default = LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(ids::MainFrame)))
      DestroyMenu(Default);
  }
  // The negative height asks for a character height of 12, not a cell height.
  m_font.CreateFont(-12, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 6, resText(ids::FrameFontFace).c_str());
  // The view registers the explorer with the database; without it there is
  // no explorer.
  if (!m_pView->CreateIn(*this))
    return -1;
  SetActiveView(m_pView.get());
  const UINT Bar = m_bListBuilder ? ids::MainFrame : ids::MenuWithoutListBuilder;
  const UINT Large = m_bListBuilder ? ids::LargeImages : ids::LargeImagesPlain;
  const UINT Small = m_bListBuilder ? ids::SmallImages : ids::SmallImagesPlain;
  if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT | TBSTYLE_TRANSPARENT,
                             WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC,
                             CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR) ||
      !m_wndToolBar.LoadToolBar(Bar))
    return -1;
  static const UINT Indicators[] = {ID_SEPARATOR};
  if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR) ||
      !m_wndStatusBar.SetIndicators(Indicators, 1))
    return -1;
  m_wndStatusBar.SetPaneStyle(0, SBPS_STRETCH);
  SetMessageText(AFX_IDS_IDLEMESSAGE);
  const COLORREF Magenta = RGB(255, 0, 255);
  // Both lists have a mask: Add turns the magenta pixels of a strip transparent. It also copies
  // the images, so the local bitmaps may go when OnCreate ends. A strip that fails to load leaves
  // its list empty but does not stop the creation.
  m_largeImages.Create(32, 32, ILC_COLOR24 | ILC_MASK, 0, 1);
  m_smallImages.Create(24, 24, ILC_COLOR24 | ILC_MASK, 0, 1);
  CBitmap LargeStrip, SmallStrip;
  if (LargeStrip.LoadBitmap(Large))
    m_largeImages.Add(static_cast<HBITMAP>(LargeStrip.GetSafeHandle()), Magenta);
  if (SmallStrip.LoadBitmap(Small))
    m_smallImages.Add(static_cast<HBITMAP>(SmallStrip.GetSafeHandle()), Magenta);
  // The toolbar starts with the small images. Each button is its image plus 7 across and 6 down:
  // 24 gives 31 by 30, and 32 gives 39 by 38 in OnToolbarSize.
  m_wndToolBar.SetSizes(CSize(31, 30), CSize(24, 24));
  // The toolbar does not own the list it is given, so both lists are members and live as long as
  // the frame.
  m_wndToolBar.SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_smallImages.GetSafeHandle()));
  m_dropTarget.Register(this);
  return 0;
}

// This writes the placement SavePlacement last accepted, not the window's present rectangle. The
// drop target is revoked while the window handle is still valid.
void CMainFrame::OnDestroy() {
  if (CWinApp *App = AfxGetApp())
    App->WriteProfileBinary("Settings", "Pos", reinterpret_cast<LPBYTE>(&m_placement), sizeof m_placement);
  m_dropTarget.Revoke();
  Api.CloseClient();
  CFrameWnd::OnDestroy();
}

void CMainFrame::RestoreViewMode() { m_pView->ScheduleRestore(); }

BOOL CMainFrame::OnCmdMsg(UINT nID, int nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) {
  // The view first, whatever the frame's idea of the active view.
  if (m_pView && m_pView->GetSafeHwnd() && m_pView->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
    return TRUE;
  return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// TrackPopupMenu runs its own message loop, and the view reads m_bTracking through its
// TrackingContextMenu callback during that time. Without TPM_RETURNCMD the result does not name
// the chosen item; the command reaches this frame as a message.
BOOL CMainFrame::TrackContextMenu(CMenu &Popup) {
  CPoint At;
  GetCursorPos(&At);
  m_bTracking = true;
  const BOOL Chosen = Popup.TrackPopupMenu(TPM_RIGHTBUTTON, At.x, At.y, this);
  m_bTracking = false;
  return Chosen;
}

// The frame has no use for the keyboard itself, so it hands the focus on once the view has a
// window.
void CMainFrame::OnSetFocus(CWnd *Old) {
  CFrameWnd::OnSetFocus(Old);
  if (m_pView && m_pView->GetSafeHwnd())
    m_pView->SetFocus();
}

void CMainFrame::OnInitMenuPopup(CMenu *Popup, UINT Index, BOOL SysMenu) {
  CFrameWnd::OnInitMenuPopup(Popup, Index, SysMenu);
  if (SysMenu || !Popup)
    return;
  // The facts are gathered anew at each opening, so the menu follows the current plug-ins and the
  // Shift key.
  PopupEditFacts F;
  F.ExtMediaDisabled = m_bExtMediaDisabled;
  F.ListBuilder = m_bListBuilder;
  F.PlugIns = plugInNames();
  // The first test guards against an empty function, whose call would throw.
  F.ShiftHeld = ShiftHeld && ShiftHeld();
  F.PlugInMenuText = resText(ids::PlugInMenuText);
  F.ExternalMediaText = resText(ids::ExternalMediaMenuText);
  editFramePopup(Popup->GetSafeHmenu(), F);
}

// ---- Placement ----

void CMainFrame::OnSize(UINT Type, int Cx, int Cy) {
  CFrameWnd::OnSize(Type, Cx, Cy);
  if (m_bFirstShow && Type != SIZE_MINIMIZED) {
    // Cleared before SetWindowPos, which sends WM_SIZE again and so re-enters this method.
    m_bFirstShow = false;
    CRect Window;
    GetWindowRect(&Window);
    if (Window.Height() < MinimumHeight) {
      int Top = Window.top;
      const int Screen = GetSystemMetrics(SM_CYSCREEN);
      // On a screen 768 high, a window at top 300 would end at 860, so it moves up to 768 - 560 -
      // 1 = 207.
      if (Top + MinimumHeight > Screen)
        Top = Screen - MinimumHeight - 1;
      SetWindowPos(nullptr, Window.left, Top, Window.Width(), MinimumHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  SavePlacement();
}

void CMainFrame::OnMove(int X, int Y) {
  CFrameWnd::OnMove(X, Y);
  SavePlacement();
}

// A placement partly off the screen is not kept: the last one fully on it
// stays.
void CMainFrame::SavePlacement() {
  if (IsZoomed()) {
    // Only the flag changes, so the rectangle from before maximizing is kept for the next run. The
    // flag returns to 0 with the next normal rectangle that is stored.
    m_placement.Maximized = 1;
    return;
  }
  if (IsIconic())
    return;
  CRect Window;
  GetWindowRect(&Window);
  if (Window.left < 0 || Window.top < 0 || Window.right > GetSystemMetrics(SM_CXSCREEN) ||
      Window.bottom > GetSystemMetrics(SM_CYSCREEN))
    return;
  m_placement = {Window.left, Window.top, Window.right, Window.bottom, 0};
}

// ---- The end of the session and power ----

BOOL CMainFrame::OnQueryEndSession() {
  if (!CFrameWnd::OnQueryEndSession())
    return FALSE;
  if (!explorerFlags().Busy)
    return TRUE;
  // The box is posted rather than shown here, so the refusal goes back to Windows at once;
  // OnShowEndRefused shows it afterwards.
  CWnd *Main = AfxGetMainWnd();
  ::PostMessage(Main ? Main->GetSafeHwnd() : GetSafeHwnd(), WmShowMessage, 0, 0);
  return FALSE;
}

void CMainFrame::OnEndSession(BOOL Ending) {
  CFrameWnd::OnEndSession(Ending);
  // Windows may end the process after this message without destroying the window, so the client is
  // not left for OnDestroy to close.
  if (Ending)
    Api.CloseClient();
}

UINT CMainFrame::OnPowerBroadcast(UINT Event, LPARAM) {
  if (Event == PBT_APMRESUMESUSPEND)
    Invalidate();
  // TRUE grants the request for each power event; a resume also repaints the window.
  return TRUE;
}

LRESULT CMainFrame::OnShowEndRefused(WPARAM, LPARAM) {
  AfxMessageBox(resText(ids::EndSessionRefused).c_str(), MB_OK);
  return 1;
}

// ---- Registered messages ----

LRESULT CMainFrame::OnSelectTape(WPARAM Tape, LPARAM Mode) {
  // The frame keeps the number for SelectedTape() and then returns the view's own answer to the
  // sender.
  m_nSelected = DWORD(Tape);
  Trace(formatText("WmSelectTape %d", {int(Tape)}));
  return m_pView->SendMessage(WmSelectTape, Tape, Mode);
}

LRESULT CMainFrame::OnForwardUpdate(WPARAM W, LPARAM L) { return m_pView->SendMessage(WmUpdateViewHere, W, L); }

LRESULT CMainFrame::OnForwardUpdateEx(WPARAM W, LPARAM L) {
  return m_pView->SendMessage(WmUpdateViewExHere, W, L);
}

LRESULT CMainFrame::OnDenySuspend(WPARAM, LPARAM) {
  AfxMessageBox(resText(ids::DenySuspend).c_str(), MB_OK | MB_ICONEXCLAMATION);
  return 1;
}

LRESULT CMainFrame::OnRunPreview(WPARAM, LPARAM) {
  m_pView->Pane(PaneKind::Preview)->StartScenePreview();
  return 1;
}

LRESULT CMainFrame::OnMountCabinet(WPARAM Letter, LPARAM OnlyRemovable) {
  Trace(formatText("WmMountCabinet %c %d", {int(Letter), int(OnlyRemovable)}));
  const char Drive = char(Letter);
  // With 1, a drive is mounted only if its state is 1, and the index is rebuilt whether or not a
  // mount took place. With other values the mount is always tried, and a failure ends here without
  // a rebuild. The sender gets 1 in each case, so the result does not tell success from failure.
  if (OnlyRemovable == 1) {
    if (Api.RemovableLibraryState(Drive) == 1)
      Api.MountRemovableLibrary(Drive);
  } else if (!Api.MountRemovableLibrary(Drive)) {
    return 1;
  }
  Api.RebuildIndex();
  // Posted, so the sender does not wait for the view to refresh.
  m_pView->PostMessage(WmUpdateViewHere, 0, 0);
  return 1;
}

// ---- Commands ----

void CMainFrame::OnToggleTrace() {
  if (auto *App = dynamic_cast<CExplorerApp *>(AfxGetApp()))
    App->ToggleTraceWindow();
}

void CMainFrame::OnStartViewer() { StartProgram(1, "", false); }
void CMainFrame::OnStartListBuilder() { StartProgram(4, "", false); }
void CMainFrame::OnStartManager() { StartProgram(3, "", false); }

void CMainFrame::OnToolbarSize() {
  // The low word is the button width, which serves as the record of the current size: 31 is below
  // 32 and switches to large, 39 switches back.
  const DWORD Size = DWORD(m_wndToolBar.SendMessage(TB_GETBUTTONSIZE));
  if (LOWORD(Size) < 32) {
    m_wndToolBar.SetSizes(CSize(39, 38), CSize(32, 32));
    m_wndToolBar.SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_largeImages.GetSafeHandle()));
  } else {
    m_wndToolBar.SetSizes(CSize(31, 30), CSize(24, 24));
    m_wndToolBar.SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_smallImages.GetSafeHandle()));
  }
  // The toolbar's height has changed, so the view must be fitted into the space that remains.
  RecalcLayout();
  m_wndToolBar.Invalidate();
}

} // namespace shelfview
