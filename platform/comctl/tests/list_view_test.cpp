// The list view's items and columns by message: contents, states, finding,
// geometry, scrolling, sorting by callback (consistent or not, and with the
// list changed meanwhile), text callbacks and bad indexes.
#include "list_view_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

using comctl_test::Notice;

class ListViewTest : public comctl_test::ParentTest {};

HWND SortedList = nullptr; // the list a comparison works on

// Answers by comparing, not by subtracting, so no difference can overflow when it is cut down to
// an int.
int CALLBACK byParamDescending(LPARAM A, LPARAM B, LPARAM) { return A > B ? -1 : A < B ? 1 : 0; }
// Even parameters come before odd ones, and two of the same parity are equal. That leaves long
// runs of ties, which show whether a sort is stable.
int CALLBACK byParity(LPARAM A, LPARAM B, LPARAM) { return static_cast<int>(A % 2) - static_cast<int>(B % 2); }
// Swapping the arguments does not flip the answer: for 1000 and 1001 the remainder is 0 in either
// order, so each is said to come before the other.
int CALLBACK inconsistent(LPARAM A, LPARAM B, LPARAM) {
  return ((A * 7919 + B * 104729) % 3) - 1; // contradicts itself freely
}
int Calls = 0;
// Sorts ascending, but every 50th call first replaces item 0 and then asks for a nested sort in
// the opposite direction. The new item's parameter is -Calls, so -50, -100 and so on: unique, and
// never equal to a fixture parameter, which starts at 1000.
int CALLBACK deletesWhileSorting(LPARAM A, LPARAM B, LPARAM) {
  if (++Calls % 50 == 0) {
    SendMessage(SortedList, LVM_DELETEITEM, 0, 0);
    LVITEM Item{};
    Item.mask = LVIF_TEXT | LVIF_PARAM;
    Item.iItem = 0;
    Item.pszText = const_cast<LPSTR>("added");
    Item.lParam = -Calls;
    SendMessage(SortedList, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&Item));
    SendMessage(SortedList, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(byParamDescending));
  }
  return A < B ? -1 : A > B;
}
// Under LVM_SORTITEMSEX the arguments are item indexes, not parameters. A lower index A gives a
// positive result and so goes after B.
int CALLBACK byIndexReversed(LPARAM A, LPARAM B, LPARAM) { return static_cast<int>(B - A); }

// Reads the parameters in display order, one message per item, so a test can compare the whole
// order after a sort.
std::vector<LPARAM> params(HWND List) {
  std::vector<LPARAM> Out;
  const int N = static_cast<int>(SendMessage(List, LVM_GETITEMCOUNT, 0, 0));
  for (int I = 0; I < N; ++I) {
    LVITEM Item{};
    Item.mask = LVIF_PARAM;
    Item.iItem = I;
    SendMessage(List, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&Item));
    Out.push_back(Item.lParam);
  }
  return Out;
}

} // namespace

