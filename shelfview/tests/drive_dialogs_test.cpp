// The removable disks' dialogs on folder drives against the real database:
// which drives each lists, OK only with a drive picked, a disk made a
// library under the name typed, a library mounted by a double click, and
// what they look like.
#include "view_fixture.h"

#include "shelfview/app/drive_dialogs.h"
#include "shelfview/res/resource_ids.h"

#include "platform/kernel/testing.h"
#include "platform/user/render.h"
#include "platform/user/testing.h"
#include "tools/testing/ui/image_compare.h"
#include "tools/testing/ui/input.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace shelfview::test {
namespace {

namespace ddt = tavisk::user::testing;

// Drives the dialogs for making and mounting a removable library while they are modal. Each test
// queues a driver before DoModal; the driver reads the list, picks a drive and closes the dialog,
// leaving what it saw in captured variables that are checked once DoModal returns. Disks are
// folders under the test root defined as removable drives, and the index of drives has to be
// rehashed after they are defined. The first test carries one disk through being made a library,
// unmounted and mounted again, so its steps depend on their order.
std::vector<std::string> listed(HWND Dialog) {
  std::vector<std::string> Items;
  const int Count = int(SendDlgItemMessage(Dialog, ids::DriveList, LB_GETCOUNT, 0, 0));
  for (int I = 0; I < Count; ++I) {
    char Text[128] = {};
    SendDlgItemMessage(Dialog, ids::DriveList, LB_GETTEXT, WPARAM(I), LPARAM(Text));
    Items.push_back(Text);
  }
  return Items;
}

// LB_SETCURSEL does not notify the parent, so the LBN_SELCHANGE a user's click would cause is sent
// by hand; without it the dialog would not learn of the selection.
void pick(HWND Dialog, int Item) {
  SendDlgItemMessage(Dialog, ids::DriveList, LB_SETCURSEL, WPARAM(Item), 0);
  SendMessage(Dialog, WM_COMMAND, MAKEWPARAM(ids::DriveList, LBN_SELCHANGE),
              LPARAM(GetDlgItem(Dialog, ids::DriveList)));
}

bool okEnabled(HWND Dialog) { return IsWindowEnabled(GetDlgItem(Dialog, IDOK)) != FALSE; }

class DriveDialogsTest : public ViewMachine {
protected:
  // Gives the letter its own folder, for E one ending in /disk-E, which is created before the
  // drive is defined. It does not rehash, so a test can insert several disks and rehash once.
  void insertDisk(char Letter) {
    tavisk::kernel::DriveDefinition Drive;
    Drive.Letter = Letter;
    Drive.HostFolder = rootHostPath() + "/disk-" + std::string(1, Letter);
    Drive.Type = DRIVE_REMOVABLE;
    std::filesystem::create_directories(Drive.HostFolder);
    ASSERT_EQ(tavisk::kernel::defineDrive(Drive), DWORD(ERROR_SUCCESS));
  }
};

TEST_F(DriveDialogsTest, ADiskIsMadeALibraryAndMountedAgainByADoubleClick) {
  insertDisk('E');
  insertDisk('F');
  Api->RehashRemovableLibraries();

  std::vector<std::string> Offered;
  // Both start as the opposite of what is expected, so a driver that never ran fails the checks.
  bool OkAtFirst = true, OkPicked = false;
  ddt::queueDialogDriver(WORD(ids::InitExtLibraryDialog), [&](HWND Dialog) {
    Offered = listed(Dialog);
    OkAtFirst = okEnabled(Dialog);
    char Name[64] = {};
    GetDlgItemText(Dialog, ids::LibraryNameEdit, Name, sizeof Name);
    EXPECT_STREQ(Name, "Removable Library");
    pick(Dialog, 0);
    OkPicked = okEnabled(Dialog);
    SetDlgItemText(Dialog, ids::LibraryNameEdit, "Holiday");
    // The picture is taken after the pick and the new name, so it includes both; moving it would
    // change the image compared.
    EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*tavisk::ui::renderWindow(Dialog),
                                                    SHELFVIEW_GOLDEN_DIR "/init-library.png", {8, 40}));
    SendMessage(Dialog, WM_COMMAND, IDOK, 0);
  });
  CInitExtLibraryDlg Init(*Api, &Parent);
  EXPECT_EQ(Init.DoModal(), IDOK);
  // Neither disk holds a library yet, so an entry shows the letter alone.
  EXPECT_EQ(Offered, (std::vector<std::string>{"-- E --", "-- F --"}));
  EXPECT_FALSE(OkAtFirst);
  EXPECT_TRUE(OkPicked);
  // State 0 means mounted: making the library also mounts it, with no separate call.
  EXPECT_EQ(Api->RemovableLibraryState('E'), 0);
  std::string Name;
  Api->RemovableLibraryName('E', Name);
  EXPECT_EQ(Name, "Holiday");

  // Unmounted, it is offered for mounting; F (no library) is not.
  Api->UnmountRemovableLibrary(33000 + DWORD('E' - 'A') * 1000);
  // The cabinet id unmounted above is 33000 + 4 * 1000 = 37000 for E. State 1 is a library present
  // but not mounted, which the mount dialog needs in order to offer it.
  ASSERT_EQ(Api->RemovableLibraryState('E'), 1);
  ddt::queueDialogDriver(WORD(ids::MountCabinetDialog), [&](HWND Dialog) {
    Offered = listed(Dialog);
    pick(Dialog, 0);
    EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*tavisk::ui::renderWindow(Dialog),
                                                    SHELFVIEW_GOLDEN_DIR "/mount-library.png", {8, 40}));
    // No OK is sent here, so the IDOK expected from DoModal must come from the double click.
    SendMessage(Dialog, WM_COMMAND, MAKEWPARAM(ids::DriveList, LBN_DBLCLK), LPARAM(GetDlgItem(Dialog, ids::DriveList)));
    tavisk::testing::ui::pumpMessages();
  });
  CMountCabinetDlg Mount(*Api, &Parent);
  EXPECT_EQ(Mount.DoModal(), IDOK);
  // The second driver has replaced the earlier list; a disk with a library is shown with its name.
  EXPECT_EQ(Offered, (std::vector<std::string>{"-- E -- Holiday"}));
  EXPECT_EQ(Api->RemovableLibraryState('E'), 0);
}

TEST_F(DriveDialogsTest, WithNothingToOfferOkStaysOffAndCancelCloses) {
  Api->RehashRemovableLibraries();
  // Starts non-empty so that an empty result can only come from the driver.
  std::vector<std::string> Offered{"x"};
  bool Ok = true;
  ddt::queueDialogDriver(WORD(ids::MountCabinetDialog), [&](HWND Dialog) {
    Offered = listed(Dialog);
    // With no entries the selection fails, but the change notice still reaches the dialog; OK must
    // stay off despite the notice.
    pick(Dialog, 0);
    Ok = okEnabled(Dialog);
    SendMessage(Dialog, WM_COMMAND, IDCANCEL, 0);
  });
  CMountCabinetDlg Mount(*Api, &Parent);
  EXPECT_EQ(Mount.DoModal(), IDCANCEL);
  EXPECT_TRUE(Offered.empty());
  EXPECT_FALSE(Ok);
}

} // namespace
} // namespace shelfview::test
