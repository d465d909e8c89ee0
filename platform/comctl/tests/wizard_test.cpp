// Wizards: Back/Next/Finish as each page asks for them, pages that jump or
// stay, and a reservation-style wizard that moves Back and Next to make
// room for a button of its own.
#include "property_fixture.h"

#include "platform/kernel/testing/temp_root.h"
#include "platform/user/testing.h"
#include "tools/testing/ui/image_compare.h"
#include "tools/testing/ui/input.h"

#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

namespace ui = tavisk::testing::ui;
namespace uit = tavisk::user::testing;
using namespace comctl_test;
using Events = std::vector<std::string>;

constexpr int IDC_EXTRA_BUTTON = 3380;

class WizardTest : public PropertyFixture {
protected:
  PageScript Mode{"Mode"}, Time{"Time"}, Confirm{"Confirm"};
  PROPSHEETPAGE Pages[3]{};
  PROPSHEETHEADER Header{};

  void SetUp() override {
    PropertyFixture::SetUp();
    Mode.WizardButtons = PSWIZB_NEXT;
    Time.WizardButtons = PSWIZB_BACK | PSWIZB_NEXT;
    Confirm.WizardButtons = PSWIZB_BACK | PSWIZB_FINISH;
    Pages[0] = pageFor(Module, IDD_WIZ_MODE, Mode);
    Pages[1] = pageFor(Module, IDD_WIZ_TIME, Time);
    Pages[2] = pageFor(Module, IDD_WIZ_CONFIRM, Confirm);
    Header.dwSize = sizeof Header;
    Header.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD;
    Header.hwndParent = Owner;
    Header.hInstance = Module;
    Header.pszCaption = "Reservation";
    Header.nPages = 3;
    Header.ppsp = Pages;
  }
};

RECT placeOf(HWND Sheet, int Id) {
  RECT R{};
  GetWindowRect(GetDlgItem(Sheet, Id), &R);
  MapWindowPoints(nullptr, Sheet, reinterpret_cast<POINT *>(&R), 2);
  return R;
}

