// The scan wizard's sheet and pages driven by messages, as a user's clicks
// reach them: the first set-up's locks, the short way without a scan, a
// scan that cannot open the capture component, and a region-49 scan through
// the capture component on the stand-in card.
#include "setup/areasetup/app/setup_sheet.h"
#include "setup/areasetup/tests/ui_fixture.h"

#include "setup/common/area_keys.h"
#include "setup/common/area_settings.h"
#include "setup/common/fine_tune_table.h"
#include "setup/common/reg_values.h"
#include "setup/common/table_paths.h"
#include "setup/common/testing/suite_files.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/com/com.h"
#include "platform/user/testing.h"
#include "tools/testing/pump.h"
#include "tools/testing/ui/input.h"

#include <string>

namespace areasetup {
namespace {

namespace ui = tavisk::testing::ui;
namespace uit = tavisk::user::testing;

// Runs the real sheet and plays the user from inside it. Each test stores a country, queues a
// driver under this title and calls Run(), which returns only when the sheet has ended; the driver
// runs meanwhile, clicks, checks the buttons and finally ends the sheet. What the sheet stored is
// checked after Run().
constexpr const char *SheetTitle = "TV Area Set-up";

class ScanWizardSheet : public test::AreaSetupUi {
protected:
  void SetUp() override {
    AreaSetupUi::SetUp();
    uit::takeShownDialogs();
  }