TEST_F(ListViewTest, ItemsSubItemsColumnsAndBadIndexes) {
  HWND List = makeList(LVS_REPORT);
  addColumns(List);
  addItems(List, 5);
  EXPECT_EQ(SendMessage(List, LVM_GETITEMCOUNT, 0, 0), 5);
  EXPECT_EQ(text(List, 3), "Item 3");
  EXPECT_EQ(text(List, 3, 1), "21");
  // Sub-item 4 also lies beyond the two columns, and reading it still yields an empty text, not an
  // error.
  EXPECT_EQ(text(List, 3, 4), "") << "a sub-item never set is empty";
  EXPECT_EQ(notices(LVN_INSERTITEM).size(), 5u);

  LVITEM Item{};
  Item.mask = LVIF_TEXT;
  Item.iItem = 99;
  Item.pszText = const_cast<LPSTR>("last");
  EXPECT_EQ(SendMessage(List, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&Item)), 5)
      << "an index past the end appends";
  // Inserting at 2 pushes the former item 2 to index 3. The list now holds seven items, 0 to 6,
  // which makes 7 the first bad index in the table below.
  Item.iItem = 2;
  Item.pszText = const_cast<LPSTR>("middle");
  EXPECT_EQ(SendMessage(List, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&Item)), 2);
  EXPECT_EQ(text(List, 3), "Item 2");

  // Columns through the header.
  HWND Header = reinterpret_cast<HWND>(SendMessage(List, LVM_GETHEADER, 0, 0));
  ASSERT_NE(Header, nullptr);
  EXPECT_EQ(SendMessage(Header, HDM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessage(List, LVM_GETCOLUMNWIDTH, 1, 0), 80);
  EXPECT_TRUE(SendMessage(List, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(95, 0)));
  EXPECT_EQ(SendMessage(List, LVM_GETCOLUMNWIDTH, 1, 0), 95);
  char Title[16] = {};
  LVCOLUMN Column{};
  Column.mask = LVCF_TEXT | LVCF_FMT | LVCF_SUBITEM;
  Column.pszText = Title;
  // The buffer size goes in with the request, since LVM_GETCOLUMN copies the title into the
  // caller's memory.
  Column.cchTextMax = sizeof Title;
  ASSERT_TRUE(SendMessage(List, LVM_GETCOLUMN, 1, reinterpret_cast<LPARAM>(&Column)));
  EXPECT_STREQ(Title, "Size");
  EXPECT_EQ(Column.fmt, LVCFMT_RIGHT);
  EXPECT_EQ(Column.iSubItem, 1);
  // LVSCW_AUTOSIZE is -1 and travels as 0xFFFF in the low word, so the width has to be read as a
  // signed 16-bit value. The result depends on the font, hence only a lower bound.
  EXPECT_TRUE(SendMessage(List, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(LVSCW_AUTOSIZE, 0)));
  EXPECT_GT(SendMessage(List, LVM_GETCOLUMNWIDTH, 0, 0), 30);

  // Out of range: -1 or FALSE, and nothing changes.
  const int Before = static_cast<int>(SendMessage(List, LVM_GETITEMCOUNT, 0, 0));
  // The table stores the addresses of R, State and Bad as plain numbers, so all three must live
  // until the loop ends. R and State are valid in themselves, which leaves the index as the only
  // thing wrong.
  RECT R{LVIR_BOUNDS, 0, 0, 0};
  LVITEM State{};
  State.stateMask = State.state = LVIS_SELECTED;
  LVITEM Bad{};
  Bad.mask = LVIF_TEXT;
  // Negative, because an insertion past the end would succeed by appending, as shown above with
  // 99.
  Bad.iItem = -3;
  Bad.pszText = const_cast<LPSTR>("x");
  struct Case {
    UINT Message;
    WPARAM W;
    LPARAM L;
    LRESULT Expected;
  };
  // The failure value differs by message: -1 where an index is returned, 0 for a width or an edit
  // window, otherwise FALSE. For LVM_GETNEXTITEM -1 is a legal start, so -5 stands for the bad
  // one. With two columns, 2 is the first column that does not exist.
  const Case Cases[] = {
      {LVM_DELETEITEM, 7, 0, FALSE},
      {LVM_DELETEITEM, WPARAM(-1), 0, FALSE},
      {LVM_GETITEMRECT, 7, reinterpret_cast<LPARAM>(&R), FALSE},
      {LVM_SETITEMSTATE, 7, reinterpret_cast<LPARAM>(&State), FALSE},
      {LVM_ENSUREVISIBLE, 7, 0, FALSE},
      {LVM_GETNEXTITEM, 7, LVNI_ALL, -1},
      {LVM_GETNEXTITEM, WPARAM(-5), LVNI_ALL, -1},
      {LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&Bad), -1},
      {LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&Bad), FALSE},
      {LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&Bad), FALSE},
      {LVM_EDITLABEL, 7, 0, 0},
      {LVM_DELETECOLUMN, 2, 0, FALSE},
      {LVM_GETCOLUMNWIDTH, 5, 0, 0},
      {LVM_SETCOLUMNWIDTH, 5, 40, FALSE},
      {LVM_GETSUBITEMRECT, 7, reinterpret_cast<LPARAM>(&R), FALSE},
      {LVM_SORTITEMS, 0, 0, FALSE},
  };
  for (const Case &C : Cases) {
    // Names the failing row of the table by its message's offset from LVM_FIRST.
    SCOPED_TRACE(C.Message - LVM_FIRST);
    EXPECT_EQ(SendMessage(List, C.Message, C.W, C.L), C.Expected);
  }
  EXPECT_EQ(SendMessage(List, LVM_GETITEMCOUNT, 0, 0), Before);
  EXPECT_EQ(SendMessage(List, LVM_GETSELECTEDCOUNT, 0, 0), 0);
  // The log has not been cleared since the list was made, so this covers the refused deletions and
  // everything before them.
  EXPECT_TRUE(notices(LVN_DELETEITEM).empty());
}

