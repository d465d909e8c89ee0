// Dialogs from templates and the standard controls in them, driven as a
// user would through the input router (tests/scripted/u_res.tvrc).
#include "support/fixture.h"
#include "tools/testing/ui/image_compare.h"
#include "tools/testing/ui/input.h"

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/user/testing.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace ui = tavisk::testing::ui;
namespace uit = tavisk::user::testing;

// Each test builds a dialog from a template in u_res.dll, acts on it and compares the outcome with
// what allProc wrote to the shared Log. Modeless tests create the dialog, call it directly and
// destroy it themselves. Modal tests queue a driver first, because DialogBoxParam does not return
// until the dialog has ended, and check Log and the recorded ShownDialog entries afterwards. SetUp
// resets Log and drains those entries, so a test sees just its own dialogs.
constexpr int IDD_ALL = 100, IDD_BROKEN = 101;
// The three radio ids must stay consecutive and in this order: CheckRadioButton takes them as a
// range and allProc loops from IDC_NEAR to IDC_FAR. The tests also spell IDC_NAME out as the text
// "1001:", so a new number has to be changed there too.
constexpr int IDC_NAME = 1001, IDC_SECRET = 1002, IDC_PORT = 1003, IDC_REMEMBER = 1004,
              IDC_NEAR = 1005, IDC_MIDDLE = 1006, IDC_FAR = 1007;

// What the dialog procedure saw, in order, and what it read on OK.
struct Seen {
  std::vector<std::string> Events;
  // Stays null until WM_INITDIALOG arrives, which lets a test tell whether the procedure ran at
  // all.
  HWND InitFocus = nullptr;
  std::string Name, Secret;
  UINT Port = 0;
  UINT Remember = 0;
  int Distance = 0;
  DWORD HelpContext = 0;
};
// Global because a dialog procedure is a plain function with no captured state; allProc writes
// here and the tests read it.
Seen Log;

// Splits WM_COMMAND's packed word into control id and notification code, so an EN_CHANGE from
// control 1001 becomes "1001:change". Codes without a case of their own, BN_CLICKED among them,
// come out as "clicked".
std::string commandName(WPARAM W) {
  const int Id = LOWORD(W), Code = HIWORD(W);
  std::string Name = std::to_string(Id) + ":";
  switch (Code) {
  case EN_CHANGE: return Name + "change";
  case EN_UPDATE: return Name + "update";
  case EN_MAXTEXT: return Name + "maxtext";
  case EN_SETFOCUS: return Name + "setfocus";
  case EN_KILLFOCUS: return Name + "killfocus";
  default: return Name + "clicked";
  }
}

INT_PTR CALLBACK allProc(HWND Dialog, UINT Message, WPARAM W, LPARAM L) {
  switch (Message) {
  case WM_INITDIALOG:
    Log.InitFocus = reinterpret_cast<HWND>(W);
    // The limit counts bytes and holds for every dialog run through this procedure until a test
    // sends another one.
    SendDlgItemMessage(Dialog, IDC_NAME, EM_LIMITTEXT, 8, 0);
    CheckRadioButton(Dialog, IDC_NEAR, IDC_FAR, IDC_MIDDLE);
    // TRUE lets the dialog manager put the focus on the control passed in W; FALSE would mean the
    // procedure had set the focus itself.
    return TRUE;
  case WM_COMMAND: {
    const int Id = LOWORD(W), Code = HIWORD(W);
    // EN_UPDATE is left out so that an accepted letter adds one entry, its EN_CHANGE, and the
    // tests can index the list by letter. Other controls are logged just for code 0, which is
    // BN_CLICKED.
    if (Code != EN_UPDATE && (Id == IDC_NAME || Code == BN_CLICKED))
      Log.Events.push_back(commandName(W));
    // The fields are read before EndDialog, while the controls still exist. Enter and a click on
    // the button both arrive here as the same command.
    if (Id == IDOK) {
      char Text[64];
      GetDlgItemText(Dialog, IDC_NAME, Text, sizeof Text);
      Log.Name = Text;
      GetDlgItemText(Dialog, IDC_SECRET, Text, sizeof Text);
      Log.Secret = Text;
      // With no success flag passed, text that is not a number reads as 0, the same as the field's
      // initial value in Seen.
      Log.Port = GetDlgItemInt(Dialog, IDC_PORT, nullptr, FALSE);
      Log.Remember = IsDlgButtonChecked(Dialog, IDC_REMEMBER);
      for (int R = IDC_NEAR; R <= IDC_FAR; ++R)
        if (IsDlgButtonChecked(Dialog, R))
          Log.Distance = R;
      EndDialog(Dialog, IDOK);
    } else if (Id == IDCANCEL) {
      EndDialog(Dialog, IDCANCEL);
    }
    return TRUE;
  }
  case WM_HELP:
    // L points to a structure owned by the sender and valid during this message, so the context id
    // is copied out at once.
    Log.HelpContext = static_cast<DWORD>(reinterpret_cast<const HELPINFO *>(L)->dwContextId);
    return TRUE;
  default:
    return FALSE;
  }
}