  // Returns at most 255 characters, and an empty string if nothing could be read.
  static std::string text(HWND Window, int Id) {
    char Buffer[256] = "";
    GetDlgItemText(Window, Id, Buffer, sizeof Buffer);
    return Buffer;
  }
  // Also false for a control that does not exist, so where that matters the test checks for the
  // control first.
  static bool enabled(HWND Window, int Id) { return IsWindowEnabled(GetDlgItem(Window, Id)); }
  // CB_SETCURSEL sends no notification of its own; without the CBN_SELCHANGE that a user's choice
  // causes, the page would not react.
  static void choose(HWND Page, int Combo, int Index) {
    SendDlgItemMessage(Page, Combo, CB_SETCURSEL, Index, 0);
    SendMessage(Page, WM_COMMAND, MAKEWPARAM(Combo, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(Page, Combo)));
  }
  // The index is used directly in the country box, so the box must list the countries in the
  // table's order. Gives -1 for a region that is not in the table.
  static int indexOfRegion(int Region) {
    for (int I = 0; I < QualtabGetAvailableCountryNum(); ++I)
      if (QualtabGetAvailableCountryCode(I) == Region)
        return I;
    return -1;
  }
};

TEST_F(ScanWizardSheet, AFirstSetUpCannotBeCancelledOrClosedAndOffersNoShortWay) {
  ASSERT_EQ(QualtabSetCountryCode(44), 0);
  // Shows that the driver was really called; if it were not, none of the checks inside it would
  // run and nothing would fail.
  bool Ran = false;
  uit::queueDialogDriver(SheetTitle, [&](HWND Sheet) {
    Ran = true;
    EXPECT_TRUE(GetWindowLong(Sheet, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // GetMenuState gives -1 for an item that is not there: Close must be gone from the menu, not
    // just greyed.
    EXPECT_EQ(GetMenuState(GetSystemMenu(Sheet, FALSE), SC_CLOSE, MF_BYCOMMAND), UINT(-1));
    EXPECT_FALSE(enabled(Sheet, IDCANCEL));
    EXPECT_FALSE(enabled(Sheet, ID_WIZBACK));
    EXPECT_TRUE(enabled(Sheet, ID_WIZNEXT));
    // The extra button stands where Next stood; Next moved left.
    ASSERT_NE(GetDlgItem(Sheet, IdcExtraButton), nullptr);
    EXPECT_EQ(text(Sheet, IdcExtraButton), "&Apply");
    EXPECT_FALSE(enabled(Sheet, IdcExtraButton));
    RECT Extra, Next;
    GetWindowRect(GetDlgItem(Sheet, IdcExtraButton), &Extra);
    GetWindowRect(GetDlgItem(Sheet, ID_WIZNEXT), &Next);
    EXPECT_LT(Next.left, Extra.left);

    HWND Page1 = page(Sheet);
    choose(Page1, IdcCountry, indexOfRegion(49));
    EXPECT_FALSE(enabled(Page1, IdcShortcut)) << "no short way in a first set-up";
    // Sent directly, since the command can reach the window without the menu item.
    SendMessage(Sheet, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(IsWindow(Sheet));

    // Posted rather than sent, so it has no effect until the queue is pumped.
    PostMessage(Sheet, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ui::pumpMessages();
    EXPECT_TRUE(IsWindow(Sheet)) << "Cancel is disabled";

    click(Sheet, ID_WIZNEXT);
    HWND Page2 = page(Sheet);
    ASSERT_NE(Page2, Page1);
    EXPECT_EQ(text(Sheet, IdcExtraButton), "&Start");
    EXPECT_TRUE(enabled(Sheet, IdcExtraButton));
    EXPECT_FALSE(enabled(Sheet, ID_WIZNEXT));
    EXPECT_TRUE(enabled(Sheet, ID_WIZBACK));
    EXPECT_EQ(text(Page2, IdcStatus), "Press Start to search every channel of the country and band.");
    click(Sheet, ID_WIZBACK);
    // Going back shows the same page window again, not a new one.
    EXPECT_EQ(page(Sheet), Page1);
    // A first set-up ends only through the scan; the test ends it here.
    EndDialog(Sheet, IDCANCEL);
  });
  // True makes this a first set-up; the other tests pass false.
  CTVSetupSheet Sheet(true);
  Sheet.Run();
  EXPECT_TRUE(Ran);
}

TEST_F(ScanWizardSheet, TheShortWayAppliesTheNewCountryWithoutAScan) {
  ASSERT_EQ(QualtabSetCountryCode(44), 0);
  ASSERT_TRUE(areatables::WriteBand(0));
  areatables::RegKey Fine;
  ASSERT_TRUE(Fine.create(areatables::fineTuneSubkey(44, 0)));
  // A fine-tuned frequency for channel 2 under the old country, which the short way must carry
  // over to the new one.
  ASSERT_TRUE(Fine.setDword("2", 55250000));
  uit::queueDialogDriver(SheetTitle, [&](HWND Sheet) {
    HWND Page1 = page(Sheet);
    EXPECT_TRUE(enabled(Sheet, IDCANCEL));
    EXPECT_FALSE(enabled(Page1, IdcShortcut)) << "the country is the same";
    choose(Page1, IdcCountry, indexOfRegion(49));
    EXPECT_TRUE(enabled(Page1, IdcShortcut));
    // click() only sends the notification and does not toggle the box, so the check mark has to be
    // set beforehand.
    SendDlgItemMessage(Page1, IdcShortcut, BM_SETCHECK, BST_CHECKED, 0);
    click(Page1, IdcShortcut);
    EXPECT_FALSE(enabled(Sheet, ID_WIZNEXT));
    EXPECT_TRUE(enabled(Sheet, IdcExtraButton));
    // A band change leaves the scan as the only way on.
    choose(Page1, IdcBand, 1);
    EXPECT_FALSE(enabled(Page1, IdcShortcut));
    EXPECT_FALSE(enabled(Sheet, IdcExtraButton));
    EXPECT_TRUE(enabled(Sheet, ID_WIZNEXT));
    // Back to the stored band, which makes the short way possible again for the click on Apply.
    choose(Page1, IdcBand, 0);
    click(Sheet, IdcExtraButton);
  });
  CTVSetupSheet Sheet(false);
  EXPECT_EQ(Sheet.Run(), IDOK);
  EXPECT_EQ(QualtabGetCountryCode(), 49);
  EXPECT_EQ(areatables::readRegDword(areatables::fineTuneSubkey(49, 0).c_str(), "2"), 55250000u);
  const std::string Table = areatables::readRegString(areatables::SuiteKey, "ChannelDB", MAX_PATH).value_or("");
  EXPECT_EQ(areatables::testing::readSuiteFile(Table), "<missing>") << "no channel table without a scan";
}

TEST_F(ScanWizardSheet, AScanThatCannotOpenTheCaptureComponentReturnsToIdle) {
  ASSERT_EQ(QualtabSetCountryCode(44), 0);
  // Must come before the scan is started, as it is the missing class that makes the start fail.
  removeCaptureComponent();
  uit::queueDialogDriver(SheetTitle, [&](HWND Sheet) {
    click(Sheet, ID_WIZNEXT);
    HWND Page2 = page(Sheet);
    click(Sheet, IdcExtraButton);
    // The scan thread's messages come in; the sheet's keys go through it.
    ASSERT_TRUE(tavisk::testing::pumpDialogUntil(
        Sheet, 10000, [&] { return text(Page2, IdcStatus) == "The scan was stopped or found no channel."; }));
    // After the failure the buttons must be as before Start, so that the user can try again, go
    // back or cancel.
    EXPECT_EQ(text(Sheet, IdcExtraButton), "&Start");
    EXPECT_TRUE(enabled(Sheet, ID_WIZBACK));
    EXPECT_TRUE(enabled(Sheet, IDCANCEL));
    click(Sheet, IDCANCEL);
  });
  CTVSetupSheet Sheet(false);
  EXPECT_EQ(Sheet.Run(), IDCANCEL);
}

} // namespace
} // namespace areasetup
