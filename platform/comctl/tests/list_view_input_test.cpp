// The list view driven as a user would: clicks and keys shaping the
// selection with the parent told before and after each change, header
// clicks, drags, and label edits begun, ended and cancelled.
#include "list_view_fixture.h"
#include "tools/testing/ui/input.h"

#include <string>

namespace {

namespace ui = tavisk::testing::ui;
using comctl_test::Notice;

// Tests call makeReport first; the other helpers work on the list it leaves in List.
class ListViewInputTest : public comctl_test::ParentTest {
protected:
  HWND List = nullptr;
  void makeReport(DWORD Style = 0, int Count = 1000) {
    List = makeList(LVS_REPORT | LVS_SHOWSELALWAYS | Style);
    addColumns(List);
    addItems(List, Count);
    // A mask of 0 means the whole extended style is set. With full row select, a click anywhere in
    // a row counts as on the item.
    SendMessage(List, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
    // Filling the list sends notices of its own, which are dropped here so a test starts with an
    // empty log.
    Log.clear();
  }
  POINT centre(int Index) {
    // The message reads the wanted part from R.left before it overwrites the rectangle, so it has
    // to be set before each call. The result is in the list's client coordinates and depends on
    // the scroll position.
    RECT R{LVIR_LABEL, 0, 0, 0};
    EXPECT_TRUE(SendMessage(List, LVM_GETITEMRECT, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(&R)));
    return POINT{(R.left + R.right) / 2, (R.top + R.bottom) / 2};
  }
  std::vector<int> selected() {
    std::vector<int> Out;
    // Each search starts after the item found last, beginning with -1 for the start of the list,
    // and ends when -1 comes back. The indexes are therefore in ascending order.
    for (int I = -1; (I = static_cast<int>(SendMessage(List, LVM_GETNEXTITEM, static_cast<WPARAM>(I), LVNI_SELECTED))) >= 0;)
      Out.push_back(I);
    return Out;
  }
  // Gives -1 when no item has the focus.
  int focused() { return static_cast<int>(SendMessage(List, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED)); }
  // Every ITEMCHANGING is followed by its ITEMCHANGED for the same item
  // and states.
  void expectPairedChanges() {
    // Other notices in between are skipped. A change that the parent refuses has no ITEMCHANGED,
    // so this holds only for a log in which nothing was refused.
    std::vector<Notice> Changes;
    for (const Notice &N : Log)
      if (N.Code == LVN_ITEMCHANGING || N.Code == LVN_ITEMCHANGED)
        Changes.push_back(N);
    ASSERT_EQ(Changes.size() % 2, 0u);
    for (size_t I = 0; I < Changes.size(); I += 2) {
      EXPECT_EQ(Changes[I].Code, LVN_ITEMCHANGING) << I;
      EXPECT_EQ(Changes[I + 1].Code, LVN_ITEMCHANGED) << I;
      EXPECT_EQ(Changes[I].Item, Changes[I + 1].Item) << I;
      EXPECT_EQ(Changes[I].NewState, Changes[I + 1].NewState) << I;
    }
  }
};

} // namespace

TEST_F(ListViewInputTest, ClicksAndKeysSelectWithNoticesInOrder) {
  makeReport();
  ASSERT_TRUE(ui::click(List, centre(2)));
  EXPECT_EQ(selected(), std::vector<int>{2});
  EXPECT_EQ(focused(), 2);
  expectPairedChanges();
  ASSERT_FALSE(Log.empty());
  EXPECT_EQ(Log.back().Code, NM_CLICK) << "the click is told after the selection";
  EXPECT_EQ(Log.back().Item, 2);

  Log.clear();
  // The plain click selects item 5 alone and sets the mark there. Shift+Down twice then takes the
  // range to 7.
  ASSERT_TRUE(ui::click(List, centre(5), ui::MouseButton::Left));
  ASSERT_TRUE(ui::pressKey(VK_DOWN, ui::Shift));
  ASSERT_TRUE(ui::pressKey(VK_DOWN, ui::Shift));
  EXPECT_EQ(selected(), (std::vector<int>{5, 6, 7})) << "Shift extends from the mark";
  // The focus goes from 7 to 9 while the selection stays. Ctrl+Space then adds item 9 and leaves
  // the others selected.
  ASSERT_TRUE(ui::pressKey(VK_DOWN, ui::Control));
  ASSERT_TRUE(ui::pressKey(VK_DOWN, ui::Control));
  EXPECT_EQ(focused(), 9) << "Ctrl moves the focus only";
  ASSERT_TRUE(ui::pressKey(VK_SPACE, ui::Control));
  EXPECT_EQ(selected(), (std::vector<int>{5, 6, 7, 9}));
  expectPairedChanges();
  int Downs = 0;
  // The fixture stores the key code in Item. Other keys are filtered out, Space among them,
  // leaving the two Shift+Down and two Ctrl+Down presses.
  for (const Notice &N : notices(LVN_KEYDOWN))
    Downs += N.Item == VK_DOWN;
  EXPECT_EQ(Downs, 4) << "each key is told before it acts";

  // Keys far down the list keep the focused item in view.
  ASSERT_TRUE(ui::pressKey(VK_END));
  EXPECT_EQ(selected(), std::vector<int>{999});
  const int Top = static_cast<int>(SendMessage(List, LVM_GETTOPINDEX, 0, 0));
  const int PerPage = static_cast<int>(SendMessage(List, LVM_GETCOUNTPERPAGE, 0, 0));
  // At the end the last page is full, so the top item plus the items per page is exactly the
  // count.
  EXPECT_EQ(Top + PerPage, 1000);
  ASSERT_TRUE(ui::pressKey(VK_PRIOR));
  // Page Up goes first to the top item in view. With 10 items per page that would be 990, from 999
  // - 9.
  EXPECT_EQ(focused(), 999 - (PerPage - 1));
  ASSERT_TRUE(ui::pressKey(VK_HOME));
  EXPECT_EQ(SendMessage(List, LVM_GETTOPINDEX, 0, 0), 0);

  // The parent refuses to let item 1 be selected.
  Answer.Any = [](NMHDR *H) -> LRESULT {
    auto *N = reinterpret_cast<NMLISTVIEW *>(H);
    // The code is tested first: the other fields mean something only when the notice really is an
    // NMLISTVIEW.
    return H->code == LVN_ITEMCHANGING && N->iItem == 1 && (N->uNewState & LVIS_SELECTED);
  };
  ASSERT_TRUE(ui::pressKey(VK_DOWN));
  EXPECT_TRUE(selected().empty()) << "item 0 let go, item 1 refused";
  // Focus and selection are asked for in one change, so refusing the selection refuses the focus
  // with it, and neither item ends up with it.
  EXPECT_EQ(focused(), -1);
}

TEST_F(ListViewInputTest, CtrlAndShiftClicksAndSingleSelection) {
  makeReport(0, 20);
  ASSERT_TRUE(ui::click(List, centre(1)));
  // Ctrl is held over three clicks, each of which toggles one item: 3 and 4 are added, and 1,
  // selected by the plain click, is taken out again.
  ASSERT_TRUE(ui::keyDown(VK_CONTROL));
  ui::click(List, centre(3));
  ui::click(List, centre(4));
  ui::click(List, centre(1));
  ASSERT_TRUE(ui::keyUp(VK_CONTROL));
  EXPECT_EQ(selected(), (std::vector<int>{3, 4}));
  ASSERT_TRUE(ui::keyDown(VK_SHIFT));
  ui::click(List, centre(7));
  ASSERT_TRUE(ui::keyUp(VK_SHIFT));
  // The last Ctrl+click set the mark at 1 even though it deselected that item. Shift+click
  // replaces the selection with the range from there to 7.
  EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7})) << "from the last Ctrl+click";
  expectPairedChanges();

  // A click on empty space clears the selection and is told with item -1.
  Log.clear();
  // The columns end at 200 (120 + 80), so x 250 is beyond every row, even with full row select.
  ui::click(List, POINT{250, 190});
  EXPECT_TRUE(selected().empty());
  ASSERT_FALSE(notices(NM_CLICK).empty());
  EXPECT_EQ(notices(NM_CLICK).back().Item, -1);

  // makeReport overwrites List, so the old window has to go first or it would remain beside the
  // new one.
  DestroyWindow(List);
  makeReport(LVS_SINGLESEL, 20);
  ui::click(List, centre(1));
  ASSERT_TRUE(ui::keyDown(VK_CONTROL));
  ui::click(List, centre(3));
  ASSERT_TRUE(ui::keyUp(VK_CONTROL));
  // With single selection, Ctrl+click moves the selection and does not add to it.
  EXPECT_EQ(selected(), std::vector<int>{3});
}