class DialogTest : public ::testing::Test {
protected:
  HMODULE Module = nullptr;
  HWND Owner = nullptr;
  void SetUp() override {
    tavisk::user::test::testRoot();
    Module = LoadLibrary("Z:" USER_HELPER_DIR "/u_res.dll");
    ASSERT_NE(Module, nullptr) << GetLastError();
    WNDCLASS Class{};
    Class.lpfnWndProc = DefWindowProc;
    Class.lpszClassName = "DialogOwner";
    RegisterClass(&Class);
    Owner = CreateWindow("DialogOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 500,
                         400, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(Owner, nullptr);
    // Cleared last, so nothing logged by an earlier test survives into this one.
    Log = Seen{};
    uit::takeShownDialogs();
  }
  void TearDown() override {
    // Destroying the owner also destroys dialogs it still owns, such as one left by a failed
    // assertion, and this happens before their template module is unloaded.
    DestroyWindow(Owner);
    FreeLibrary(Module);
  }
};

} // namespace

TEST_F(DialogTest, TemplatesLayOutInDialogUnitsAndFocusTheFirstTabStop) {
  HWND Dialog = CreateDialogParam(Module, MAKEINTRESOURCE(IDD_ALL), Owner, allProc, 0);
  ASSERT_NE(Dialog, nullptr) << GetLastError();
  HWND Name = GetDlgItem(Dialog, IDC_NAME);
  ASSERT_NE(Name, nullptr);
  EXPECT_EQ(Log.InitFocus, Name) << "WM_INITDIALOG names the first tab stop";
  EXPECT_EQ(GetFocus(), Name) << "and it has the focus, as the procedure returned TRUE";
  EXPECT_EQ(SendMessage(Dialog, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));

  // Dialog units: 6 x 13 pixels per 4 x 8 units at 8 points.
  RECT Units{50, 6, 194, 18};
  // Horizontal values are scaled by 6/4 and vertical ones by 13/8, rounded to the nearest pixel:
  // 50 gives 75, 194 gives 291, 6 gives 9.75 and so 10, 18 gives 29.25 and so 29.
  ASSERT_TRUE(MapDialogRect(Dialog, &Units));
  EXPECT_EQ(Units.left, 75);
  EXPECT_EQ(Units.top, 10);
  EXPECT_EQ(Units.right, 291);
  EXPECT_EQ(Units.bottom, 29);
  RECT Placed;
  GetWindowRect(Name, &Placed);
  POINT Origin{0, 0};
  ClientToScreen(Dialog, &Origin);
  EXPECT_EQ(Placed.left - Origin.x, 75);
  EXPECT_EQ(Placed.top - Origin.y, 10);
  RECT Client;
  GetClientRect(Dialog, &Client);
  EXPECT_EQ(Client.right, 300);
  EXPECT_EQ(Client.bottom, 202);

  // Tab order is template order, over tab stops only.
  std::vector<int> Order;
  HWND At = Name;
  // Seven steps visit the six other stops and come back to the name field, which proves the wrap.
  // The radio group counts once, through IDC_NEAR, although IDC_MIDDLE is the checked one.
  for (int I = 0; I < 7; ++I) {
    At = GetNextDlgTabItem(Dialog, At, FALSE);
    Order.push_back(GetDlgCtrlID(At));
  }
  EXPECT_EQ(Order, (std::vector<int>{IDC_SECRET, IDC_PORT, IDC_REMEMBER, IDC_NEAR, IDOK, IDCANCEL,
                                     IDC_NAME}));
  EXPECT_EQ(GetNextDlgTabItem(Dialog, Name, TRUE), GetDlgItem(Dialog, IDCANCEL));
  EXPECT_EQ(GetNextDlgGroupItem(Dialog, GetDlgItem(Dialog, IDC_FAR), FALSE),
            GetDlgItem(Dialog, IDC_NEAR))
      << "a group wraps round";
  EXPECT_EQ(IsDlgButtonChecked(Dialog, IDC_MIDDLE), BST_CHECKED);

  // The item calls.
  EXPECT_TRUE(SetDlgItemInt(Dialog, IDC_PORT, 8080, FALSE));
  BOOL Translated = FALSE;
  EXPECT_EQ(GetDlgItemInt(Dialog, IDC_PORT, &Translated, FALSE), 8080u);
  EXPECT_TRUE(Translated);
  // Text set by the program bypasses the digits-only filter on typing. Translated is still TRUE
  // from the call before, so FALSE must come from this one.
  SetDlgItemText(Dialog, IDC_PORT, "12x");
  GetDlgItemInt(Dialog, IDC_PORT, &Translated, FALSE);
  EXPECT_FALSE(Translated);

  DestroyWindow(Dialog);
  // Zeroed so that the error checked below can come only from the GetDlgItem call on the dead
  // handle.
  SetLastError(0);
  EXPECT_EQ(GetDlgItem(Dialog, IDC_NAME), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(SetDlgItemText(Dialog, IDC_NAME, "x"));
  EXPECT_FALSE(EndDialog(Dialog, 1));
  EXPECT_FALSE(EndDialog(Owner, 1)) << "not a dialog";
}

TEST_F(DialogTest, AModalDialogIsDrivenThroughTheRouter) {
  bool OwnerWasDisabled = false;
  // Queued before DialogBoxParam, which runs it while the dialog is up. Capturing locals by
  // reference works because that call returns before they go out of scope.
  uit::queueDialogDriver(IDD_ALL, [&](HWND Dialog) {
    OwnerWasDisabled = !IsWindowEnabled(Owner);
    // The name takes eight bytes; the rest is refused with EN_MAXTEXT.
    ui::typeText("Alexander");
    ui::pressKey(VK_TAB);
    ui::typeText("pw");
    ui::pressKey(VK_TAB);
    ui::pressKey(VK_BACK);
    ui::pressKey(VK_BACK);
    // The backspaces have emptied the field and the letter is dropped, so the port reads 91.
    ui::typeText("9a1"); // a number field takes only digits
    ui::pressKey(VK_TAB);
    ui::pressKey(VK_SPACE); // checked
    ui::pressKey(VK_SPACE); // indeterminate
    ui::pressKey(VK_TAB);   // onto the chosen radio button of the group
    // WM_INITDIALOG chose IDC_MIDDLE, so one step down lands on IDC_FAR, the value expected in
    // Log.Distance.
    ui::pressKey(VK_DOWN);  // the next one, chosen
    // Enter presses the default button although a radio button has the focus; allProc then gets
    // IDOK and reads the fields.
    ui::pressKey(VK_RETURN);
  });
  const INT_PTR Result = DialogBoxParam(Module, MAKEINTRESOURCE(IDD_ALL), Owner, allProc, 0);
  EXPECT_EQ(Result, IDOK);
  EXPECT_TRUE(OwnerWasDisabled);
  EXPECT_TRUE(IsWindowEnabled(Owner)) << "enabled again afterwards";
  EXPECT_EQ(Log.Name, "Alexande");
  EXPECT_EQ(Log.Secret, "pw");
  EXPECT_EQ(Log.Port, 91u);
  EXPECT_EQ(Log.Remember, static_cast<UINT>(BST_INDETERMINATE));
  EXPECT_EQ(Log.Distance, IDC_FAR);
  // The name field's notifications, in the platform's order.
  std::vector<std::string> NameEvents;
  for (const std::string &E : Log.Events)
    if (E.rfind("1001:", 0) == 0)
      NameEvents.push_back(E);
  // Guards the fixed indexes below: entry 0 is the focus, 1 to 8 are the accepted letters, and 9
  // is the refused ninth letter of "Alexander".
  ASSERT_GE(NameEvents.size(), 10u);
  EXPECT_EQ(NameEvents.front(), "1001:setfocus");
  EXPECT_EQ(NameEvents[1], "1001:change");
  EXPECT_EQ(NameEvents[8], "1001:change") << "eight letters fit";
  EXPECT_EQ(NameEvents[9], "1001:maxtext");
  EXPECT_EQ(NameEvents.back(), "1001:killfocus");
  std::vector<uit::ShownDialog> Shown = uit::takeShownDialogs();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].TemplateId, IDD_ALL);
  EXPECT_EQ(Shown[0].Title, "Every control");
  EXPECT_EQ(Shown[0].Result, IDOK);
  EXPECT_FALSE(Shown[0].LeftOpen);
}

