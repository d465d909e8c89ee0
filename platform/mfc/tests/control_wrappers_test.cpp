// The wrappers of the list view family, the tab control, the date-time
// picker, tooltips and the file dialog: the calls reach their controls,
// texts of any length come back whole, bad indexes change nothing.
#include "platform/gdi/gdi.h"
#include "platform/mfc/mfc.h"
#include "platform/shell/testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Gives each test a top-level window to parent its controls. The controls are locals of the test
// body, so they are gone before TearDown destroys the owner.
class ControlWrappersTest : public ::testing::Test {
protected:
  CWnd Owner;
  void SetUp() override {
    ASSERT_TRUE(Owner.CreateEx(0, nullptr, "owner", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr));
  }
  void TearDown() override { Owner.DestroyWindow(); }
};

// Sorts by the item data, highest first.
int CALLBACK byDataDescending(LPARAM A, LPARAM B, LPARAM) { return A < B ? 1 : A > B ? -1 : 0; }

TEST_F(ControlWrappersTest, ListCtrlItemsColumnsSelectionAndSorting) {
  CListCtrl List;
  ASSERT_TRUE(List.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &Owner, 20));
  EXPECT_EQ(List.InsertColumn(0, "Title", LVCFMT_LEFT, 120), 0);
  // The last argument ties the column to subitem 1, the one SetItemText fills below.
  EXPECT_EQ(List.InsertColumn(1, "Channel", LVCFMT_RIGHT, 80, 1), 1);
  ASSERT_NE(List.GetHeaderCtrl(), nullptr);
  EXPECT_EQ(List.GetHeaderCtrl()->GetItemCount(), 2);
  EXPECT_EQ(List.GetColumnWidth(0), 120);
  List.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  EXPECT_EQ(List.GetExtendedStyle(), static_cast<DWORD>(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES));

  const char *Titles[] = {"News", "Film", "Match", "Quiz"};
  for (int I = 0; I < 4; ++I) {
    ASSERT_EQ(List.InsertItem(I, Titles[I]), I);
    EXPECT_TRUE(List.SetItemText(I, 1, std::to_string(20 + I).c_str()));
    EXPECT_TRUE(List.SetItemData(I, static_cast<DWORD_PTR>(100 + I)));
  }
  EXPECT_EQ(List.GetItemCount(), 4);
  EXPECT_EQ(List.GetItemText(2, 0), "Match");
  EXPECT_EQ(List.GetItemText(2, 1), "22");
  EXPECT_EQ(List.GetItemData(3), 103u);

  // A text longer than any first guess comes back whole.
  const std::string Long(3000, 'x');
  EXPECT_TRUE(List.SetItemText(1, 0, Long.c_str()));
  EXPECT_EQ(std::string(List.GetItemText(1, 0)), Long);

  EXPECT_TRUE(List.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED));
  EXPECT_TRUE(List.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED));
  EXPECT_EQ(List.GetSelectedCount(), 2u);
  std::vector<int> Selected;
  // The position is null when there is nothing more. GetNextSelectedItem returns the current index
  // and moves At on, so the loop yields 1 and then 3.
  for (POSITION At = List.GetFirstSelectedItemPosition(); At;)
    Selected.push_back(List.GetNextSelectedItem(At));
  EXPECT_EQ(Selected, (std::vector<int>{1, 3}));

  // The callback is given the items' data, not their indexes. It answers 1 when the first is
  // smaller, so the order becomes 103, 102, 101, 100, and "Quiz" leads.
  EXPECT_TRUE(List.SortItems(byDataDescending, 0));
  EXPECT_EQ(List.GetItemText(0, 0), "Quiz");
  EXPECT_EQ(List.GetItemData(0), 103u);
  LVFINDINFO Find{};
  Find.flags = LVFI_PARAM;
  Find.lParam = 100;
  // The item with data 100 was inserted first and is now last, at index 3.
  EXPECT_EQ(List.FindItem(&Find), 3);

  // Bad indexes answer failure and change nothing.
  EXPECT_FALSE(List.SetItemText(9, 0, "nowhere"));
  EXPECT_FALSE(List.DeleteItem(-1));
  EXPECT_EQ(List.GetItemText(9, 0), "");
  EXPECT_EQ(List.GetItemCount(), 4);
  EXPECT_TRUE(List.DeleteItem(0));
  EXPECT_EQ(List.GetItemCount(), 3);
  EXPECT_TRUE(List.DeleteAllItems());
  EXPECT_EQ(List.GetItemCount(), 0);
  // An empty list gives a null position at once, so a loop like the one above would not run.
  EXPECT_EQ(List.GetFirstSelectedItemPosition(), nullptr);
}

