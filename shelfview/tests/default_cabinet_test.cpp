// The default-cabinet dialog against the real database: one row per cabinet
// of the index with the current default marked by the second icon, the time
// left at quality 100 and the folder's path; OK only with a selection, and
// the choice stored before the dialog ends. Compared with its golden.
#include "library_machine.h"

#include "shelfview/app/default_cabinet_dialog.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/res/resource_ids.h"

#include "platform/user/render.h"
#include "platform/user/testing.h"
#include "tools/testing/ui/image_compare.h"

#include <gtest/gtest.h>

#include <string>

namespace shelfview::test {
namespace {

// Runs the default-cabinet dialog modally and checks it from the inside. The test builds its
// cabinets first and queues a driver, which runs while DoModal has control; there it compares the
// rows with what Api reports, selects a row and presses OK. The two helpers below read a row's
// text and icon through list-view messages. Results are checked again after DoModal returns, in
// the dialog's return value, in Api and in the database.
class DefaultCabinetTest : public LibraryMachine {
protected:
  void SetUp() override {
    LibraryMachine::SetUp();
    // The list-view class must be registered before a dialog holding such a control is created, or
    // the dialog cannot be built.
    INITCOMMONCONTROLSEX Classes{sizeof Classes, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&Classes);
  }
};

// LVM_GETITEMTEXT takes the row from WPARAM and only the column from the structure, so iItem stays
// zero. Text longer than 255 characters is cut.
std::string cabinetCell(HWND List, int Item, int Column) {
  char Text[256] = "";
  LVITEM It{};
  It.iSubItem = Column;
  It.pszText = Text;
  It.cchTextMax = sizeof Text;
  SendMessage(List, LVM_GETITEMTEXT, WPARAM(Item), reinterpret_cast<LPARAM>(&It));
  return Text;
}

// The mask asks for the image index; without LVIF_IMAGE the list would leave iImage at zero, and a
// marked row would look unmarked.
int cabinetIcon(HWND List, int Item) {
  LVITEM It{};
  It.mask = LVIF_IMAGE;
  It.iItem = Item;
  SendMessage(List, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&It));
  return It.iImage;
}

TEST_F(DefaultCabinetTest, TheListMarksTheDefaultAndOkStoresTheChoice) {
  const DWORD Films = makeFolderCabinet("Films");
  makeCabinet("Sports");
  Api->RebuildIndex();
  // Two cabinets are made here, so the third was there before.
  ASSERT_EQ(Api->GetCabinetCount(), 3);
  const DWORD Before = Api->GetDefaultCabinet();
  // Films must not be the default already, or storing it would prove nothing.
  ASSERT_NE(Before, Films);
  bool Driven = false;
  tavisk::user::testing::queueDialogDriver(WORD(ids::DefaultCabinetDialog), [&](HWND D) {
    Driven = true;
    HWND List = GetDlgItem(D, ids::DefaultCabinetList);
    ASSERT_EQ(int(SendMessage(List, LVM_GETITEMCOUNT, 0, 0)), 3);
    int Marked = 0, FilmsRow = -1;
    for (int I = 0; I < 3; ++I) {
      const DWORD Id = DWORD(Api->GetCabinetIdAt(I));
      EXPECT_EQ(cabinetCell(List, I, 0), Api->GetCabinetName(Id, false));
      EXPECT_EQ(cabinetCell(List, I, 2), Api->GetFolderPathOfCabinet(Id, false));
      uint64_t Left = 0;
      Api->GetCabinetSpace(Left, Id, 100);
      // Left is in milliseconds and the cell shows whole hours and minutes: 45,240,000 gives
      // 45,240 seconds, hence 12 hours and, from the remaining 2,040 seconds, 34 minutes. This has
      // to be compared before the cells are overwritten below.
      EXPECT_EQ(cabinetCell(List, I, 1), resFormat(ids::DiskTimeLeft, {int(Left / 1000 / 3600),
                                                                        int(Left / 1000 % 3600 / 60)}));
      // Icon indexes count from zero, so 1 is the second icon.
      EXPECT_EQ(cabinetIcon(List, I), Id == Before ? 1 : 0) << I;
      Marked += cabinetIcon(List, I) == 1;
      if (Id == Films)
        FilmsRow = I;
    }
    EXPECT_EQ(Marked, 1);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(D, IDOK))) << "nothing selected";
    // The time left follows the disk the test runs on.
    for (int I = 0; I < 3; ++I) {
      std::string Fixed = resFormat(ids::DiskTimeLeft, {12, 34});
      LVITEM It{};
      It.iSubItem = 1;
      It.pszText = Fixed.data();
      SendMessage(List, LVM_SETITEMTEXT, WPARAM(I), reinterpret_cast<LPARAM>(&It));
    }
    // Dispatches the messages still waiting, such as repaints after the text changes, before the
    // picture is taken.
    MSG M;
    while (PeekMessage(&M, nullptr, 0, 0, PM_REMOVE))
      DispatchMessage(&M);
    std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(D);
    ASSERT_TRUE(Shot);
    EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*Shot, SHELFVIEW_GOLDEN_DIR "/default-cabinet.png", {8, 60}));
    ASSERT_GE(FilmsRow, 0);
    LVITEM Select{};
    // Only the state bits named in stateMask are changed by the message.
    Select.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    Select.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessage(List, LVM_SETITEMSTATE, WPARAM(FilmsRow), reinterpret_cast<LPARAM>(&Select));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(D, IDOK)));
    SendMessage(GetDlgItem(D, IDOK), BM_CLICK, 0, 0);
  });
  CDefaultCabinetDialog Dialog(Api.get());
  EXPECT_EQ(Dialog.DoModal(), IDOK);
  // Fails if the dialog ended without the driver having run, since its checks would then have been
  // skipped.
  EXPECT_TRUE(Driven);
  EXPECT_TRUE(Api->IsDefaultCabinet(Films));
  DWORD Stored = 0;
  // Reads the stored default from the database itself, where 0 means success, so the choice is not
  // confirmed by Api alone.
  EXPECT_EQ(KavoGetDefaultCabinet(client(), &Stored), 0u);
  EXPECT_EQ(Stored, Films);
}

} // namespace
} // namespace shelfview::test