TEST_F(DialogTest, EscapeMnemonicsAndF1) {
  // This driver is matched by the dialog's title, where the other tests use the template id.
  uit::queueDialogDriver("Every control", [&](HWND Dialog) {
    ui::pressKey('R', ui::Alt); // the check box, by its mnemonic
    ui::pressKey('S', ui::Alt); // the label hands on to the secret field
    EXPECT_EQ(GetFocus(), GetDlgItem(Dialog, IDC_SECRET));
    ui::pressKey('N', ui::Alt);
    ui::pressKey(VK_F1);
    EXPECT_EQ(Log.HelpContext, 501u) << "the focused control's own help context";
    // Second press of the same mnemonic: the first one checked the box, this one moves it on to
    // indeterminate, as asserted below. It also takes the focus to a control with no help context,
    // so F1 falls back to the dialog's.
    ui::pressKey('R', ui::Alt);
    ui::pressKey(VK_F1);
    EXPECT_EQ(Log.HelpContext, 500u) << "the dialog's, for a control without one";
    EXPECT_EQ(IsDlgButtonChecked(Dialog, IDC_REMEMBER), static_cast<UINT>(BST_INDETERMINATE));
    ui::pressKey(VK_ESCAPE);
  });
  EXPECT_EQ(DialogBoxParam(Module, MAKEINTRESOURCE(IDD_ALL), Owner, allProc, 0), IDCANCEL);
}