TEST_F(ControlWrappersTest, ImageListsAreOwnedUntilDetached) {
  // Twice as wide as one 16 by 16 image, so adding it yields two images, starting at index 0.
  HBITMAP Strip = CreateBitmap(32, 16, 1, 32, nullptr);
  ASSERT_NE(Strip, nullptr);
  HIMAGELIST Kept = nullptr;
  {
    CImageList Images;
    ASSERT_TRUE(Images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 4));
    EXPECT_FALSE(Images.Create(16, 16, ILC_COLOR32, 0, 4)) << "one list per object";
    EXPECT_EQ(Images.Add(Strip, RGB(255, 0, 255)), 0);
    EXPECT_EQ(Images.GetImageCount(), 2);

    CListCtrl List;
    ASSERT_TRUE(List.Create(WS_CHILD | WS_VISIBLE | LVS_ICON, CRect(0, 0, 300, 200), &Owner, 21));
    EXPECT_EQ(List.SetImageList(&Images, LVSIL_NORMAL), nullptr);
    ASSERT_NE(List.GetImageList(LVSIL_NORMAL), nullptr);
    // The handles are compared, since the returned object may be a different wrapper of the same
    // list.
    EXPECT_EQ(List.GetImageList(LVSIL_NORMAL)->GetSafeHandle(), Images.GetSafeHandle());
    // A list view without LVS_SHAREIMAGELISTS destroys its image lists along with itself. Taking
    // the list back first leaves Images as its one owner.
    List.SetImageList(nullptr, LVSIL_NORMAL);
    List.DestroyWindow();

    CImageList Other;
    ASSERT_TRUE(Other.Create(8, 8, ILC_COLOR32, 1, 1));
    // Detach hands the list to Kept, so Other's destructor at the end of the block leaves it
    // alone, and the test has to destroy it.
    Kept = Other.Detach();
  }
  // The initial size of 1 given to Create reserved room and added no image, so the count is 0.
  EXPECT_EQ(ImageList_GetImageCount(Kept), 0) << "a detached list outlives its object";
  EXPECT_TRUE(ImageList_Destroy(Kept));
  // Add copied the pixels, so the bitmap still belongs to the test.
  DeleteObject(Strip);
}

TEST_F(ControlWrappersTest, TabCtrlItemsAndSelection) {
  CTabCtrl Tabs;
  ASSERT_TRUE(Tabs.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &Owner, 22));
  EXPECT_EQ(Tabs.InsertItem(0, "Video"), 0);
  EXPECT_EQ(Tabs.InsertItem(1, "Audio"), 1);
  EXPECT_EQ(Tabs.InsertItem(2, "Network"), 2);
  EXPECT_EQ(Tabs.GetItemCount(), 3);
  // The first tab inserted became the selected one, hence 0.
  EXPECT_EQ(Tabs.SetCurSel(2), 0) << "the previous selection";
  EXPECT_EQ(Tabs.GetCurSel(), 2);
  // There is no tab 7: the call answers -1, and the selection stays at 2.
  EXPECT_EQ(Tabs.SetCurSel(7), -1);
  EXPECT_EQ(Tabs.GetCurSel(), 2);
  char Text[32] = {};
  TCITEM Item{};
  Item.mask = TCIF_TEXT;
  Item.pszText = Text;
  // The limit counts characters, terminator included; with char, sizeof gives the same number.
  Item.cchTextMax = sizeof Text;
  ASSERT_TRUE(Tabs.GetItem(1, &Item));
  EXPECT_STREQ(Text, "Audio");
  CRect Display(0, 0, 300, 200);
  // FALSE converts a window rectangle into the display area left inside it; TRUE would go the
  // other way.
  Tabs.AdjustRect(FALSE, &Display);
  EXPECT_GT(Display.top, 0) << "the tabs take the top";
  EXPECT_TRUE(Tabs.DeleteItem(0));
  EXPECT_FALSE(Tabs.DeleteItem(5));
  EXPECT_EQ(Tabs.GetItemCount(), 2);
}