TEST_F(ListViewInputTest, HeaderClicksDoubleClicksRightClicksAndDrags) {
  makeReport(0, 50);
  HWND Header = reinterpret_cast<HWND>(SendMessage(List, LVM_GETHEADER, 0, 0));
  // x 160 is inside the second column, which runs from 120 to 200.
  ASSERT_TRUE(ui::click(Header, POINT{160, 5}));
  ASSERT_EQ(notices(LVN_COLUMNCLICK).size(), 1u);
  // A column click belongs to no item, so the item is -1 and the column is given as the sub-item.
  EXPECT_EQ(notices(LVN_COLUMNCLICK)[0].Item, -1);
  EXPECT_EQ(notices(LVN_COLUMNCLICK)[0].SubItem, 1);
  EXPECT_EQ(notices(HDN_ITEMCLICK).size(), 1u) << "the header's own notice reaches the parent too";

  Log.clear();
  ASSERT_TRUE(ui::doubleClick(List, centre(4)));
  ASSERT_EQ(notices(NM_DBLCLK).size(), 1u);
  EXPECT_EQ(notices(NM_DBLCLK)[0].Item, 4);
  ASSERT_TRUE(ui::click(List, centre(6), ui::MouseButton::Right));
  ASSERT_EQ(notices(NM_RCLICK).size(), 1u);
  EXPECT_EQ(notices(NM_RCLICK)[0].Item, 6);
  EXPECT_EQ(selected(), std::vector<int>{6}) << "a right click selects an unselected item";

  Log.clear();
  // Worked out once, before the drag, so the press and the release are measured from the same
  // point.
  const POINT From = centre(6);
  // 30 right and 40 down is far enough to count as a drag and not as an unsteady click.
  ASSERT_TRUE(ui::drag(List, From, POINT{From.x + 30, From.y + 40}, 4));
  ASSERT_EQ(notices(LVN_BEGINDRAG).size(), 1u);
  EXPECT_EQ(notices(LVN_BEGINDRAG)[0].Item, 6);
  EXPECT_TRUE(notices(NM_CLICK).empty()) << "a drag is no click";
}

