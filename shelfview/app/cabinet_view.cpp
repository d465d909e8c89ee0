/*
 * Shows cabinets in a left pane and the selected cabinet's capsules in a right view, with a
 * draggable splitter between them. Rows carry the database id as item data, and much of their text
 * and images is supplied on demand through OnNotify(). Selecting a cabinet arrives as a list
 * notification that refills the right view, so code that needs a capsule's row selects its cabinet
 * first. The parent hears of selection changes through Notify(), while keys and double-clicks
 * become commands for the host. Pane width and columns are read from the profile on construction
 * and written back on destruction.
 */
#include "shelfview/app/cabinet_view.h"

#include "shelfview/app/capsule_drag.h"
#include "shelfview/app/capsule_images.h"
#include "shelfview/app/delete_confirm_dialog.h"
#include "shelfview/app/progress_dialogs.h"
#include "shelfview/lib/capsule_transfers.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/lib/tape_api.h"
#include "shelfview/res/resource_ids.h"

#include "platform/mfc/dc.h"
#include "platform/mfc/menu.h"

#include <algorithm>

namespace shelfview {

namespace {

constexpr const char *WidthEntry = "CabinetViewWidth";
constexpr const char *ModeEntry = "SubViewMode";
constexpr const char *ColumnsEntry = "Columns";
constexpr const char *ContainerClass = "ShelfviewCabinetSplit";
constexpr const char *ContainerName = "IconViewContainaer";
constexpr int DefaultPaneWidth = 150;
// The splitter takes only positions that leave both lists some room.
constexpr int PaneMinimum = 40, ViewMinimum = 50;

// Submenus of menu 132.
enum : int {
  // These are positions for GetSubMenu(), so they must follow the order of the submenus in the
  // resource.
  MenuBackground = 0,
  MenuCapsules = 1,
  MenuCabinet = 2,
  MenuListCapsule = 3,
  MenuRemovable = 4,
  MenuNetwork = 5,
};

// Compares old and new state, so a change of focus alone counts neither as selecting nor as
// unselecting.
bool becameSelected(const NMLISTVIEW &C) {
  return (C.uNewState & LVIS_SELECTED) && !(C.uOldState & LVIS_SELECTED);
}
bool becameUnselected(const NMLISTVIEW &C) {
  return !(C.uNewState & LVIS_SELECTED) && (C.uOldState & LVIS_SELECTED);
}

int itemImage(const CListCtrl &List, int Item) {
  LVITEM I{};
  I.mask = LVIF_IMAGE;
  I.iItem = Item;
  List.GetItem(&I);
  return I.iImage;
}

// Both ends are included: CabinetIcon to CabinetIcon + 8 gives nine images. Their order in the
// list is the image index the rows use.
void addIcons(CImageList &List, UINT First, UINT Last) {
  HINSTANCE Resources = AfxGetResourceHandle();
  for (UINT Id = First; Id <= Last; ++Id)
    if (HICON Icon = LoadIcon(Resources, MAKEINTRESOURCE(Id)))
      List.Add(Icon);
}

} // namespace

BEGIN_MESSAGE_MAP(CIconViewContainer, CWnd)
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_SETFOCUS()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_MESSAGE(WmPresetCabinetEdit, &CIconViewContainer::OnPresetCabinetEdit)
END_MESSAGE_MAP()

CIconViewContainer::CIconViewContainer(CTapeApi &Api, CViewHost &Host)
    : m_Api(Api), m_Host(Host), m_ClassService(CLSID_WindowClassHelper), m_ColorService(CLSID_ColorHelper),
      m_Facts(Api) {
  m_nPaneWidth = Host.ProfileInt(WidthEntry, DefaultPaneWidth);
  const std::vector<uint8_t> Record = Host.ProfileBinary(ColumnsEntry);
  m_Columns.Table.ReadRecord(Record.data(), Record.size());
}

CIconViewContainer::~CIconViewContainer() {
  // Writes through the host given to the constructor, which must therefore still exist when this
  // window object is destroyed.
  const auto Record = m_Columns.Table.WriteRecord();
  m_Host.WriteProfileBinary(ColumnsEntry, Record.data(), Record.size());
  m_Host.WriteProfileInt(ModeEntry, m_nSubViewMode);
  m_Host.WriteProfileInt(WidthEntry, m_nPaneWidth);
}

BOOL CIconViewContainer::CreateIn(CWnd *Parent, const RECT &Rect, UINT Id) {
  // The class name is null because PreCreateWindow() supplies it. WS_VISIBLE is not set, so the
  // window stays hidden until it is shown.
  return CreateEx(0, nullptr, ContainerName, WS_CHILD | WS_CLIPCHILDREN, Rect, Parent, Id);
}

BOOL CIconViewContainer::PreCreateWindow(CREATESTRUCT &cs) {
  if (!CWnd::PreCreateWindow(cs))
    return FALSE;
  LONG Known = 0;
  // The class is added to the helper only when the query succeeds and reports it as not yet known.
  if (m_ClassService && QueryWindowClass(m_ClassService, ContainerClass, &Known) == 0 && Known == 0)
    AddWindowClass(m_ClassService, ContainerClass);
  // The splitter is the only part of the window the lists leave bare: its
  // cursor is the class's.
  static const bool Registered = [] {
    // The static initialiser runs once per process, however many containers are created. A class
    // that exists already counts as registered.
    WNDCLASS Class{};
    Class.lpfnWndProc = AfxWndProc;
    Class.hCursor = LoadCursor(nullptr, IDC_SIZEWE);
    Class.lpszClassName = ContainerClass;
    return RegisterClass(&Class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  // If registration failed, the class chosen by the base class stays and the window is still
  // created.
  if (Registered)
    cs.lpszClass = ContainerClass;
  return TRUE;
}

void CIconViewContainer::BuildImageLists() {
  m_CabinetImages.Create(32, 32, ILC_COLOR24 | ILC_MASK, 9, 1);
  addIcons(m_CabinetImages, ids::CabinetIcon, ids::CabinetIcon + 8);
  m_LargeImages.Create(32, 32, ILC_COLOR24 | ILC_MASK, 30, 1);
  addIcons(m_LargeImages, ids::LargeCapsuleIcon, ids::LargeCapsuleIcon + 29);
  m_SmallImages.Create(16, 16, ILC_COLOR24 | ILC_MASK, 4, 1);
  addIcons(m_SmallImages, ids::SmallCapsuleIcon, ids::SmallCapsuleIcon + 3);
}

int CIconViewContainer::OnCreate(LPCREATESTRUCT Create) {
  if (CWnd::OnCreate(Create) == -1)
    return -1;
  BuildImageLists();
  CRect Client;
  GetClientRect(&Client);
  const CRect Pane(0, 0, m_nPaneWidth, Client.Height());
  if (!m_CabinetList.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_EDITLABELS |
                                LVS_NOCOLUMNHEADER,
                            Pane, this, CabinetListId))
    return -1;
  m_CabinetList.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  // The single column is 5 pixels narrower than the pane, 145 for a width of 150; Layout() keeps
  // the same margin.
  m_CabinetList.InsertColumn(0, "", LVCFMT_LEFT, m_nPaneWidth - 5);
  m_CabinetList.SetImageList(&m_CabinetImages, LVSIL_SMALL);
  m_CabinetList.SendMessage(LVM_SETICONSPACING, 0, MAKELPARAM(60, 80));
  m_CabinetList.ModifyStyleEx(0, WS_EX_CLIENTEDGE);
  m_CabinetList.SetBkColor(RGB(255, 255, 255));
  UseListFont(m_CabinetList);

  const CRect View(m_nPaneWidth + SplitterWidth, 0, Client.right, Client.bottom);
  if (!m_IconView.Create(WS_CHILD | WS_VISIBLE | LVS_ICON | LVS_SHOWSELALWAYS | LVS_AUTOARRANGE | LVS_EDITLABELS,
                         View, this, IconViewId))
    return -1;
  m_IconView.SetImageList(&m_LargeImages, LVSIL_NORMAL);
  m_IconView.SetImageList(&m_SmallImages, LVSIL_SMALL);
  m_IconView.SendMessage(LVM_SETICONSPACING, 0, MAKELPARAM(100, 100));
  m_IconView.ModifyStyleEx(0, WS_EX_CLIENTEDGE);
  m_IconView.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  m_IconView.SetBkColor(RGB(255, 255, 255));
  UseListFont(m_IconView);
  // Registered after both lists exist, because the hit test for a drop works on the cabinet list.
  m_pDropTarget = std::make_unique<CCapsuleDropTarget>(*this);
  m_pDropTarget->Register(this);
  RebuildColumns();
  return 0;
}

void CIconViewContainer::Layout() {
  // A size message can arrive before the lists are created, and then there is nothing to place.
  if (!m_CabinetList.GetSafeHwnd())
    return;
  CRect Client;
  GetClientRect(&Client);
  m_CabinetList.MoveWindow(0, 0, m_nPaneWidth, Client.Height(), TRUE);
  m_IconView.MoveWindow(m_nPaneWidth + SplitterWidth, 0, Client.Width() - m_nPaneWidth - SplitterWidth,
                        Client.Height(), TRUE);
  m_CabinetList.SetColumnWidth(0, (m_nPaneWidth - 5) & 0xFFFF);
}

void CIconViewContainer::OnSize(UINT Type, int cx, int cy) {
  CWnd::OnSize(Type, cx, cy);
  Layout();
}

void CIconViewContainer::OnPaint() {
  CPaintDC Dc(this);
  LONG Color = 0;
  COLORREF Face = GetSysColor(COLOR_BTNFACE);
  // The system colour stands unless the helper exists and answers with 0.
  if (m_ColorService && GetColor(m_ColorService, 15, &Color) == 0)
    Face = COLORREF(Color);
  Dc.FillSolidRect(&Dc.m_ps.rcPaint, Face);
  if (m_CabinetList.GetSafeHwnd())
    m_CabinetList.Invalidate(FALSE);
  if (m_IconView.GetSafeHwnd())
    m_IconView.Invalidate(FALSE);
}

void CIconViewContainer::OnSetFocus(CWnd *Old) {
  CWnd::OnSetFocus(Old);
  // The container does not keep the focus: it goes to the capsules if any is selected, otherwise
  // to the cabinets.
  if (m_IconView.GetSelectedCount() > 0)
    m_IconView.SetFocus();
  else
    m_CabinetList.SetFocus();
}

void CIconViewContainer::OnLButtonDown(UINT Flags, CPoint Point) {
  // The lists cover the rest of the window, so a press here is on the splitter. Capture keeps the
  // mouse moves coming once the pointer leaves that narrow strip.
  if (!CWnd::GetCapture())
    SetCapture();
  CWnd::OnLButtonDown(Flags, Point);
}

void CIconViewContainer::OnLButtonUp(UINT Flags, CPoint Point) {
  // Releases the capture only if this window holds it, so another window's capture is left alone.
  if (CWnd::GetCapture() == this)
    ::ReleaseCapture();
  CWnd::OnLButtonUp(Flags, Point);
}

void CIconViewContainer::OnMouseMove(UINT Flags, CPoint Point) {
  CWnd::OnMouseMove(Flags, Point);
  if (!(Flags & MK_LBUTTON))
    return;
  CRect Client;
  GetClientRect(&Client);
  // In a client area 800 wide, positions 41 to 749 move the splitter; outside them it stays at the
  // last accepted one.
  if (Point.x <= PaneMinimum || Point.x >= Client.Width() - ViewMinimum)
    return;
  m_nPaneWidth = Point.x;
  Layout();
}

void CIconViewContainer::Notify(WPARAM W, LPARAM L) {
  // SendMessage() returns after the parent has handled the notice, so callers can rely on that
  // before they go on to change the lists.
  if (CWnd *Parent = GetParent())
    Parent->SendMessage(newTapeIdMessage(), W, L);
}

// ---- Filling and selecting ---------------------------------------------------------------

void CIconViewContainer::FillCabinetList(int CabinetID) {
  WaitCursor Wait;
  // Hidden while it is filled, so the rows do not appear one by one.
  m_CabinetList.ShowWindow(SW_HIDE);
  m_CabinetList.DeleteAllItems();
  int Wanted = -1;
  const int Count = m_Api.GetCabinetCount();
  for (int I = 0; I < Count; ++I) {
    const DWORD Id = DWORD(m_Api.GetCabinetIdAt(I));
    if (CabinetID != -1 && Id == DWORD(CabinetID))
      Wanted = I;
    int Image = CabinetImageLocal;
    std::string Text;
    bool OwnText = false;
    // The first match decides the image, so a network cabinet shows as one even if a later test
    // would also hold.
    if (m_Api.IsNetworkCabinet(Id)) {
      Image = CabinetImageNetwork;
    } else if (m_Api.IsOnMountedRemovableLibrary(Id) || m_Api.IsDemoCabinet(Id)) {
      Image = CabinetImageRemovable;
      // With true as second argument GetCabinetName() is given the position in the list;
      // DeleteSelection() passes a cabinet id with false.
      Text = m_Api.GetCabinetName(DWORD(I), true);
      OwnText = true;
    } else if (m_Api.IsDefaultCabinet(Id)) {
      Image = CabinetImageDefault;
    }
    // The id stored as item data is what later lookups use. Rows without their own text ask for it
    // through LVN_GETDISPINFO.
    m_CabinetList.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE, I,
                             OwnText ? Text.c_str() : LPSTR_TEXTCALLBACK, 0, 0, Image, LPARAM(Id));
  }
  // Selecting the row sends LVN_ITEMCHANGED, which makes OnCabinetChanged() fill the capsule view.
  // A CabinetID of -1 leaves no row selected.
  if (Wanted >= 0) {
    m_CabinetList.SetItemState(Wanted, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_CabinetList.EnsureVisible(Wanted, FALSE);
  }
  m_CabinetList.ShowWindow(SW_SHOW);
}

std::string CIconViewContainer::MemoLine(DWORD TapeID) {
  // The memo's lines, each after one space, so it fits a report cell.
  const std::string Memo = m_Api.GetTapeMemo(TapeID);
  std::string Line;
  size_t Start = 0;
  // For "a\r\nb" the pieces are "a", an empty one between the two line characters, and "b". The
  // empty one is dropped, so the result is " a b".
  while (Start <= Memo.size()) {
    const size_t End = Memo.find_first_of("\r\n", Start);
    const std::string Piece = Memo.substr(Start, End == std::string::npos ? std::string::npos : End - Start);
    if (!Piece.empty())
      Line += " " + Piece;
    if (End == std::string::npos)
      break;
    Start = End + 1;
  }
  return Line;
}

void CIconViewContainer::FillIconView(DWORD CabinetID) {
  WaitCursor Wait;
  m_IconView.ShowWindow(SW_HIDE);
  // The parent is notified before the rows go, while the old list is still in place.
  Notify(0, LPARAM(-3));
  m_IconView.DeleteAllItems();
  // Cabinet 0 is what GetCurrentCabinet() returns without a selection, and it leaves the view
  // empty.
  if (CabinetID != 0) {
    const int Count = m_Api.CountCapsulesInCabinet(CabinetID);
    for (int K = 0; K < Count; ++K) {
      const DWORD TapeID = DWORD(m_Api.GetCapsuleInCabinet(CabinetID, K));
      const int Item = m_IconView.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, K, LPSTR_TEXTCALLBACK, 0, 0,
                                             I_IMAGECALLBACK, LPARAM(TapeID));
      // Column 0 is the item's own text, so the loop starts at 1. The memo is stored in its cell
      // as a joined line; the other columns are asked for through SetCellText().
      for (size_t Column = 1; Column < m_Columns.Displayed.size(); ++Column) {
        const bool Memo = m_Columns.Displayed[Column].Id == ColumnMemo;
        const std::string Text = Memo ? MemoLine(TapeID) : std::string();
        m_IconView.SetItemText(Item, int(Column), Memo ? Text.c_str() : LPSTR_TEXTCALLBACK);
      }
    }
  }
  SortIconView(m_Columns.SortKey);
  m_IconView.ShowWindow(SW_SHOW);
  // Brings the remembered count up to date, so the next selection change is compared with the
  // refilled view.
  m_nLastSelected = int(m_IconView.GetSelectedCount());
}

void CIconViewContainer::Refresh() {
  LARGE_INTEGER Frequency{}, Start{}, End{};
  QueryPerformanceFrequency(&Frequency);
  QueryPerformanceCounter(&Start);
  // Selection and cabinet are read first, because refilling the lists discards both.
  const std::vector<uint32_t> Selected = GetSelectedCapsules();
  const DWORD Cabinet = GetCurrentCabinet();
  FillCabinetList(int(Cabinet));
  FillIconView(Cabinet);
  for (uint32_t TapeID : Selected)
    SelectCapsule(TapeID, false);
  QueryPerformanceCounter(&End);
  // Multiplying before dividing keeps the milliseconds: 25,000 ticks at 10,000,000 per second give
  // 2. A frequency of zero gives 0 instead of a division by zero.
  const int64_t Ms = Frequency.QuadPart ? (End.QuadPart - Start.QuadPart) * 1000 / Frequency.QuadPart : 0;
  m_Host.Trace(formatText("UpdateIconView(%d)", {int64_t(Ms)}));
}

DWORD CIconViewContainer::GetCurrentCabinet() const {
  const int Item = m_CabinetList.GetNextItem(-1, LVNI_SELECTED);
  return Item < 0 ? 0 : DWORD(m_CabinetList.GetItemData(Item));
}

int CIconViewContainer::GetSelectedCapsule() const { return SelectedCapsuleOf(m_IconView); }

std::vector<uint32_t> CIconViewContainer::GetSelectedCapsules() const { return SelectedItemData(m_IconView); }

// The caller's buffer must have room for all selected capsules; the number written is not
// returned.
void CIconViewContainer::GetSelectedCapsules(uint32_t *Out) const {
  for (uint32_t Id : GetSelectedCapsules())
    *Out++ = Id;
}

void CIconViewContainer::SelectCabinet(DWORD CabinetID) {
  const int Item = FindItemByData(m_CabinetList, CabinetID);
  // An id that has no row leaves the present selection unchanged.
  if (Item < 0)
    return;
  m_CabinetList.SetItemState(Item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  m_CabinetList.EnsureVisible(Item, FALSE);
}

void CIconViewContainer::SelectDefaultCabinet() { SelectCabinet(m_Api.GetDefaultCabinet()); }

void CIconViewContainer::SelectCapsule(DWORD TapeID, bool Exclusive) {
  if (TapeID == 0) {
    SelectDefaultCabinet();
    return;
  }
  const int Cabinet = m_Api.GetCabinetOfCapsule(TapeID);
  // The cabinet comes first: if its selection changes, the view is refilled with its capsules
  // before the row is looked up below.
  if (Cabinet >= 0)
    SelectCabinet(DWORD(Cabinet));
  // Without Exclusive the capsule joins the present selection, which is how Refresh() restores
  // several of them one after another.
  if (Exclusive)
    for (int Item = m_IconView.GetNextItem(-1, LVNI_ALL); Item >= 0; Item = m_IconView.GetNextItem(Item, LVNI_ALL))
      m_IconView.SetItemState(Item, 0, LVIS_SELECTED | LVIS_FOCUSED);
  const int Item = FindItemByData(m_IconView, TapeID);
  if (Item < 0)
    return;
  m_IconView.SetItemState(Item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  m_IconView.EnsureVisible(Item, FALSE);
  HWND Main = m_Host.MainWindow();
  // Takes the focus only while the main window is in front, so a selection made in the background
  // does not move it.
  if (Main && ::GetForegroundWindow() == Main)
    m_IconView.SetFocus();
}

void CIconViewContainer::BeginRename() {
  // A selected capsule takes precedence over the cabinet; with several selected, the first one is
  // renamed.
  const int Capsule = m_IconView.GetNextItem(-1, LVNI_SELECTED);
  if (Capsule >= 0) {
    // A list view must have the focus before EditLabel() can open its edit box.
    m_IconView.SetFocus();
    m_IconView.EditLabel(Capsule);
    return;
  }
  const int Cabinet = m_CabinetList.GetNextItem(-1, LVNI_SELECTED);
  if (Cabinet >= 0) {
    m_CabinetList.SetFocus();
    m_CabinetList.EditLabel(Cabinet);
  }
}

void CIconViewContainer::SelectAll() {
  for (int Item = 0; Item < m_IconView.GetItemCount(); ++Item)
    m_IconView.SetItemState(Item, LVIS_SELECTED, LVIS_SELECTED);
  m_IconView.SetFocus();
}

// ---- Modes, columns and sorting ----------------------------------------------------------

void CIconViewContainer::SetLargeIconMode() {
  // Widths are saved before the style changes, and only when leaving the report, since that is the
  // mode that shows the columns.
  if (m_nSubViewMode == 1)
    m_Columns.StoreWidths(m_IconView);
  SetListView(m_IconView, LVS_ICON);
  m_nSubViewMode = 0;
}

void CIconViewContainer::SetReportMode() {
  SetListView(m_IconView, LVS_REPORT);
  m_nSubViewMode = 1;
}

void CIconViewContainer::RebuildColumns() { m_Columns.Rebuild(m_IconView, m_nSubViewMode == 1); }

void CIconViewContainer::SortBy(uint32_t Column) {
  // Remembering the key makes later fills use the same order; SortIconView() sorts without
  // changing it.
  m_Columns.SortKey = Column;
  m_Columns.Sort(m_IconView, m_Facts, Column);
}

void CIconViewContainer::SortIconView(uint32_t Param) { m_Columns.Sort(m_IconView, m_Facts, Param); }

// ---- Notifications -----------------------------------------------------------------------

BOOL CIconViewContainer::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
  NMHDR *Header = reinterpret_cast<NMHDR *>(lParam);
  // A handler that returns false has not used up the notice, and the base class still gets it.
  if (Header && Header->hwndFrom == m_CabinetList.GetSafeHwnd() && OnCabinetNotify(Header, pResult))
    return TRUE;
  if (Header && Header->hwndFrom == m_IconView.GetSafeHwnd() && OnIconViewNotify(Header, pResult))
    return TRUE;
  return CWnd::OnNotify(wParam, lParam, pResult);
}

bool CIconViewContainer::OnCabinetNotify(NMHDR *Header, LRESULT *Result) {
  switch (Header->code) {
  case LVN_ITEMCHANGED:
    OnCabinetChanged(*reinterpret_cast<NMLISTVIEW *>(Header));
    return true;
  case NM_CLICK: {
    const auto *Click = reinterpret_cast<NMITEMACTIVATE *>(Header);
    // A click on a cabinet clears the capsule selection, so commands then act on the cabinet. A
    // click on empty space selects the last cabinet again, so the pane is not left without one.
    if (Click->iItem >= 0) {
      for (int Item = m_IconView.GetNextItem(-1, LVNI_SELECTED); Item >= 0;
           Item = m_IconView.GetNextItem(Item, LVNI_SELECTED))
        m_IconView.SetItemState(Item, 0, LVIS_SELECTED);
    } else {
      SelectCabinet(m_dwCurrentCabinet);
    }
    return false;
  }
  case NM_RCLICK:
    OnCabinetMenu(reinterpret_cast<NMITEMACTIVATE *>(Header)->iItem);
    *Result = 0;
    return true;
  // The two label notices read their result in opposite ways: TRUE refuses the start of an edit
  // but accepts the text at its end.
  case LVN_BEGINLABELEDIT:
    *Result = BeginCabinetEdit(reinterpret_cast<NMLVDISPINFO *>(Header)->item) ? FALSE : TRUE;
    return true;
  case LVN_ENDLABELEDIT: {
    const LVITEM &Item = reinterpret_cast<NMLVDISPINFO *>(Header)->item;
    *Result = EndCabinetEdit(Item.iItem, Item.pszText) ? TRUE : FALSE;
    return true;
  }
  case LVN_GETDISPINFO: {
    LVITEM &Item = reinterpret_cast<NMLVDISPINFO *>(Header)->item;
    if (Item.mask & LVIF_TEXT)
      CopyCellText(m_Api.GetCabinetName(DWORD(Item.iItem), true), Item.pszText, Item.cchTextMax);
    return true;
  }
  case LVN_KEYDOWN:
    OnKey(*reinterpret_cast<NMLVKEYDOWN *>(Header), Result);
    // A key that is no shortcut leaves the result at 0 and goes on to the base class.
    return *Result != 0;
  default:
    return false;
  }
}

bool CIconViewContainer::OnIconViewNotify(NMHDR *Header, LRESULT *Result) {
  switch (Header->code) {
  case LVN_ITEMCHANGED:
    OnCapsuleSelectionChanged();
    return true;
  case NM_DBLCLK:
    SendCommand(m_Host, CommandPlay);
    return true;
  case NM_RCLICK:
    OnCapsuleMenu(reinterpret_cast<NMITEMACTIVATE *>(Header)->iItem);
    *Result = 0;
    return true;
  case LVN_BEGINLABELEDIT:
    // A label the view supplies (every capsule's) is refused in a read-only
    // recording folder.
    *Result = !reinterpret_cast<NMLVDISPINFO *>(Header)->item.pszText && m_Api.IsReadOnlyCabinet(m_dwCurrentCabinet)
                  ? TRUE
                  : FALSE;
    return true;
  case LVN_ENDLABELEDIT: {
    const LVITEM &Item = reinterpret_cast<NMLVDISPINFO *>(Header)->item;
    *Result = FALSE;
    // A null text means the edit was cancelled, and the result stays FALSE.
    if (Item.pszText && Item.pszText != LPSTR_TEXTCALLBACK)
      *Result = m_Api.SetTapeName(DWORD(m_IconView.GetItemData(Item.iItem)), Item.pszText) ? TRUE : FALSE;
    return true;
  }
  case LVN_BEGINDRAG: {
    BeginCapsuleDrag(m_Api, GetSelectedCapsules(), DROPEFFECT_COPY | DROPEFFECT_MOVE, true);
    // The drop target did the work; a highlight left by a refused drop goes.
    if (m_IconView.GetSelectedCount() > 0 && m_nDropHighlight >= 0)
      m_CabinetList.SetItemState(m_nDropHighlight, 0, LVIS_DROPHILITED);
    *Result = 1;
    return true;
  }
  case LVN_COLUMNCLICK: {
    const auto *Click = reinterpret_cast<NMLISTVIEW *>(Header);
    const uint32_t Column = m_Columns.ColumnAt(Click->iSubItem);
    // Column 0 means the header has no sortable column, and the order is kept.
    if (Column == 0)
      return true;
    m_Columns.SortKey = SortKeyAfterHeaderClick(m_Columns.SortKey, Column);
    SortIconView(m_Columns.SortKey);
    return true;
  }
  case LVN_GETDISPINFO:
    SetCellText(*reinterpret_cast<NMLVDISPINFO *>(Header));
    return true;
  case NM_CLICK:
    return true;
  case LVN_KEYDOWN:
    OnKey(*reinterpret_cast<NMLVKEYDOWN *>(Header), Result);
    return *Result != 0;
  default:
    return false;
  }
}

void CIconViewContainer::SetCellText(NMLVDISPINFO &Info) {
  LVITEM &Item = Info.item;
  // The notice may carry no item data, in which case the id is read from the row itself.
  const DWORD TapeID = DWORD(Item.lParam ? Item.lParam : LPARAM(m_IconView.GetItemData(Item.iItem)));
  if (Item.mask & LVIF_IMAGE)
    Item.iImage = m_nSubViewMode == 0 ? LargeCapsuleImage(m_Api.GetCapsuleState(TapeID))
                                      : m_Api.GetSmallCapsuleImage(TapeID);
  if (Item.mask & LVIF_TEXT)
    CopyCellText(m_Facts.Text(m_Columns.ColumnAt(Item.iSubItem), TapeID), Item.pszText, Item.cchTextMax);
}

void CIconViewContainer::OnCabinetChanged(const NMLISTVIEW &Change) {
  // Text and image changes also arrive here, including those made by the SetItem() calls below;
  // they stop at this test.
  if (!(Change.uChanged & LVIF_STATE))
    return;
  if (becameUnselected(Change)) {
    m_CabinetList.SetItem(Change.iItem, 0, LVIF_IMAGE, nullptr,
                          UnselectedCabinetImage(itemImage(m_CabinetList, Change.iItem)), 0, 0, 0);
    Notify(0, LPARAM(-3));
  } else if (becameSelected(Change)) {
    m_CabinetList.SetItem(Change.iItem, 0, LVIF_IMAGE, nullptr,
                          SelectedCabinetImage(itemImage(m_CabinetList, Change.iItem)), 0, 0, 0);
    const DWORD Cabinet = DWORD(m_CabinetList.GetItemData(Change.iItem));
    m_IconView.DeleteAllItems();
    FillIconView(Cabinet);
    Notify(0, LPARAM(-3));
    // Stays set after the row is unselected, which lets a click on empty space bring the cabinet
    // back.
    m_dwCurrentCabinet = Cabinet;
  }
  if (m_CabinetList.GetSelectedCount() == 0)
    m_IconView.DeleteAllItems();
}

void CIconViewContainer::OnCapsuleSelectionChanged() {
  const int Now = int(m_IconView.GetSelectedCount());
  // The capsule id is looked up only for a single selection; for none or several it is 0.
  const int Only = Now == 1 ? SelectedCapsuleOf(m_IconView) : 0;
  // Not every change yields a notice: the previous and the new count decide whether the parent is
  // told.
  if (auto Notice = NoticeForSelection(m_nLastSelected, Now, uint32_t(Only)))
    Notify(Notice->W, Notice->L);
  m_nLastSelected = Now;
}

void CIconViewContainer::OnKey(const NMLVKEYDOWN &Key, LRESULT *Result) {
  const UINT Command =
      CommandForKey(Key.wVKey, m_Host.KeyHeld(VK_SHIFT), m_Host.KeyHeld(VK_CONTROL), m_Host.KeyHeld(VK_MENU));
  *Result = 0;
  if (Command == 0)
    return;
  SendCommand(m_Host, Command);
  *Result = 1;
}

bool CIconViewContainer::BeginCabinetEdit(const LVITEM &Edited) {
  const int Item = Edited.iItem;
  if (Item < 0)
    return false;
  // Removable libraries and demo cabinets carry their text; the others are
  // supplied on demand and are checked.
  if (Edited.pszText && Edited.pszText != LPSTR_TEXTCALLBACK)
    return true;
  const DWORD Cabinet = DWORD(m_CabinetList.GetItemData(Item));
  if (m_Api.IsNetworkCabinet(Cabinet) || m_Api.IsReadOnlyCabinet(Cabinet))
    return false;
  // The edit box shows the name as the database keeps it (the pane may show
  // it decorated); the box is made after this notice, so the text follows.
  m_strEditPreset = m_Api.GetCabinetDbName(Cabinet);
  PostMessage(WmPresetCabinetEdit, 0, 0);
  return true;
}

LRESULT CIconViewContainer::OnPresetCabinetEdit(WPARAM, LPARAM) {
  // The message was posted, so the edit box may be gone by the time it arrives, and the pointer is
  // then null.
  if (CEdit *Edit = m_CabinetList.GetEditControl()) {
    Edit->SetWindowText(m_strEditPreset.c_str());
    Edit->SetSel(0, -1);
  }
  return 0;
}

bool CIconViewContainer::EndCabinetEdit(int Item, const char *Text) {
  if (Item < 0 || !Text || Text == LPSTR_TEXTCALLBACK)
    return false;
  const DWORD Cabinet = DWORD(m_CabinetList.GetItemData(Item));
  // A name the database does not accept ends the edit with FALSE, and the list keeps the old
  // label.
  if (!m_Api.SetCabinetName(Cabinet, Text))
    return false;
  // The row may show the selected form of its image, so that is mapped back before the comparison.
  // Rows of this kind hold their own text and must be given the new name; the others ask for it
  // again.
  if (UnselectedCabinetImage(itemImage(m_CabinetList, Item)) == CabinetImageRemovable)
    m_CabinetList.SetItemText(Item, 0, m_Api.GetCabinetName(DWORD(Item), true).c_str());
  return true;
}

// Returns 0 where nothing can be dropped, 1 over a local cabinet and -1 over another writable one.
// It also sets the highlighted row that the transfers later take as their target.
int CIconViewContainer::DropHitTest(POINT Screen) {
  CRect Pane;
  m_CabinetList.GetWindowRect(&Pane);
  if (!Pane.PtInRect(Screen))
    return 0;
  POINT Client = Screen;
  m_CabinetList.ScreenToClient(&Client);
  const int Item = m_CabinetList.HitTest(CPoint(Client));
  // The highlight is touched only when the pointer reaches another row, which avoids needless
  // redrawing during a drag.
  if (Item != m_nDropHighlight) {
    if (m_nDropHighlight >= 0)
      m_CabinetList.SetItemState(m_nDropHighlight, 0, LVIS_DROPHILITED);
    m_nDropHighlight = Item >= 0 ? Item : -2;
    // A row that is already selected is not painted as a drop target, but it is still remembered
    // as one.
    if (Item >= 0 && !(m_CabinetList.GetItemState(Item, LVIS_SELECTED) & LVIS_SELECTED))
      m_CabinetList.SetItemState(Item, LVIS_DROPHILITED, LVIS_DROPHILITED);
  }
  if (m_nDropHighlight < 0)
    return 0;
  const DWORD Cabinet = DWORD(m_CabinetList.GetItemData(m_nDropHighlight));
  if (m_Api.IsReadOnlyCabinet(Cabinet))
    return 0;
  return m_Api.IsLocalCabinet(Cabinet, false) ? 1 : -1;
}

// ---- Context menus -----------------------------------------------------------------------

void CIconViewContainer::ShowMenu(CMenu &Menu, int Submenu, bool WithMoviePath, DWORD TapeID) {
  CMenu *Popup = Menu.GetSubMenu(Submenu);
  if (!Popup)
    return;
  if (WithMoviePath) {
    std::string Path;
    m_Api.GetMovieFilePath(TapeID, Path);
    // The path goes in as the first entry with command id 0, followed by a separator, above the
    // submenu's own entries.
    Popup->InsertMenu(0, MF_BYPOSITION | MF_STRING, 0, Path.c_str());
    Popup->InsertMenu(1, MF_BYPOSITION | MF_SEPARATOR);
  }
  POINT At{};
  GetCursorPos(&At);
  HWND Main = m_Host.MainWindow();
  CWnd *Owner = Main ? CWnd::FromHandle(Main) : this;
  // TrackPopupMenu() returns only after the menu has closed, so the flag is true exactly while it
  // is open. The main window, if there is one, owns the menu and receives its commands.
  m_bMenuOpen = true;
  Popup->TrackPopupMenu(TPM_RIGHTBUTTON, At.x, At.y, Owner);
  m_bMenuOpen = false;
}

void CIconViewContainer::OnCabinetMenu(int Item) {
  CMenu Menu;
  if (!Menu.Attach(::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(ids::ViewMenu))))
    return;
  if (Item < 0) {
    // A right click on empty space selects the last cabinet again and shows no menu.
    SelectCabinet(m_dwCurrentCabinet);
    return;
  }
  // The capsule selection is cleared so that the menu's commands mean the cabinet;
  // DeleteSelection(), for one, prefers selected capsules.
  for (int I = m_IconView.GetNextItem(-1, LVNI_SELECTED); I >= 0; I = m_IconView.GetNextItem(I, LVNI_SELECTED))
    m_IconView.SetItemState(I, 0, LVIS_SELECTED);
  const DWORD Cabinet = DWORD(m_CabinetList.GetItemData(Item));
  // The removable test comes before the network one, so it decides if both hold.
  const int Submenu = m_Api.IsOnMountedRemovableLibrary(Cabinet) ? MenuRemovable
                      : m_Api.IsNetworkCabinet(Cabinet)          ? MenuNetwork
                                                                 : MenuCabinet;
  ShowMenu(Menu, Submenu, false, 0);
}

void CIconViewContainer::OnCapsuleMenu(int Item) {
  CMenu Menu;
  if (!Menu.Attach(::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(ids::ViewMenu))))
    return;
  if (Item < 0) {
    ShowMenu(Menu, MenuBackground, false, 0);
    return;
  }
  const DWORD TapeID = DWORD(m_IconView.GetItemData(Item));
  // Adds the clicked capsule to the selection without clearing the rest, so the menu applies to
  // all selected capsules.
  SelectCapsule(TapeID, false);
  const bool One = m_IconView.GetSelectedCount() == 1;
  const int Submenu = One && m_Api.IsListCapsule(TapeID) ? MenuListCapsule : MenuCapsules;
  // The movie path is shown only for a single capsule and while the left Windows key is held.
  ShowMenu(Menu, Submenu, One && m_Host.KeyHeld(VK_LWIN), TapeID);
}

