// Every dialog of the manager as it renders, against its golden picture:
// the reservation list at every stage with more than a hundred entries, the
// message dialog, the three recording-soon notices, the disk-space check,
// the standby question and the power settings.
#include "schedmgr/res/resource_ids.h"
#include "schedmgr/ui/main_dlg.h"
#include "schedmgr/ui/rec_soon_dlg.h"
#include "schedmgr/ui/tests/fake_host.h"
#include "tools/testing/ui/image_compare.h"

#include "platform/comctl/comctl.h"
#include "platform/kernel/testing.h"
#include "platform/user/render.h"
#include "platform/user/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace schedmgr::ui::test {
namespace {

constexpr int64_t Evening = 1796137200;

void expectGolden(HWND Window, const char *Name) {
  pump();
  std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Window);
  ASSERT_TRUE(Shot) << Name;
  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*Shot, std::string(SCHEDUI_GOLDEN_DIR "/") + Name + ".png",
                                                 {8, 60}))
      << Name;
}

HWND ownWindow(const char *Caption) {
  for (HWND Window = nullptr; (Window = FindWindowEx(nullptr, Window, nullptr, Caption));) {
    DWORD Process = 0;
    GetWindowThreadProcessId(Window, &Process);
    if (Process == GetCurrentProcessId())
      return Window;
  }
  return nullptr;
}

class GoldenTest : public DialogTest {
protected:
  void SetUp() override {
    // The list shows local times.
    setenv("TZ", "UTC", 1);
    tzset();
    DialogTest::SetUp();
    tavisk::kernel::setTestClockFixed((Evening - 60 + 11644473600LL) * 10000000LL);
  }
  FakeHost Host;
};

TEST_F(GoldenTest, TheReservationList) {
  const DWORD Stages[] = {6, 0, 1, 2, 3, 4, 5, 7, 255};
  DWORD Id = 1;
  for (DWORD Stage : Stages) {
    CReserve R = reservation(Id, Stage, Evening + int64_t(Id) * 3600, "Programme " + std::to_string(Id));
    R.Repeat = Id % 3;
    R.WeekdayMask = 0x15;
    Host.Reserves.push_back(R);
    ++Id;
  }
  for (; Id <= 120; ++Id)
    Host.Reserves.push_back(reservation(Id, 0, Evening + int64_t(Id) * 3600, "Programme " + std::to_string(Id)));
  Host.Recording = true;
  Host.ElapsedMs = 754000;
  Host.MainDialog = CreateMainDialog(Host);
  ASSERT_NE(Host.MainDialog, nullptr);
  HWND Dialog = MainDialogWindow(Host.MainDialog);
  EXPECT_EQ(SendMessage(GetDlgItem(Dialog, res::ReserveList), LVM_GETITEMCOUNT, 0, 0), 120);
  // The 120th reservation changes stage while shown.
  UpdateMainItemStage(Host.MainDialog, 1, 120);
  expectGolden(Dialog, "main_dialog");
  DestroyMainDialog(Host.MainDialog);
}

// Six reservations as a person sees them: every start and end whole in the
// time column, the weekly days apart.
TEST_F(GoldenTest, SixReservationsWithTheirEndTimes) {
  const DWORD Masks[] = {0x4A, 0x01, 0x15, 0x60, 0x7F, 0x02};
  for (DWORD Id = 1; Id <= 6; ++Id) {
    CReserve R = reservation(Id, Id == 1 ? 6 : 0, Evening + int64_t(Id) * 5400, "Programme " + std::to_string(Id));
    R.Repeat = Id % 3 == 0 ? 0 : (Id % 2 ? 2 : 1);
    R.WeekdayMask = Masks[Id - 1];
    Host.Reserves.push_back(R);
  }
  Host.Recording = true;
  Host.ElapsedMs = 754000;
  Host.MainDialog = CreateMainDialog(Host);
  ASSERT_NE(Host.MainDialog, nullptr);
  expectGolden(MainDialogWindow(Host.MainDialog), "main_dialog_six");
  DestroyMainDialog(Host.MainDialog);
}

