// The property page shown for real: the module's dialog 103 in the property
// frame, its radio buttons enabling the source fields, and Apply and OK
// driving the object the frame was opened on.
#include "netsrc_fixture.h"

#include "netsrcfilt/page_controls.h"
#include "recording_source.h"

#include "platform/comctl/property_sheet.h"
#include "platform/shell/testing.h"
#include "platform/user/testing.h"
#include "tools/testing/ui/input.h"

#include <string>
#include <vector>

namespace netsrc::test {
namespace {

using Calls = std::vector<std::string>;
class PageFrameTest : public NetSourceTest {};

// The order of the identifiers is the order of the expected vectors below: file button, server
// name, tape and slip, then capsule tape and slip. A change here has to be made in those vectors
// too.
std::vector<bool> enabledFields(HWND Page) {
  std::vector<bool> Out;
  for (int Id : {IdFileButton, IdServerName, IdServerTape, IdServerSlip, IdCapsuleTape, IdCapsuleSlip})
    Out.push_back(IsWindowEnabled(GetDlgItem(Page, Id)) != FALSE);
  return Out;
}

// OleCreatePropertyFrame does not return until the frame closes, so the driver is queued before it
// and works the sheet from inside that call. What the driver sees goes into locals captured by
// reference, which are checked once the frame has returned. A failed ASSERT in the driver leaves
// just the lambda, not the test.
TEST_F(PageFrameTest, ThePageShowsInTheFrameAndAppliesModeChanges) {
  RecordingSource Source;
  IUnknown *Object = static_cast<IFileSourceFilter *>(&Source);
  CLSID Page = CLSID_NetSourcePropertyPage;
  Calls AfterApply;
  std::vector<bool> AtFirst, WithServer, WithCapsule;
  std::string Tab;
  tavisk::user::testing::queueDialogDriver("Source Properties", [&](HWND Sheet) {
    // The sheet's current page is a host window; the module's dialog is its child, and the control
    // identifiers are looked up in that child.
    HWND Host = reinterpret_cast<HWND>(SendMessage(Sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    HWND Dialog = Host ? GetWindow(Host, GW_CHILD) : nullptr;
    ASSERT_NE(Dialog, nullptr);
    char Text[64] = "";
    TCITEM Item{};
    Item.mask = TCIF_TEXT;
    Item.pszText = Text;
    Item.cchTextMax = sizeof Text;
    SendMessage(reinterpret_cast<HWND>(SendMessage(Sheet, PSM_GETTABCONTROL, 0, 0)), TCM_GETITEM, 0,
                reinterpret_cast<LPARAM>(&Item));
    Tab = Text;
    AtFirst = enabledFields(Dialog);

    SendDlgItemMessage(Dialog, IdServerRadio, BM_CLICK, 0, 0);
    WithServer = enabledFields(Dialog);
    SetDlgItemText(Dialog, IdServerName, "tvbox");
    SetDlgItemText(Dialog, IdServerTape, "1234");
    SendDlgItemMessage(Dialog, IdServerSlip, BM_CLICK, 0, 0);
    SendMessage(Sheet, PSM_PRESSBUTTON, PSBTN_APPLYNOW, 0);
    // The calls are copied and then cleared, so that those made by Apply and those made by OK can
    // be compared separately.
    AfterApply = Source.Calls;
    Source.Calls.clear();

    SendDlgItemMessage(Dialog, IdCapsuleRadio, BM_CLICK, 0, 0);
    // Choosing the capsule must also disable the server fields enabled before. Its slip button is
    // left alone, and the expected calls carry SetGrowing 0, where the server's clicked slip gave
    // SetGrowing 1.
    WithCapsule = enabledFields(Dialog);
    SetDlgItemText(Dialog, IdCapsuleTape, "77");
    SendMessage(Sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
  });
  ASSERT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, "Source", 1, &Object, 1, &Page, 0, 0, nullptr), S_OK);
  EXPECT_EQ(Tab, "VarneL Properties");
  EXPECT_EQ(AtFirst, std::vector<bool>(6, false)) << "every source field starts disabled";
  EXPECT_EQ(WithServer, (std::vector<bool>{false, true, true, true, false, false}));
  EXPECT_EQ(WithCapsule, (std::vector<bool>{false, false, false, false, true, true}));
  EXPECT_EQ(AfterApply, (Calls{"SetSourceMode 2", "SetGrowing 1", "Load tvbox:1234P="}));
  EXPECT_EQ(Source.Calls, (Calls{"SetSourceMode 3", "SetGrowing 0", "Load 77"}));
  EXPECT_EQ(Source.References, 1u) << "the page let the object go";
}

// The same page used with the mouse and the keyboard only: clicks reach the
// page's radio button and fields inside the frame, and a click on OK applies.
TEST_F(PageFrameTest, ClicksAndTypingReachThePageInTheFrame) {
  namespace ui = tavisk::testing::ui;
  RecordingSource Source;
  IUnknown *Object = static_cast<IFileSourceFilter *>(&Source);
  CLSID Page = CLSID_NetSourcePropertyPage;
  std::vector<bool> WithServer;
  tavisk::user::testing::queueDialogDriver("Source Properties", [&](HWND Sheet) {
    HWND Host = reinterpret_cast<HWND>(SendMessage(Sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    HWND Dialog = Host ? GetWindow(Host, GW_CHILD) : nullptr;
    ASSERT_NE(Dialog, nullptr);
    // GetWindowRect answers in screen coordinates, while the click is given in the client
    // coordinates of Window. The spot is 6 pixels in from the left edge, at half height: a control
    // at left 100, top 200, bottom 220 is clicked at screen point (106, 210), then converted.
    auto clickOn = [](HWND Window, HWND Control) {
      RECT R{};
      GetWindowRect(Control, &R);
      POINT Spot{R.left + 6, (R.top + R.bottom) / 2};
      ScreenToClient(Window, &Spot);
      return ui::click(Window, Spot);
    };
    // Typed keys go to the window with the focus, so the sheet has to be in front before the
    // clicks and typing start.
    ASSERT_TRUE(SetForegroundWindow(Sheet));
    EXPECT_TRUE(clickOn(Dialog, GetDlgItem(Dialog, IdServerRadio)));
    WithServer = enabledFields(Dialog);
    EXPECT_TRUE(clickOn(Dialog, GetDlgItem(Dialog, IdServerName)));
    ui::typeText("tvbox");
    EXPECT_TRUE(clickOn(Dialog, GetDlgItem(Dialog, IdServerTape)));
    ui::typeText("1234");
    // The OK button belongs to the sheet, not to the page's dialog, so the click is made relative
    // to Sheet.
    EXPECT_TRUE(clickOn(Sheet, GetDlgItem(Sheet, IDOK)));
  });
  ASSERT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, "Source", 1, &Object, 1, &Page, 0, 0, nullptr), S_OK);
  EXPECT_EQ(WithServer, (std::vector<bool>{false, true, true, true, false, false})) << "the click chose the server";
  // front() and back() below need at least one call, hence the ASSERT.
  ASSERT_FALSE(Source.Calls.empty());
  EXPECT_EQ(Source.Calls.front(), "SetSourceMode 2");
  // rfind from position 0 can match just at the start, so this is a prefix test: whatever follows
  // the tape number is left open.
  EXPECT_EQ(Source.Calls.back().rfind("Load tvbox:1234", 0), 0u) << ::testing::PrintToString(Source.Calls);
}

// The user picks "Local", presses "File Name", chooses a file in the file
// dialog and applies: the button shows the path and the filter loads it.
TEST_F(PageFrameTest, TheFileButtonOpensTheFileDialogAndApplyLoadsTheChosenFile) {
  // CreateFile makes no folders, so this one must exist before writeFile runs.
  ASSERT_TRUE(CreateDirectory("C:\\Movies", nullptr));
  writeFile("C:\\Movies\\clip.mpg", mpegBytes(Mpeg2Rate10000, 4096));
  // Clears earlier records, so that the single dialog counted at the end is this test's own.
  tavisk::shell::testing::resetShellRecords();
  RecordingSource Source;
  IUnknown *Object = static_cast<IFileSourceFilter *>(&Source);
  CLSID Page = CLSID_NetSourcePropertyPage;
  Calls BeforeChoosing;
  std::string ButtonText;
  tavisk::user::testing::queueDialogDriver("Source Properties", [&](HWND Sheet) {
    HWND Host = reinterpret_cast<HWND>(SendMessage(Sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    HWND Dialog = Host ? GetWindow(Host, GW_CHILD) : nullptr;
    ASSERT_NE(Dialog, nullptr);
    SendDlgItemMessage(Dialog, IdLocalRadio, BM_CLICK, 0, 0);
    // Apply with "Local" chosen but no file must reach the object with no call at all. Calls is
    // not cleared afterwards, so the three calls expected at the end include anything made here.
    SendMessage(Sheet, PSM_PRESSBUTTON, PSBTN_APPLYNOW, 0);
    BeforeChoosing = Source.Calls;
    // The answer is queued first because the click on the next line opens the file dialog and
    // needs it there.
    tavisk::shell::testing::queueDialogAnswer("C:\\Movies\\clip.mpg");
    SendDlgItemMessage(Dialog, IdFileButton, BM_CLICK, 0, 0);
    char Text[MAX_PATH] = "";
    GetDlgItemText(Dialog, IdFileButton, Text, sizeof Text);
    ButtonText = Text;
    SendMessage(Sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
  });
  ASSERT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, "Source", 1, &Object, 1, &Page, 0, 0, nullptr), S_OK);
  EXPECT_TRUE(BeforeChoosing.empty()) << "no file chosen: nothing to load";
  EXPECT_EQ(ButtonText, "C:\\Movies\\clip.mpg");
  EXPECT_EQ(Source.Calls, (Calls{"SetSourceMode 1", "SetGrowing 0", "Load C:\\Movies\\clip.mpg"}));
  const auto Dialogs = tavisk::shell::testing::takeDialogs();
  ASSERT_EQ(Dialogs.size(), 1u);
  EXPECT_EQ(Dialogs[0].Filter, "Video files (*.mpg)|*.mpg");
}

} // namespace
} // namespace netsrc::test