TEST_F(ListViewTest, StatesNextItemAndFind) {
  HWND List = makeList(LVS_REPORT);
  addColumns(List);
  addItems(List, 10);
  // Drops the insertion notices, so that Log[0] below is the first notice of the first state
  // change.
  Log.clear();
  LVITEM State{};
  State.stateMask = LVIS_SELECTED;
  State.state = LVIS_SELECTED;
  for (int I : {2, 5, 7})
    ASSERT_TRUE(SendMessage(List, LVM_SETITEMSTATE, I, reinterpret_cast<LPARAM>(&State)));
  State.stateMask = State.state = LVIS_FOCUSED;
  // Focus is given to 5 and then to 7. The second call must also take it away from 5, although it
  // names only item 7.
  SendMessage(List, LVM_SETITEMSTATE, 5, reinterpret_cast<LPARAM>(&State));
  SendMessage(List, LVM_SETITEMSTATE, 7, reinterpret_cast<LPARAM>(&State));
  EXPECT_EQ(state(List, 5, LVIS_FOCUSED), 0u) << "one item has the focus";
  State.stateMask = State.state = LVIS_CUT;
  SendMessage(List, LVM_SETITEMSTATE, 3, reinterpret_cast<LPARAM>(&State));

  EXPECT_EQ(SendMessage(List, LVM_GETSELECTEDCOUNT, 0, 0), 3);
  // The search starts after the given index, so -1 includes item 0, 2 finds 5, and 7 finds nothing
  // as it does not wrap.
  EXPECT_EQ(SendMessage(List, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 2);
  EXPECT_EQ(SendMessage(List, LVM_GETNEXTITEM, 2, LVNI_SELECTED), 5);
  EXPECT_EQ(SendMessage(List, LVM_GETNEXTITEM, 7, LVNI_SELECTED), -1);
  EXPECT_EQ(SendMessage(List, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED), 7);
  EXPECT_EQ(SendMessage(List, LVM_GETNEXTITEM, WPARAM(-1), LVNI_CUT), 3);
  EXPECT_EQ(SendMessage(List, LVM_GETNEXTITEM, WPARAM(-1), LVNI_ALL), 0);
  EXPECT_EQ(SendMessage(List, LVM_GETNEXTITEM, 4, LVNI_ABOVE), 3);
  EXPECT_EQ(SendMessage(List, LVM_GETNEXTITEM, 4, LVNI_BELOW | LVNI_SELECTED), 5);

  // Changing and changed, each change told once, in order.
  std::vector<Notice> Changes = notices(LVN_ITEMCHANGED);
  // Three selections, two focus changes and one cut make six. The focus that item 5 loses may be
  // told as a further change, hence a lower bound.
  ASSERT_GE(Changes.size(), 6u);
  EXPECT_EQ(Changes[0].Item, 2);
  EXPECT_EQ(Changes[0].NewState & LVIS_SELECTED, static_cast<UINT>(LVIS_SELECTED));
  EXPECT_EQ(Changes[0].OldState, 0u);
  ASSERT_EQ(Log[0].Code, LVN_ITEMCHANGING);
  EXPECT_EQ(Log[1].Code, LVN_ITEMCHANGED);

  // The parent refuses a change: nothing changes.
  Answer.Any = [](NMHDR *H) -> LRESULT {
    return H->code == LVN_ITEMCHANGING && reinterpret_cast<NMLISTVIEW *>(H)->iItem == 1;
  };
  State.stateMask = State.state = LVIS_SELECTED;
  EXPECT_FALSE(SendMessage(List, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&State)));
  EXPECT_EQ(state(List, 1), 0u);
  // Index -1 applies the state to all items. A veto on one of them must not stop the rest, so nine
  // of the ten end up selected.
  SendMessage(List, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&State));
  EXPECT_EQ(SendMessage(List, LVM_GETSELECTEDCOUNT, 0, 0), 9) << "all but the refused item";
  Answer.Any = nullptr;

  LVFINDINFO Find{};
  Find.flags = LVFI_PARAM;
  Find.lParam = 1006;
  EXPECT_EQ(SendMessage(List, LVM_FINDITEM, WPARAM(-1), reinterpret_cast<LPARAM>(&Find)), 6);
  // The start is exclusive, so a search from 6 misses item 6 itself. With LVFI_WRAP it goes round
  // and reaches 6 last.
  EXPECT_EQ(SendMessage(List, LVM_FINDITEM, 6, reinterpret_cast<LPARAM>(&Find)), -1);
  Find.flags = LVFI_PARAM | LVFI_WRAP;
  EXPECT_EQ(SendMessage(List, LVM_FINDITEM, 6, reinterpret_cast<LPARAM>(&Find)), 6) << "wraps round";
  Find.flags = LVFI_STRING;
  // A string search ignores case but needs the whole text: "item 4" finds "Item 4", while "item"
  // finds nothing until LVFI_PARTIAL allows a prefix.
  Find.psz = "item 4";
  EXPECT_EQ(SendMessage(List, LVM_FINDITEM, WPARAM(-1), reinterpret_cast<LPARAM>(&Find)), 4);
  Find.psz = "item";
  EXPECT_EQ(SendMessage(List, LVM_FINDITEM, WPARAM(-1), reinterpret_cast<LPARAM>(&Find)), -1);
  Find.flags = LVFI_PARTIAL | LVFI_STRING;
  EXPECT_EQ(SendMessage(List, LVM_FINDITEM, 2, reinterpret_cast<LPARAM>(&Find)), 3);

  // Deleting keeps the focus and the states with their items.
  Log.clear();
  ASSERT_TRUE(SendMessage(List, LVM_DELETEITEM, 0, 0));
  // The focus was on item 7, which becomes 6 once item 0 is gone.
  EXPECT_EQ(SendMessage(List, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED), 6);
  ASSERT_EQ(notices(LVN_DELETEITEM).size(), 1u);
  EXPECT_EQ(notices(LVN_DELETEITEM)[0].Item, 0);
  ASSERT_TRUE(SendMessage(List, LVM_DELETEALLITEMS, 0, 0));
  EXPECT_EQ(notices(LVN_DELETEALLITEMS).size(), 1u);
  // One notice came from the single deletion and nine from the items left. They are sent because
  // the parent answers 0 to LVN_DELETEALLITEMS; TRUE would suppress them.
  EXPECT_EQ(notices(LVN_DELETEITEM).size(), 10u) << "one notice per item after the first";
  EXPECT_EQ(SendMessage(List, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED), -1);
}