TEST_F(GoldenTest, TheMessageDialog) {
  ShowMessageDialog(Host, "Message 2504: The TV hardware could not be prepared for recording.", 32513, false);
  HWND Dialog = ownWindow("Timer Recording Manager");
  ASSERT_NE(Dialog, nullptr);
  expectGolden(Dialog, "message_dialog");
  SendMessage(Dialog, WM_COMMAND, IDOK, 0);
}

TEST_F(GoldenTest, TheListWithThePowerAndStopButtonsDisabled) {
  // Nothing recording and no power action allowed: both icon buttons are
  // disabled and show their icons embossed in grays.
  Host.Reserves = {reservation(17, 0, Evening + 3600, "News")};
  Host.Recording = false;
  Host.PowerAllowed = false;
  Host.MainDialog = CreateMainDialog(Host);
  ASSERT_NE(Host.MainDialog, nullptr);
  HWND Dialog = MainDialogWindow(Host.MainDialog);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Dialog, res::PowerActionButton)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Dialog, res::StopButton)));
  // The picture is of the buttons' look, with the focus moved to the list
  // as the dialog manager moves it (the Close button it started on goes
  // back to its plain look).
  SendMessage(Dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(Dialog, res::ReserveList)), TRUE);
  expectGolden(Dialog, "main_dialog_buttons_disabled");
  DestroyMainDialog(Host.MainDialog);
}

TEST_F(GoldenTest, TheTestCommandsBox) {
  // The box takes the program's title for its caption, which is far longer
  // than its text: the box is as wide as the whole caption.
  CWinApp App("Timer Recording Manager");
  Host.Reserves = {reservation(17, 0, Evening, "News")};
  Host.MainDialog = CreateMainDialog(Host);
  ASSERT_NE(Host.MainDialog, nullptr);
  HWND Dialog = MainDialogWindow(Host.MainDialog);
  LVITEM Item{};
  Item.stateMask = Item.state = LVIS_SELECTED;
  SendMessage(GetDlgItem(Dialog, res::ReserveList), LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&Item));
  bool Shown = false;
  tavisk::user::testing::queueDialogDriver("Timer Recording Manager", [&](HWND Box) {
    Shown = true;
    expectGolden(Box, "test2_box");
    EndDialog(Box, IDOK);
  });
  SendMessage(Dialog, WM_COMMAND, ID_RM_TEST2, 0);
  EXPECT_TRUE(Shown);
  DestroyMainDialog(Host.MainDialog);
}

TEST_F(GoldenTest, TheRecordingSoonNotices) {
  const char *Names[] = {"rec_soon_plain", "rec_soon_channel_free", "rec_soon_channel_in_use"};
  for (int Kind : {0, 1, 2}) {
    CRecSoonDlg *Notice = ShowRecSoon(Host, Kind, Evening - 90);
    ASSERT_NE(Notice, nullptr);
    expectGolden(Notice->m_hWnd, Names[Kind]);
    CloseRecSoon(Notice);
  }
}

TEST_F(GoldenTest, TheDiskSpaceCheck) {
  CReserve R = reservation(21, 0, Evening + 3600, "Weekly film");
  R.Repeat = 2;
  ASSERT_TRUE(ShowReserveCheckEntry(Host, R));
  HWND Dialog = ownWindow("Timer Recording: Disk Space");
  ASSERT_NE(Dialog, nullptr);
  expectGolden(Dialog, "reserve_check");
  DestroyWindow(Dialog);
}

TEST_F(GoldenTest, TheStandbyQuestion) {
  ASSERT_TRUE(ShowStandbyDialog(Host));
  HWND Dialog = ownWindow("Power Action");
  ASSERT_NE(Dialog, nullptr);
  expectGolden(Dialog, "standby_dialog");
  SendMessage(Dialog, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(GoldenTest, ThePowerSettings) {
  tavisk::user::testing::queueDialogDriver(res::PowerActionDialog, [](HWND Dialog) {
    expectGolden(Dialog, "power_action_dialog");
    SendMessage(Dialog, WM_COMMAND, IDCANCEL, 0);
  });
  RunPowerActionDialog(Host, false);
}

} // namespace
} // namespace schedmgr::ui::test
