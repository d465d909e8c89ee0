/*
 * Runs the main view: it creates the panes, lays them out, shows one of three containers by view
 * mode and keeps them in step with the library. Database notices arrive as window messages and go
 * to m_notices, which starts timers through this view; when one fires, OnTimer carries out the
 * collected work on m_api and refreshes the current container. The saved mode is restored through
 * the same refresh timer, and until then m_nViewMode is negative and no container is current.
 * Selection messages go to the preview and, in icon mode, to the disk pane.
 */
#include "shelfview/app/explorer_view.h"

#include "shelfview/app/explorer_flags.h"
#include "shelfview/app/server_notice_dialog.h"
#include "shelfview/lib/explorer_messages.h"
#include "shelfview/lib/explorer_text.h"

#include "lookup/qualtab/qualtab.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/vaultdb.h"

namespace shelfview {

namespace {

constexpr const char *ViewClassName = "ReelbrowseView";

// The registered messages the view answers, by their place in the table.
UINT WmSetNewTapeID = 0xFFFFFFFF; // until registerViewMessages()
UINT WmSelectTapeHere = 0xFFFFFFFF; // until registerViewMessages()
UINT WmDestroyDialog = 0xFFFFFFFF; // until registerViewMessages()
UINT WmListColumnApply = 0xFFFFFFFF; // until registerViewMessages()
UINT WmUpdateView = 0xFFFFFFFF; // until registerViewMessages()
UINT WmUpdateViewEx = 0xFFFFFFFF; // until registerViewMessages()

// Registered when the first window is made, never while the program's
// statics are: that would bind the process to a machine root before it chose
// one.
void registerViewMessages() {
  // The static's initialiser runs once, so later views reuse the numbers. The indexes are fixed
  // places in the shared table and must change together with it.
  static const bool Registered = [] {
    const UINT *Numbers = explorerMessages();
    WmSetNewTapeID = Numbers[0];
    WmSelectTapeHere = Numbers[1];
    WmDestroyDialog = Numbers[2];
    WmListColumnApply = Numbers[3];
    WmUpdateView = Numbers[10];
    WmUpdateViewEx = Numbers[19];
    return true;
  }();
  (void)Registered;
}
const UINT WmNotice = KAVO_MSG_NOTICE;
const UINT WmWideNotice = KAVO_MSG_NOTICE_WIDE;

// The disk pane's extra height for the country's longer texts; asked once.
int countryExtra() {
  // Results 33 and 49 give 42 pixels, 81 gives none and other results give 28. With 42 the disk
  // pane is first created with its lower edge at 474 + 42 = 516.
  static const int Extra = [] {
    const QualtabResult Country = QualtabGetCountryCode();
    if (Country == 33 || Country == 49)
      return 42;
    return Country == 81 ? 0 : 28;
  }();
  return Extra;
}

// The order must match the view modes 0, 1 and 2, because CurrentContainer uses the mode as the
// index.
constexpr PaneKind Containers[] = {PaneKind::Icons, PaneKind::List, PaneKind::Calendar};

} // namespace

// ON_REGISTERED_MESSAGE stores the address of its variable, not the value, so the numbers filled
// in later by registerViewMessages still take effect.
BEGIN_MESSAGE_MAP(CExplorerView, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_SETFOCUS()
ON_WM_TIMER()
ON_MESSAGE(WmNotice, &CExplorerView::OnNotice)
ON_MESSAGE(WmWideNotice, &CExplorerView::OnWideNotice)
ON_REGISTERED_MESSAGE(WmSetNewTapeID, &CExplorerView::OnSelectionChanged)
ON_REGISTERED_MESSAGE(WmSelectTapeHere, &CExplorerView::OnSelectTape)
ON_REGISTERED_MESSAGE(WmDestroyDialog, &CExplorerView::OnDestroyDialog)
ON_REGISTERED_MESSAGE(WmListColumnApply, &CExplorerView::OnListColumnApply)
ON_REGISTERED_MESSAGE(WmUpdateView, &CExplorerView::OnUpdateView)
ON_REGISTERED_MESSAGE(WmUpdateViewEx, &CExplorerView::OnUpdateViewEx)
END_MESSAGE_MAP()

CExplorerView::CExplorerView(CTapeApi &Api, std::function<void(const std::string &)> Trace, PaneFactory Panes)
    : m_api(Api), m_trace(std::move(Trace)) {
  registerViewMessages();
  if (!Panes)
    Panes = makePlaceholderPane;
  // Only the pane objects are made here; their windows follow in OnCreate. The array is indexed by
  // PaneKind.
  for (PaneKind Kind : {PaneKind::Preview, PaneKind::DiskInfo, PaneKind::Icons, PaneKind::List, PaneKind::Calendar})
    m_panes[int(Kind)] = Panes(Kind);
  // Either helper may be unavailable, so it is tested before each use and the view works without
  // it.
  m_pClassService = std::make_unique<COutsideHelper>(CLSID_WindowClassHelper);
  m_pColourService = std::make_unique<COutsideHelper>(CLSID_ColorHelper);
  InstallDefaultDialogs();
}

// The window must go while this class is still whole: OnDestroy reads the panes, which would be
// gone by the time CWnd's own destructor ran.
CExplorerView::~CExplorerView() {
  if (GetSafeHwnd())
    DestroyWindow();
}

// Starts with an empty rectangle; OnSize places the panes once the view gets its real size. A -1
// from OnCreate makes this return false.
bool CExplorerView::CreateIn(CWnd &Frame) {
  return Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 0, 0), &Frame, ControlId) != FALSE;
}

