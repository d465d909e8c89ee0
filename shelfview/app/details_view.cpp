/*
 * Shows the library's capsules as rows that carry an image and a capsule id, while the cell texts
 * are fetched through m_Facts when the list asks for them in OnNotify. The same method turns
 * clicks, keys, drags, finished renames and header clicks into host commands, library calls or a
 * new sort. Sorting and refilling move rows, so a selection that must outlive them is held as
 * capsule ids, not row numbers. OnCreate has to build the columns before FillList runs, because
 * m_Columns supplies both the displayed columns and the sort key. m_nLastSelected links one
 * selection change to the next.
 */
#include "shelfview/app/details_view.h"

#include "shelfview/app/capsule_drag.h"
#include "shelfview/app/delete_confirm_dialog.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/lib/tape_api.h"
#include "shelfview/res/resource_ids.h"

#include "platform/mfc/dc.h"
#include "platform/mfc/menu.h"

#include <algorithm>

namespace shelfview {

namespace {

// This is the window's text, not its class: CreateIn passes a null class name.
constexpr const char *ContainerName = "ListViewContainaer";
constexpr const char *ClassName = "ShelfviewDetails";

} // namespace

BEGIN_MESSAGE_MAP(CListViewContainer, CWnd)
ON_WM_SIZE()
ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CListViewContainer::CListViewContainer(CTapeApi &Api, CViewHost &Host)
    : m_Api(Api), m_Host(Host), m_ClassService(CLSID_WindowClassHelper), m_Facts(Api) {}

CListViewContainer::~CListViewContainer() = default;

// The window is created without WS_VISIBLE, so it stays hidden until it is shown explicitly.
BOOL CListViewContainer::CreateIn(CWnd *Parent, const RECT &Rect, UINT Id) {
  return CreateEx(0, nullptr, ContainerName, WS_CHILD | WS_CLIPCHILDREN, Rect, Parent, Id);
}

BOOL CListViewContainer::PreCreateWindow(CREATESTRUCT &cs) {
  if (!CWnd::PreCreateWindow(cs))
    return FALSE;
  LONG Known = 0;
  // The class is added just when the query succeeds and leaves Known at 0; a failed query adds
  // nothing, and creation goes on either way.
  if (m_ClassService && QueryWindowClass(m_ClassService, ClassName, &Known) == 0 && Known == 0)
    AddWindowClass(m_ClassService, ClassName);
  return TRUE;
}

int CListViewContainer::OnCreate(LPCREATESTRUCT Create) {
  if (CWnd::OnCreate(Create) == -1)
    return -1;
  CRect Client;
  GetClientRect(&Client);
  if (!m_List.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_EDITLABELS, Client, this,
                     DetailsListId))
    return -1;
  m_SmallImages.Create(16, 16, ILC_COLOR24 | ILC_MASK, 4, 1);
  HINSTANCE Resources = AfxGetResourceHandle();
  // Rows refer to these images by index, which follows the order of the Add calls, so the four
  // icon ids must stay consecutive and in this order.
  for (UINT Id = ids::SmallCapsuleIcon; Id < ids::SmallCapsuleIcon + 4; ++Id)
    if (HICON Icon = LoadIcon(Resources, MAKEINTRESOURCE(Id)))
      m_SmallImages.Add(Icon);
  m_List.SetImageList(&m_SmallImages, LVSIL_SMALL);
  m_List.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  m_List.ModifyStyleEx(0, WS_EX_CLIENTEDGE);
  UseListFont(m_List);
  RebuildColumns();
  return 0;
}

void CListViewContainer::OnSize(UINT Type, int cx, int cy) {
  CWnd::OnSize(Type, cx, cy);
  // A size message can arrive before OnCreate has made the list, hence the handle check.
  if (m_List.GetSafeHwnd())
    m_List.MoveWindow(0, 0, cx, cy, TRUE);
}

