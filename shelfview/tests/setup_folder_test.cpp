// The recording folder page against the real database: the active folders
// listed, at most eight, new ones and removals held until apply and then
// done in order, the folder of the default cabinet and folder 1 kept, an
// emptied label edit keeping the old label. Compared with its golden.
#include "library_machine.h"

#include "shelfview/app/setup_folder_page.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/res/resource_ids.h"

#include "platform/user/render.h"
#include "tools/testing/ui/image_compare.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shelfview::test {
namespace {

// The fixture puts the folder page on top of the library machine's real database. Each test makes
// its cabinets first, opens the page in a property sheet, drives the page by window messages, and
// compares the rows of the list control with what the database lists. Until OnApply the two may
// differ, and the tests rest on that difference.
class SetupFolderTest : public LibraryMachine {
protected:
  void SetUp() override {
    LibraryMachine::SetUp();
    // The page's template holds a list view, and a dialog whose control class is not registered
    // cannot be created, so the classes must be there before Sheet.Create().
    INITCOMMONCONTROLSEX Classes{sizeof Classes, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&Classes);
  }
  // The labels and paths the database lists.
  std::vector<std::string> databasePaths() {
    std::vector<std::string> Paths;
    // The condition calls RebuildFolderList() before each pass, so every position is read from a
    // fresh list. Inactive folders are skipped, so a place in the result need not be the folder's
    // position in the database.
    for (int I = 0; I < Api->RebuildFolderList(); ++I) {
      std::string Path;
      Api->GetFolderPathAt(I, Path);
      if (Api->IsFolderActiveAt(I))
        Paths.push_back(Path);
    }
    return Paths;
  }
};

std::string folderCell(HWND List, int Item, int Column) {
  // The text starts empty, so a cell that cannot be read gives "" and not stray bytes. Longer
  // texts are cut at 255 characters. Column 0 is the label and column 1 the path.
  char Text[256] = "";
  LVITEM It{};
  It.iSubItem = Column;
  It.pszText = Text;
  It.cchTextMax = sizeof Text;
  SendMessage(List, LVM_GETITEMTEXT, WPARAM(Item), reinterpret_cast<LPARAM>(&It));
  return Text;
}

void folderSelect(HWND Page, int Item) {
  HWND List = GetDlgItem(Page, ids::FolderList);
  LVITEM Select{};
  Select.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  Select.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessage(List, LVM_SETITEMSTATE, WPARAM(Item), reinterpret_cast<LPARAM>(&Select));
  // Setting the item state by message produces no mouse click, so the NM_CLICK that a user's click
  // would cause is sent to the page by hand.
  NMHDR Click{List, UINT_PTR(ids::FolderList), UINT(NM_CLICK)};
  SendMessage(Page, WM_NOTIFY, WPARAM(ids::FolderList), reinterpret_cast<LPARAM>(&Click));
}

int folderItemOf(HWND Page, const std::string &Path) {
  HWND List = GetDlgItem(Page, ids::FolderList);
  for (int I = 0; I < int(SendMessage(List, LVM_GETITEMCOUNT, 0, 0)); ++I)
    if (folderCell(List, I, 1) == Path)
      return I;
  // No row has this path. The tests also use -1 to prove that a removed folder has left the list.
  return -1;
}

TEST_F(SetupFolderTest, AtMostEightFoldersAndRemovalsWaitForApplyInOrder) {
  for (const char *Name : {"Films", "Sports", "News"})
    makeFolderCabinet(Name);
  CSetupFolder Page(Api.get());
  CPropertySheet Sheet(UINT(ids::PreferencesCaption));
  // The sheet keeps only a pointer to the page, so Page is declared first and outlives Sheet. Its
  // m_hWnd is valid only once the sheet has been created.
  Sheet.AddPage(&Page);
  ASSERT_TRUE(Sheet.Create());
  HWND P = Page.m_hWnd;
  HWND List = GetDlgItem(P, ids::FolderList);
  const std::vector<std::string> Before = databasePaths();
  ASSERT_EQ(int(SendMessage(List, LVM_GETITEMCOUNT, 0, 0)), int(Before.size()));
  for (int I = 0; I < int(Before.size()); ++I)
    EXPECT_EQ(folderCell(List, I, 1), Before[size_t(I)]);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(P, ids::FolderAdd)));
  MSG M;
  // Messages still posted from the creation are handled first, so that the picture shows the
  // settled window.
  while (PeekMessage(&M, nullptr, 0, 0, PM_REMOVE))
    DispatchMessage(&M);
  std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Sheet.m_hWnd);
  ASSERT_TRUE(Shot);
  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*Shot, SHELFVIEW_GOLDEN_DIR "/recording-folders.png", {8, 60}));

  // A path listed already adds nothing; new ones up to eight.
  Page.AddChosenPath(Before.back());
  EXPECT_EQ(int(SendMessage(List, LVM_GETITEMCOUNT, 0, 0)), int(Before.size()));
  // The number in a name is the count of rows expected before it is added. C:\Added7 therefore
  // becomes the eighth row, at index 7, and C:\Added8 is the ninth that is refused, however many
  // folders there were at first.
  for (int I = int(Before.size()); I < 9; ++I)
    Page.AddChosenPath("C:\\Added" + std::to_string(I));
  ASSERT_EQ(int(SendMessage(List, LVM_GETITEMCOUNT, 0, 0)), 8) << "the ninth is refused";
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(P, ids::FolderAdd)));
  EXPECT_EQ(folderCell(List, 7, 0), resText(ids::FolderNewLabel));
  EXPECT_TRUE(Page.IsModified());
  EXPECT_EQ(databasePaths(), Before) << "nothing before apply";

  // The default cabinet's folder is refused at once; Sports and then Films
  // wait for apply.
  folderSelect(P, 0);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(P, ids::FolderRemove)));
  // A disabled button sends no command of its own. The command is sent directly to show that the
  // handler refuses by itself and does not rely on the button's state.
  SendMessage(P, WM_COMMAND, MAKEWPARAM(ids::FolderRemove, BN_CLICKED), 0);
  const auto Shown = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Text, resText(ids::FolderHoldsDefault));
  EXPECT_NE(Shown[0].Text.find('\n'), std::string::npos) << "two lines";
  for (const char *Name : {"C:\\Sports", "C:\\Films"}) {
    // The row is looked up by path each time, because a removal moves the rows below it up.
    folderSelect(P, folderItemOf(P, Name));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(P, ids::FolderRemove))) << Name;
    SendMessage(P, WM_COMMAND, MAKEWPARAM(ids::FolderRemove, BN_CLICKED), 0);
    EXPECT_EQ(folderItemOf(P, Name), -1);
  }
  // Two removals bring the eight rows down to six, so there is room to add again, although the
  // database still lists what it did at the start.
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(P, ids::FolderAdd)));
  EXPECT_EQ(databasePaths(), Before);

  EXPECT_TRUE(Page.OnApply());
  EXPECT_TRUE(Page.m_bFolderAdded);
  const std::vector<std::string> After = databasePaths();
  EXPECT_EQ(std::count(After.begin(), After.end(), "C:\\Sports"), 0);
  EXPECT_EQ(std::count(After.begin(), After.end(), "C:\\Films"), 0);
  // The last folder that fitted was saved, so the limit of eight counted rows in the page and not
  // folders already in the database.
  EXPECT_EQ(std::count(After.begin(), After.end(), "C:\\Added7"), 1);
  EXPECT_EQ(int(SendMessage(List, LVM_GETITEMCOUNT, 0, 0)), int(After.size())) << "refilled from the database";
  Sheet.DestroyWindow();
}

