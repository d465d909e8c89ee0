// A dialog driven on the X server as a person drives it (typing, Tab, a
// click on a check box, a combo item picked with the keys, the trackbar's
// thumb dragged) ends in the state the same steps give through the input
// router in driven mode.
#include "platform/comctl/comctl.h"
#include "platform/display/x11/testing/shared_server.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/testing/temp_root.h"
#include "platform/user/display.h"
#include "platform/user/user.h"
#include "tools/testing/pump.h"
#include "tools/testing/ui/input.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

using tavisk::testing::ui::runXTool;
using tavisk::testing::ui::sharedServer;

const std::string &Root = tavisk::kernel::test::programTempRoot("tavisk-x11-dialog");
const bool Shared = tavisk::testing::ui::shareServer(1280, 720);

constexpr int EditId = 101, CheckId = 102, ComboId = 103, TrackId = 104;

// Tab follows the order of this array, and the test counts on it: one Tab leads from the edit to
// the check box, the next to the combo.
const TaviskDialogItem Items[] = {
    {"Edit", EditId, 10, 10, 100, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, "", 0},
    {"Button", CheckId, 10, 30, 100, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, "Record", 0},
    {"ComboBox", ComboId, 10, 48, 100, 60, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, "", 0},
    {"msctls_trackbar32", TrackId, 10, 68, 120, 20, WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_HORZ, 0, "", 0},
    {"Button", IDOK, 10, 94, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, "OK", 0},
};
// The 5 has to match the number of entries in Items. The title is what the test searches the
// server for, and without WS_VISIBLE the dialog stays hidden until open() shows it.
const TaviskDialogTemplate Template = {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 0, 160, 115,
                                       "Settings", 0, 0, 0, 5, Items};

// The combo gets strings but no selection, so CB_GETCURSEL gives -1 until a key picks an item.
// Other messages return FALSE, which leaves them to the dialog's default handling.
INT_PTR CALLBACK settingsProc(HWND Dialog, UINT Message, WPARAM, LPARAM) {
  if (Message == WM_INITDIALOG) {
    for (const char *Item : {"Alpha", "Beta", "Gamma"})
      SendDlgItemMessage(Dialog, ComboId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Item));
    SendDlgItemMessage(Dialog, TrackId, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
    return TRUE;
  }
  return FALSE;
}

// What the steps leave behind.
struct State {
  std::string Text;
  UINT Checked = 0;
  LRESULT Combo = -1;
  LRESULT Track = -1;
  int FocusId = 0;
  bool operator==(const State &O) const {
    return Text == O.Text && Checked == O.Checked && Combo == O.Combo && Track == O.Track &&
           FocusId == O.FocusId;
  }
};

State stateOf(HWND Dialog) {
  State S;
  char Text[64] = "";
  GetDlgItemText(Dialog, EditId, Text, sizeof Text);
  S.Text = Text;
  S.Checked = IsDlgButtonChecked(Dialog, CheckId);
  S.Combo = SendDlgItemMessage(Dialog, ComboId, CB_GETCURSEL, 0, 0);
  S.Track = SendDlgItemMessage(Dialog, TrackId, TBM_GETPOS, 0, 0);
  // GetFocus answers for the thread, not for Dialog, so the id means something only while the
  // focus is inside this dialog; 0 stands for no focus.
  S.FocusId = GetFocus() ? GetDlgCtrlID(GetFocus()) : 0;
  return S;
}

std::ostream &operator<<(std::ostream &Out, const State &S) {
  return Out << "text \"" << S.Text << "\" checked " << S.Checked << " combo " << S.Combo << " track "
             << S.Track << " focus " << S.FocusId;
}

// The dialog's own loop: its keys through its keyboard interface.
bool pumpDialog(HWND Dialog, const std::function<bool()> &Done) {
  // IsDialogMessage dispatches what it takes, so the handler reports those messages as taken.
  // Without it Tab would not move between the controls.
  return tavisk::testing::pumpUntil(5000, Done, [Dialog](MSG &Msg) { return IsDialogMessage(Dialog, &Msg) != 0; });
}

class X11DialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A skip here keeps the test body from running, so the body can use sharedServer() without
    // checking it.
    if (!sharedServer())
      GTEST_SKIP() << "Xvfb is not installed or would not start";
    // Has to come before open(): the template names the trackbar's class, which must be registered
    // when the dialog is created.
    InitCommonControls();
  }
  HWND open() {
    HWND Dialog = CreateDialogIndirectParam(nullptr, &Template, nullptr, settingsProc, 0);
    EXPECT_TRUE(Dialog);
    ShowWindow(Dialog, SW_SHOW);
    UpdateWindow(Dialog);
    SetForegroundWindow(Dialog);
    return Dialog;
  }
  // The thumb's middle and the channel's right end, in the trackbar's
  // client coordinates.
  static void thumbAndEnd(HWND Track, POINT &Thumb, POINT &End) {
    RECT T{}, C{};
    SendMessage(Track, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&T));
    SendMessage(Track, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&C));
    Thumb = {(T.left + T.right) / 2, (T.top + T.bottom) / 2};
    // The target lies 20 pixels past the channel's end, so the thumb is pushed against its stop
    // and the position ends at the range's maximum, 10, whatever the rounding. The height stays
    // that of the thumb.
    End = {C.right + 20, Thumb.y};
  }
};