// Focus is handed on to the list, as key presses reach OnNotify through the list's LVN_KEYDOWN.
void CListViewContainer::OnSetFocus(CWnd *Old) {
  CWnd::OnSetFocus(Old);
  m_List.SetFocus();
}

void CListViewContainer::OnDestroy() {
  // The widths are read before the base call, while the list window still exists.
  if (m_List.GetSafeHwnd())
    m_Columns.StoreWidths(m_List);
  CWnd::OnDestroy();
}

// Rebuilds all rows, then sorts them by the stored key. KeepScroll restores a row position, not a
// particular capsule: with top row 20 and 10 rows per page, LastVisible is 29, and if 25 rows
// remain it is cut to row 24. The old position has to be taken before DeleteAllItems. The list is
// hidden meanwhile so that the single inserts are not painted.
void CListViewContainer::FillList(bool KeepScroll) {
  WaitCursor Wait;
  m_List.ShowWindow(SW_HIDE);
  int LastVisible = -1;
  if (KeepScroll)
    LastVisible = m_List.GetTopIndex() + m_List.GetCountPerPage() - 1;
  m_List.DeleteAllItems();
  const int Count = m_Api.GetCapsuleCount();
  for (int I = 0; I < Count; ++I) {
    const DWORD TapeID = DWORD(m_Api.GetCapsuleIdAt(I));
    // The name column is always the first: the row takes the image and the
    // capsule with it; every cell is supplied on demand.
    m_List.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, I, LPSTR_TEXTCALLBACK, 0, 0,
                      m_Api.GetSmallCapsuleImage(TapeID), LPARAM(TapeID));
    for (size_t Column = 1; Column < m_Columns.Displayed.size(); ++Column)
      m_List.SetItemText(I, int(Column), LPSTR_TEXTCALLBACK);
  }
  SortList(m_Columns.SortKey);
  if (KeepScroll && LastVisible >= 0 && m_List.GetItemCount() > 0)
    m_List.EnsureVisible(std::min(LastVisible, m_List.GetItemCount() - 1), TRUE);
  m_List.ShowWindow(SW_SHOW);
  // The count is taken afresh so that the next LVN_ITEMCHANGED is compared with the refilled list,
  // not with the old one.
  m_nLastSelected = int(m_List.GetSelectedCount());
}

void CListViewContainer::Refresh() {
  // The ids are saved first because FillList deletes the rows and their selection with them. A
  // capsule that has since gone is skipped by SelectCapsule.
  const std::vector<uint32_t> Selected = GetSelectedCapsules();
  FillList(false);
  for (uint32_t TapeID : Selected)
    SelectCapsule(TapeID, false);
}

// Writes one id per selected row and no end mark, so the caller must provide room for the whole
// selection.
void CListViewContainer::GetSelectedCapsules(uint32_t *Out) const {
  for (uint32_t Id : GetSelectedCapsules())
    *Out++ = Id;
}