BOOL CExplorerView::PreCreateWindow(CREATESTRUCT &cs) {
  // Takes off the border that CreateIn asks for, so the window is made without it.
  cs.style &= ~WS_BORDER;
  WNDCLASS Class{};
  if (!GetClassInfo(AfxGetInstanceHandle(), ViewClassName, &Class)) {
    Class.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    // MFC's own window procedure is needed for messages to reach the message map.
    Class.lpfnWndProc = AfxWndProc;
    Class.hInstance = AfxGetInstanceHandle();
    Class.hCursor = LoadCursor(nullptr, IDC_ARROW);
    Class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    Class.lpszClassName = ViewClassName;
    if (!RegisterClass(&Class))
      return FALSE;
  }
  cs.lpszClass = ViewClassName;
  // The outside class service learns the class once.
  if (*m_pClassService) {
    LONG Known = 0;
    // Adds the class only when the query succeeds and reports it unknown; a failing service does
    // not stop the window.
    if (QueryWindowClass(*m_pClassService, ViewClassName, &Known) == 0 && Known == 0)
      AddWindowClass(*m_pClassService, ViewClassName);
  }
  return TRUE;
}

// Returning -1 at one of these steps makes Windows destroy the new window and the creation fail.
int CExplorerView::OnCreate(LPCREATESTRUCT Create) {
  if (CWnd::OnCreate(Create) == -1)
    return -1;
  SetProp(GetSafeHwnd(), KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  // The database reports a refusal itself; without a registration the
  // explorer cannot follow the library, so it does not start.
  if (!m_api.InitializeClient(GetSafeHwnd()))
    return -1;
  m_nExtra = countryExtra();
  struct Placed {
    PaneKind Kind;
    const char *Name;
    CRect Rect;
    bool Visible;
  } const Panes[] = {
      {PaneKind::Preview, "Preview Window", CRect(2, 2, 118, 275), true},
      {PaneKind::DiskInfo, "Disk Information", CRect(2, 300, 118, 474 + m_nExtra), true},
      {PaneKind::Icons, "IconViewContainaer", CRect(2, 2, 640, 480), false},
      {PaneKind::List, "ListViewContainaer", CRect(2, 2, 640, 480), false},
      {PaneKind::Calendar, "CalenderViewContainaer", CRect(2, 2, 640, 480), false},
  };
  for (const Placed &P : Panes)
    if (!m_panes[int(P.Kind)]->Create(*this, P.Name, P.Rect, P.Visible))
      return -1;
  return 0;
}

// A mode below 0 means the saved view was not restored yet, so the stored settings are kept
// instead of being overwritten. The parent gets this message before its children are destroyed, so
// the icon pane can still be asked for its sub-mode.
void CExplorerView::OnDestroy() {
  CWinApp *App = AfxGetApp();
  if (App && m_nViewMode >= 0) {
    App->WriteProfileInt("Settings", "ViewMode", m_nViewMode);
    App->WriteProfileInt("Settings", "SubViewMode", Pane(PaneKind::Icons)->SubMode());
  }
  RemoveProp(GetSafeHwnd(), KAVO_CLIENT_PROPERTY);
  CWnd::OnDestroy();
}

ExplorerPane *CExplorerView::Pane(PaneKind Kind) { return m_panes[int(Kind)].get(); }

ExplorerPane *CExplorerView::CurrentContainer() {
  return m_nViewMode >= 0 && m_nViewMode <= 2 ? Pane(Containers[m_nViewMode]) : nullptr;
}

DWORD CExplorerView::CurrentCabinet() { return Pane(PaneKind::Icons)->CurrentCabinet(); }

void CExplorerView::OnSize(UINT Type, int Cx, int Cy) {
  CWnd::OnSize(Type, Cx, Cy);
  // Until the panes have windows there is nothing to place.
  if (!Pane(PaneKind::Preview)->Window().GetSafeHwnd())
    return;
  Pane(PaneKind::Preview)->Window().MoveWindow(2, 4, 116, 271, TRUE);
  // In a tall view the disk pane sits at the bottom: with an extra of 28 and a height of 600, Y is
  // 408 and the pane is 190 high, ending 2 pixels above the edge. The smallest Y here is 279, just
  // below the preview's end at 275. In a lower view the pane stays at 290 and may be cut off.
  if (Cy > m_nExtra + 442) {
    const int Y = Cy - m_nExtra - 164;
    Pane(PaneKind::DiskInfo)->Window().MoveWindow(2, Y, 116, Cy - 2 - Y, TRUE);
  } else {
    Pane(PaneKind::DiskInfo)->Window().MoveWindow(2, 290, 116, m_nExtra + 150, TRUE);
  }
  // Hidden containers are sized too, so SetViewMode only has to show one.
  for (PaneKind Kind : Containers)
    Pane(Kind)->Window().MoveWindow(120, 4, Cx - 120, Cy - 4, TRUE);
}

void CExplorerView::OnPaint() {
  CPaintDC Dc(this);
  CRect Client;
  GetClientRect(&Client);
  LONG Colour = 0;
  COLORREF Fill = GetSysColor(COLOR_BTNFACE);
  // The system's button colour stands unless the service is there and answers with success.
  if (*m_pColourService && GetColor(*m_pColourService, 15, &Colour) == 0)
    Fill = COLORREF(Colour);
  Dc.FillSolidRect(&Client, Fill);
}

void CExplorerView::OnSetFocus(CWnd *Old) {
  CWnd::OnSetFocus(Old);
  if (ExplorerPane *Current = CurrentContainer(); Current && Current->Window().GetSafeHwnd())
    Current->Window().SetFocus();
}

// Asking for the current mode again only shows the container and gives it the focus. On a change
// the old container is handled first, because CurrentContainer depends on m_nViewMode.
void CExplorerView::SetViewMode(int Mode) {
  if (Mode != m_nViewMode) {
    if (ExplorerPane *Old = CurrentContainer()) {
      if (m_nViewMode == 2) {
        // The current capsule must be read before Clear empties the cells; its day is kept only
        // when exactly one capsule is current.
        const int Item = Old->CurrentItem();
        if (Item != -2 && Item != -3)
          m_api.SetCalendarDay(DWORD(Item), 0, 0, 0);
        Old->Clear();
      }
      Old->Window().ShowWindow(SW_HIDE);
    }
    m_nViewMode = Mode;
    // Empties the preview, since the old selection belongs to the container just hidden.
    Pane(PaneKind::Preview)->ShowCapsule(WPARAM(-1), LPARAM(-3));
    RedrawCurrentView();
  }
  if (ExplorerPane *Current = CurrentContainer()) {
    Current->Window().ShowWindow(SW_SHOW);
    Current->Window().SetFocus();
  }
}

int CExplorerView::GetCurrentItem() {
  ExplorerPane *Current = CurrentContainer();
  return Current ? Current->CurrentItem() : -3;
}

int CExplorerView::GetSelectedCount() {
  ExplorerPane *Current = CurrentContainer();
  return Current ? Current->SelectedCount() : 0;
}

std::vector<DWORD> CExplorerView::GetSelectedIds() {
  ExplorerPane *Current = CurrentContainer();
  return Current ? Current->SelectedIds() : std::vector<DWORD>{};
}

void CExplorerView::SelectCapsule(DWORD Capsule, bool Exclusive) {
  // In the calendar the exclusive flag is dropped and false is passed.
  if (ExplorerPane *Current = CurrentContainer())
    Current->Select(Capsule, m_nViewMode == 2 ? false : Exclusive);
}

void CExplorerView::RedrawCurrentView() {
  if (ExplorerPane *Current = CurrentContainer())
    Current->Refresh();
}

void CExplorerView::ScheduleRestore() {
  // Shares the refresh timer, and this flag tells OnTimer to restore. A notice that restarts the
  // timer meanwhile only delays the restore, because the flag stays set.
  m_bRestore = true;
  SetTimer(ExplorerNotices::RefreshTimer, 1);
}

// ---- Notices ----

void CExplorerView::SetTimer(UINT Id, UINT Milliseconds) { ::SetTimer(GetSafeHwnd(), Id, Milliseconds, nullptr); }
void CExplorerView::KillTimer(UINT Id) { ::KillTimer(GetSafeHwnd(), Id); }
void CExplorerView::SetRecordingStart(bool On) { explorerFlags().RecordingStart = On; }
DWORD CExplorerView::CapsuleOfReservation(DWORD Reservation) { return m_api.GetCapsuleOfReservation(Reservation); }

LRESULT CExplorerView::OnNotice(WPARAM, LPARAM Param) {
  DWORD Type = 0, Code = 0, Value = 0;
  KavoEvalBroadcastMessage(DWORD(Param), &Type, &Code, &Value);
  m_trace(formatText("Client Type:%d\nAction Code:%d\nObject ID:%d\n", {int(Type), int(Code), int(Value)}));
  m_notices.HandleNotice(int(Type), int(Code), Value);
  return 1;
}

LRESULT CExplorerView::OnWideNotice(WPARAM WParam, LPARAM Param) {
  DWORD Out[3] = {};
  KavoEvalBroadcastMessage2(DWORD(WParam), DWORD(Param), Out);
  // Codes 42 to 45 are taken first, 46 is dropped and 47 opens a dialog that holds this handler
  // until it is closed. The rest go the same way as ordinary notices.
  const int Code = int(Out[1]);
  if (m_notices.HandleServerRebuilt(Code))
    return 1;
  if (Code == 46) // a failed server connection matters only to the open servers dialog
    return 1;
  if (Code == 47) {
    CServerNoticeDlg Notice(m_api, Out[2], this);
    Notice.DoModal();
    return 1;
  }
  m_notices.HandleNotice(int(Out[0]), Code, Out[2]);
  return 1;
}

void CExplorerView::OnTimer(UINT_PTR Id) {
  // The recording-start timer is not counted here, so it still fires and clears its flag while a
  // transfer runs.
  const bool Refresh = Id == ExplorerNotices::RefreshTimer || Id == ExplorerNotices::ReservationTimer;
  // A drop's transfer runs: the timer fires again after it.
  if (Refresh && Pane(PaneKind::Icons)->TransferRunning())
    return CWnd::OnTimer(Id);
  // Stops the timer and hands over the work in one go. Two notices with codes 3 and 5 for capsule
  // 12 within half a second give one firing with 12 listed twice, a redraw and no rebuild. When a
  // rebuild is due the list stays empty, as the new index covers those capsules.
  const ExplorerNotices::Work W = m_notices.OnTimer(UINT(Id), false);
  if (W.ReloadReservations)
    m_api.ReloadReservations();
  for (DWORD Capsule : W.Capsules)
    m_api.RereadCapsule(Capsule);
  // A pending restore takes the place of the rebuild and redraw asked for in W, because Restore
  // rebuilds the index itself.
  if (Id == ExplorerNotices::RefreshTimer && m_bRestore) {
    Restore();
  } else if (Refresh) {
    m_trace("再描画　開始");
    if (W.Rebuild)
      m_api.RebuildIndex();
    if (W.Redraw)
      RedrawCurrentView();
    m_trace("再描画　終了");
  }
  CWnd::OnTimer(Id);
}

// The index comes first, since switching the mode fills the container from it. The sub-mode is set
// before SetViewMode so that the icon container is filled in the right form; a stored value other
// than 0 or 1 is ignored.
void CExplorerView::Restore() {
  m_bRestore = false;
  m_api.RebuildIndex();
  CWinApp *App = AfxGetApp();
  const int Mode = App ? int(App->GetProfileInt("Settings", "ViewMode", 0)) : 0;
  if (Mode == 0) {
    const int Sub = App ? int(App->GetProfileInt("Settings", "SubViewMode", 0)) : 0;
    if (Sub == 0 || Sub == 1)
      Pane(PaneKind::Icons)->SetSubMode(Sub);
  }
  SetViewMode(Mode);
}

// ---- Registered messages ----

LRESULT CExplorerView::OnSelectionChanged(WPARAM Capsule, LPARAM Selection) {
  Pane(PaneKind::Preview)->ShowCapsule(Capsule, Selection);
  // The disk pane follows only in icon mode with nothing selected; it then shows the current
  // cabinet, unless there is none or it is a network cabinet.
  if (m_nViewMode != 0 || Selection != LPARAM(-3))
    return 1;
  const DWORD Cabinet = CurrentCabinet();
  if (Cabinet && !m_api.IsNetworkCabinet(Cabinet))
    Pane(PaneKind::DiskInfo)->ShowPage(1002, Cabinet);
  return 1;
}

LRESULT CExplorerView::OnSelectTape(WPARAM Capsule, LPARAM Mode) {
  // A second parameter of 100 asks for this capsule alone to be selected.
  SelectCapsule(DWORD(Capsule), Mode == 100);
  return 1;
}

LRESULT CExplorerView::OnDestroyDialog(WPARAM, LPARAM) { return 1; }

LRESULT CExplorerView::OnListColumnApply(WPARAM, LPARAM) { return 1; }

LRESULT CExplorerView::OnUpdateView(WPARAM, LPARAM) {
  RedrawCurrentView();
  return 1;
}

// Unlike OnUpdateView, which refills from the index as it stands, this rebuilds the index first.
LRESULT CExplorerView::OnUpdateViewEx(WPARAM, LPARAM) {
  m_api.RebuildIndex();
  RedrawCurrentView();
  return 1;
}

} // namespace shelfview