// ---- Delete and new cabinet --------------------------------------------------------------

void CIconViewContainer::DeleteSelection() {
  bool Changed = false;
  const std::vector<uint32_t> Selected = GetSelectedCapsules();
  // With no capsule selected the selected cabinet is what gets deleted.
  if (Selected.empty()) {
    const int Item = m_CabinetList.GetNextItem(-1, LVNI_SELECTED);
    if (Item < 0)
      return;
    const DWORD Cabinet = DWORD(m_CabinetList.GetItemData(Item));
    CDeleteConfirmDlg Dialog(this);
    Dialog.SetName(m_Api.GetCabinetName(Cabinet, false));
    Dialog.SetOfferOption(false);
    if (Dialog.DoModal() != IDOK)
      return;
    WaitCursor Wait;
    // What the view lists goes first; the cabinet itself then.
    std::vector<uint32_t> Listed;
    // The ids are copied out first, so the deletions do not depend on rows that might change
    // meanwhile.
    for (int I = 0; I < m_IconView.GetItemCount(); ++I)
      Listed.push_back(uint32_t(m_IconView.GetItemData(I)));
    for (uint32_t TapeID : Listed)
      m_Api.DeleteCapsule(TapeID, false, false);
    m_Api.DeleteCabinet(Cabinet);
    // With -1 no cabinet is selected afterwards, so GetCurrentCabinet() gives 0 below and the
    // capsule view is emptied.
    FillCabinetList(-1);
    Changed = true;
  } else {
    // Preview is off while the capsules are confirmed and deleted, and no path leaves the loop
    // without reaching the call that allows it again.
    m_Host.SetPreviewAllowed(false);
    for (uint32_t TapeID : Selected) {
      CDeleteConfirmDlg Dialog(this);
      Dialog.SetName(m_Api.GetCapsuleName(TapeID));
      const int Cabinet = m_Api.GetCabinetOfCapsule(TapeID);
      // The dialog's option is withheld for reserved, list, unplayable and status nine capsules,
      // and for those on a mounted removable library.
      const bool MovieOnlyRuledOut = m_Api.IsReservedCapsule(TapeID) || m_Api.IsListCapsule(TapeID) ||
                                     m_Api.IsUnplayableCapsule(TapeID) || m_Api.IsStatusNine(TapeID) ||
                                     (Cabinet >= 0 && m_Api.IsOnMountedRemovableLibrary(DWORD(Cabinet)));
      Dialog.SetOfferOption(!MovieOnlyRuledOut);
      if (Dialog.DoModal() != IDOK)
        continue;
      WaitCursor Wait;
      // A return of 0 is success; if no deletion succeeds, the index and the view are left as they
      // are.
      if (m_Api.DeleteCapsule(TapeID, Dialog.KeepEntry(), false) == 0)
        Changed = true;
    }
    m_Host.SetPreviewAllowed(true);
  }
  if (!Changed)
    return;
  // The index is rebuilt before the view reads the cabinet's capsules again.
  m_Api.RebuildIndex();
  FillIconView(GetCurrentCabinet());
}

