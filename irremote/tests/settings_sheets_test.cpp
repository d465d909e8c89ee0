// The driver's two settings sheets opened by the main window's commands over
// the suite's resource library, with a fake receiver that has the
// remote-mouse function and takes a PC category: what the remote settings
// sheet's OK applies and Cancel leaves, the PC category read at discovery,
// a second request while a sheet runs, the hand-over from one sheet to the
// other, and the remote-mouse sheet's log page.
#include "irremote/feedback_settings.h"
#include "irremote/main_window.h"
#include "irremote/padmote_actions.h"
#include "irremote/startup.h"
#include "irremote/tests/fake_receiver.h"

#include "platform/comctl/comctl.h"
#include "platform/hid/testing.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/testing/temp_root.h"
#include "platform/mfc/mfc.h"
#include "platform/user/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace irremote;
namespace fakehid = tavisk::hid::testing;
namespace uit = tavisk::user::testing;

constexpr const char *SheetsMachineKey = "software\\Corvane Corporation\\Tavisk\\irremote";
// A window procedure is a plain function, so it reaches the object under test through this
// pointer. It is null while SetUp creates the window and TearDown destroys it, and messages then
// take the default path.
MainWindow *SheetsMainUnderTest = nullptr;

LRESULT CALLBACK sheetsMainProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  LRESULT Result = 0;
  // handleMessage returning true means that Result is the answer; anything else falls through to
  // DefWindowProcA.
  if (SheetsMainUnderTest && SheetsMainUnderTest->handleMessage(Message, Wp, Lp, Result))
    return Result;
  return DefWindowProcA(W, Message, Wp, Lp);
}

// The first PC-category report of a category.
std::vector<uint8_t> pcCategoryReport(int Category) {
  // The category is split into its low five bits and the rest: 1914 gives 0x1A and 0x3B, 5722
  // gives 0x1A and 0xB2.
  return {1, 7, 1, 0xAC, uint8_t(Category & 0x1F), uint8_t(Category >> 5)};
}

// Missing is returned when either the key or the value is absent. Its default, 0xFFFF, keeps an
// absent value apart from a stored 0, which several checks expect.
DWORD machineValue(const char *Name, DWORD Missing = 0xFFFF) {
  HKEY Key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SheetsMachineKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return Missing;
  DWORD Value = 0, Size = sizeof Value, Type = 0;
  const LONG Read = RegQueryValueExA(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(&Value), &Size);
  RegCloseKey(Key);
  return Read == ERROR_SUCCESS ? Value : Missing;
}

void setMachineValue(const char *Name, DWORD Value) {
  HKEY Key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, SheetsMachineKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(Key, Name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Value), sizeof Value);
  RegCloseKey(Key);
}

// A list's choice as a user makes it: the selection, then its notice.
void chooseListEntry(HWND Page, int Id, int Index) {
  // CB_SETCURSEL changes the selection without telling the parent, so the page would not learn of
  // the choice without the CBN_SELCHANGE sent after it.
  SendDlgItemMessageA(Page, Id, CB_SETCURSEL, WPARAM(Index), 0);
  SendMessageA(Page, WM_COMMAND, MAKEWPARAM(Id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(Page, Id)));
}

void clickButton(HWND Page, int Id) {
  // The range is this one id, so just this button's check is set here; the BN_CLICKED notice then
  // tells the page about it.
  CheckRadioButton(Page, Id, Id, Id);
  SendMessageA(Page, WM_COMMAND, MAKEWPARAM(Id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(Page, Id)));
}

