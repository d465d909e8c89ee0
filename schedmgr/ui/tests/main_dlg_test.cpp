// The reservation list driven by messages, as the Rostrel window and the
// user drive it, over a stand-in window that records what reaches it.
#include "schedmgr/res/resource_ids.h"
#include "schedmgr/res_text.h"
#include "schedmgr/ui/main_dlg.h"
#include "schedmgr/ui/tests/fake_host.h"

#include "platform/comctl/comctl.h"
#include "platform/kernel/testing.h"
#include "platform/user/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace schedmgr::ui::test {
namespace {

// In UTC this is 2026/12/01 15:00, a Tuesday; the expected time texts below are worked out from
// it, so a new value changes those strings too.
constexpr int64_t Evening = 1796137200;

// A test sets up Host first and then calls open(), because the dialog fills its list and sets its
// buttons from Host as it is created. Later changes to Host.Reserves reach the list through
// FillMainList. The helpers read the dialog back through control messages, so the tests check what
// the controls really hold and not the model behind them.
class MainDialogTest : public DialogTest {
protected:
  // The dialog goes before the base class clears up, while Host, which it was created with, still
  // exists. The null check is for tests that never opened a dialog or destroyed it themselves and
  // cleared Host.MainDialog.
  void TearDown() override {
    if (Host.MainDialog)
      DestroyMainDialog(Host.MainDialog);
    DialogTest::TearDown();
  }

  // Keeps the dialog object in Host and its window in Dialog, which the other helpers need, so
  // none of them works before this call. The check is an EXPECT because gtest's ASSERT macros
  // cannot be used in a function that returns a value.
  HWND open() {
    Host.MainDialog = CreateMainDialog(Host);
    EXPECT_NE(Host.MainDialog, nullptr);
    return Dialog = MainDialogWindow(Host.MainDialog);
  }
  HWND list() const { return GetDlgItem(Dialog, res::ReserveList); }
  int items() const { return int(SendMessage(list(), LVM_GETITEMCOUNT, 0, 0)); }
  // LVM_GETITEMTEXT takes the row from the message parameter and the column from iSubItem, and
  // copies at most 256 characters, the end mark included, into the local buffer.
  std::string itemText(int Item, int Column) const {
    char Text[256] = "";
    LVITEM It{};
    It.iSubItem = Column;
    It.pszText = Text;
    It.cchTextMax = sizeof Text;
    SendMessage(list(), LVM_GETITEMTEXT, WPARAM(Item), reinterpret_cast<LPARAM>(&It));
    return Text;
  }
  // Unlike the text message, LVM_GETITEM takes the row from the structure, and it fills only the
  // fields that the mask names; without LVIF_IMAGE the result would stay 0, which is also a real
  // image number here.
  int itemImage(int Item) const {
    LVITEM It{};
    It.mask = LVIF_IMAGE;
    It.iItem = Item;
    SendMessage(list(), LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&It));
    return It.iImage;
  }
  // The state mask limits the change to the selected bit, so the item's focus state stays as it
  // was. Nothing here deselects another item.
  void select(int Item) const {
    LVITEM It{};
    It.stateMask = LVIS_SELECTED;
    It.state = LVIS_SELECTED;
    SendMessage(list(), LVM_SETITEMSTATE, WPARAM(Item), reinterpret_cast<LPARAM>(&It));
  }
  std::string status() const {
    char Text[256] = "";
    SendMessage(Host.MainDialog->statusBar(), SB_GETTEXT, 0, reinterpret_cast<LPARAM>(Text));
    return Text;
  }
  // Goes straight to the dialog's command handling, past the enabled state of the menu items. A
  // refusal seen through this helper is therefore the handler's own; chooseMenu is the way to test
  // the menu.
  void command(UINT Id) const { SendMessage(Dialog, WM_COMMAND, Id, 0); }
  // Sends a bare NMHDR that names no clicked item. What the dialog does with such a click has to
  // come from the current selection, so tests call select() first.
  void notifyList(UINT Code) const {
    NMHDR Header{list(), UINT_PTR(res::ReserveList), Code};
    SendMessage(Dialog, WM_NOTIFY, res::ReserveList, reinterpret_cast<LPARAM>(&Header));
  }