// With Exclusive the old selection is cleared before the lookup, so an id that is not in the list
// leaves nothing selected. Without it the capsule joins the selection.
void CListViewContainer::SelectCapsule(DWORD TapeID, bool Exclusive) {
  if (Exclusive)
    for (int Item = m_List.GetNextItem(-1, LVNI_SELECTED); Item >= 0; Item = m_List.GetNextItem(Item, LVNI_SELECTED))
      m_List.SetItemState(Item, 0, LVIS_SELECTED | LVIS_FOCUSED);
  const int Item = FindItemByData(m_List, TapeID);
  if (Item < 0)
    return;
  m_List.SetItemState(Item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  m_List.EnsureVisible(Item, FALSE);
}

// Just the first selected row is edited; the new name comes back through LVN_ENDLABELEDIT in
// OnNotify.
void CListViewContainer::BeginRename() {
  const int Item = m_List.GetNextItem(-1, LVNI_SELECTED);
  if (Item >= 0)
    m_List.EditLabel(Item);
}

void CListViewContainer::SelectAll() {
  for (int Item = 0; Item < m_List.GetItemCount(); ++Item)
    m_List.SetItemState(Item, LVIS_SELECTED, LVIS_SELECTED);
  m_List.SetFocus();
}

void CListViewContainer::Sort(uint32_t Param, const char *Label) {
  LARGE_INTEGER Frequency{}, Start{}, End{};
  QueryPerformanceFrequency(&Frequency);
  QueryPerformanceCounter(&Start);
  m_Columns.Sort(m_List, m_Facts, Param);
  QueryPerformanceCounter(&End);
  // Ticks become microseconds: 25,000 ticks at 10,000,000 per second give 2,500. The
  // multiplication comes first to keep the fraction of a second, and a frequency of 0 gives 0,
  // which is not traced.
  const int64_t Us = Frequency.QuadPart ? (End.QuadPart - Start.QuadPart) * 1000000 / Frequency.QuadPart : 0;
  if (Label && Us > 0)
    m_Host.Trace(formatText("%s : %d", {Label, Us}));
}

// Makes the column the lasting sort key, which later calls of FillList use again. SortList, by
// contrast, sorts by its parameter and leaves the key alone.
void CListViewContainer::SortBy(uint32_t Column) {
  m_Columns.SortKey = Column;
  Sort(Column, SortTraceLabel(Column));
}

void CListViewContainer::SortList(uint32_t Param) { Sort(Param, "SortList"); }

BOOL CListViewContainer::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
  NMHDR *Header = reinterpret_cast<NMHDR *>(lParam);
  if (!Header || Header->hwndFrom != m_List.GetSafeHwnd())
    return CWnd::OnNotify(wParam, lParam, pResult);
  switch (Header->code) {
  case LVN_ITEMCHANGED: {
    const int Now = int(m_List.GetSelectedCount());
    // The capsule id is passed on just for a single selection; with none or several it is 0.
    const int Only = Now == 1 ? SelectedCapsuleOf(m_List) : 0;
    if (auto Notice = NoticeForSelection(m_nLastSelected, Now, uint32_t(Only)))
      if (CWnd *Parent = GetParent())
        Parent->SendMessage(newTapeIdMessage(), Notice->W, Notice->L);
    // Updated after the notice, which needs the count from before this change. SelectAll causes
    // one such step per newly selected row.
    m_nLastSelected = Now;
    return TRUE;
  }
  case NM_CLICK:
    return TRUE;
  case NM_DBLCLK:
    SendCommand(m_Host, CommandPlay);
    return TRUE;
  case NM_RCLICK:
    OnMenu(reinterpret_cast<NMITEMACTIVATE *>(Header)->iItem);
    *pResult = 0;
    return TRUE;
  case LVN_ENDLABELEDIT: {
    // The text is null when the edit was cancelled. The result tells the list whether to accept
    // the new label, so it is TRUE just when the library took the name.
    const LVITEM &Item = reinterpret_cast<NMLVDISPINFO *>(Header)->item;
    *pResult = FALSE;
    if (Item.pszText && Item.pszText != LPSTR_TEXTCALLBACK)
      *pResult = m_Api.SetTapeName(DWORD(m_List.GetItemData(Item.iItem)), Item.pszText) ? TRUE : FALSE;
    return TRUE;
  }
  case LVN_BEGINDRAG:
    // From the details list a drop on a cabinet always moves.
    BeginCapsuleDrag(m_Api, GetSelectedCapsules(), DROPEFFECT_COPY, false);
    *pResult = 1;
    return TRUE;
  case LVN_COLUMNCLICK: {
    // The clicked position is translated to a column id, since hidden columns make the two differ;
    // 0 means no column, and the order stays.
    const uint32_t Column = m_Columns.ColumnAt(reinterpret_cast<NMLISTVIEW *>(Header)->iSubItem);
    if (Column != 0) {
      m_Columns.SortKey = SortKeyAfterHeaderClick(m_Columns.SortKey, Column);
      SortList(m_Columns.SortKey);
    }
    return TRUE;
  }
  case LVN_GETDISPINFO: {
    LVITEM &Item = reinterpret_cast<NMLVDISPINFO *>(Header)->item;
    // The id normally comes with the request; when that field is 0 it is read from the row itself.
    // Images need no answer here because FillList set them at insertion.
    const DWORD TapeID = DWORD(Item.lParam ? Item.lParam : LPARAM(m_List.GetItemData(Item.iItem)));
    if (Item.mask & LVIF_TEXT)
      CopyCellText(m_Facts.Text(m_Columns.ColumnAt(Item.iSubItem), TapeID), Item.pszText, Item.cchTextMax);
    return TRUE;
  }
  case LVN_KEYDOWN: {
    const auto &Key = *reinterpret_cast<NMLVKEYDOWN *>(Header);
    const UINT Command =
        CommandForKey(Key.wVKey, m_Host.KeyHeld(VK_SHIFT), m_Host.KeyHeld(VK_CONTROL), m_Host.KeyHeld(VK_MENU));
    // Keys without a command go to the base class, so the list's ordinary key handling is not cut
    // off.
    if (Command == 0)
      return CWnd::OnNotify(wParam, lParam, pResult);
    SendCommand(m_Host, Command);
    return TRUE;
  }
  default:
    return CWnd::OnNotify(wParam, lParam, pResult);
  }
}

