/*
 * Turns selection counts into notices, keys into commands and a column table into list-control
 * columns that can be rebuilt and sorted. ViewColumns keeps Displayed in the order of the
 * control's columns, so one index serves both.
 */
#include "shelfview/app/view_common.h"

#include "shelfview/app/capsule_view_host.h"
#include "shelfview/lib/explorer_text.h"

#include "platform/gdi/gdi.h"

namespace shelfview {

std::optional<SelectionNotice> NoticeForSelection(int Previous, int Now, uint32_t OnlySelected) {
  // Sent even from one item to one, as it may be another capsule. Going from 3 to 2 gives no
  // notice, from 1 to 3 gives (0, -2).
  if (Now == 1)
    return SelectionNotice{WPARAM(OnlySelected), 0};
  if (Previous < 2 && Now > 1)
    return SelectionNotice{0, LPARAM(-2)};
  if (Previous >= 1 && Now == 0)
    return SelectionNotice{0, LPARAM(-3)};
  return std::nullopt;
}

UINT CommandForKey(WORD Key, bool Shift, bool Control, bool Alt) {
  if (Key == VK_RETURN && !Shift && !Control)
    return Alt ? CommandProperties : CommandPlay;
  if (Key == VK_DELETE && !Shift && !Control && !Alt)
    return CommandDelete;
  return 0;
}

std::vector<uint32_t> SelectedItemData(const CListCtrl &List) {
  std::vector<uint32_t> Data;
  for (int Item = List.GetNextItem(-1, LVNI_SELECTED); Item >= 0; Item = List.GetNextItem(Item, LVNI_SELECTED))
    Data.push_back(uint32_t(List.GetItemData(Item)));
  return Data;
}

int SelectedCapsuleOf(const CListCtrl &List) {
  const UINT Count = List.GetSelectedCount();
  if (Count == 0)
    return -3;
  if (Count > 1)
    return -2;
  const int Item = List.GetNextItem(-1, LVNI_SELECTED);
  return Item < 0 ? -3 : int(List.GetItemData(Item));
}

int FindItemByData(const CListCtrl &List, DWORD_PTR Data) {
  LVFINDINFO Find{};
  Find.flags = LVFI_PARAM;
  Find.lParam = LPARAM(Data);
  // Starting at -1 includes the first item in the search.
  return List.FindItem(&Find, -1);
}

void ViewColumns::StoreWidths(const CListCtrl &List) {
  for (size_t K = 0; K < Displayed.size(); ++K)
    Table.StoreWidth(Displayed[K].Id, List.GetColumnWidth(int(K)));
}

void ViewColumns::Rebuild(CListCtrl &List, bool Store) {
  if (Built) {
    // Widths are read while Displayed still matches the control's columns; afterwards it is
    // replaced.
    if (Store)
      StoreWidths(List);
    // Deleting from the last column down keeps the remaining indexes valid.
    for (int K = int(Displayed.size()) - 1; K >= 0; --K)
      List.DeleteColumn(K);
  }
  Built = true;
  Displayed = Table.Displayed();
  for (size_t K = 0; K < Displayed.size(); ++K) {
    const ColumnEntry &E = Displayed[K];
    const std::string Title = resText(E.TitleId);
    List.InsertColumn(int(K), Title.c_str(), E.Align == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT, E.Width, int(K));
  }
}

uint32_t ViewColumns::ColumnAt(int Index) const {
  return Index >= 0 && size_t(Index) < Displayed.size() ? Displayed[size_t(Index)].Id : 0;
}

void ViewColumns::Sort(CListCtrl &List, ColumnFacts &Facts, uint32_t Param) const {
  if (!Table.find(Param & SortColumnMask))
    return;
  WaitCursor Wait;
  // SortItems passes CompareRows only two items' data and Param, so Facts goes in through Scope,
  // which must outlive the call.
  SortScope Scope(Facts);
  List.SortItems(CompareRows, Param);
}

// SetCursor returns the cursor it replaces, so nested objects restore theirs in reverse order.
WaitCursor::WaitCursor() : Previous(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
WaitCursor::~WaitCursor() { SetCursor(Previous); }

void SetListView(CListCtrl &List, DWORD ViewStyle) {
  // Read before ModifyStyle, because the notice needs the old style too.
  const DWORD Old = DWORD(List.GetStyle());
  List.ModifyStyle(LVS_TYPEMASK, ViewStyle & LVS_TYPEMASK);
  // The platform changes the style word without the change notice the
  // list control lays its header out on.
  struct {
    // The order matches STYLESTRUCT, old style first, which WM_STYLECHANGED points to.
    DWORD Old, New;
  } Change{Old, DWORD(List.GetStyle())}; // the style pair of the notice

  List.SendMessage(WM_STYLECHANGED, WPARAM(GWL_STYLE), LPARAM(&Change));
}

// A stock font needs no deletion, so no owner is kept for it.
void UseListFont(CListCtrl &List) { List.SendMessage(WM_SETFONT, WPARAM(GetStockObject(DEFAULT_GUI_FONT)), FALSE); }

void SendCommand(CViewHost &Host, UINT Command) {
  // Sent, not posted, so the main window has handled the command on return; without a main window
  // nothing happens.
  if (HWND Main = Host.MainWindow())
    ::SendMessage(Main, WM_COMMAND, Command, 0);
}

} // namespace shelfview