  // Both input and record: tests set Reserves, Recording, ElapsedMs and the Allowed flags, and
  // read Calls, Wizard, Viewer and takeCommands(). The records build up, and opening the dialog
  // adds to Calls, so a test that compares whole records clears them first.
  FakeHost Host;
  HWND Dialog = nullptr;
};

// Row and id differ by one: id 3 is in row 2 and, as a multiple of three, gets stage 1 and text
// 201, while id 130 is in row 129 with stage 0 and text 200. Stage updates name the reservation
// id, not the row, so the update for id 125 must show in row 124.
TEST_F(MainDialogTest, EveryReservationIsListedInTaskListOrder) {
  for (DWORD Id = 1; Id <= 130; ++Id)
    Host.Reserves.push_back(reservation(Id, Id % 3 ? 0 : 1, Evening + Id * 3600, "Show " + std::to_string(Id)));
  open();
  ASSERT_EQ(items(), 130);
  EXPECT_EQ(itemText(0, 0), resText(200));
  EXPECT_EQ(itemText(2, 0), resText(201));
  EXPECT_EQ(itemText(129, 2), "Show 130");
  EXPECT_EQ(itemText(129, 1), timeText(Host.Reserves[129]));
  EXPECT_EQ(itemText(129, 4), resText(5500));
  EXPECT_EQ(itemImage(129), 2);
  // The user-interface helper is offered button 1002 first.
  ASSERT_FALSE(Host.Calls.empty());
  EXPECT_EQ(Host.Calls.front(), "callUiHelper");

  // A stage change reaches a reservation far down the list.
  UpdateMainItemStage(Host.MainDialog, 6, 125);
  EXPECT_EQ(itemText(124, 0), resText(205));
  EXPECT_EQ(itemImage(124), 0);
  // A change to stage 255 gives text 208, whereas filling a row that already has this stage gives
  // 207 and image 0. The row keeps image 2 from its fill at stage 1.
  UpdateMainItemStage(Host.MainDialog, 255, 126);
  EXPECT_EQ(itemText(125, 0), resText(208));
  EXPECT_EQ(itemImage(125), 2); // only the recording stage changes the image
  // Stage 0 clears the text; an unknown stage leaves it.
  UpdateMainItemStage(Host.MainDialog, 0, 1);
  EXPECT_EQ(itemText(0, 0), "");
  UpdateMainItemStage(Host.MainDialog, 9, 2);
  EXPECT_EQ(itemText(1, 0), resText(200));
  UpdateMainItemStage(Host.MainDialog, 6, 999); // not listed: nothing
  EXPECT_EQ(items(), 130);

  // A rebuild of the task list fills the list again.
  Host.Reserves.resize(3);
  FillMainList(Host.MainDialog);
  EXPECT_EQ(items(), 3);
}

// What a cell can show between its margins, and what its text needs, both
// in the list's own font.
struct CellFit {
  // Both are widths in pixels; a text shows whole when Needs is not greater than Room.
  int Room, Needs;
};