TEST_F(ControlWrappersTest, DateTimeCtrlKeepsTimesInItsRange) {
  CDateTimeCtrl Picker;
  // DTS_SHOWNONE lets the picker hold no time at all, which the last two checks need.
  ASSERT_TRUE(Picker.Create(WS_CHILD | WS_VISIBLE | DTS_SHOWNONE, CRect(0, 0, 200, 24), &Owner, 23));
  const CTime Evening(2026, 12, 17, 20, 15, 0);
  EXPECT_TRUE(Picker.SetTime(Evening));
  CTime Got;
  EXPECT_EQ(Picker.GetTime(Got), static_cast<DWORD>(GDT_VALID));
  EXPECT_EQ(Got, Evening);

  const CTime First(2026, 1, 1, 0, 0, 0), Last(2026, 12, 31, 23, 59, 59);
  EXPECT_TRUE(Picker.SetRange(&First, &Last));
  SYSTEMTIME Range[2] = {};
  EXPECT_EQ(Picker.GetRange(Range), static_cast<DWORD>(GDTR_MIN | GDTR_MAX));
  // Element 0 is the lower limit and element 1 the upper one.
  EXPECT_EQ(Range[1].wMonth, 12);
  EXPECT_FALSE(Picker.SetTime(CTime(2027, 1, 2, 0, 0, 0))) << "outside the range";
  // The refused call must leave the earlier time in place, not move it to the nearest limit.
  Picker.GetTime(Got);
  EXPECT_EQ(Got, Evening);

  // A bare nullptr would not say which overload is meant; the cast picks the one taking a CTime
  // pointer, where null means no time.
  EXPECT_TRUE(Picker.SetTime(static_cast<const CTime *>(nullptr)));
  EXPECT_EQ(Picker.GetTime(Got), static_cast<DWORD>(GDT_NONE));
}

TEST_F(ControlWrappersTest, ToolTipCtrlToolsByWindowAndByRectangle) {
  CToolTipCtrl Tips;
  ASSERT_TRUE(Tips.Create(&Owner));
  CButton Button;
  ASSERT_TRUE(Button.Create("Record", WS_CHILD | WS_VISIBLE, CRect(10, 10, 90, 40), &Owner, 24));
  // With no rectangle or id, the button's whole window is the tool, and the window alone finds it
  // again in the calls below.
  EXPECT_TRUE(Tips.AddTool(&Button, "Starts recording"));
  const CRect Corner(200, 0, 260, 30);
  // An area inside a window is found by window and id together, so 7 has to be passed again to
  // read its text.
  EXPECT_TRUE(Tips.AddTool(&Owner, "The corner", &Corner, 7));
  EXPECT_FALSE(Tips.AddTool(&Owner, "no id", &Corner, 0)) << "an area needs its id";
  // The refused area is not counted: one window tool and one area.
  EXPECT_EQ(Tips.GetToolCount(), 2);

  CString Text;
  Tips.GetText(Text, &Button);
  EXPECT_EQ(Text, "Starts recording");
  Tips.UpdateTipText("Stops recording", &Button);
  Tips.GetText(Text, &Button);
  EXPECT_EQ(Text, "Stops recording");
  Tips.GetText(Text, &Owner, 7);
  EXPECT_EQ(Text, "The corner");
  TOOLINFO Info{};
  ASSERT_TRUE(Tips.GetToolInfo(Info, &Owner, 7));
  EXPECT_EQ(CRect(Info.rect), Corner);

  Tips.DelTool(&Button);
  EXPECT_EQ(Tips.GetToolCount(), 1);
  Tips.SetDelayTime(TTDT_INITIAL, 250);
  EXPECT_EQ(Tips.GetDelayTime(TTDT_INITIAL), 250);
}

TEST_F(ControlWrappersTest, FileDialogTakesTheLibrarysFilterAndSplitsThePath) {
  namespace st = tavisk::shell::testing;
  // The records are shared by the process, so they are emptied first; the single record expected
  // below depends on it.
  st::resetShellRecords();
  // FALSE makes this a Save dialog. The filter alternates descriptions and patterns between bars
  // and ends with two.
  CFileDialog Save(FALSE, "tape", "first", OFN_OVERWRITEPROMPT,
                   "Tapes (*.tape)|*.tape|All files (*.*)|*.*||", &Owner);
  // Fields of m_ofn can still be changed between construction and DoModal, which reads them.
  Save.m_ofn.lpstrTitle = "Keep the recording";
  // DoModal does not return until the dialog is answered, so the answer is queued ahead of it.
  st::queueDialogAnswer("C:\\Recordings\\evening.news");
  ASSERT_EQ(Save.DoModal(), IDOK);
  EXPECT_EQ(Save.GetPathName(), "C:\\Recordings\\evening.news");
  EXPECT_EQ(Save.GetFileName(), "evening.news");
  // The name already has an extension, so the default "tape" is not added. The extension comes
  // back without its dot.
  EXPECT_EQ(Save.GetFileExt(), "news");
  EXPECT_EQ(Save.GetFileTitle(), "evening");
  EXPECT_EQ(Save.GetFolderPath(), "C:\\Recordings");

  std::vector<st::DialogRecord> Shown = st::takeDialogs();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Kind, st::DialogKind::Save);
  EXPECT_EQ(Shown[0].Title, "Keep the recording");
  // The closing bars mark the end of the list and are not part of the filter that was shown.
  EXPECT_EQ(Shown[0].Filter, "Tapes (*.tape)|*.tape|All files (*.*)|*.*");

  // The default extension is added to a bare name; Cancel answers IDCANCEL.
  CFileDialog Again(FALSE, "tape", nullptr, 0, nullptr, &Owner);
  st::queueDialogAnswer("C:\\Recordings\\late");
  ASSERT_EQ(Again.DoModal(), IDOK);
  EXPECT_EQ(Again.GetFileName(), "late.tape");
  CFileDialog Open(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, nullptr, &Owner);
  // An empty optional stands for Cancel.
  st::queueDialogAnswer(std::nullopt);
  EXPECT_EQ(Open.DoModal(), IDCANCEL);
}