// A child holding controls of its own (a property page in its sheet): Tab
// steps through its controls in place of stopping on it, and passes it by
// while it is hidden.
TEST_F(DialogTest, TabStepsIntoAShownControlParent) {
  std::vector<int> Forward, Backward, Hidden;
  uit::queueDialogDriver(IDD_ALL, [&](HWND Dialog) {
    // The page is not a tab stop itself. Being the newest child, it precedes the name field, so
    // Tab from Cancel wraps into the page first.
    HWND Page = CreateWindowEx(WS_EX_CONTROLPARENT, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 150, 300,
                               40, Dialog, nullptr, nullptr, nullptr);
    // A new window goes on top of its siblings: made last, it comes first.
    for (int Id : {2002, 2001})
      CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, (Id - 2001) * 100, 0, 90, 20,
                     Page, reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), nullptr, nullptr);
    SetFocus(GetDlgItem(Dialog, IDCANCEL));
    for (int I = 0; I < 3; ++I) {
      ui::pressKey(VK_TAB);
      Forward.push_back(GetDlgCtrlID(GetFocus()));
    }
    // Starts from the name field, where the forward steps ended, and retraces them to Cancel.
    for (int I = 0; I < 3; ++I) {
      ui::pressKey(VK_TAB, ui::Shift);
      Backward.push_back(GetDlgCtrlID(GetFocus()));
    }
    ShowWindow(Page, SW_HIDE);
    SetFocus(GetDlgItem(Dialog, IDCANCEL));
    ui::pressKey(VK_TAB);
    Hidden.push_back(GetDlgCtrlID(GetFocus()));
    // The driver has to end the dialog itself; one still open when its driver returns is ended
    // with IDABORT.
    EndDialog(Dialog, IDCANCEL);
  });
  DialogBoxParam(Module, MAKEINTRESOURCE(IDD_ALL), Owner, allProc, 0);
  EXPECT_EQ(Forward, (std::vector<int>{2001, 2002, IDC_NAME})) << "on from the last control, round";
  EXPECT_EQ(Backward, (std::vector<int>{2002, 2001, IDCANCEL}));
  EXPECT_EQ(Hidden, (std::vector<int>{IDC_NAME}));
}