TEST_F(MainDialogTest, TimesAndRepeatDaysShowWholeInTheirColumns) {
  // The fixed strings expected below, such as 15:00, hold only in UTC. The tzset call makes the C
  // library take up the changed variable before any time is formatted.
  setenv("TZ", "UTC", 1); // the list shows local times
  tzset();
  // Six reservations: one ends past midnight, two repeat weekly.
  const int64_t Starts[] = {Evening, Evening + 3600, Evening + 8 * 3600 + 1800, Evening + 86400,
                            Evening + 2 * 86400, Evening + 3 * 86400};
  // Id % 3 gives the repeat values 1, 2, 0, 1, 2, 0, so ids 2 and 5 are the weekly ones. Id 3
  // starts at 23:30 and lasts 7200 s, so it ends at 01:30 the next day; the others last half an
  // hour.
  for (DWORD Id = 1; Id <= 6; ++Id) {
    CReserve R = reservation(Id, 0, Starts[Id - 1], "Show " + std::to_string(Id));
    R.End = R.Start + (Id == 3 ? 7200 : 1800);
    R.Repeat = Id % 3;
    R.WeekdayMask = Id == 2 ? 0x4A : 0x01; // Tuesday, Thursday, Sunday; Monday
    Host.Reserves.push_back(R);
  }
  open();
  ASSERT_EQ(items(), 6);
  auto fit = [&](int Item, int Column) {
    // LVM_GETSUBITEMRECT reads its input from the rectangle it will fill: left holds the part that
    // is wanted and top holds the column.
    RECT Cell{LVIR_LABEL, Column, 0, 0};
    SendMessage(list(), LVM_GETSUBITEMRECT, WPARAM(Item), reinterpret_cast<LPARAM>(&Cell));
    const std::string Text = itemText(Item, Column);
    const int Needs = int(SendMessage(list(), LVM_GETSTRINGWIDTH, 0, reinterpret_cast<LPARAM>(Text.c_str())));
    return CellFit{int(Cell.right - Cell.left) - 8, Needs}; // 4 pixels of margin each side
  };
  // Start and end fit the time column at its first width.
  for (int Item = 0; Item < 6; ++Item) {
    const CellFit Time = fit(Item, 1);
    EXPECT_LE(Time.Needs, Time.Room) << itemText(Item, 1);
  }
  EXPECT_EQ(itemText(0, 1), "2026/12/01 15:00 - 15:30");
  EXPECT_EQ(itemText(2, 1), "2026/12/01 23:30 - 01:30");

  // The weekly days read apart.
  EXPECT_EQ(itemText(1, 4), resText(5502) + " " + resText(5504) + " " + resText(5506) + " " + resText(5509));

  // A person drags the repeat column's divider wider: the whole text shows.
  HWND Header = HWND(SendMessage(list(), LVM_GETHEADER, 0, 0));
  RECT Divider{};
  SendMessage(Header, HDM_GETITEMRECT, 4, reinterpret_cast<LPARAM>(&Divider));
  // One pixel inside the column's right edge is where the header takes a press as a grab of the
  // divider. The moves that follow pull it 60 pixels to the right.
  const int X = int(Divider.right) - 1;
  SendMessage(Header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(X, 8));
  SendMessage(Header, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(X + 60, 8));
  SendMessage(Header, WM_LBUTTONUP, 0, MAKELPARAM(X + 60, 8));
  const CellFit Repeat = fit(1, 4);
  EXPECT_LE(Repeat.Needs, Repeat.Room) << itemText(1, 4);
}

// Each command reaches the wizard as a one-letter mode with the reservation id as decimal text.
// The same five commands run twice, first on a waiting reservation, where all pass, then on the
// one being recorded, where only the extend command does.
TEST_F(MainDialogTest, WizardCommandsPassTheSelectedReservation) {
  Host.Reserves = {reservation(17, 0, Evening, "News"), reservation(18, 6, Evening + 7200, "Film")};
  open();
  // Nothing selected: nothing starts.
  command(ID_RM_CHANGE);
  EXPECT_TRUE(Host.Wizard.empty());

  select(0);
  const struct {
    UINT Command;
    const char *Mode;
  } Modes[] = {{ID_RM_CHANGE, "C"}, {ID_RM_MOVE, "M"}, {ID_RM_EXTEND, "E"}, {ID_RM_DELETE, "R"}, {ID_RM_VIEW, "V"}};
  for (auto M : Modes)
    command(M.Command);
  ASSERT_EQ(Host.Wizard.size(), 5u);
  for (size_t I = 0; I < 5; ++I) {
    EXPECT_EQ(Host.Wizard[I].Dialog, Dialog);
    EXPECT_EQ(Host.Wizard[I].Mode, Modes[I].Mode);
    EXPECT_EQ(Host.Wizard[I].Arg, "17");
  }

  // The recording reservation can only be extended.
  Host.Wizard.clear();
  select(1); // the last selected item counts
  // Stage 6 and the host's recording flag are set together here, as they are while a reservation
  // records.
  Host.Recording = true;
  for (auto M : Modes)
    command(M.Command);
  ASSERT_EQ(Host.Wizard.size(), 1u);
  EXPECT_EQ(Host.Wizard[0].Mode, "E");
  EXPECT_EQ(Host.Wizard[0].Arg, "18");
}