// The answer depends on the page shown at the time, so ask again after every PSM_SETCURSEL.
HWND currentPage(HWND Sheet) { return reinterpret_cast<HWND>(SendMessageA(Sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }

// Each test drives the real main window object through messages to a bare window. A sheet runs
// inside the SendMessageA that asks for it, so what the test does to the sheet has to be queued as
// a dialog driver beforehand.
class SettingsSheetsTest : public ::testing::Test {
protected:
  void SetUp() override {
    Resources = LoadLibraryA(TAVISK_BIN_DIR "/tavres.so");
    ASSERT_NE(Resources, nullptr);
    // The sheets load their templates through the MFC resource handle, so the library has to be in
    // place before a command opens one.
    AfxSetResourceHandle(Resources);
    INITCOMMONCONTROLSEX Controls{sizeof Controls, ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&Controls);
    fakehid::useFakeDevices();
    WNDCLASSA Class = {};
    Class.lpfnWndProc = sheetsMainProc;
    Class.lpszClassName = "IrremoteSheetsUnderTest";
    RegisterClassA(&Class);
    Window = CreateWindowExA(0, "IrremoteSheetsUnderTest", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                             nullptr);
    HKEY Key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, SheetsMachineKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, nullptr);
    RegCloseKey(Key);
    // Both records of shown boxes and dialogs are emptied, so the counts that a test takes later
    // are its own.
    tavisk::kernel::takeShownMessageBoxes();
    uit::takeShownDialogs();
  }
  void TearDown() override {
    // The pointer is cleared before the object is deleted, because DestroyWindow still sends
    // messages through sheetsMainProc and they must not reach it.
    SheetsMainUnderTest = nullptr;
    Main.reset();
    DestroyWindow(Window);
    fakehid::unplugDevice("r", false);
    // MFC has to let go of the resource handle before the library behind it is freed.
    AfxSetResourceHandle(nullptr);
    if (Resources)
      FreeLibrary(Resources);
  }
  // The order matters: the receiver is plugged and the resources and pointer are set before
  // initialise, which looks for the receiver. Machine values that should count at discovery have
  // to be stored before this call.
  void start(bool WithReceiver = true) {
    if (WithReceiver)
      // A receiver with the remote-mouse function that takes a PC category.
      fakehid::plugDevice("r", test::fakeReceiverInfo(0x00D4), false);
    Main = std::make_unique<MainWindow>(Window, Log);
    Main->Resources = Resources;
    SheetsMainUnderTest = Main.get();
    Main->initialise();
  }
  bool wrote(const std::vector<uint8_t> &Report) {
    // The report may stand anywhere among those written, so this shows that it was sent but not
    // when.
    const auto All = fakehid::writtenReports("r");
    return std::find(All.begin(), All.end(), Report) != All.end();
  }
  void pump() {
    MSG Msg;
    while (PeekMessageA(&Msg, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageA(&Msg);
  }

  // Declared first, the root is destroyed last, after the main window and the log.
  tavisk::kernel::test::TempRoot Root{"irremote-sheets"};
  HMODULE Resources = nullptr;
  IrremoteLog Log;
  HWND Window = nullptr;
  std::unique_ptr<MainWindow> Main;
};

TEST_F(SettingsSheetsTest, ThePcCategoryIsTheMachineKeysAtDiscoveryAndIsStoredWhenMissing) {
  start();
  ASSERT_TRUE(Main->receiver().isOpen());
  EXPECT_EQ(Main->pcCategoryId(), 0);
  // The key held no id, so 0 is used and written back; machineValue would give 0xFFFF had it not
  // been stored.
  EXPECT_EQ(machineValue("PCCategoryCodeID"), 0u) << "the id in use is stored when none was";
  EXPECT_TRUE(wrote(pcCategoryReport(5722)));
  // Dropping the window object and unplugging the device lets the second start go through
  // discovery again, this time with id 2 in the key, which stands for category 1914.
  Main.reset();
  fakehid::unplugDevice("r", false);

  setMachineValue("PCCategoryCodeID", 2);
  start();
  EXPECT_EQ(Main->pcCategoryId(), 2);
  EXPECT_TRUE(wrote(pcCategoryReport(1914)));
}

// OK applies every choice: the PC category sent and stored, the indicator's
// corner, text size and fading taken and stored; Cancel applies nothing.
TEST_F(SettingsSheetsTest, TheRemoteSettingsSheetAppliesItsChoicesOnOkOnly) {
  start();
  ASSERT_TRUE(Main->feedbackView() && Main->feedbackView()->window());
  // The same choices serve for both Cancel and OK. On the first page the corner goes from 1 to 3,
  // the text size to 1 and fading is switched off; on the second page button 8153 picks PC
  // category id 2. Since the corner is checked to be 1 on both runs, the second also shows that
  // Cancel kept nothing.
  const auto choose = [](HWND Sheet) {
    HWND Look = currentPage(Sheet);
    EXPECT_EQ(SendDlgItemMessageA(Look, 8161, CB_GETCURSEL, 0, 0), 1) << "the stored corner, top right";
    chooseListEntry(Look, 8161, 3);
    chooseListEntry(Look, 8162, 1);
    clickButton(Look, 8159);
    SendMessageA(Sheet, PSM_SETCURSEL, 1, 0);
    clickButton(currentPage(Sheet), 8153);
  };
  uit::queueDialogDriver("Remote control settings", [&](HWND Sheet) {
    choose(Sheet);
    SendMessageA(Sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
  });
  // The command returns once the sheet has closed, so the results can be checked straight away.
  SendMessageA(Window, WM_COMMAND, OpenRemoconSheetCommand, 0);
  EXPECT_EQ(Main->pcCategoryId(), 0);
  EXPECT_EQ(machineValue("RemoconUIPosition"), 1u);
  EXPECT_EQ(Main->feedback()->Model.Position, 1);
  EXPECT_FALSE(wrote(pcCategoryReport(1914)));

  uit::queueDialogDriver("Remote control settings", [&](HWND Sheet) {
    choose(Sheet);
    SendMessageA(Sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
  });
  SendMessageA(Window, WM_COMMAND, OpenRemoconSheetCommand, 0);
  EXPECT_EQ(Main->pcCategoryId(), 2);
  EXPECT_TRUE(wrote(pcCategoryReport(1914)));
  EXPECT_EQ(machineValue("PCCategoryCodeID"), 2u);
  EXPECT_EQ(machineValue("RemoconUIPosition"), 3u);
  EXPECT_EQ(machineValue("RemoconUIFontSize"), 1u);
  EXPECT_EQ(machineValue("RemoconUIFadeoutMode"), 0u);
  EXPECT_EQ(Main->feedback()->Model.Position, 3);
  EXPECT_EQ(Main->feedback()->Model.FontSize, 1);
  // The fading choice has to reach both places: 0 in the machine key and false in the running
  // indicator.
  EXPECT_FALSE(Main->feedback()->Fade.FadeOutMode);
  // Either state is accepted: the indicator may already be showing, or its next transition may
  // still be the one that makes it appear.
  EXPECT_TRUE(Main->feedback()->displayState() != 0 ||
              Main->feedback()->Model.transition() == FeedbackTransition::Appear)
      << "kept shown: it appears at once";
}

TEST_F(SettingsSheetsTest, ASecondRequestWhileTheSheetRunsDoesNothing) {
  start();
  int Shown = 0;
  uit::queueDialogDriver("Remote control settings", [&](HWND Sheet) {
    ++Shown;
    // This request is sent from inside the driver, while the first sheet is still open. It must
    // return without a second sheet, so one driver run and one recorded dialog are expected.
    SendMessageA(Window, WM_COMMAND, OpenRemoconSheetCommand, 0);
    SendMessageA(Sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
  });
  SendMessageA(Window, WM_COMMAND, OpenRemoconSheetCommand, 0);
  EXPECT_EQ(Shown, 1);
  EXPECT_EQ(uit::takeShownDialogs().size(), 1u);
}

// Asking for the remote-mouse sheet while the remote settings sheet runs ends
// that one; the remote-mouse sheet opens once it has gone.
TEST_F(SettingsSheetsTest, TheRemoteMouseSheetWaitsForTheOtherToGo) {
  start();
  // This driver presses no button: the request for the other sheet has to close this one, or the
  // command below would not return.
  uit::queueDialogDriver("Remote control settings", [&](HWND) {
    SendMessageA(Window, WM_COMMAND, OpenPadmoteSheetCommand, 0);
  });
  SendMessageA(Window, WM_COMMAND, OpenRemoconSheetCommand, 0);
  EXPECT_FALSE(Main->sheets().remoconSheetOpen());
  int MouseSheets = 0;
  // The second driver is queued only now because the remote-mouse sheet was put off, not opened,
  // when it was asked for.
  uit::queueDialogDriver("Remote mouse", [&](HWND Sheet) {
    ++MouseSheets;
    SendMessageA(Sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
  });
  // The deferred command's timer tick, after the other sheet went.
  SendMessageA(Window, WM_TIMER, DeferredCommandTimerId, 0);
  pump();
  EXPECT_EQ(MouseSheets, 1);
}

// With "PadmoteShowLogPage" the sheet ends with a page of the log, its last
// line selected, and lines written while it is open are added.
TEST_F(SettingsSheetsTest, TheLogPageShowsTheLogAndFollowsIt) {
  // The setting is stored before start, so it is in the key from the beginning, and the line
  // written after start makes sure that the log is not empty.
  setMachineValue("PadmoteShowLogPage", 1);
  start();
  Log.write("a line before");
  size_t Before = 0, After = 0;
  LRESULT Selected = -1;
  uit::queueDialogDriver("Remote mouse", [&](HWND Sheet) {
    HWND Tabs = reinterpret_cast<HWND>(SendMessageA(Sheet, PSM_GETTABCONTROL, 0, 0));
    const int Pages = Tabs ? int(SendMessageA(Tabs, TCM_GETITEMCOUNT, 0, 0)) : 0;
    // The log page is the last one, so its index is the tab count less one; without a tab control
    // the count stays 0.
    SendMessageA(Sheet, PSM_SETCURSEL, WPARAM(Pages - 1), 0);
    HWND Page = currentPage(Sheet);
    Before = size_t(SendDlgItemMessageA(Page, 8127, LB_GETCOUNT, 0, 0));
    Selected = SendDlgItemMessageA(Page, 8127, LB_GETCURSEL, 0, 0);
    Log.write("a line while open");
    // The new line must be in the list as soon as write returns, with no messages pumped in
    // between.
    After = size_t(SendDlgItemMessageA(Page, 8127, LB_GETCOUNT, 0, 0));
    SendMessageA(Sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
  });
  // The lines are counted before the sheet opens. With Lines entries the last index is Lines - 1,
  // which must be the selected one, and the line written while the sheet is open makes Lines + 1.
  const size_t Lines = Log.lines().size();
  SendMessageA(Window, WM_COMMAND, OpenPadmoteSheetCommand, 0);
  EXPECT_EQ(Before, Lines);
  EXPECT_EQ(Selected, LRESULT(Lines - 1));
  EXPECT_EQ(After, Lines + 1);
  EXPECT_FALSE(Log.Listener) << "the log stops feeding the page once the sheet is gone";
}

TEST_F(SettingsSheetsTest, WithoutAReceiverEitherSheetOnlySaysWhy) {
  // No device is plugged, so both commands must end in a message box and open no dialog. The boxes
  // are recorded in the order of the commands, the remote-mouse one first.
  start(false);
  SendMessageA(Window, WM_COMMAND, OpenPadmoteSheetCommand, 0);
  SendMessageA(Window, WM_COMMAND, OpenRemoconSheetCommand, 0);
  const auto Shown = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Shown.size(), 2u);
  EXPECT_EQ(Shown[0].Text, "The receiver has no remote-mouse function.");
  EXPECT_EQ(Shown[1].Text, "The receiver cannot be set up for this computer.");
  EXPECT_TRUE(uit::takeShownDialogs().empty());
}

} // namespace