// Reflection: a control's object handles its own notifications before its
// parent, which sees them only when a reflected _EX handler lets them on.
std::vector<std::string> Heard;

// Uses the plain reflect macro, whose handler has no result to return: once it runs, the
// notification is used up and the parent does not get it.
class SelfClickingButton : public CButton {
protected:
  afx_msg void OnClicked() { Heard.push_back("button"); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(SelfClickingButton, CButton)
  ON_CONTROL_REFLECT(BN_CLICKED, &SelfClickingButton::OnClicked)
END_MESSAGE_MAP()

class CountingList : public CListCtrl {
public:
  // The handler's result: TRUE keeps the notification here, FALSE lets it go on to the parent.
  BOOL Keep = FALSE;

protected:
  afx_msg BOOL OnInserted(NMHDR *, LRESULT *) {
    Heard.push_back("list");
    return Keep;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CountingList, CListCtrl)
  ON_NOTIFY_REFLECT_EX(LVN_INSERTITEM, &CountingList::OnInserted)
END_MESSAGE_MAP()

class ListeningOwner : public CWnd {
protected:
  afx_msg void OnClicked() { Heard.push_back("owner click"); }
  afx_msg void OnInserted(NMHDR *, LRESULT *) { Heard.push_back("owner insert"); }
  DECLARE_MESSAGE_MAP()
};
// Button 30 has an entry here too, though its own object takes the click; without the entry,
// silence from the owner would prove nothing.
BEGIN_MESSAGE_MAP(ListeningOwner, CWnd)
  ON_BN_CLICKED(30, &ListeningOwner::OnClicked)
  ON_BN_CLICKED(32, &ListeningOwner::OnClicked)
  ON_NOTIFY(LVN_INSERTITEM, 31, &ListeningOwner::OnInserted)
END_MESSAGE_MAP()

TEST(NotificationReflectionTest, AControlsObjectHearsItsNotificationsFirst) {
  // Heard outlives a single test, so it is emptied before use.
  Heard.clear();
  ListeningOwner Owner;
  ASSERT_TRUE(Owner.CreateEx(0, nullptr, "owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr));
  SelfClickingButton Button;
  ASSERT_TRUE(Button.Create("Go", WS_CHILD | WS_VISIBLE, CRect(0, 0, 60, 20), &Owner, 30));
  CButton Plain;
  ASSERT_TRUE(Plain.Create("Plain", WS_CHILD | WS_VISIBLE, CRect(0, 30, 60, 50), &Owner, 32));
  // Both clicks are handled before the calls return. The first logs "button" alone, the second
  // reaches the owner because a plain CButton reflects nothing.
  Button.Click();
  Plain.Click();
  EXPECT_EQ(Heard, (std::vector<std::string>{"button", "owner click"}))
      << "a reflected handler takes it; a control without one leaves it to the owner";

  Heard.clear();
  CountingList List;
  ASSERT_TRUE(List.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 60, 200, 160), &Owner, 31));
  // Keep is still FALSE, so this insertion logs "list" and then "owner insert"; the next one, with
  // Keep set, logs "list" alone.
  List.InsertItem(0, "first");
  List.Keep = TRUE;
  List.InsertItem(1, "second");
  EXPECT_EQ(Heard, (std::vector<std::string>{"list", "owner insert", "list"}));
  // Destroys the child controls' windows along with the owner's while their objects still exist.
  Owner.DestroyWindow();
}

} // namespace