TEST_F(X11DialogTest, StepsOnTheServerEndAsTheSameStepsInDrivenMode) {
  // Driven: the steps through the input router.
  HWND Driven = open();
  ASSERT_TRUE(Driven);
  namespace drive = tavisk::testing::ui;
  SetFocus(GetDlgItem(Driven, EditId));
  drive::typeText("ch 12");
  drive::pressKey(VK_TAB);
  RECT Box{};
  GetClientRect(GetDlgItem(Driven, CheckId), &Box);
  // The point is near the left edge at half the control's height: a client height of 20 gives (8,
  // 10). One click turns the unticked automatic check box to BST_CHECKED.
  drive::click(GetDlgItem(Driven, CheckId), POINT{8, Box.bottom / 2});
  drive::pressKey(VK_TAB);
  // From no selection, the first Down picks index 0 (Alpha) and the second index 1 (Beta).
  drive::pressKey(VK_DOWN);
  drive::pressKey(VK_DOWN);
  POINT Thumb, End;
  thumbAndEnd(GetDlgItem(Driven, TrackId), Thumb, End);
  drive::drag(GetDlgItem(Driven, TrackId), Thumb, End);
  drive::pumpMessages();
  const State Want = stateOf(Driven);
  // Fixed values are checked here so that the two runs cannot agree merely because neither did
  // anything.
  EXPECT_EQ(Want.Text, "ch 12");
  EXPECT_EQ(Want.Checked, static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(Want.Combo, 1);
  EXPECT_EQ(Want.Track, 10);
  // Destroyed before the second dialog opens, since both carry the title the search on the server
  // looks for.
  DestroyWindow(Driven);

  // The same on the server.
  HWND Dialog = open();
  ASSERT_TRUE(Dialog);
  const std::string &D = sharedServer()->display();
  std::optional<std::string> Found;
  ASSERT_TRUE(pumpDialog(Dialog, [&] {
    // The search is repeated while the dialog's messages are pumped, as the window may not be
    // visible on the server yet.
    Found = runXTool(D, {"xdotool", "search", "--onlyvisible", "--name", "^Settings$"});
    return Found && !Found->empty();
  }));
  // The tool prints one window id a line; the first is kept. With no newline, find gives npos and
  // substr keeps the whole text.
  const std::string X = Found->substr(0, Found->find('\n'));
  ASSERT_TRUE(runXTool(D, {"xdotool", "windowfocus", "--sync", X}));
  // The server's focus selects the window, and this selects the control in it that the typed text
  // goes to.
  SetFocus(GetDlgItem(Dialog, EditId));
  ASSERT_TRUE(runXTool(D, {"xdotool", "type", "--delay", "0", "ch 12"}));
  EXPECT_TRUE(pumpDialog(Dialog, [&] { return stateOf(Dialog).Text == "ch 12"; }));
  ASSERT_TRUE(runXTool(D, {"xdotool", "key", "Tab"}));
  EXPECT_TRUE(pumpDialog(Dialog, [&] { return stateOf(Dialog).FocusId == CheckId; }));
  auto screenPoint = [](HWND Window, POINT P) {
    ClientToScreen(Window, &P);
    return P;
  };
  // Box was measured on the driven dialog; it fits here because both come from the same template.
  const POINT Tick = screenPoint(GetDlgItem(Dialog, CheckId), POINT{8, Box.bottom / 2});
  ASSERT_TRUE(runXTool(D, {"xdotool", "mousemove", "--sync", std::to_string(Tick.x), std::to_string(Tick.y), "click", "1"}));
  EXPECT_TRUE(pumpDialog(Dialog, [&] { return stateOf(Dialog).Checked == BST_CHECKED; }));
  // Keys in a row, faster than the dialog takes them: each goes where the
  // one before it left the focus.
  ASSERT_TRUE(runXTool(D, {"xdotool", "key", "--delay", "0", "Tab", "Down", "Down"}));
  EXPECT_TRUE(pumpDialog(Dialog, [&] { return stateOf(Dialog).Combo == 1; })) << stateOf(Dialog);
  // Measured again for this dialog, while its thumb is still at the start; the points are then
  // turned into screen coordinates for the tool.
  thumbAndEnd(GetDlgItem(Dialog, TrackId), Thumb, End);
  const POINT From = screenPoint(GetDlgItem(Dialog, TrackId), Thumb);
  const POINT To = screenPoint(GetDlgItem(Dialog, TrackId), End);
  // One command does the whole drag, so the button stays down between the moves. The halfway stop
  // makes it a movement in steps: from x 100 to 300 the pointer passes 200.
  ASSERT_TRUE(runXTool(D, {"xdotool", "mousemove", "--sync", std::to_string(From.x), std::to_string(From.y),
                           "mousedown", "1", "mousemove", "--sync", std::to_string((From.x + To.x) / 2),
                           std::to_string(To.y), "mousemove", "--sync", std::to_string(To.x), std::to_string(To.y),
                           "mouseup", "1"}));
  // Compares the whole state, including the focus, which has no fixed value of its own above.
  EXPECT_TRUE(pumpDialog(Dialog, [&] { return stateOf(Dialog) == Want; })) << stateOf(Dialog) << " against " << Want;
  DestroyWindow(Dialog);
}

} // namespace