// Checks one list of 1000 items in three views, switching the style in place, so each part starts
// from the scroll position the former one left.
TEST_F(ListViewTest, GeometryHitTestsAndScrolling) {
  HWND List = makeList(LVS_REPORT, 300, 200);
  addColumns(List);
  addItems(List, 1000);
  RECT Row{LVIR_BOUNDS, 0, 0, 0}, Second{LVIR_BOUNDS, 0, 0, 0};
  ASSERT_TRUE(SendMessage(List, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&Row)));
  ASSERT_TRUE(SendMessage(List, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&Second)));
  const int RowHeight = Row.bottom - Row.top;
  EXPECT_GT(Row.top, 0) << "rows start under the header";
  EXPECT_EQ(Second.top, Row.bottom);
  EXPECT_EQ(Row.right - Row.left, 200) << "a row is as wide as its columns";
  RECT Cell{LVIR_BOUNDS, 1, 0, 0};
  ASSERT_TRUE(SendMessage(List, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&Cell)));
  EXPECT_EQ(Cell.left, 120);
  EXPECT_EQ(Cell.right, 200);

  const int PerPage = static_cast<int>(SendMessage(List, LVM_GETCOUNTPERPAGE, 0, 0));
  // The header's height comes off first, and a row that shows only in part is not counted. The
  // columns fit, so no horizontal bar shortens the view.
  EXPECT_EQ(PerPage, (200 - Row.top) / RowHeight);
  EXPECT_EQ(SendMessage(List, LVM_GETTOPINDEX, 0, 0), 0);

  LVHITTESTINFO Hit{};
  // x 150 falls in the second column, which runs from 120 to 200, and y in the row of item 1.
  Hit.pt = POINT{150, Second.top + 2};
  EXPECT_EQ(SendMessage(List, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&Hit)), -1)
      << "another column is no hit without full-row select";
  EXPECT_EQ(SendMessage(List, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&Hit)), 1);
  EXPECT_EQ(Hit.iSubItem, 1);
  // The mask names the one bit to change, and other extended styles keep their values.
  SendMessage(List, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  EXPECT_EQ(SendMessage(List, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&Hit)), 1);
  Hit.pt = POINT{20, 2};
  EXPECT_EQ(SendMessage(List, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&Hit)), -1) << "the header";

  // Ensure visible scrolls by whole rows; scrolling stops at the ends.
  ASSERT_TRUE(SendMessage(List, LVM_ENSUREVISIBLE, 500, FALSE));
  const int Top = static_cast<int>(SendMessage(List, LVM_GETTOPINDEX, 0, 0));
  // The list scrolls only until item 500 is the last whole row: with 10 rows a page the top would
  // be 491.
  EXPECT_EQ(Top, 500 - PerPage + 1);
  RECT Shown{LVIR_BOUNDS, 0, 0, 0};
  SendMessage(List, LVM_GETITEMRECT, 500, reinterpret_cast<LPARAM>(&Shown));
  EXPECT_LE(Shown.bottom, 200);
  Hit.pt = POINT{20, Shown.top + 1};
  EXPECT_EQ(SendMessage(List, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&Hit)), 500);
  // LVM_SCROLL counts in pixels here, so three rows are three row heights.
  ASSERT_TRUE(SendMessage(List, LVM_SCROLL, 0, -3 * RowHeight));
  EXPECT_EQ(SendMessage(List, LVM_GETTOPINDEX, 0, 0), Top - 3);
  // Far more than the content, to show the limit: the last page stays full, with item 1000 -
  // PerPage on top.
  SendMessage(List, LVM_SCROLL, 0, 100000 * RowHeight);
  EXPECT_EQ(SendMessage(List, LVM_GETTOPINDEX, 0, 0), 1000 - PerPage);
  SendMessage(List, LVM_SCROLL, 0, -100000 * RowHeight);
  EXPECT_EQ(SendMessage(List, LVM_GETTOPINDEX, 0, 0), 0);

  // List view: columns filled top to bottom; scrolled sideways by columns.
  SetWindowLong(List, GWL_STYLE, (GetWindowLong(List, GWL_STYLE) & ~LVS_TYPEMASK) | LVS_LIST);
  SendMessage(List, LVM_SCROLL, 0, 0);
  RECT First{LVIR_BOUNDS, 0, 0, 0}, Next{LVIR_BOUNDS, 0, 0, 0};
  SendMessage(List, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&Next));
  SendMessage(List, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&First));
  EXPECT_EQ(Next.left, First.left);
  EXPECT_EQ(Next.top, First.bottom);
  // The horizontal bar takes its height from the view.
  RECT ListClient;
  GetClientRect(List, &ListClient);
  EXPECT_LT(ListClient.bottom, 200);
  // Worked out from the client height, because the bar has made the view shorter than the 200 it
  // was created with.
  const int Rows = ListClient.bottom / (First.bottom - First.top);
  // Items run down the columns, so the neighbour to the right of item 0 is the first item of the
  // second column, whose index is the number of rows.
  EXPECT_EQ(SendMessage(List, LVM_GETNEXTITEM, 0, LVNI_TORIGHT), Rows);
  ASSERT_TRUE(SendMessage(List, LVM_ENSUREVISIBLE, 999, FALSE));
  RECT Last{LVIR_BOUNDS, 0, 0, 0};
  SendMessage(List, LVM_GETITEMRECT, 999, reinterpret_cast<LPARAM>(&Last));
  EXPECT_GE(Last.left, 0);
  EXPECT_LE(Last.right, ListClient.right);
  // Sideways scrolling stops at whole columns, so the top item is the first of its column and a
  // multiple of Rows.
  EXPECT_EQ(SendMessage(List, LVM_GETTOPINDEX, 0, 0) % Rows, 0);
  SendMessage(List, LVM_SCROLL, static_cast<WPARAM>(-100000), 0);
  EXPECT_EQ(SendMessage(List, LVM_GETTOPINDEX, 0, 0), 0);

  // Icon view: a grid of cells, left to right.
  SetWindowLong(List, GWL_STYLE, (GetWindowLong(List, GWL_STYLE) & ~LVS_TYPEMASK) | LVS_ICON);
  RECT A{LVIR_ICON, 0, 0, 0}, B{LVIR_ICON, 0, 0, 0};
  SendMessage(List, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&A));
  SendMessage(List, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&B));
  EXPECT_EQ(A.top, B.top);
  EXPECT_GT(B.left, A.right);
  EXPECT_EQ(SendMessage(List, LVM_GETNEXTITEM, 1, LVNI_TOLEFT), 0);
  // The middle of the icon is used so that the hit reports the icon and not the label or the space
  // between cells.
  Hit.pt = POINT{(B.left + B.right) / 2, (B.top + B.bottom) / 2};
  EXPECT_EQ(SendMessage(List, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&Hit)), 1);
  EXPECT_EQ(Hit.flags, static_cast<UINT>(LVHT_ONITEMICON));
}

