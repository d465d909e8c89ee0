// The remote-mouse settings sheet over the suite's resource library: its
// pages for the inputs the computer has, the switch's effect on the sheet's
// categories, the power-key notice, and each page against its golden.
#include "irremote/padmote_sheet.h"
#include "irremote/remocon_sheet.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/testing/temp_root.h"
#include "platform/user/render.h"
#include "tools/testing/ui/image_compare.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace irremote;
namespace pui = tavisk::testing::ui;

class PadmoteSheetWindows : public ::testing::Test {
protected:
  void SetUp() override {
    // The dialogs come from this library, so it is loaded and made the resource source before a
    // test builds a sheet.
    Resources = LoadLibraryA(TAVISK_BIN_DIR "/tavres.so");
    ASSERT_NE(Resources, nullptr);
    AfxSetResourceHandle(Resources);
    HKEY Key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "software\\Corvane Corporation\\Tavisk\\irremote", 0, nullptr, 0,
                              KEY_WRITE, nullptr, &Key, nullptr),
              ERROR_SUCCESS);
    const DWORD Category = 1209, On = 1;
    RegSetValueExA(Key, "PadmoteVideo1Enable", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&On), sizeof On);
    RegSetValueExA(Key, "PadmoteVideo1RivacCategory", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Category),
                   sizeof Category);
    RegCloseKey(Key);
  }
  // Also runs when SetUp stopped early, hence the null check. The resource handle is reset before
  // the library goes, so that nothing looks for a dialog in an unloaded module.
  void TearDown() override {
    AfxSetResourceHandle(nullptr);
    if (Resources)
      FreeLibrary(Resources);
  }
  // Returns an assertion result and not a bool, so a failed EXPECT_TRUE prints which golden had no
  // render or how the comparison failed.
  static ::testing::AssertionResult looksLike(HWND Window, const char *Golden) {
    std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Window);
    if (!Shot)
      return ::testing::AssertionFailure() << "no render of " << Golden;
    return pui::matchesGolden(*Shot, std::string(IRREMOTE_GOLDEN_DIR "/") + Golden, pui::Tolerance{8, 40});
  }
  static std::string text(HWND Page, int Id) {
    // Zeroed, so a control that cannot be read gives an empty text. Longer texts are cut at 255
    // characters.
    char Buffer[256] = {};
    GetDlgItemTextA(Page, Id, Buffer, sizeof Buffer);
    return Buffer;
  }

  tavisk::kernel::test::TempRoot Root{"irremote-padmote-sheet"};
  HMODULE Resources = nullptr;
};

TEST_F(PadmoteSheetWindows, BothInputsPagesShowTheirValuesAndTheSwitchClearsTheCategory) {
  // The two flags stand for the rear and the front input; each one that is set adds a page.
  CPadmotePropertySheet Sheet(nullptr, true, true);
  ASSERT_EQ(Sheet.GetPageCount(), 2);
  ASSERT_TRUE(Sheet.Create());
  Sheet.ShowWindow(SW_SHOW);
  CPadmotePropertyPageVideo1 *Rear = Sheet.videoPage(0);
  HWND Page = Rear->GetSafeHwnd();
  ASSERT_TRUE(Page);
  EXPECT_EQ(Sheet.CurrentCategories[0], 1209);
  // The stored category 1209 is entry 3 of the list, counted from 0.
  EXPECT_EQ(SendDlgItemMessageA(Page, 8111, CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(text(Page, 8128), "tuner");
  EXPECT_EQ(text(Page, 8129), "Video input 1 (rear)");
  EXPECT_TRUE(looksLike(Sheet.GetSafeHwnd(), "padmote_video1.png"));

  // The VTR4 power key on the page set to VTR4 says it is this input's.
  Rear->powerKeyNotice(21, 1209);
  EXPECT_EQ(text(Page, 8109), "This input's power key arrived.");
  Rear->powerKeyNotice(46, 2);
  EXPECT_EQ(text(Page, 8109), "The VTR1 power key arrived.");

  // Switching the input off clears its category in the sheet.
  CheckDlgButton(Page, 8113, BST_UNCHECKED);
  // CheckDlgButton changes the box without telling the parent, so the click notice is sent by
  // hand. Without it the page would not react, and the category and the list would stay as they
  // were.
  SendMessageA(Page, WM_COMMAND, MAKEWPARAM(8113, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(Page, 8113)));
  EXPECT_EQ(Sheet.CurrentCategories[0], 0);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Page, 8111)));
  EXPECT_EQ(SendDlgItemMessageA(Page, 8111, CB_GETCURSEL, 0, 0), 0);

  Sheet.SetActivePage(1);
  // A property page gets its window when it is first activated, so the handle is read only after
  // SetActivePage.
  HWND FrontPage = Sheet.videoPage(1)->GetSafeHwnd();
  ASSERT_TRUE(FrontPage);
  EXPECT_EQ(text(FrontPage, 8129), "Video input 2 (front)");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(FrontPage, 8111))) << "video input 2 is off by default";
  EXPECT_TRUE(looksLike(Sheet.GetSafeHwnd(), "padmote_video2.png"));
  Sheet.DestroyWindow();
}