// Chooses the submenu by what was hit: 0 for empty space (Item is -1), 3 when the clicked row is
// the sole selection and a list capsule, 1 otherwise. The clicked row is added to the selection
// first, so the count already includes it.
void CListViewContainer::OnMenu(int Item) {
  CMenu Menu;
  if (!Menu.Attach(::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(ids::ViewMenu))))
    return;
  int Submenu = 0;
  if (Item >= 0) {
    const DWORD TapeID = DWORD(m_List.GetItemData(Item));
    SelectCapsule(TapeID, false);
    Submenu = m_List.GetSelectedCount() == 1 && m_Api.IsListCapsule(TapeID) ? 3 : 1;
  }
  CMenu *Popup = Menu.GetSubMenu(Submenu);
  if (!Popup)
    return;
  POINT At{};
  GetCursorPos(&At);
  HWND Main = m_Host.MainWindow();
  // The main window owns the menu, so the chosen command is sent there; this window stands in when
  // there is none.
  Popup->TrackPopupMenu(TPM_RIGHTBUTTON, At.x, At.y, Main ? CWnd::FromHandle(Main) : this);
}

// Asks about each selected capsule separately, and a refusal skips just that one. The ids are
// copied beforehand and the rows stay untouched until the end. Previews are off for the whole loop
// and must be allowed again before the early return.
void CListViewContainer::DeleteSelection() {
  const std::vector<uint32_t> Selected = GetSelectedCapsules();
  m_Host.SetPreviewAllowed(false);
  bool Changed = false;
  for (uint32_t TapeID : Selected) {
    CDeleteConfirmDlg Dialog(this);
    Dialog.SetName(m_Api.GetCapsuleName(TapeID));
    Dialog.SetOfferOption(!(m_Api.IsReservedCapsule(TapeID) || m_Api.IsListCapsule(TapeID) ||
                            m_Api.IsUnplayableCapsule(TapeID) || m_Api.IsStatusNine(TapeID)));
    if (Dialog.DoModal() != IDOK)
      continue;
    WaitCursor Wait;
    // A result of 0 counts as a deletion; one is enough to have the list rebuilt.
    if (m_Api.DeleteCapsule(TapeID, Dialog.KeepEntry(), false) == 0)
      Changed = true;
  }
  m_Host.SetPreviewAllowed(true);
  if (!Changed)
    return;
  // The index is rebuilt first because FillList takes its count and ids from the library.
  m_Api.RebuildIndex();
  FillList(true);
}

} // namespace shelfview