// The order of the two calls matters: the channel table has to be there before the wizard starts.
// Calls is cleared after open() because opening the dialog records calls of its own. A new
// reservation has no id yet, so the recorded argument is the text "(null)".
TEST_F(MainDialogTest, NewMakesSureOfTheChannelTableFirst) {
  open();
  Host.Calls.clear();
  command(ID_RM_NEW);
  ASSERT_EQ(Host.Calls.size(), 2u);
  EXPECT_EQ(Host.Calls[0], "ensureChannelTable");
  EXPECT_EQ(Host.Calls[1], "startWizard");
  ASSERT_EQ(Host.Wizard.size(), 1u);
  EXPECT_EQ(Host.Wizard[0].Mode, "N");
  EXPECT_EQ(Host.Wizard[0].Arg, "(null)");
}

// The limit is exclusive: at 10000 ms both the double click and the command are refused, at 10001
// ms the double click starts the viewer. A finished reservation, stage 7, plays with no recording
// running and no regard to the elapsed time. The viewer is given the tape id, not the reservation
// id.
TEST_F(MainDialogTest, PlayWaitsForTenSecondsOfRecording) {
  Host.Reserves = {reservation(17, 6, Evening, "News"), reservation(18, 7, Evening - 7200, "Film")};
  open();
  select(0);
  Host.Recording = true;
  Host.ElapsedMs = 10000;
  notifyList(NM_DBLCLK);
  command(ID_RM_PLAY);
  EXPECT_TRUE(Host.Viewer.empty());
  Host.ElapsedMs = 10001;
  notifyList(NM_DBLCLK);
  ASSERT_EQ(Host.Viewer.size(), 1u);
  EXPECT_EQ(Host.Viewer[0], Host.Reserves[0].TapeID);

  select(1);
  Host.Recording = false;
  command(ID_RM_PLAY);
  ASSERT_EQ(Host.Viewer.size(), 2u);
  EXPECT_EQ(Host.Viewer[1], Host.Reserves[1].TapeID);
}

// Here chooseMenu goes through the menu itself, so a false result means that the item could not be
// chosen. With 3 s recorded, change and play are off, while extend and stop stay on.
TEST_F(MainDialogTest, MenuItemsFollowTheSelectionAndTheWindowsConditions) {
  Host.Reserves = {reservation(17, 6, Evening, "News")};
  Host.Recording = true;
  Host.ElapsedMs = 3000;
  Host.QuitAllowed = false;
  open();
  select(0);
  using tavisk::user::testing::chooseMenu;
  EXPECT_FALSE(chooseMenu(Dialog, ID_RM_CHANGE));
  EXPECT_FALSE(chooseMenu(Dialog, ID_RM_PLAY));
  EXPECT_FALSE(chooseMenu(Dialog, ID_RM_EXIT));
  EXPECT_TRUE(chooseMenu(Dialog, ID_RM_EXTEND));
  EXPECT_TRUE(chooseMenu(Dialog, ID_RM_STOP_REC));
  // Changed while the dialog is open and without a refresh message, so the item's state has to be
  // worked out when the menu is used, not once at the start.
  Host.PowerAllowed = false;
  EXPECT_FALSE(chooseMenu(Dialog, ID_RM_POWER_ACTION));
  ASSERT_EQ(Host.Wizard.size(), 1u);
  EXPECT_EQ(Host.Wizard[0].Mode, "E");
  // What the dialog does not answer goes to the Rostrel window.
  EXPECT_EQ(Host.takeCommands(), std::vector<UINT>{ID_RM_STOP_REC});
  // The takeCommands call above also emptied the record, so the list checked below holds only the
  // two commands chosen from here on.
  Host.QuitAllowed = true;
  Host.PowerAllowed = true;
  EXPECT_TRUE(chooseMenu(Dialog, ID_RM_POWER_SETTINGS));
  EXPECT_TRUE(chooseMenu(Dialog, ID_RM_EXIT));
  EXPECT_EQ(Host.takeCommands(), (std::vector<UINT>{ID_RM_POWER_SETTINGS, ID_RM_EXIT}));
}