TEST_F(ListViewTest, SortsByCallbackStablyEvenWhenTheCallbackMisbehaves) {
  HWND List = makeList(LVS_REPORT);
  addColumns(List);
  addItems(List, 1000);
  LVITEM State{};
  State.stateMask = State.state = LVIS_SELECTED | LVIS_FOCUSED;
  // Item 10 has parameter 1010. In descending order ten items move from before it to after it, so
  // it lands at 999 - 10 = 989.
  SendMessage(List, LVM_SETITEMSTATE, 10, reinterpret_cast<LPARAM>(&State));

  ASSERT_TRUE(SendMessage(List, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(byParamDescending)));
  std::vector<LPARAM> P = params(List);
  // Read backwards the parameters must ascend, which is the same as descending from the front.
  EXPECT_TRUE(std::is_sorted(P.rbegin(), P.rend()));
  EXPECT_EQ(text(List, 0), "Item 999") << "texts move with their items";
  EXPECT_EQ(SendMessage(List, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED), 989)
      << "the focus follows its item";

  // Equal keys keep their order.
  ASSERT_TRUE(SendMessage(List, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(byParity)));
  P = params(List);
  // The list was descending before, so the 500 even parameters keep that order, from 1998 down to
  // 1000, at indexes 0 to 499. The odd ones follow at 500, beginning with 1999.
  EXPECT_EQ(P[0], 1998);
  EXPECT_EQ(P[1], 1996);
  EXPECT_EQ(P[500], 1999);

  // By index (the "ex" form): reversed.
  ASSERT_TRUE(SendMessage(List, LVM_SORTITEMSEX, 0, reinterpret_cast<LPARAM>(byIndexReversed)));
  P = params(List);
  EXPECT_EQ(P.front(), 1001) << "the last of the parity order first";
  EXPECT_EQ(P.back(), 1998);

  // A comparison that contradicts itself loses nothing.
  ASSERT_TRUE(SendMessage(List, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(inconsistent)));
  P = params(List);
  std::set<LPARAM> Seen(P.begin(), P.end());
  // No order can be expected here. A size of 1000 shows that nothing was lost or added, and 1000
  // distinct values show that nothing was doubled.
  EXPECT_EQ(P.size(), 1000u);
  EXPECT_EQ(Seen.size(), 1000u);

  // One that deletes, inserts and sorts again while sorting: no crash, no
  // lost item, the nested sort refused.
  SortedList = List;
  Calls = 0;
  ASSERT_TRUE(SendMessage(List, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(deletesWhileSorting)));
  // At least 100 comparisons, so two or more edits took place and one of them removed an item that
  // an earlier edit had added.
  EXPECT_GT(Calls / 50, 1);
  P = params(List);
  EXPECT_EQ(P.size(), 1000u) << "each deletion was matched by an insertion";
  std::set<LPARAM> After(P.begin(), P.end());
  EXPECT_EQ(After.size(), 1000u);
  // The first edit removed an original item, the later ones the item the
  // edit before had added: 999 originals, sorted, then the last one added.
  EXPECT_TRUE(std::is_sorted(P.begin(), P.begin() + 999));
  // The comparison is ascending, so a negative parameter at the back shows that the added item
  // took no part in the sort under way.
  EXPECT_LT(P.back(), 0);
  SortedList = nullptr;
}