TEST_F(PadmoteSheetWindows, AFrontOnlyComputerGetsOnePageForVideoInputTwo) {
  CPadmotePropertySheet Sheet(nullptr, false, true);
  ASSERT_EQ(Sheet.GetPageCount(), 1);
  // The page sits at position 0 of the sheet but serves input index 1, so the position must not be
  // used as the input's number. No window is needed to ask either.
  EXPECT_EQ(static_cast<CPadmotePropertyPageVideo1 *>(Sheet.GetPage(0))->pageIndex(), 1);
}

// The log page with a few lines, the last selected; and both pages of the
// remote settings sheet with stored values outside their lists shown as the
// defaults.
TEST_F(PadmoteSheetWindows, TheLogPageAndTheRemoteSettingsPagesLookAsDesigned) {
  // Declared before the sheet that is given its address, so it outlives the sheet.
  IrremoteLog Log;
  Log.write("Padmote receiver found");
  Log.write("setting 1,3,1,ac,1a,b2");
  CPadmotePropertySheet Padmote(nullptr, true, false, &Log);
  // One video page for the rear input and the log page after it, which is why the log is activated
  // as page 1.
  ASSERT_EQ(Padmote.GetPageCount(), 2);
  ASSERT_TRUE(Padmote.Create());
  Padmote.ShowWindow(SW_SHOW);
  Padmote.SetActivePage(1);
  HWND LogPage = Padmote.logPage()->GetSafeHwnd();
  ASSERT_TRUE(LogPage);
  EXPECT_EQ(SendDlgItemMessageA(LogPage, 8127, LB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(SendDlgItemMessageA(LogPage, 8127, LB_GETCURSEL, 0, 0), 1);
  // The stamps change with the clock: the golden has none.
  SendDlgItemMessageA(LogPage, 8127, LB_RESETCONTENT, 0, 0);
  // These lines go straight to the page with fixed stamps, so the picture is the same on each run.
  // The real log lines were already checked by count and selection above.
  Padmote.logPage()->append("[2026/12/18 10:00:00]  Padmote receiver found");
  Padmote.logPage()->append("[2026/12/18 10:00:01]  setting 1,3,1,ac,1a,b2");
  EXPECT_TRUE(looksLike(Padmote.GetSafeHwnd(), "padmote_log.png"));
  Padmote.DestroyWindow();

  CRemoconPropertySheet Remocon(nullptr);
  Remocon.Values.Position = 7; // outside the list: shown as top right
  Remocon.Values.FontSize = 1;
  Remocon.Values.FadeoutMode = 0;
  Remocon.Values.PcCategoryId = 2;
  ASSERT_TRUE(Remocon.Create());
  Remocon.ShowWindow(SW_SHOW);
  HWND Look = Remocon.GetActivePage()->GetSafeHwnd();
  // Position 7 has no entry, so the list falls back to entry 1, while FontSize 1 is a valid choice
  // and selects entry 1 by itself.
  EXPECT_EQ(SendDlgItemMessageA(Look, 8161, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendDlgItemMessageA(Look, 8162, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(IsDlgButtonChecked(Look, 8159), UINT(BST_CHECKED));
  // Holds for a hidden button and also when the sheet has none, since a null window is not
  // visible.
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(Remocon.GetSafeHwnd(), ID_APPLY_NOW))) << "no Apply button";
  EXPECT_TRUE(looksLike(Remocon.GetSafeHwnd(), "remocon_indicator.png"));
  Remocon.SetActivePage(1);
  EXPECT_EQ(IsDlgButtonChecked(Remocon.GetActivePage()->GetSafeHwnd(), 8153), UINT(BST_CHECKED));
  EXPECT_TRUE(looksLike(Remocon.GetSafeHwnd(), "remocon_category.png"));
  EXPECT_EQ(Remocon.Values.Position, 7) << "unchanged unless the user picks another corner";
  Remocon.DestroyWindow();
}

} // namespace
