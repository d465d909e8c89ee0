// What the icon view and the details list do alike: their selection
// notices to the main view, the keys that become commands, the selected
// capsules, the displayed columns' cells and their sorting.
#pragma once

#include "shelfview/app/column_cells.h"
#include "shelfview/app/column_table.h"

#include "platform/mfc/mfc.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace shelfview {

class CViewHost;

// Commands of the main window the views send.
enum : UINT {
  CommandPlay = 32771,
  CommandNewCabinet = 32774,
  CommandDelete = 32775,
  CommandRename = 32776,
  CommandProperties = 32777,
};

// The notice (wParam, lParam) after a selection change from Previous to
// Now selected items, if one is due: one item (its capsule, 0); from fewer
// than two to several (0, -2); from some to none (0, -3).
struct SelectionNotice {
  WPARAM W;
  LPARAM L;
};
std::optional<SelectionNotice> NoticeForSelection(int Previous, int Now, uint32_t OnlySelected);

// The command a key in a view gives: Enter plays, Alt+Enter opens the
// properties, Delete deletes; Enter with Shift or Control, and anything
// else, none (0).
UINT CommandForKey(WORD Key, bool Shift, bool Control, bool Alt);

// Capsule IDs (item data) of the selected items in item order.
std::vector<uint32_t> SelectedItemData(const CListCtrl &List);
// One selected item's data, -2 for several, -3 for none.
int SelectedCapsuleOf(const CListCtrl &List);
// The item whose data is Data, -1 when none.
int FindItemByData(const CListCtrl &List, DWORD_PTR Data);

// A view's columns as list-control columns: the table, the displayed list
// and the sort key, with the cells and the sort.
class ViewColumns {
public:
  explicit ViewColumns(ColumnView View) : Table(View) {}

  ColumnTable Table;
  std::vector<ColumnEntry> Displayed;
  bool Built = false;
  uint32_t SortKey = DefaultSortKey;

  // Keeps the widths the control shows in the table (when StoreWidths),
  // removes the displayed columns and inserts the shown ones anew.
  void Rebuild(CListCtrl &List, bool StoreWidths);
  void StoreWidths(const CListCtrl &List);
  // The identifier of display column Index; 0 beyond the list.
  uint32_t ColumnAt(int Index) const;
  // Sorts List by the column of Param's low 31 bits (nothing for a column
  // the table lacks), Param being the sort key handed to the comparisons.
  void Sort(CListCtrl &List, ColumnFacts &Facts, uint32_t Param) const;
};

// Holds the wait cursor while it lives.
class WaitCursor {
public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor &) = delete;
  WaitCursor &operator=(const WaitCursor &) = delete;

private:
  HCURSOR Previous;
};

// Changes a list control's view style (LVS_ICON, LVS_REPORT) and tells the
// control, so it shows or hides its header at once.
void SetListView(CListCtrl &List, DWORD ViewStyle);
// The list controls draw with the font of the desktop's icon titles, not
// the bold system font a bare child window starts with.
void UseListFont(CListCtrl &List);

// Sends a command to the main window.
void SendCommand(CViewHost &Host, UINT Command);

} // namespace shelfview