TEST_F(ListViewTest, TextsAndImagesFromTheParent) {
  HWND List = makeList(LVS_REPORT);
  addColumns(List);
  int Asked = 0;
  // Called when the list needs a value it was told to ask for. The mask says which one is wanted,
  // and the text must fit the list's buffer, so snprintf gets its size. The item's parameter and
  // sub-item are in the request, which is how "cb 77.1" comes about.
  Answer.DisplayInfo = [&Asked](NMLVDISPINFO *Info) {
    ++Asked;
    if (Info->item.mask & LVIF_TEXT)
      std::snprintf(Info->item.pszText, static_cast<size_t>(Info->item.cchTextMax), "cb %d.%d",
                    static_cast<int>(Info->item.lParam), Info->item.iSubItem);
    if (Info->item.mask & LVIF_IMAGE)
      Info->item.iImage = 2;
  };
  LVITEM Item{};
  Item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
  Item.pszText = LPSTR_TEXTCALLBACK;
  Item.lParam = 77;
  Item.iImage = I_IMAGECALLBACK;
  ASSERT_EQ(SendMessage(List, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&Item)), 0);
  // The structure is used again with its text still LPSTR_TEXTCALLBACK, so the second column is
  // also answered by the parent.
  Item.iSubItem = 1;
  SendMessage(List, LVM_SETITEMTEXT, 0, reinterpret_cast<LPARAM>(&Item));
  EXPECT_EQ(text(List, 0), "cb 77.0");
  EXPECT_EQ(text(List, 0, 1), "cb 77.1");
  LVITEM Get{};
  Get.mask = LVIF_IMAGE;
  ASSERT_TRUE(SendMessage(List, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&Get)));
  EXPECT_EQ(Get.iImage, 2);
  // Two texts and one image were read. Inserting the item and setting its text asked for nothing.
  EXPECT_EQ(Asked, 3);
  // A search has to fetch callback texts too, and it compares them without regard to case. It
  // comes after the count because it asks again.
  LVFINDINFO Find{LVFI_STRING, "CB 77.0", 0, {0, 0}, 0};
  EXPECT_EQ(SendMessage(List, LVM_FINDITEM, WPARAM(-1), reinterpret_cast<LPARAM>(&Find)), 0);
}