TEST_F(DialogTest, WithoutADriverAnOwnedDialogIsCancelledAndALeftOneAborted) {
  EXPECT_EQ(DialogBoxParam(Module, MAKEINTRESOURCE(IDD_ALL), Owner, allProc, 0), IDCANCEL);
  EXPECT_NE(Log.InitFocus, nullptr) << "WM_INITDIALOG ran first";
  // An empty driver counts as a driver, so the dialog is not cancelled but found still open and
  // aborted.
  uit::queueDialogDriver(IDD_ALL, [](HWND) {});
  EXPECT_EQ(DialogBoxParam(Module, MAKEINTRESOURCE(IDD_ALL), Owner, allProc, 0), IDABORT);
  std::vector<uit::ShownDialog> Shown = uit::takeShownDialogs();
  ASSERT_EQ(Shown.size(), 2u);
  EXPECT_EQ(Shown[0].Result, IDCANCEL);
  EXPECT_TRUE(Shown[1].LeftOpen);
  EXPECT_EQ(Shown[1].Result, IDABORT);
}

TEST_F(DialogTest, MissingTemplatesAndClassesFailAndLeaveNothing) {
  SetLastError(0);
  // A modal dialog that cannot be created returns -1, which no button id used here can equal.
  EXPECT_EQ(DialogBoxParam(Module, MAKEINTRESOURCE(999), Owner, allProc, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(DialogBoxParam(Module, MAKEINTRESOURCE(IDD_BROKEN), Owner, allProc, 0), -1);
  EXPECT_EQ(FindWindow("#32770", "Broken"), nullptr) << "the half-made dialog is gone";
  EXPECT_EQ(FindWindow("Static", "Label"), nullptr);
  EXPECT_EQ(CreateDialogParam(Module, MAKEINTRESOURCE(IDD_BROKEN), Owner, allProc, 0), nullptr);
  // The modal attempts must not leave the owner disabled, or it would take no more input.
  EXPECT_TRUE(IsWindowEnabled(Owner));
}

// Runs each case through EM_REPLACESEL, which obeys the limit as typing does. The strings are
// UTF-8: "a" and two accented letters take 1 + 2 + 2 = 5 bytes, so under a limit of 4 the second
// accented letter is refused whole and 3 bytes remain.
TEST_F(DialogTest, EditLimitsCountBytesAndNeverCutACharacter) {
  HWND Dialog = CreateDialogParam(Module, MAKEINTRESOURCE(IDD_ALL), Owner, allProc, 0);
  ASSERT_NE(Dialog, nullptr);
  HWND Name = GetDlgItem(Dialog, IDC_NAME);
  struct Case {
    const char *What;
    int Limit;
    const char *Start;
    const char *Insert;
    bool SelectAll; // else the caret is at the end
    const char *Result;
    bool MaxText;
  };
  const Case Cases[] = {
      {"fits exactly", 5, "", "a\xC3\xA9\xC3\xA9", true, "a\xC3\xA9\xC3\xA9", false},
      {"one byte short: the last character stays out", 4, "", "a\xC3\xA9\xC3\xA9", true,
       "a\xC3\xA9", true},
      {"full: nothing more", 3, "abc", "\xC3\xBC", false, "abc", true},
      {"a selection replaced frees its room", 3, "abc", "xy", true, "xy", false},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    SetWindowText(Name, C.Start);
    SendMessage(Name, EM_LIMITTEXT, C.Limit, 0);
    SendMessage(Name, EM_SETSEL, C.SelectAll ? 0 : -1, -1);
    // Offset 3 is the end of "abc", the start text of the one case that does not select
    // everything; a case with a start text of another length needs its own offset.
    if (!C.SelectAll)
      SendMessage(Name, EM_SETSEL, 3, 3);
    // Cleared after the text, limit and selection are set, so that a maxtext entry can come only
    // from the insertion.
    Log.Events.clear();
    SendMessage(Name, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(C.Insert));
    char Text[32];
    GetWindowText(Name, Text, sizeof Text);
    EXPECT_STREQ(Text, C.Result);
    const bool Max = std::find(Log.Events.begin(), Log.Events.end(), "1001:maxtext") != Log.Events.end();
    EXPECT_EQ(Max, C.MaxText);
  }
  EXPECT_TRUE(SendMessage(Name, EM_GETMODIFY, 0, 0));
  // Starting at 9, a value outside the text, shows that EM_GETSEL wrote both. The field now holds
  // "xy" from the last case, where 1 and 2 are both character boundaries and come back unchanged.
  DWORD From = 9, To = 9;
  SendMessage(Name, EM_SETSEL, 1, 2); // inside the first character of nothing: snapped
  SendMessage(Name, EM_GETSEL, reinterpret_cast<WPARAM>(&From), reinterpret_cast<LPARAM>(&To));
  EXPECT_EQ(From, 1u);
  EXPECT_EQ(To, 2u);
  DestroyWindow(Dialog);
}

TEST_F(DialogTest, TheDialogRendersAsItsGolden) {
  HWND Dialog = CreateDialogParam(Module, MAKEINTRESOURCE(IDD_ALL), Owner, allProc, 0);
  ASSERT_NE(Dialog, nullptr);
  // Nine bytes, one more than the limit set in WM_INITDIALOG: EM_LIMITTEXT restrains what a user
  // enters, not text set by the program.
  SetDlgItemText(Dialog, IDC_NAME, "Alexander");
  SetDlgItemText(Dialog, IDC_SECRET, "secret");
  CheckDlgButton(Dialog, IDC_REMEMBER, BST_CHECKED);
  ShowWindow(Dialog, SW_SHOW);
  // The focus is part of the picture, so moving it to another control would change the render
  // compared with the stored image.
  SetFocus(GetDlgItem(Dialog, IDC_REMEMBER));
  std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Dialog);
  ASSERT_TRUE(Shot);
  EXPECT_TRUE(ui::matchesGolden(*Shot, USER_GOLDEN_DIR "/dialog_every_control.png", {8, 40}));
  DestroyWindow(Dialog);
}