// What a reservation wizard does once its sheet is up: Back and Next move
// left by the distance from Next to Cancel, Finish follows Next, and a
// button of its own takes Next's old place, after Next in the tab order.
HWND addExtraButton(HWND Sheet) {
  const RECT Next = placeOf(Sheet, ID_WIZNEXT), Cancel = placeOf(Sheet, IDCANCEL);
  const int Shift = Next.left - Cancel.left;
  for (int Id : {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH}) {
    const RECT R = placeOf(Sheet, Id);
    const int Left = Id == ID_WIZFINISH ? Next.left + Shift : R.left + Shift;
    SetWindowPos(GetDlgItem(Sheet, Id), nullptr, Left, R.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  HWND Extra = CreateWindowEx(0, "Button", "&Extend", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                              Next.left, Next.top, Next.right - Next.left, Next.bottom - Next.top, Sheet,
                              reinterpret_cast<HMENU>(IDC_EXTRA_BUTTON), nullptr, nullptr);
  SendMessage(Extra, WM_SETFONT, SendMessage(Sheet, WM_GETFONT, 0, 0), FALSE);
  SetWindowPos(Extra, GetDlgItem(Sheet, ID_WIZNEXT), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return Extra;
}

struct ButtonsSeen {
  bool BackEnabled, NextShown, NextEnabled, FinishShown, FinishEnabled;
  bool operator==(const ButtonsSeen &) const = default;
};

ButtonsSeen buttonsOf(HWND Sheet) {
  HWND Back = GetDlgItem(Sheet, ID_WIZBACK), Next = GetDlgItem(Sheet, ID_WIZNEXT),
       Finish = GetDlgItem(Sheet, ID_WIZFINISH);
  return ButtonsSeen{static_cast<bool>(IsWindowEnabled(Back)), static_cast<bool>(IsWindowVisible(Next)),
                     static_cast<bool>(IsWindowEnabled(Next)), static_cast<bool>(IsWindowVisible(Finish)),
                     static_cast<bool>(IsWindowEnabled(Finish))};
}

// What another process finds in the window directory file while the
// sheet's callback runs: the frame's buttons, laid out, and the file's
// write lock free. Read through a connection of its own, without pumping
// or waiting through the platform (which would commit an open batch).
struct CommittedFrame {
  int Buttons = -1;
  bool Writable = false;
};
CommittedFrame FrameAtCallback;

CommittedFrame committedFrame(HWND Sheet) {
  CommittedFrame Seen;
  const std::string Path =
      tavisk::kernel::test::programTempRoot("tavisk-comctl") + "/run/windows/directory.sqlite";
  sqlite3 *Db = nullptr;
  if (sqlite3_open_v2(Path.c_str(), &Db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    const std::string Sql = "SELECT COUNT(*) FROM windows WHERE parent = " +
                            std::to_string(reinterpret_cast<uintptr_t>(Sheet)) + " AND id IN (" +
                            std::to_string(ID_WIZBACK) + "," + std::to_string(ID_WIZNEXT) + "," +
                            std::to_string(IDCANCEL) + ") AND x1 > x0 AND y1 > y0";
    sqlite3_stmt *Stmt = nullptr;
    if (sqlite3_prepare_v2(Db, Sql.c_str(), -1, &Stmt, nullptr) == SQLITE_OK && sqlite3_step(Stmt) == SQLITE_ROW)
      Seen.Buttons = sqlite3_column_int(Stmt, 0);
    sqlite3_finalize(Stmt);
    Seen.Writable = sqlite3_exec(Db, "BEGIN IMMEDIATE; ROLLBACK;", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  sqlite3_close(Db);
  return Seen;
}

int CALLBACK recordingCallback(HWND Sheet, UINT Message, LPARAM) {
  if (Message == PSCB_INITIALIZED)
    FrameAtCallback = committedFrame(Sheet);
  return 0;
}

} // namespace

// The sheet writes its frame to the window directory in one transaction;
// it is committed, and its lock let go, before the sheet's own callback
// (which may wait, or tell another process about the sheet) runs.
TEST_F(WizardTest, TheFrameIsCommittedBeforeTheSheetsCallback) {
  FrameAtCallback = {};
  Header.dwFlags |= PSH_MODELESS | PSH_USECALLBACK;
  Header.pfnCallback = recordingCallback;
  auto Sheet = reinterpret_cast<HWND>(PropertySheet(&Header));
  ASSERT_TRUE(IsWindow(Sheet));
  EXPECT_EQ(FrameAtCallback.Buttons, 3) << "Back, Next and Cancel";
  EXPECT_TRUE(FrameAtCallback.Writable) << "no transaction left open across the callback";
  DestroyWindow(Sheet);
}

TEST_F(WizardTest, ThreePagesRunByMessagesWithAnExtraButtonBesideNext) {
  bool Ran = false;
  uit::queueDialogDriver("Reservation", [&](HWND Sheet) {
    ui::pumpMessages();
    EXPECT_EQ(PropSheet_GetTabControl(Sheet), nullptr) << "a wizard has no tabs";
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(Sheet, IDOK)));
    const RECT OldNext = placeOf(Sheet, ID_WIZNEXT), Cancel = placeOf(Sheet, IDCANCEL);
    HWND Extra = addExtraButton(Sheet);
    EXPECT_EQ(placeOf(Sheet, IDC_EXTRA_BUTTON).left, OldNext.left);
    EXPECT_LT(placeOf(Sheet, ID_WIZNEXT).right, OldNext.left + 1);
    EXPECT_LT(placeOf(Sheet, IDC_EXTRA_BUTTON).right, Cancel.left) << "the row: Back, Next, extra, Cancel";
    EXPECT_EQ(placeOf(Sheet, ID_WIZFINISH).left, placeOf(Sheet, ID_WIZNEXT).left);
    EXPECT_EQ(GetNextDlgTabItem(Sheet, GetDlgItem(Sheet, ID_WIZNEXT), FALSE), Extra);

    struct Step {
      const char *Golden;
      ButtonsSeen Buttons;
    };
    const Step Steps[] = {
        {"/wizard_mode.png", {false, true, true, false, false}},
        {"/wizard_time.png", {true, true, true, false, false}},
        {"/wizard_confirm.png", {true, false, false, true, true}},
    };
    for (const Step &S : Steps) {
      SCOPED_TRACE(S.Golden);
      ui::pumpMessages(); // the page's posted button states
      EXPECT_EQ(buttonsOf(Sheet), S.Buttons);
      std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Sheet);
      ASSERT_TRUE(Shot);
      EXPECT_TRUE(ui::matchesGolden(*Shot, std::string(COMCTL_GOLDEN_DIR) + S.Golden, {8, 40}));
      if (S.Buttons.NextShown)
        SendMessage(Sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
    }
    // Back once, then forward again by keys: Enter presses Next, the default.
    SendMessage(Sheet, PSM_PRESSBUTTON, PSBTN_BACK, 0);
    ui::pumpMessages();
    EXPECT_EQ(PropSheet_HwndToIndex(Sheet, PropSheet_GetCurrentPageHwnd(Sheet)), 1);
    EXPECT_EQ(LOWORD(SendMessage(Sheet, DM_GETDEFID, 0, 0)), ID_WIZNEXT);
    SendMessage(Sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
    ui::pumpMessages();
    EXPECT_EQ(LOWORD(SendMessage(Sheet, DM_GETDEFID, 0, 0)), ID_WIZFINISH);
    SendMessage(Sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0); // hidden: nothing
    events().push_back("finish");
    SendMessage(Sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
    Ran = true;
  });
  EXPECT_EQ(PropertySheet(&Header), 1);
  EXPECT_TRUE(Ran);
  EXPECT_EQ(events(), (Events{"Mode:init", "Mode:setactive", "Mode:wiznext", "Mode:killactive", "Time:init",
                              "Time:setactive", "Time:wiznext", "Time:killactive", "Confirm:init",
                              "Confirm:setactive", "Confirm:wizback", "Confirm:killactive",
                              "Time:setactive", "Time:wiznext", "Time:killactive", "Confirm:setactive",
                              "finish", "Confirm:wizfinish"}));
}

// Next and Back clicked, then turned off by the page they lead to: the focus
// moves on from them, so Enter, Tab and Esc keep working.
TEST_F(WizardTest, KeysStillWorkWhenTheClickedButtonTurnsOff) {
  Time.WizardButtons = PSWIZB_BACK; // the second page turns Next off
  struct Seen {
    bool FocusUsable = false;
    int Page = -1;
  };
  std::vector<Seen> Steps;
  auto clickOn = [](HWND Sheet, int Id) {
    const RECT R = placeOf(Sheet, Id);
    return ui::click(Sheet, POINT{(R.left + R.right) / 2, (R.top + R.bottom) / 2});
  };
  uit::queueDialogDriver("Reservation", [&](HWND Sheet) {
    auto note = [&] {
      ui::pumpMessages(); // the page's posted button states
      HWND Focus = GetFocus();
      Steps.push_back({Focus && IsChild(Sheet, Focus) && IsWindowEnabled(Focus) && IsWindowVisible(Focus),
                       PropSheet_HwndToIndex(Sheet, PropSheet_GetCurrentPageHwnd(Sheet))});
    };
    ASSERT_TRUE(SetForegroundWindow(Sheet));
    EXPECT_TRUE(clickOn(Sheet, ID_WIZNEXT));
    note(); // on the second page, Next off under the focus
    ui::pressKey(VK_TAB);
    note();
    EXPECT_TRUE(clickOn(Sheet, ID_WIZBACK));
    note(); // on the first page, Back off under the focus
    ui::pressKey(VK_RETURN); // Next, the default
    note();
    ui::pressKey(VK_ESCAPE);
  });
  EXPECT_EQ(PropertySheet(&Header), 0) << "Esc cancelled the wizard";
  ASSERT_EQ(Steps.size(), 4u);
  const int Pages[] = {1, 1, 0, 1};
  for (size_t I = 0; I < Steps.size(); ++I) {
    SCOPED_TRACE(I);
    EXPECT_TRUE(Steps[I].FocusUsable) << "the focus is on a control that takes keys";
    EXPECT_EQ(Steps[I].Page, Pages[I]);
  }
  const auto Shown = uit::takeShownDialogs();
  ASSERT_FALSE(Shown.empty());
  EXPECT_FALSE(Shown.back().LeftOpen);
}

// Next clicked on the page before the last: the last page asks for Finish,
// which takes Next's place, so Next is turned off or only hidden under the
// focus. The focus moves on to Finish, and Tab, Enter and Esc keep working.
TEST_F(WizardTest, KeysStillWorkWhenFinishTakesTheFocusedNextsPlace) {
  const struct {
    DWORD LastPage; // the buttons the last page asks for
    WORD LastKey;
    INT_PTR Result; // of PropertySheet
  } Cases[] = {
      {PSWIZB_BACK | PSWIZB_FINISH, VK_RETURN, 1},
      {PSWIZB_BACK | PSWIZB_FINISH, VK_ESCAPE, 0},
      {PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_FINISH, VK_RETURN, 1}, // Next hidden, not turned off
      {PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_FINISH, VK_ESCAPE, 0},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(testing::Message() << "buttons " << C.LastPage << ", key " << C.LastKey);
    Confirm.WizardButtons = C.LastPage;
    std::vector<int> Focused; // control IDs; 0: none that takes keys
    uit::queueDialogDriver("Reservation", [&](HWND Sheet) {
      auto note = [&] {
        ui::pumpMessages(); // the page's posted button states
        HWND Focus = GetFocus();
        const bool Usable = Focus && IsChild(Sheet, Focus) && IsWindowEnabled(Focus) && IsWindowVisible(Focus);
        Focused.push_back(Usable ? GetDlgCtrlID(Focus) : 0);
      };
      ASSERT_TRUE(SetForegroundWindow(Sheet));
      // Through to the last page and back once, so that the pages are made
      // and the last click leaves the focus on Next.
      for (int Id : {ID_WIZNEXT, ID_WIZNEXT, ID_WIZBACK, ID_WIZNEXT}) {
        const RECT R = placeOf(Sheet, Id);
        EXPECT_TRUE(ui::click(Sheet, POINT{(R.left + R.right) / 2, (R.top + R.bottom) / 2}));
        ui::pumpMessages();
      }
      EXPECT_EQ(PropSheet_HwndToIndex(Sheet, PropSheet_GetCurrentPageHwnd(Sheet)), 2);
      EXPECT_FALSE(IsWindowVisible(GetDlgItem(Sheet, ID_WIZNEXT)));
      note(); // Next gone from under the focus
      ui::pressKey(VK_TAB);
      note();
      ui::pressKey(VK_TAB, ui::Shift);
      note();
      ui::pressKey(C.LastKey);
    });
    EXPECT_EQ(PropertySheet(&Header), C.Result);
    ASSERT_EQ(Focused.size(), 3u);
    EXPECT_EQ(Focused[0], ID_WIZFINISH);
    EXPECT_NE(Focused[1], 0) << "Tab reaches a control that takes keys";
    EXPECT_NE(Focused[1], ID_WIZFINISH);
    EXPECT_EQ(Focused[2], ID_WIZFINISH) << "and Shift+Tab comes back";
    const auto Shown = uit::takeShownDialogs();
    ASSERT_FALSE(Shown.empty());
    EXPECT_FALSE(Shown.back().LeftOpen);
  }
}

TEST_F(WizardTest, PagesJumpStayOrArePassedOver) {
  Header.dwFlags |= PSH_MODELESS;
  auto Sheet = reinterpret_cast<HWND>(PropertySheet(&Header));
  ASSERT_TRUE(IsWindow(Sheet));
  auto current = [&] { return PropSheet_HwndToIndex(Sheet, PropSheet_GetCurrentPageHwnd(Sheet)); };

  Mode.OnWizNext = -1; // stays
  SendMessage(Sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
  EXPECT_EQ(current(), 0);
  Mode.OnWizNext = IDD_WIZ_CONFIRM; // jumps by template id
  SendMessage(Sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
  EXPECT_EQ(current(), 2);
  EXPECT_EQ(PropSheet_IndexToHwnd(Sheet, 1), nullptr) << "the page passed over was never made";

  Time.OnSetActive = -1; // refuses to show: Back passes over it
  SendMessage(Sheet, PSM_PRESSBUTTON, PSBTN_BACK, 0);
  EXPECT_EQ(current(), 0);

  Confirm.OnWizFinish = TRUE; // refuses to finish
  PropSheet_SetCurSel(Sheet, nullptr, 2);
  SendMessage(Sheet, PSM_SETFINISHTEXT, 0, reinterpret_cast<LPARAM>("Reserve"));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(Sheet, ID_WIZBACK)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(Sheet, ID_WIZNEXT)));
  char Text[16];
  GetDlgItemText(Sheet, ID_WIZFINISH, Text, sizeof Text);
  EXPECT_STREQ(Text, "Reserve");
  SendMessage(Sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
  EXPECT_EQ(PropSheet_GetResult(Sheet), -1) << "still running";
  Confirm.OnWizFinish = FALSE;
  SendMessage(Sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
  EXPECT_EQ(PropSheet_GetResult(Sheet), 1);
  EXPECT_EQ(PropSheet_GetCurrentPageHwnd(Sheet), nullptr);
  DestroyWindow(Sheet);
}