TEST_F(ListViewTest, TheWindowsScrollBarsFollowTheViewAndScrollIt) {
  HWND List = makeList(LVS_REPORT, 300, 200);
  addColumns(List);
  auto info = [List](int Bar) {
    SCROLLINFO Info{sizeof Info, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(List, Bar, &Info);
    return Info;
  };
  EXPECT_FALSE(GetWindowLong(List, GWL_STYLE) & WS_VSCROLL) << "nothing to scroll yet";
  // The client area without bars, kept as the measure for the bar appearing now and vanishing at
  // the end.
  RECT Empty;
  GetClientRect(List, &Empty);
  addItems(List, 100);
  ASSERT_TRUE(GetWindowLong(List, GWL_STYLE) & WS_VSCROLL);
  EXPECT_FALSE(GetWindowLong(List, GWL_STYLE) & WS_HSCROLL) << "the columns fit";
  RECT Client;
  GetClientRect(List, &Client);
  EXPECT_LT(Client.right, Empty.right) << "the bar takes its width from the view";
  RECT Row{LVIR_BOUNDS, 0, 0, 0};
  SendMessage(List, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&Row));
  const int RowHeight = Row.bottom - Row.top, HeaderHeight = Row.top;
  const int PerPage = static_cast<int>(SendMessage(List, LVM_GETCOUNTPERPAGE, 0, 0));
  SCROLLINFO V = info(SB_VERT);
  EXPECT_EQ(V.nMin, 0);
  // nMax is inclusive, hence the 1 taken off. Header and rows count in both nMax and nPage, so the
  // furthest position, nMax - nPage + 1, is (100 - PerPage) * RowHeight, exactly the last full
  // page.
  EXPECT_EQ(V.nMax, HeaderHeight + 100 * RowHeight - 1) << "the whole content";
  EXPECT_EQ(V.nPage, static_cast<UINT>(HeaderHeight + PerPage * RowHeight)) << "the rows that show";
  EXPECT_EQ(V.nPos, 0);

  // The bar's codes scroll the view, by rows and pages, to the ends.
  struct Step {
    WORD Code;
    int Top;
  } Steps[] = {{SB_LINEDOWN, 1}, {SB_LINEDOWN, 2}, {SB_LINEUP, 1}, {SB_PAGEDOWN, 1 + PerPage},
               {SB_BOTTOM, 100 - PerPage}, {SB_PAGEDOWN, 100 - PerPage}, {SB_TOP, 0}, {SB_LINEUP, 0}};
  // Each step starts where the one before ended, so their order matters. The second SB_PAGEDOWN
  // and the last SB_LINEUP start at an end and must not move. The bar's position is in pixels
  // while the top index is in rows.
  for (const Step &S : Steps) {
    SendMessage(List, WM_VSCROLL, MAKEWPARAM(S.Code, 0), 0);
    EXPECT_EQ(SendMessage(List, LVM_GETTOPINDEX, 0, 0), S.Top) << "code " << S.Code;
    EXPECT_EQ(info(SB_VERT).nPos, S.Top * RowHeight) << "the thumb follows, code " << S.Code;
  }
  // A thumb dragged to a position between rows lands on the nearest row.
  SCROLLINFO Track{sizeof Track, SIF_POS, 0, 0, 0, 10 * RowHeight + RowHeight / 3, 0};
  SetScrollInfo(List, SB_VERT, &Track, FALSE);
  // The message carries 0 as its position, which would mean row 0, so the list has to take the
  // position from the bar itself. A third of a row past row 10 rounds down to 10.
  SendMessage(List, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
  EXPECT_EQ(SendMessage(List, LVM_GETTOPINDEX, 0, 0), 10);
  // Scrolling by other means moves the thumb too.
  SendMessage(List, LVM_ENSUREVISIBLE, 60, FALSE);
  EXPECT_EQ(info(SB_VERT).nPos, static_cast<int>(SendMessage(List, LVM_GETTOPINDEX, 0, 0)) * RowHeight);

  // Columns wider than the view bring the horizontal bar; its codes move
  // the columns and the header with them.
  SendMessage(List, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(500, 0));
  ASSERT_TRUE(GetWindowLong(List, GWL_STYLE) & WS_HSCROLL);
  GetClientRect(List, &Client);
  SCROLLINFO H = info(SB_HORZ);
  // The columns are now 500 and 80 wide, 580 in all, and the inclusive maximum is one less.
  EXPECT_EQ(H.nMax, 579);
  EXPECT_EQ(H.nPage, static_cast<UINT>(Client.right));
  SendMessage(List, WM_HSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 0);
  // A page is one client width. This holds while two client widths fit into 580, as the furthest
  // position is 580 less one client width.
  EXPECT_EQ(info(SB_HORZ).nPos, Client.right);
  RECT Moved{LVIR_BOUNDS, 0, 0, 0};
  SendMessage(List, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&Moved));
  EXPECT_EQ(Moved.left, -Client.right) << "the rows moved with the thumb";
  SendMessage(List, WM_HSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
  EXPECT_EQ(info(SB_HORZ).nPos, 580 - Client.right);

  // Emptied, the view needs no bars.
  SendMessage(List, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(120, 0));
  SendMessage(List, LVM_DELETEALLITEMS, 0, 0);
  EXPECT_FALSE(GetWindowLong(List, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL));
  GetClientRect(List, &Client);
  EXPECT_EQ(Client.right, Empty.right);
}