void CIconViewContainer::NewCabinet() {
  // The folder list is rebuilt in either case, as the left operand is evaluated first. With at
  // most one folder and Shift held, a default cabinet is made without a dialog and its name opens
  // for editing.
  if (m_Api.RebuildFolderList() <= 1 && m_Host.KeyHeld(VK_SHIFT)) {
    const DWORD Cabinet = m_Api.CreateDefaultCabinet();
    if (Cabinet == 0)
      return;
    Refresh();
    m_CabinetList.SetFocus();
    SelectCabinet(Cabinet);
    const int Item = FindItemByData(m_CabinetList, Cabinet);
    if (Item >= 0)
      m_CabinetList.EditLabel(Item);
    return;
  }
  std::string Name = resText(601);
  int Folder = 0;
  if (!m_Host.AskNewCabinet(this, Name, Folder))
    return;
  // The dialog gives a position in the folder list, which must be turned into a folder id before
  // the cabinet is created.
  const int FolderID = m_Api.GetFolderOfPosition(Folder);
  if (FolderID < 0)
    return;
  const DWORD Cabinet = m_Api.CreateCabinet(DWORD(FolderID), Name.c_str());
  if (Cabinet == 0)
    return;
  // The new cabinet has no row until the lists are refilled, so it can be selected only after
  // this.
  Refresh();
  m_CabinetList.SetFocus();
  SelectCabinet(Cabinet);
}

} // namespace shelfview