TEST_F(MainDialogTest, TheButtonsFollowTheRecordingAndGoToTheWindow) {
  Host.PowerAllowed = false;
  open();
  HWND Power = GetDlgItem(Dialog, res::PowerActionButton), Stop = GetDlgItem(Dialog, res::StopButton);
  EXPECT_FALSE(IsWindowEnabled(Power));
  EXPECT_FALSE(IsWindowEnabled(Stop));
  EXPECT_EQ(status(), resText(57345));
  RECT Button{};
  GetWindowRect(Stop, &Button);
  EXPECT_EQ(Button.right - Button.left, 38);
  EXPECT_EQ(Button.bottom - Button.top, 38);

  Host.PowerAllowed = true;
  Host.Recording = true;
  Host.ElapsedMs = 3723999;
  // The new state of the host shows only after a refresh. Sending the timer message directly runs
  // one at once, without waiting for the real timer.
  SendMessage(Dialog, WM_TIMER, CRWMainDlg::RefreshTimer, 0);
  EXPECT_TRUE(IsWindowEnabled(Power));
  EXPECT_TRUE(IsWindowEnabled(Stop));
  EXPECT_EQ(status(), elapsedText(3723999));
  // 3723999 ms is 3723 s and a rest of 999 ms that is dropped, not rounded up: 1 hour, 2 minutes
  // and 3 seconds.
  EXPECT_NE(status().find("01:02:03"), std::string::npos);

  // The buttons have control ids of their own; the dialog turns them into the menu's command ids
  // before it passes them to the Rostrel window.
  SendMessage(Dialog, WM_COMMAND, MAKEWPARAM(res::StopButton, BN_CLICKED), LPARAM(Stop));
  SendMessage(Dialog, WM_COMMAND, MAKEWPARAM(res::PowerActionButton, BN_CLICKED), LPARAM(Power));
  EXPECT_EQ(Host.takeCommands(), (std::vector<UINT>{ID_RM_STOP_REC, ID_RM_POWER_ACTION}));
}

// The focus starts on the first button that takes it, never on one that
// the dialog turned off as it opened.
TEST_F(MainDialogTest, TheFocusStartsOnAButtonThatTakesIt) {
  const struct {
    bool PowerAllowed, Recording;
    int Focused;
  } Cases[] = {
      {true, false, res::PowerActionButton},
      {false, true, res::StopButton},
      {false, false, res::CloseButton},
  };
  // The starting focus is chosen as the dialog opens, so each case needs a new dialog. The cases
  // show the order of choice: the close button gets the focus only when neither of the others is
  // enabled.
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Focused);
    Host.PowerAllowed = C.PowerAllowed;
    Host.Recording = C.Recording;
    open();
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), C.Focused);
    EXPECT_TRUE(IsWindowEnabled(GetFocus()));
    DestroyMainDialog(Host.MainDialog);
    // Without this TearDown would destroy the last dialog a second time.
    Host.MainDialog = nullptr;
  }
}

// The list is hidden while it is filled again, which takes the focus from
// it: it gets it back.
TEST_F(MainDialogTest, TheListKeepsTheFocusWhileItIsFilledAgain) {
  Host.Reserves.push_back(reservation(1, 0, Evening, "News"));
  open();
  // TRUE in the last parameter says that the first one is a window handle; with FALSE it would
  // mean a step to the next or previous control.
  SendMessage(Dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(list()), TRUE);
  ASSERT_EQ(GetFocus(), list());
  Host.Reserves.push_back(reservation(2, 0, Evening + 3600, "Film"));
  FillMainList(Host.MainDialog);
  EXPECT_EQ(items(), 2);
  EXPECT_EQ(GetFocus(), list());
}

// The close box only sends the exit command and leaves the window standing, so that quitting can
// still be refused. Esc closes the dialog through the host and sends no command, so the program is
// not asked to quit. The whole Calls vector is compared, so the user's presence must be reported
// before the close and nothing else may be recorded.
TEST_F(MainDialogTest, TheCloseBoxQuitsAndEscOnlyCloses) {
  open();
  SendMessage(Dialog, WM_CLOSE, 0, 0);
  EXPECT_EQ(Host.takeCommands(), std::vector<UINT>{ID_RM_EXIT});
  EXPECT_TRUE(IsWindow(Dialog)); // the Rostrel window asks and closes it

  // Enter does nothing.
  SendMessage(Dialog, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(IsWindow(Dialog));

  Host.Calls.clear();
  SendMessage(Dialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"userPresent", "closeMainDialog"}));
  EXPECT_FALSE(IsWindow(Dialog));
  EXPECT_TRUE(Host.takeCommands().empty());
}