TEST_F(SetupFolderTest, AnEmptiedLabelKeepsTheOldOneAndAnotherIsApplied) {
  makeFolderCabinet("Films");
  CSetupFolder Page(Api.get());
  CPropertySheet Sheet(UINT(ids::PreferencesCaption));
  Sheet.AddPage(&Page);
  ASSERT_TRUE(Sheet.Create());
  HWND P = Page.m_hWnd;
  const int Item = folderItemOf(P, "C:\\Films");
  ASSERT_GE(Item, 0);
  // Sends the notification a list view gives when a label edit ends and returns the page's answer:
  // TRUE lets the list take the new text, FALSE keeps the old one.
  auto endEdit = [&](const char *Text) {
    NMLVDISPINFO Info{};
    Info.hdr = NMHDR{GetDlgItem(P, ids::FolderList), UINT_PTR(ids::FolderList), UINT(LVN_ENDLABELEDIT)};
    Info.item.iItem = Item;
    Info.item.pszText = const_cast<char *>(Text);
    return SendMessage(P, WM_NOTIFY, WPARAM(ids::FolderList), reinterpret_cast<LPARAM>(&Info));
  };
  EXPECT_EQ(endEdit(""), FALSE);
  // A null text is how a list view reports a cancelled edit, which is a different case from an
  // emptied one.
  EXPECT_EQ(endEdit(nullptr), FALSE);
  // Refused edits must not mark the page as changed, which is why this is checked before the
  // accepted one.
  EXPECT_FALSE(Page.IsModified());
  EXPECT_EQ(endEdit("Movies"), TRUE);
  EXPECT_TRUE(Page.IsModified());
  // The list takes the accepted text itself; here it is put in as it would.
  LVITEM It{};
  It.iSubItem = 0;
  It.pszText = const_cast<char *>("Movies");
  SendDlgItemMessage(P, ids::FolderList, LVM_SETITEMTEXT, WPARAM(Item), reinterpret_cast<LPARAM>(&It));
  EXPECT_TRUE(Page.OnApply());
  std::string Label;
  for (int I = 0; I < Api->RebuildFolderList(); ++I) {
    std::string Path;
    Api->GetFolderPathAt(I, Path);
    // The folder is found by its path, as its position may differ from the row. If it were
    // missing, Label would stay empty and the comparison below would fail.
    if (Path == "C:\\Films")
      Api->GetFolderLabelAt(I, Label);
  }
  EXPECT_EQ(Label, "Movies");
  Sheet.DestroyWindow();
}

} // namespace
} // namespace shelfview::test
