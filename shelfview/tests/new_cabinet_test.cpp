// The new-cabinet dialog against the real database: the active writable
// folders, the first chosen, OK only with a folder and a name, a click
// beside the items choosing none, and a folder added through the set-up
// page chosen when it closes. Compared with its golden.
#include "library_machine.h"

#include "shelfview/app/new_cabinet_dialog.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/res/resource_ids.h"

#include "platform/shell/testing.h"
#include "platform/user/render.h"
#include "platform/user/testing.h"
#include "tools/testing/ui/image_compare.h"

#include <gtest/gtest.h>

#include <string>

namespace shelfview::test {
namespace {

// Fixture for a modal dialog whose checks run inside DoModal: a queued driver plays the user while
// the dialog is open, and the test body reads the dialog's members after it has closed.
class NewCabinetTest : public LibraryMachine {
protected:
  void SetUp() override {
    LibraryMachine::SetUp();
    // The list view class has to be registered before a dialog holding one is created, or that
    // dialog cannot be built.
    INITCOMMONCONTROLSEX Classes{sizeof Classes, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&Classes);
    tavisk::shell::testing::resetShellRecords();
  }
};

// Selects the single row Item, or no row when Item is negative, and then tells the dialog about a
// click. Setting item states by message makes no click notification, so NM_CLICK is sent by hand.
void newCabinetSelect(HWND D, int Item) {
  HWND List = GetDlgItem(D, ids::FolderList);
  LVITEM Clear{};
  Clear.stateMask = LVIS_SELECTED;
  // An item index of -1 applies the change to all rows. The mask names the selected bit and the
  // state is zero, so the bit is cleared everywhere.
  SendMessage(List, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&Clear));
  if (Item >= 0) {
    LVITEM Select{};
    Select.stateMask = LVIS_SELECTED;
    Select.state = LVIS_SELECTED;
    SendMessage(List, LVM_SETITEMSTATE, WPARAM(Item), reinterpret_cast<LPARAM>(&Select));
  }
  NMHDR Click{List, UINT_PTR(ids::FolderList), UINT(NM_CLICK)};
  SendMessage(D, WM_NOTIFY, WPARAM(ids::FolderList), reinterpret_cast<LPARAM>(&Click));
}

bool okEnabled(HWND D) { return IsWindowEnabled(GetDlgItem(D, IDOK)) != 0; }

TEST_F(NewCabinetTest, AFolderAndANameAreNeededAndAFolderAddedIsChosen) {
  makeFolderCabinet("Films");
  makeFolderCabinet("Archive");
  DWORD ArchiveFolder = 0;
  // The return value serves as the number of folders, and the positions passed to the two getters
  // belong to the list just rebuilt.
  for (int I = 0; I < Api->RebuildFolderList(); ++I) {
    std::string Path;
    Api->GetFolderPathAt(I, Path);
    if (Path == "C:\\Archive")
      ArchiveFolder = DWORD(Api->GetFolderOfPosition(I));
  }
  // Made read-only before the dialog opens, so the count of 2 expected below is taken without this
  // folder.
  ASSERT_EQ(KavoSetReadOnlyForFolder(client(), ArchiveFolder, 1), 0u);
  int Listed = 0;
  // Queued ahead of DoModal, which returns only when the dialog ends. The captured locals outlive
  // the driver because both run within this test body.
  tavisk::user::testing::queueDialogDriver(WORD(ids::NewCabinetDialog), [&](HWND D) {
    HWND List = GetDlgItem(D, ids::FolderList);
    Listed = int(SendMessage(List, LVM_GETITEMCOUNT, 0, 0));
    char Name[64] = "";
    GetDlgItemText(D, ids::NewCabinetName, Name, sizeof Name);
    EXPECT_STREQ(Name, "New Cabinet");
    EXPECT_EQ(int(SendMessage(List, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)), 0);
    EXPECT_TRUE(okEnabled(D));
    // Handles the messages still waiting, such as paints, so that the picture shows the settled
    // dialog.
    MSG M;
    while (PeekMessage(&M, nullptr, 0, 0, PM_REMOVE))
      DispatchMessage(&M);
    std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(D);
    ASSERT_TRUE(Shot);
    EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*Shot, SHELFVIEW_GOLDEN_DIR "/new-cabinet.png", {8, 60}));
    SetDlgItemText(D, ids::NewCabinetName, "");
    EXPECT_FALSE(okEnabled(D)) << "no name";
    SetDlgItemText(D, ids::NewCabinetName, "Drama");
    EXPECT_TRUE(okEnabled(D));
    newCabinetSelect(D, -1);
    EXPECT_FALSE(okEnabled(D)) << "no folder";
    // A folder added through the set-up page is chosen when it closes.
    ASSERT_TRUE(CreateDirectory("C:\\Drama", nullptr));
    // The folder answer and the sheet's driver are queued before the set-up button is pressed,
    // since that press opens them one inside the other.
    tavisk::shell::testing::queueDialogAnswer(std::string("C:\\Drama"));
    tavisk::user::testing::queueDialogDriver(resText(ids::PreferencesCaption), [&](HWND Sheet) {
      HWND Page = reinterpret_cast<HWND>(SendMessage(Sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
      SendMessage(Page, WM_COMMAND, MAKEWPARAM(ids::FolderAdd, BN_CLICKED), 0);
      SendMessage(Sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    });
    // Returns only after the nested sheet has closed, so the list can be read on the next line.
    SendMessage(D, WM_COMMAND, MAKEWPARAM(ids::NewCabinetSetup, BN_CLICKED), 0);
    const int Count = int(SendMessage(List, LVM_GETITEMCOUNT, 0, 0));
    EXPECT_EQ(Count, Listed + 1);
    // The new folder is expected in the last row: with 2 rows before there are now 3, and row 2 is
    // selected.
    EXPECT_EQ(int(SendMessage(List, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)), Count - 1);
    EXPECT_TRUE(okEnabled(D));
    SendMessage(GetDlgItem(D, IDOK), BM_CLICK, 0, 0);
  });
  CNewCabinetDialog Dialog(Api.get());
  Dialog.m_strName = "New Cabinet";
  ASSERT_EQ(Dialog.DoModal(), IDOK);
  EXPECT_EQ(Listed, 2) << "the read-only folder is not offered";
  EXPECT_EQ(Dialog.m_strName, "Drama");
  std::string Path;
  // m_nFolder is used as a position in the folder list, so the list is rebuilt to include the new
  // folder before the path is looked up.
  Api->RebuildFolderList();
  Api->GetFolderPathAt(Dialog.m_nFolder, Path);
  EXPECT_EQ(Path, "C:\\Drama");
}

} // namespace
} // namespace shelfview::test