// WM_MENUSELECT carries the item in the low word and the flags in the high word. A separator
// empties the bar, while flags of 0xFFFF with no menu handle mean that the menu closed, which
// brings back prompt 57345, the same number as 0xE001 further down.
TEST_F(MainDialogTest, TheStatusBarShowsMenuPrompts) {
  open();
  SendMessage(Dialog, WM_MENUSELECT, MAKEWPARAM(ID_RM_NEW, MF_HILITE), 1);
  EXPECT_EQ(status(), resText(ID_RM_NEW));
  SendMessage(Dialog, WM_MENUSELECT, MAKEWPARAM(0, MF_SEPARATOR), 1);
  EXPECT_EQ(status(), "");
  SendMessage(Dialog, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  EXPECT_EQ(status(), resText(57345));

  SendMessage(Dialog, WM_SETMESSAGESTRING, ID_RM_PLAY, 0);
  EXPECT_EQ(status(), resText(ID_RM_PLAY));
  SendMessage(Dialog, WM_SETMESSAGESTRING, 0, 0);
  EXPECT_EQ(status(), "");
  // The bar is empty at this point, so the suppressed message must leave it empty; the same
  // message sent again with the flag off then sets the text.
  Host.MainDialog->SuppressPopMessages = true;
  SendMessage(Dialog, WM_POPMESSAGESTRING, ID_RM_NEW, 0);
  EXPECT_EQ(status(), "");
  Host.MainDialog->SuppressPopMessages = false;
  SendMessage(Dialog, WM_POPMESSAGESTRING, ID_RM_NEW, 0);
  EXPECT_EQ(status(), resText(ID_RM_NEW));
  // A recording's end restores the idle prompt.
  PostMessage(Dialog, WM_SETMESSAGESTRING, 0xE001, 0);
  pump();
  EXPECT_EQ(status(), resText(57345));
}

TEST_F(MainDialogTest, ARightClickOffersThePlayMenu) {
  Host.Reserves = {reservation(17, 7, Evening, "News")};
  open();
  select(0);
  Host.Calls.clear();
  // The choice is queued first because the popup runs inside the notification and would otherwise
  // have nobody to choose an item. The pump() that follows delivers the messages still waiting
  // before the viewer is checked.
  tavisk::user::testing::queueMenuChoice("Play");
  notifyList(NM_RCLICK);
  EXPECT_EQ(Host.Calls.front(), "userPresent");
  pump();
  EXPECT_EQ(Host.Viewer, std::vector<DWORD>{Host.Reserves[0].TapeID});
  // The popup's items follow the selection too.
  tavisk::user::testing::queueMenuChoice(ID_RM_CHANGE);
  // The reservation is at stage 7, finished, so the change item is not available and the queued
  // choice must not start the wizard.
  notifyList(NM_RCLICK);
  pump();
  EXPECT_TRUE(Host.Wizard.empty());
}

TEST_F(MainDialogTest, HelpAboutAndTheTestCommand) {
  Host.Reserves = {reservation(17, 0, Evening, "News")};
  open();
  HELPINFO Info{};
  Info.cbSize = sizeof Info;
  SendMessage(Dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&Info));
  EXPECT_EQ(Host.takeCommands(), std::vector<UINT>{ID_RM_HELP});

  // The about box is a plain modal dialog.
  bool AboutShown = false;
  // The driver is set up before the command because a modal dialog keeps SendMessage from
  // returning until it is closed; the IDOK sent here closes it.
  tavisk::user::testing::queueDialogDriver(res::AboutDialog, [&](HWND About) {
    AboutShown = true;
    SendMessage(About, WM_COMMAND, IDOK, 0);
  });
  command(ID_RM_ABOUT);
  EXPECT_TRUE(AboutShown);

  command(ID_RM_TEST2); // nothing selected: refused
  select(0);
  command(ID_RM_TEST2);
  // Both test commands are judged together: exactly one box means that the one sent without a
  // selection showed none.
  const auto Boxes = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, CRWMainDlg::Test2Text);
}

} // namespace
} // namespace schedmgr::ui::test