TEST_F(ListViewInputTest, LabelEditsBeginEndAndCancel) {
  makeReport(LVS_EDITLABELS, 1000);
  // The list must have the focus before LVM_EDITLABEL can open an edit.
  SetFocus(List);
  // Item 700 is far outside the first page, so it is scrolled into view for the edit to open over
  // it.
  SendMessage(List, LVM_ENSUREVISIBLE, 700, FALSE);
  // Nonzero only for the end of an edit, where it accepts the text. The begin notice gets 0, as a
  // nonzero answer there would stop the edit.
  Answer.Any = [](NMHDR *H) -> LRESULT { return H->code == LVN_ENDLABELEDIT; }; // accept
  HWND Edit = reinterpret_cast<HWND>(SendMessage(List, LVM_EDITLABEL, 700, 0));
  ASSERT_NE(Edit, nullptr);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(List, LVM_GETEDITCONTROL, 0, 0)), Edit);
  EXPECT_EQ(GetParent(Edit), List);
  char Class[16] = {};
  GetClassName(Edit, Class, sizeof Class);
  EXPECT_STREQ(Class, "Edit");
  ASSERT_EQ(notices(LVN_BEGINLABELEDIT).size(), 1u);
  EXPECT_EQ(notices(LVN_BEGINLABELEDIT)[0].Text, "Item 700");
  char Shown[32] = {};
  GetWindowText(Edit, Shown, sizeof Shown);
  EXPECT_STREQ(Shown, "Item 700");
  ASSERT_EQ(GetFocus(), Edit);
  // The old label is selected when the edit opens, so typing replaces it: the result is "Renamed"
  // and not "Item 700Renamed".
  ASSERT_TRUE(ui::typeText("Renamed"));
  ASSERT_TRUE(ui::pressKey(VK_RETURN));
  ASSERT_EQ(notices(LVN_ENDLABELEDIT).size(), 1u);
  EXPECT_EQ(notices(LVN_ENDLABELEDIT)[0].Text, "Renamed");
  EXPECT_EQ(text(List, 700), "Renamed");
  // Enter closes the edit for good: its window is gone, the list no longer reports one, and the
  // focus is back on the list.
  EXPECT_FALSE(IsWindow(Edit));
  EXPECT_EQ(SendMessage(List, LVM_GETEDITCONTROL, 0, 0), 0);
  EXPECT_EQ(GetFocus(), List);

  // Esc: the parent hears of no text, and nothing changes.
  Log.clear();
  // The parent still accepts every text at this point, so the label stays the same only because
  // Esc offers none.
  Edit = reinterpret_cast<HWND>(SendMessage(List, LVM_EDITLABEL, 3, 0));
  ASSERT_NE(Edit, nullptr);
  ui::typeText("Lost");
  ASSERT_TRUE(ui::pressKey(VK_ESCAPE));
  ASSERT_EQ(notices(LVN_ENDLABELEDIT).size(), 1u);
  EXPECT_EQ(notices(LVN_ENDLABELEDIT)[0].Text, "<null>");
  EXPECT_EQ(text(List, 3), "Item 3");

  // The parent declines the new text.
  Answer.Any = nullptr;
  // With no answer set the parent returns 0 at the end of the edit, which means the text is not
  // taken.
  Edit = reinterpret_cast<HWND>(SendMessage(List, LVM_EDITLABEL, 4, 0));
  ui::typeText("Declined");
  ui::pressKey(VK_RETURN);
  EXPECT_EQ(text(List, 4), "Item 4");

  // The parent refuses the edit itself; LVM_EDITLABEL -1 cancels one open.
  Answer.Any = [](NMHDR *H) -> LRESULT { return H->code == LVN_BEGINLABELEDIT; };
  EXPECT_EQ(SendMessage(List, LVM_EDITLABEL, 5, 0), 0);
  // The refusal has to be lifted before the next edit, or that one would not open either.
  Answer.Any = nullptr;
  Log.clear();
  Edit = reinterpret_cast<HWND>(SendMessage(List, LVM_EDITLABEL, 5, 0));
  ASSERT_NE(Edit, nullptr);
  // Cancelled this way, the edit ends just as with Esc: one end notice without text.
  SendMessage(List, LVM_EDITLABEL, WPARAM(-1), 0);
  EXPECT_FALSE(IsWindow(Edit));
  ASSERT_EQ(notices(LVN_ENDLABELEDIT).size(), 1u);
  EXPECT_EQ(notices(LVN_ENDLABELEDIT)[0].Text, "<null>");

  // Deleting the item being edited cancels the edit first.
  Log.clear();
  Edit = reinterpret_cast<HWND>(SendMessage(List, LVM_EDITLABEL, 6, 0));
  // The edit is tied to its item, so it has to close with it, and the parent still gets exactly
  // one end notice.
  SendMessage(List, LVM_DELETEITEM, 6, 0);
  EXPECT_FALSE(IsWindow(Edit));
  EXPECT_EQ(notices(LVN_ENDLABELEDIT).size(), 1u);
}
