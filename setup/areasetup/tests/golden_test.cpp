// The area set-up's windows rendered and compared with their goldens: the
// start-up window, the area dialog of regions 1 and 81, and the scan
// wizard's two pages, the second idle, scanning and finished.
#include "setup/areasetup/app/area_dlg.h"
#include "setup/areasetup/app/setup_sheet.h"
#include "setup/areasetup/auto_tune_messages.h"
#include "setup/areasetup/tests/ui_fixture.h"

#include "setup/common/area_keys.h"
#include "setup/common/reg_values.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/com/com.h"
#include "platform/user/render.h"
#include "platform/user/testing.h"
#include "tools/testing/ui/image_compare.h"
#include "tools/testing/ui/input.h"

#include <string>

namespace areasetup {
namespace {

namespace ui = tavisk::testing::ui;
namespace uit = tavisk::user::testing;

const ui::Tolerance Allowed{8, 40};

class AreaSetupGolden : public test::AreaSetupUi {
protected:
  static ::testing::AssertionResult looksLike(HWND Window, const char *Golden) {
    std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Window);
    if (!Shot)
      return ::testing::AssertionFailure() << "no render of " << Golden;
    return ui::matchesGolden(*Shot, std::string(AREASETUP_GOLDEN_DIR "/") + Golden, Allowed);
  }
  // Their templates give no position: the whole window, caption included,
  // must still be on the screen's work area.
  static ::testing::AssertionResult onWorkArea(HWND Window) {
    RECT Work{}, R{};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &Work, 0);
    GetWindowRect(Window, &R);
    if (R.left >= Work.left && R.top >= Work.top && R.right <= Work.right && R.bottom <= Work.bottom)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at " << R.left << "," << R.top << " - " << R.right << ","
                                         << R.bottom;
  }
};

TEST_F(AreaSetupGolden, TheStartUpWindow) {
  HWND Window = CreateDialogParam(Resources, MAKEINTRESOURCE(4100), nullptr, nullptr, 0);
  ASSERT_NE(Window, nullptr);
  // With the program's icon, as the program shows it.
  HICON Icon = LoadIcon(Resources, MAKEINTRESOURCE(4001));
  ASSERT_NE(Icon, nullptr);
  SendMessage(Window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(Icon));
  SendMessage(Window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(Icon));
  EXPECT_TRUE(looksLike(Window, "startup_4100.png"));
  EXPECT_TRUE(onWorkArea(Window));
  DestroyWindow(Window);
}

TEST_F(AreaSetupGolden, TheAreaDialogOfRegionsOneAndEightyOne) {
  for (int Region : {1, 81}) {
    SCOPED_TRACE(Region);
    ASSERT_EQ(QualtabSetCountryCode(Region), 0);
    uit::queueDialogDriver("TV Area", [&](HWND Dialog) {
      EXPECT_TRUE(looksLike(Dialog, Region == 1 ? "area_4102_region1.png" : "area_4102_region81.png"));
      EXPECT_TRUE(onWorkArea(Dialog));
      EndDialog(Dialog, IDCANCEL);
    });
    CAreaDlg Dialog(Region, true);
    Dialog.DoModal();
  }
}

TEST_F(AreaSetupGolden, TheScanWizardsPages) {
  ASSERT_EQ(QualtabSetCountryCode(44), 0);
  // The scan cannot open a capture component here; the test plays the
  // sweep's messages itself before that failure is let in.
  removeCaptureComponent();
  uit::queueDialogDriver("TV Area Set-up", [&](HWND Sheet) {
    EXPECT_TRUE(looksLike(Sheet, "wizard_4151.png"));
    click(Sheet, ID_WIZNEXT);
    HWND Page2 = page(Sheet);
    EXPECT_TRUE(looksLike(Sheet, "wizard_4152_idle.png"));
    click(Sheet, IdcExtraButton);
    SendMessage(Page2, WM_AUTOTUNE_FREQUENCY, 503250000, 0);
    SendMessage(Page2, WM_AUTOTUNE_PROGRESS, 40, 0);
    EXPECT_TRUE(looksLike(Sheet, "wizard_4152_scanning.png"));
    MSG Failed;
    while (PeekMessage(&Failed, Page2, WM_AUTOTUNE_FAILED, WM_AUTOTUNE_FAILED, PM_REMOVE)) {
    }
    SendMessage(Page2, WM_AUTOTUNE_DONE, 0, 0);
    EXPECT_TRUE(looksLike(Sheet, "wizard_4152_finished.png"));
    click(Sheet, IdcExtraButton);
  });
  CTVSetupSheet Sheet(false);
  EXPECT_EQ(Sheet.Run(), IDOK);
}

// A list dropped by a click over what lies below it and closed by Esc: the
// window shows all it showed before, and only the list closed.
TEST_F(AreaSetupGolden, WhatADroppedListCoveredShowsAgainAfterEsc) {
  auto dropAndClose = [](HWND Window, HWND Combo) {
    RECT R{};
    GetWindowRect(Combo, &R);
    POINT Spot{R.right - 8, R.top + 10}; // the field's button
    ScreenToClient(Window, &Spot);
    EXPECT_TRUE(SetForegroundWindow(Window));
    EXPECT_TRUE(ui::click(Window, Spot));
    EXPECT_TRUE(SendMessage(Combo, CB_GETDROPPEDSTATE, 0, 0));
    ui::pressKey(VK_ESCAPE);
    EXPECT_FALSE(SendMessage(Combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_TRUE(IsWindowVisible(Window)) << "Esc closed only the list";
  };
  ASSERT_EQ(QualtabSetCountryCode(81), 0);
  uit::queueDialogDriver("TV Area", [&](HWND Dialog) {
    dropAndClose(Dialog, GetDlgItem(Dialog, 4104)); // the area list lies over OK and Cancel
    EXPECT_TRUE(looksLike(Dialog, "area_4102_list_closed.png"));
    EndDialog(Dialog, IDCANCEL);
  });
  CAreaDlg Dialog(81, true);
  Dialog.DoModal();

  ASSERT_EQ(QualtabSetCountryCode(44), 0);
  uit::queueDialogDriver("TV Area Set-up", [&](HWND Sheet) {
    dropAndClose(Sheet, GetDlgItem(page(Sheet), IdcCountry)); // over the page's labels
    EXPECT_TRUE(looksLike(Sheet, "wizard_4151_list_closed.png"));
    EndDialog(Sheet, IDCANCEL);
  });
  CTVSetupSheet Sheet(false);
  Sheet.Run();
}

} // namespace
} // namespace areasetup
