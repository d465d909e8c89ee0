// The list view's state and the pieces its files share: layout (where each
// item lies in each view), notifications, selection changes, painting,
// label editing and sorting.
#pragma once

#include "platform/comctl/list_view.h"
#include "platform/gdi/gdi.h"
#include "platform/user/internal/control_state.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tavisk::comctl {

struct Cell {
  std::string Text;
  bool Callback = false; // the parent supplies the text (LVN_GETDISPINFO)
};

struct ListItem {
  uint64_t Id = 0;         // stays with the item while others move around it
  std::vector<Cell> Cells; // the label, then the sub-items by number
  int Image = 0;
  UINT State = 0;
  LPARAM Param = 0;
};

struct ListColumn {
  int SubItem = 0;
  int Format = LVCFMT_LEFT;
};

struct ListViewState {
  std::vector<ListItem> Items;
  std::vector<ListColumn> Columns; // widths and titles live in the header
  uint64_t NextId = 1;
  HWND Header = nullptr;
  HIMAGELIST Normal = nullptr, Small = nullptr, StateImages = nullptr;
  DWORD ExStyle = 0;
  // CLR_DEFAULT: the system colour of windows and their text.
  COLORREF Background = CLR_DEFAULT, TextColour = CLR_DEFAULT, TextBackground = CLR_DEFAULT;
  UINT CallbackMask = 0;
  HFONT Font = nullptr;
  int Focus = -1;         // the item with LVIS_FOCUSED
  int SelectionMark = -1; // where a Shift range starts
  POINT Origin{0, 0};     // the view's scroll position, in pixels
  int ListColumnWidth = 0; // list and small-icon views: measured once per change
  SIZE IconSpacing{0, 0};  // 0: the system's
  bool HasFocus = false;
  bool Sorting = false;
  bool SyncingBars = false; // setting the scroll bars (which may resize the view)
  // A press on an item that may still become a drag.
  int DownItem = -1;
  POINT DownAt{0, 0};
  bool DownRight = false;
  // Label editing.
  HWND Edit = nullptr;
  int EditItem = -1;
  uint64_t EditId = 0;
  WNDPROC EditProc = nullptr;
  bool EndingEdit = false;
  bool EditOnRelease = false; // a click on the focused, selected label
};

tavisk::user::ControlStates<ListViewState> &listStates();

inline DWORD viewOf(HWND List) { return tavisk::user::styleOf(List) & LVS_TYPEMASK; }
inline int itemCount(const ListViewState &S) { return static_cast<int>(S.Items.size()); }
inline bool validItem(const ListViewState &S, int Index) {
  return Index >= 0 && Index < itemCount(S);
}
// The current position of the item with Id, or -1; Hint is where it was
// (checked first, so an unchanged list costs nothing).
int indexOfId(const ListViewState &S, uint64_t Id, int Hint = -1);

// ---- Notifications (list_view_notify.cpp) ----
LRESULT sendNotify(HWND List, NMHDR &Header, UINT Code);
LRESULT notifyItem(HWND List, UINT Code, int Index, int SubItem = 0, POINT At = {0, 0});
// The text (and image, when asked) of a cell, from the parent for callback
// cells.
std::string cellText(HWND List, ListViewState &S, int Index, int SubItem);
int itemImage(HWND List, ListViewState &S, int Index);
// Changes the state bits of one item with LVN_ITEMCHANGING (which may
// refuse) and LVN_ITEMCHANGED; keeps the focus on one item and the single
// selection single. False when refused or the index is gone.
bool changeState(HWND List, ListViewState &S, int Index, UINT State, UINT Mask);
// Every item's bits (the same change to each), in index order.
void changeAllStates(HWND List, ListViewState &S, UINT State, UINT Mask, int Except = -1);

// ---- Layout (list_view_layout.cpp) ----
struct Metrics {
  int RowHeight = 0;
  int HeaderHeight = 0;
  int SmallWidth = 0, SmallHeight = 0; // the small image list's size (0 without one)
  int IconWidth = 32, IconHeight = 32;
  SIZE Spacing{0, 0};
  int CellWidth = 0; // list and small-icon views
  RECT Client{};
};
Metrics metricsOf(HWND List, ListViewState &S);
int columnWidth(const ListViewState &S, int Column);
int totalColumnWidth(const ListViewState &S);
// LVIR_* parts of an item in client coordinates.
RECT itemPart(HWND List, ListViewState &S, const Metrics &M, int Index, int Part);
RECT subItemRect(HWND List, ListViewState &S, const Metrics &M, int Index, int Column, int Part);
LVHITTESTINFO hitTest(HWND List, ListViewState &S, POINT P, bool SubItems);
int countPerPage(HWND List, ListViewState &S, const Metrics &M);
int topIndex(HWND List, ListViewState &S, const Metrics &M);
// The whole content's size, for clamping the origin.
SIZE contentSize(HWND List, ListViewState &S, const Metrics &M);
void scrollBy(HWND List, ListViewState &S, int Dx, int Dy);
void ensureVisible(HWND List, ListViewState &S, int Index, bool Partial);
// The neighbour in a direction (LVNI_ABOVE, BELOW, TOLEFT, TORIGHT) or -1.
int neighbour(HWND List, ListViewState &S, int Index, UINT Direction);
void layoutHeader(HWND List, ListViewState &S);
// The items that may show: [First, Last).
std::pair<int, int> visibleRange(HWND List, ListViewState &S, const Metrics &M);

// ---- Scroll bars (list_view_scroll.cpp) ----
// Sets the window's bars from the content, the client area and the origin.
void syncScrollBars(HWND List, ListViewState &S);
// A WM_VSCROLL (Vertical) or WM_HSCROLL code.
LRESULT listScroll(HWND List, ListViewState &S, bool Vertical, WPARAM W);

// ---- Painting (list_view_paint.cpp) ----
void paintList(HWND List, HDC Dc, ListViewState &S);

// ---- Input (list_view_input.cpp) ----
LRESULT listMouse(HWND List, ListViewState &S, UINT Message, WPARAM W, LPARAM L);
LRESULT listKey(HWND List, ListViewState &S, WPARAM Key);
LRESULT listChar(HWND List, ListViewState &S, WPARAM Char);

// ---- Label editing (list_view_edit.cpp) ----
HWND beginEdit(HWND List, ListViewState &S, int Index);
void endEdit(HWND List, ListViewState &S, bool Keep);

// ---- Sorting (list_view_sort.cpp) ----
bool sortItems(HWND List, ListViewState &S, PFNLVCOMPARE Compare, LPARAM Param, bool ByIndex);

} // namespace tavisk::comctl
