// A dialog with one of every bar control, and a toolbar, rendered and
// compared with their goldens (text is masked by the comparison).
#include "bars_fixture.h"

#include "platform/kernel/kernel.h"
#include "platform/user/render.h"
#include "tools/testing/ui/image_compare.h"

namespace {

namespace ui = tavisk::testing::ui;
using tavisk::comctl::test::BarsTest;

// Loads a resource library, puts its dialog and a toolbar on screen in fixed states, and compares
// the rendered images with stored ones. The dialog's controls get their values in barsProc during
// WM_INITDIALOG, which has finished when CreateDialogParam returns, so the test can render at
// once. These ids have to match the resources in the library.
constexpr int IDB_TOOLS = 10, IDD_BARS = 100;
constexpr int IDC_SLIDER = 1001, IDC_HOUR_SPIN = 1003, IDC_PROGRESS = 1004, IDC_DATE = 1005, IDC_TIME = 1006,
              IDC_STATUS = 1007, IDC_VOLUME = 1008;

INT_PTR CALLBACK barsProc(HWND Dialog, UINT Message, WPARAM, LPARAM) {
  if (Message != WM_INITDIALOG)
    return FALSE;
  // The tuner's slider: 0-255, a page of 2, a tick every 25.
  SendDlgItemMessage(Dialog, IDC_SLIDER, TBM_SETRANGE, FALSE, MAKELONG(0, 255));
  SendDlgItemMessage(Dialog, IDC_SLIDER, TBM_SETPAGESIZE, 0, 2);
  SendDlgItemMessage(Dialog, IDC_SLIDER, TBM_SETTICFREQ, 25, 0);
  // The position follows the range, because a trackbar clamps it to the range in force at that
  // moment.
  SendDlgItemMessage(Dialog, IDC_SLIDER, TBM_SETPOS, TRUE, 128);
  SendDlgItemMessage(Dialog, IDC_HOUR_SPIN, UDM_SETRANGE32, 0, 23);
  SendDlgItemMessage(Dialog, IDC_HOUR_SPIN, UDM_SETPOS32, 0, 21);
  SendDlgItemMessage(Dialog, IDC_PROGRESS, PBM_SETPOS, 60, 0);
  // A trackbar starts with a range of 0 to 100, so 8000 would be cut to 100 if this came after the
  // position.
  SendDlgItemMessage(Dialog, IDC_VOLUME, TBM_SETRANGEMAX, FALSE, 32767);
  SendDlgItemMessage(Dialog, IDC_VOLUME, TBM_SETPOS, TRUE, 8000);
  // A fixed date and time keep the picture independent of the day the test runs.
  SYSTEMTIME At{};
  At.wYear = 2027;
  At.wMonth = 3;
  At.wDay = 7;
  At.wHour = 21;
  At.wMinute = 5;
  (void)DateTime_SetSystemtime(GetDlgItem(Dialog, IDC_DATE), GDT_VALID, &At);
  (void)DateTime_SetSystemtime(GetDlgItem(Dialog, IDC_TIME), GDT_VALID, &At);
  // The first part ends at x = 120 and the second takes the rest of the bar.
  const int Parts[] = {120, -1};
  SendDlgItemMessage(Dialog, IDC_STATUS, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(Parts));
  // The wParam is part index 1 with no SBT_ flags, giving a plain sunken part.
  SendDlgItemMessage(Dialog, IDC_STATUS, SB_SETTEXT, 1, reinterpret_cast<LPARAM>("Channel 5"));
  return TRUE;
}

class BarsGoldenTest : public BarsTest {
protected:
  void SetUp() override {
    BarsTest::SetUp();
    Module = LoadLibrary("Z:" COMCTL_HELPER_DIR "/bars_res.dll");
    ASSERT_NE(Module, nullptr) << GetLastError();
  }
  void TearDown() override {
    // The windows go first, since the toolbar's bitmap was given to it as a resource of Module.
    BarsTest::TearDown();
    if (Module)
      FreeLibrary(Module);
  }
  HMODULE Module = nullptr;
};

TEST_F(BarsGoldenTest, TheDialogOfBarControlsRendersAsItsGolden) {
  HWND Dialog = CreateDialogParam(Module, MAKEINTRESOURCE(IDD_BARS), Parent, barsProc, 0);
  ASSERT_NE(Dialog, nullptr);
  ShowWindow(Dialog, SW_SHOW);
  std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Dialog);
  ASSERT_TRUE(Shot);
  EXPECT_TRUE(ui::matchesGolden(*Shot, COMCTL_GOLDEN_DIR "/bars_dialog.png", {8, 40}));
  DestroyWindow(Dialog);
}

TEST_F(BarsGoldenTest, TheToolbarRendersItsStripAndStatesAsItsGolden) {
  HWND Bar = child(TOOLBARCLASSNAME, CCS_TOP, 0, 0, 0, 0, 500);
  TBADDBITMAP Strip{Module, IDB_TOOLS};
  // The answer is the index of the first image added. It has to be 0 for the image numbers 0 to 3
  // in the buttons below to match the strip.
  ASSERT_EQ(SendMessage(Bar, TB_ADDBITMAP, 4, reinterpret_cast<LPARAM>(&Strip)), 0);
  // Covers enabled, disabled, checked and pressed buttons in one picture, with a separator
  // between. The count passed to TB_ADDBUTTONS must equal the number of entries.
  const TBBUTTON Buttons[] = {
      {0, 1, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0},
      {1, 2, 0, TBSTYLE_BUTTON, {}, 0, 0}, // disabled
      {0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, {}, 0, 0},
      {2, 3, TBSTATE_ENABLED | TBSTATE_CHECKED, TBSTYLE_CHECKGROUP, {}, 0, 0},
      {3, 4, TBSTATE_ENABLED | TBSTATE_PRESSED, TBSTYLE_BUTTON, {}, 0, 0},
  };
  ASSERT_TRUE(SendMessage(Bar, TB_ADDBUTTONS, 5, reinterpret_cast<LPARAM>(Buttons)));
  // The bar was created with zero size, so it takes its size here, once the buttons are in.
  SendMessage(Bar, TB_AUTOSIZE, 0, 0);
  std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Bar);
  ASSERT_TRUE(Shot);
  EXPECT_TRUE(ui::matchesGolden(*Shot, COMCTL_GOLDEN_DIR "/toolbar.png", {8, 20}));
}

} // namespace
