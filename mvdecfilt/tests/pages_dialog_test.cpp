// The two pages shown for real: the module's dialogs 101 and 103 in the
// property frame, their controls following the pages' logic, and Apply,
// page changes and OK writing the filter's parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mvdecfilt/pages.h"
#include "mvdecfilt/tests/harness.h"
#include "platform/comctl/property_sheet.h"
#include "platform/kernel/kernel.h"
#include "platform/user/testing.h"
#include "tools/testing/ui/input.h"

namespace mvdecfilt::test {
namespace {

// Loads the module, runs its DllRegisterServer export and returns the result: the load error when
// the library can't be opened, E_FAIL when the export is missing. The property frame creates pages
// from class IDs, so each test registers before showing it.
HRESULT registerModule() {
  HMODULE Module = LoadLibrary("Z:" TAVISK_BIN_DIR "/mvdecfilt.so");
  if (!Module)
    return HRESULT_FROM_WIN32(GetLastError());
  auto Call = reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void *>(GetProcAddress(Module, "DllRegisterServer")));
  HRESULT Result = Call ? Call() : E_FAIL;
  // Call points into the module, so the library is let go only once the result is in hand.
  FreeLibrary(Module);
  return Result;
}

// The return code is ignored; when nothing is written the result stays -1, which no check here
// expects.
int property(IMpegProp *Prop, int Id) {
  int Value = -1;
  Prop->getProperty(Id, &Value);
  return Value;
}

namespace ui = tavisk::testing::ui;

// Takes the first child of the sheet's current page window, or null when there is no page. The
// answer holds for the page showing now, so ask again after each page change.
HWND pageDialog(HWND Sheet) {
  HWND Host = reinterpret_cast<HWND>(SendMessage(Sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
  return Host ? GetWindow(Host, GW_CHILD) : nullptr;
}

// Gives at most 31 characters, and an empty string when the control yields no text.
std::string textOf(HWND Dialog, int Id) {
  char Text[32] = "";
  GetDlgItemText(Dialog, Id, Text, sizeof Text);
  return Text;
}

class PageDialogs : public FilterTest {};

TEST_F(PageDialogs, BothPagesShowInTheFrameAndWriteTheFilter) {
  ASSERT_EQ(registerModule(), S_OK);
  // Mode 2 is medium strength, which the second page must show as IDC_MEDIUM checked. With both
  // deblocking switches at 0 the thresholds start disabled.
  Filter->putProperty(DBMODE, 2);
  Filter->putProperty(VERTICALDEBLOCK, 0);
  Filter->putProperty(HORIZONTALDEBLOCK, 0);
  IUnknown *Object = static_cast<IMpegProp *>(Filter);
  CAUUID Pages{};
  ASSERT_EQ(Filter->GetPages(&Pages), S_OK);

  // Each field starts at a value the checks below reject, so a driver that never runs, or stops
  // early at an ASSERT, fails the test instead of passing unnoticed.
  struct Seen {
    bool CorrEnabledBefore = true, CorrEnabledAfter = false, EdgeEnabledAfter = true;
    std::string Division, DivisionAfterApply, Iir;
    int MediumDivAfterApply = 0, IirAfterApply = 0, Mpeg2PostAfterApply = 0;
  } Seen;
  // Queued before the frame opens because OleCreatePropertyFrame is modal and returns only when
  // the sheet closes. An ASSERT in here leaves the lambda, not the test.
  tavisk::user::testing::queueDialogDriver("MPEG Video Decoder Properties", [&](HWND Sheet) {
    // The filter names the MPEG page first.
    HWND Mpeg = pageDialog(Sheet);
    ASSERT_NE(Mpeg, nullptr);
    // Changed and then left without applying, so that Apply, pressed later on the other page, has
    // to reach this page too.
    SendDlgItemMessage(Mpeg, IDC_MPEG2POST, BM_CLICK, 0, 0);

    ASSERT_TRUE(SendMessage(Sheet, PSM_SETCURSEL, 1, 0));
    HWND Post = pageDialog(Sheet);
    ASSERT_NE(Post, nullptr);
    ASSERT_NE(Post, Mpeg);
    Seen.CorrEnabledBefore = IsWindowEnabled(GetDlgItem(Post, IDC_CORRTHR));
    Seen.Division = textOf(Post, IDC_DIVISION);
    EXPECT_EQ(IsDlgButtonChecked(Post, IDC_MEDIUM), BST_CHECKED);
    // Vertical deblocking with medium strength: the correlation threshold
    // only.
    SendDlgItemMessage(Post, IDC_VERTICAL, BM_CLICK, 0, 0);
    Seen.CorrEnabledAfter = IsWindowEnabled(GetDlgItem(Post, IDC_CORRTHR));
    Seen.EdgeEnabledAfter = IsWindowEnabled(GetDlgItem(Post, IDC_EDGETHR));
    SetDlgItemText(Post, IDC_DIVISION, "300"); // too large: the strength's default
    SetDlgItemText(Post, IDC_IIRMODE, "5");    // above 3: 2
    SendMessage(Sheet, PSM_PRESSBUTTON, PSBTN_APPLYNOW, 0);
    // Read while the sheet is still open, so these values come from Apply and not from OK. The 300
    // is above the limit of 255 and ends as 32, the medium default.
    Seen.MediumDivAfterApply = property(Filter, MEDIUMDIV);
    Seen.IirAfterApply = property(Filter, IIRMODE);
    Seen.Mpeg2PostAfterApply = property(Filter, MPEGPOSTSWITCH2);
    Seen.DivisionAfterApply = textOf(Post, IDC_DIVISION);
    Seen.Iir = textOf(Post, IDC_IIRMODE);

    // Made after Apply, so HORIZONTALDEBLOCK can become 1 only through OK.
    SendDlgItemMessage(Post, IDC_HORIZONTAL, BM_CLICK, 0, 0);
    SendMessage(Sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
  });
  EXPECT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, "MPEG Video Decoder", 1, &Object, Pages.cElems, Pages.pElems,
                                   0, 0, nullptr),
            S_OK);
  // The frame reads the class IDs from this array, so it is freed after the frame has returned.
  CoTaskMemFree(Pages.pElems);
  EXPECT_FALSE(Seen.CorrEnabledBefore) << "no deblocking, no thresholds";
  EXPECT_TRUE(Seen.CorrEnabledAfter);
  EXPECT_FALSE(Seen.EdgeEnabledAfter);
  EXPECT_EQ(Seen.Division, "32");
  EXPECT_EQ(Seen.MediumDivAfterApply, 32);
  EXPECT_EQ(Seen.IirAfterApply, 2);
  EXPECT_EQ(Seen.DivisionAfterApply, "32") << "the page shows what the filter holds after Apply";
  EXPECT_EQ(Seen.Iir, "2");
  EXPECT_EQ(Seen.Mpeg2PostAfterApply, 1) << "Apply took every changed page";
  EXPECT_EQ(property(Filter, VERTICALDEBLOCK), 1);
  EXPECT_EQ(property(Filter, HORIZONTALDEBLOCK), 1) << "OK applied the change after Apply";
}

// As a person uses the frame: clicks on the pages' check boxes, Ctrl+Tab to
// the next page, a click on Apply (which then turns itself off), Ctrl+Shift+Tab
// back and Esc.
TEST_F(PageDialogs, ClicksReachThePagesControlsAndCtrlTabTurnsThePages) {
  ASSERT_EQ(registerModule(), S_OK);
  Filter->putProperty(VERTICALDEBLOCK, 0);
  IUnknown *Object = static_cast<IMpegProp *>(Filter);
  CAUUID Pages{};
  ASSERT_EQ(Filter->GetPages(&Pages), S_OK);
  // Works out the spot in screen coordinates, then converts it to the dialog's own. A box with
  // left 100, top 40 and bottom 60 is clicked at screen point (106, 50).
  auto clickOn = [](HWND Dialog, int Id) {
    RECT R{};
    GetWindowRect(GetDlgItem(Dialog, Id), &R);
    POINT Spot{R.left + 6, (R.top + R.bottom) / 2}; // on the box itself
    ScreenToClient(Dialog, &Spot);
    return ui::click(Dialog, Spot);
  };
  UINT PostChecked = BST_UNCHECKED, VerticalChecked = BST_UNCHECKED;
  int AfterCtrlTab = -1, AfterCtrlShiftTab = -1;
  bool FocusAfterApply = false;
  tavisk::user::testing::queueDialogDriver("MPEG Video Decoder Properties", [&](HWND Sheet) {
    // Key presses go to the foreground window, so the sheet must be in front before any are sent.
    ASSERT_TRUE(SetForegroundWindow(Sheet));
    HWND Mpeg = pageDialog(Sheet);
    ASSERT_NE(Mpeg, nullptr);
    EXPECT_TRUE(clickOn(Mpeg, IDC_MPEG2POST));
    PostChecked = IsDlgButtonChecked(Mpeg, IDC_MPEG2POST);
    ui::pressKey(VK_TAB, ui::Control);
    // Turns the current page's window into its zero-based index: 1 after Ctrl+Tab, 0 after
    // Ctrl+Shift+Tab.
    AfterCtrlTab = static_cast<int>(SendMessage(Sheet, PSM_HWNDTOINDEX,
                                                SendMessage(Sheet, PSM_GETCURRENTPAGEHWND, 0, 0), 0));
    HWND Post = pageDialog(Sheet);
    ASSERT_NE(Post, nullptr);
    EXPECT_TRUE(clickOn(Post, IDC_VERTICAL));
    VerticalChecked = IsDlgButtonChecked(Post, IDC_VERTICAL);
    // Apply, clicked, turns itself off under the focus; the keys go on.
    HWND Apply = GetDlgItem(Sheet, ID_APPLY_NOW);
    RECT R{};
    GetWindowRect(Apply, &R);
    POINT Centre{(R.left + R.right) / 2, (R.top + R.bottom) / 2};
    ScreenToClient(Sheet, &Centre);
    EXPECT_TRUE(ui::click(Sheet, Centre));
    EXPECT_FALSE(IsWindowEnabled(Apply));
    HWND Focus = GetFocus();
    // A disabled window gets no keyboard input, so the focus must have moved to another enabled
    // control inside the sheet for the next keys to work.
    FocusAfterApply = Focus && Focus != Apply && IsWindowEnabled(Focus) && IsChild(Sheet, Focus);
    ui::pressKey(VK_TAB, ui::Control | ui::Shift);
    AfterCtrlShiftTab = static_cast<int>(SendMessage(Sheet, PSM_HWNDTOINDEX,
                                                     SendMessage(Sheet, PSM_GETCURRENTPAGEHWND, 0, 0), 0));
    // The dialog is looked up again because the page has just turned back. The click moves the box
    // off the state Apply stored, so the property still being 1 at the end shows that Esc wrote
    // nothing.
    EXPECT_TRUE(clickOn(pageDialog(Sheet), IDC_MPEG2POST)); // a change Esc then drops
    ui::pressKey(VK_ESCAPE);
  });
  EXPECT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, "MPEG Video Decoder", 1, &Object, Pages.cElems, Pages.pElems,
                                   0, 0, nullptr),
            S_OK);
  CoTaskMemFree(Pages.pElems);
  EXPECT_EQ(PostChecked, static_cast<UINT>(BST_CHECKED)) << "the click reached the first page's check box";
  EXPECT_EQ(AfterCtrlTab, 1);
  EXPECT_EQ(VerticalChecked, static_cast<UINT>(BST_CHECKED)) << "the click reached the second page's check box";
  EXPECT_TRUE(FocusAfterApply) << "the focus left the disabled Apply for a control that takes it";
  EXPECT_EQ(AfterCtrlShiftTab, 0);
  EXPECT_EQ(property(Filter, VERTICALDEBLOCK), 1) << "the click on Apply applied the clicked check box";
  EXPECT_EQ(property(Filter, MPEGPOSTSWITCH2), 1) << "Esc cancelled the change made after Apply";
  const auto Shown = tavisk::user::testing::takeShownDialogs();
  ASSERT_FALSE(Shown.empty());
  EXPECT_FALSE(Shown.back().LeftOpen) << "Esc still closes the frame";
}

}  // namespace
}  // namespace mvdecfilt::test
