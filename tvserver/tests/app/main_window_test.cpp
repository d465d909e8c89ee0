// The main window and its dialogs, driven inside the server's own start-up
// sequence in this process: each test queues a driver for the main window
// (and for the dialogs it opens) and acts as a user would.
#include "tvserver/app/about_box.h"
#include "tvserver/app/app_state.h"
#include "tvserver/app/main_window.h"
#include "tvserver/app/password_dialog.h"
#include "tvserver/app/srv_app.h"
#include "tvserver/protocol/open_connections.h"
#include "tvserver/protocol/server_connections.h"
#include "tools/testing/temp_machine_root.h"
#include "tools/testing/ui/image_compare.h"

#include "platform/gdi/gdi.h"
#include "platform/kernel/testing.h"
#include "platform/net/net.h"
#include "platform/shell/help.h"
#include "platform/shell/testing.h"
#include "platform/user/render.h"
#include "platform/user/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace tvserver {
namespace {

using tavisk::user::testing::queueDialogDriver;
using tavisk::user::testing::takeShownDialogs;

// Dialog template numbers. queueDialogDriver() ties a driver to the dialog opened from a template,
// and opened() looks for the same numbers in the record of shown dialogs.
constexpr WORD MainTemplate = 102;
constexpr WORD PasswordTemplate = 130;
constexpr WORD NoticeTemplate = 140;
constexpr int LogList = 1000;
// The reply to a suspend query that refuses it; with no connection open the window replies TRUE
// instead.
constexpr LRESULT QueryDeny = 0x424D5144;

// Asks the system for an unused port by binding a throwaway socket to port zero and reading back
// the number it got. The socket is closed before returning, so the server can bind the number
// itself; nothing reserves it in between.
UINT freePort() {
  WSADATA Data;
  WSAStartup(0x0101, &Data);
  SOCKET Probe = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  int Length = sizeof Address;
  bind(Probe, reinterpret_cast<sockaddr *>(&Address), sizeof Address);
  getsockname(Probe, reinterpret_cast<sockaddr *>(&Address), &Length);
  closesocket(Probe);
  return ntohs(Address.sin_port);
}

// Handles what is queued for this thread, as the dialog's loop would.
void pump(HWND Dialog) {
  MSG M;
  // PeekMessage does not wait, so the loop ends as soon as the queue is empty. The null window
  // takes in messages for every window of this thread, not just Dialog.
  while (PeekMessage(&M, nullptr, 0, 0, PM_REMOVE)) {
    // PM_REMOVE has already taken the quit message off the queue. It is posted again so that the
    // loop that runs the window still sees it and ends.
    if (M.message == WM_QUIT) {
      PostQuitMessage(int(M.wParam));
      return;
    }
    // A message handled earlier in the loop may have destroyed the dialog, hence the IsWindow
    // check. IsDialogMessage dispatches what it accepts, so only what it declines is translated
    // and dispatched here.
    if (!IsWindow(Dialog) || !IsDialogMessage(Dialog, &M)) {
      TranslateMessage(&M);
      DispatchMessage(&M);
    }
  }
}

// Reads the list box from index 0 up, which is oldest line first. LB_GETTEXT is given no buffer
// size, so a line must fit in 511 characters and its closing zero.
std::vector<std::string> listLines(HWND Dialog) {
  HWND List = GetDlgItem(Dialog, LogList);
  std::vector<std::string> Lines;
  const int Count = int(SendMessage(List, LB_GETCOUNT, 0, 0));
  for (int I = 0; I < Count; ++I) {
    char Text[512] = "";
    SendMessage(List, LB_GETTEXT, WPARAM(I), reinterpret_cast<LPARAM>(Text));
    Lines.push_back(Text);
  }
  return Lines;
}

// The log lines without their time prefix "[YYYY/MM/DD HH:MM:SS] ".
std::string withoutTime(const std::string &Line) {
  // Cuts at the first "] ", so brackets later in the text survive. In "[2026/12/16 09:00:00] x" it
  // is found at 20 and the text starts at 22. A line without the prefix comes back whole.
  size_t End = Line.find("] ");
  return End == std::string::npos ? Line : Line.substr(End + 2);
}

// Counts the visible ones among the ten user icons, controls 1005 to 1014. IsWindowVisible also
// looks at the parents, so a hidden main window gives 0 whatever the icons' own state.
int shownIcons(HWND Dialog) {
  int Shown = 0;
  for (int Id = 1005; Id <= 1014; ++Id)
    Shown += IsWindowVisible(GetDlgItem(Dialog, Id)) ? 1 : 0;
  return Shown;
}

bool opened(const std::vector<tavisk::user::testing::ShownDialog> &Shown, WORD Template) {
  for (const auto &D : Shown)
    if (D.TemplateId == Template)
      return true;
  return false;
}

// Gives each test a channel table setting, a port and emptied records, and runs the whole server
// start inside the test's process. A test writes its registry values first, then calls run() with
// a driver, and checks afterwards what the driver noted and which dialogs were shown.
class MainWindow : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    setSuiteText("ChannelDB", "C:\\Vidmora\\CHANNEL.SDB");
    ::setenv("TAVISK_SERVER_PORT", std::to_string(freePort()).c_str(), 1);
    tavisk::kernel::resetMessageBoxes();
    tavisk::shell::testing::resetShellRecords();
    // The result is dropped on purpose: taking the record here keeps dialogs of an earlier test
    // out of what run() returns.
    takeShownDialogs();
  }

  // RegCreateKeyEx opens the key when it already exists, so a second call with the same name
  // simply replaces the value. The stored size counts the closing zero, as REG_SZ expects. A
  // failed ASSERT leaves only this helper, not the calling test.
  void setSuiteText(const char *Name, const std::string &Text) {
    HKEY Key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, SuiteKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                             &Key, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(Key, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Text.c_str()),
                  DWORD(Text.size() + 1));
    RegCloseKey(Key);
  }

  // Stored as an earlier version left it, which sets no restart flag.
  static void storePassword(const char *Plain) {
    // Most tests call this before run(): a start without a password opens the password notice, and
    // a test that stores none has to queue a driver for it.
    HKEY Key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, programMachineKey().c_str(), 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &Key, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(Key, "PassWord", 0, REG_SZ, reinterpret_cast<const BYTE *>(Plain),
                  DWORD(strlen(Plain) + 1));
    RegCloseKey(Key);
  }

  static void setProfile(const char *Name, int Value) {
    ASSERT_TRUE(writeProfileSetting(Name, Value));
  }

  // Runs the server with Driver acting inside its main window; the window
  // ends once the driver returns.
  std::vector<tavisk::user::testing::ShownDialog> run(std::function<void(HWND)> Driver) {
    // Driver is copied into the queued function. The pump comes first so that messages left over
    // from start-up are handled before the test looks at the window.
    queueDialogDriver(MainTemplate, [Driver](HWND Dialog) {
      pump(Dialog);
      Driver(Dialog);
    });
    CSrvApp App;
    // InitInstance returns only once the main window has ended, so the driver is finished and the
    // locals it wrote can be read after run().
    App.InitInstance("tvserver", false);
    App.ExitInstance();
    return takeShownDialogs();
  }

  // RegisterWindowMessage gives the same number for the same name to every caller, so these match
  // the numbers the server's window gets for these names.
  const UINT UpdateMessages = RegisterWindowMessage(UpdateMessagesRequest);
  const UINT TrayMessage = RegisterWindowMessage(TrayIconNotify);
  const UINT DenySuspend = RegisterWindowMessage(DenySuspendRequest);
};

TEST_F(MainWindow, KeepsTheNewestLinesOneTextLineEachWithTheNewestAtTheTop) {
  storePassword("secret");
  setProfile("MaxLogCount", 3);
  run([&](HWND Dialog) {
    for (const char *Text : {"line 1", "line 2", "line 3", "line 4", "line 5"})
      appendLog(Text);
    pump(Dialog);
    std::vector<std::string> Lines = listLines(Dialog);
    ASSERT_EQ(Lines.size(), 4u);
    for (size_t I = 0; I < Lines.size(); ++I)
      EXPECT_EQ(withoutTime(Lines[I]), "line " + std::to_string(I + 2));

    // Lines reach the list at most once per interval.
    tavisk::kernel::stepMonotonicClock(int64_t(CSrvDlg::LogIntervalMs) * 1000000);
    appendLog("two\r\nlines\nand one");
    pump(Dialog);
    // The CR LF pair and the single LF each become one space, and the entry stays a single list
    // line. The newest line is the last one, hence back().
    EXPECT_EQ(withoutTime(listLines(Dialog).back()), "two lines and one");
  });
}

// The list asks for the newest line at the top; the list box scrolls as far
// as its lines allow, so the newest line is always in view.
TEST_F(MainWindow, ScrollsToTheNewestLine) {
  storePassword("secret");
  run([&](HWND Dialog) {
    HWND List = GetDlgItem(Dialog, LogList);
    RECT Client{};
    GetClientRect(List, &Client);
    // Integer division leaves the number of whole rows the list can show.
    const int Rows = int(Client.bottom / SendMessage(List, LB_GETITEMHEIGHT, 0, 0));
    // One count that fits the list and one that does not. With 10 rows, 5 lines keep the top index
    // at 0, while 30 lines must scroll to 20, which puts the last line, index 29, on the bottom
    // row.
    for (int Count : {Rows / 2, Rows * 3}) {
      // Clearing first removes the previous round's lines and any from start-up, so the indexes
      // below count from zero.
      SendMessage(Dialog, WM_COMMAND, CSrvDlg::CommandClearLog, 0);
      for (int I = 0; I < Count; ++I)
        appendLog("line " + std::to_string(I));
      tavisk::kernel::stepMonotonicClock(int64_t(CSrvDlg::LogIntervalMs) * 1000000);
      pump(Dialog);
      EXPECT_EQ(SendMessage(List, LB_GETTOPINDEX, 0, 0), std::max(0, Count - Rows)) << Count;
    }
  });
}

TEST_F(MainWindow, TheScrollExtentFollowsTheWidestLineAndSurvivesClearing) {
  storePassword("secret");
  run([&](HWND Dialog) {
    HWND List = GetDlgItem(Dialog, LogList);
    const std::string Wide(120, 'W');
    // The widest line stands in the middle, so an extent taken from only the first or only the
    // last line would fail the check.
    appendLog("short");
    appendLog(Wide);
    appendLog("short again");
    pump(Dialog);

    // Measured as the window does: the whole line in the list's font.
    const std::string Widest = listLines(Dialog)[1];
    HDC Dc = GetDC(List);
    // A device context from GetDC starts with the default font. Without the list's own font
    // selected the measured width would not match. The old font goes back before the context is
    // released.
    HGDIOBJ Old = SelectObject(Dc, reinterpret_cast<HGDIOBJ>(SendMessage(List, WM_GETFONT, 0, 0)));
    SIZE Size{};
    GetTextExtentPoint32(Dc, Widest.c_str(), int(Widest.size()), &Size);
    SelectObject(Dc, Old);
    ReleaseDC(List, Dc);
    EXPECT_GT(Size.cx, 0);
    EXPECT_EQ(SendMessage(List, LB_GETHORIZONTALEXTENT, 0, 0), Size.cx);

    SendMessage(Dialog, WM_COMMAND, CSrvDlg::CommandClearLog, 0);
    EXPECT_EQ(SendMessage(List, LB_GETCOUNT, 0, 0), 0);
    // Clearing empties the list but leaves the extent at the widest line seen so far.
    EXPECT_EQ(SendMessage(List, LB_GETHORIZONTALEXTENT, 0, 0), Size.cx);
  });
}

TEST_F(MainWindow, ShowsOneIconPerUserUpToTen) {
  storePassword("secret");
  run([&](HWND Dialog) {
    EXPECT_EQ(shownIcons(Dialog), 0);
    // Eleven users are one more than there are icons. The two departures below must leave 9 icons:
    // the count went to 11 and only the display stops at 10. A count capped at 10 would leave 8.
    for (int User = 0; User < 11; ++User)
      userCountUp();
    pump(Dialog);
    EXPECT_EQ(shownIcons(Dialog), 10);
    userCountDown();
    userCountDown();
    pump(Dialog);
    EXPECT_EQ(shownIcons(Dialog), 9);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(Dialog, 1014)));
    // The user count belongs to the process, not to the window, so it is brought back to zero for
    // whatever runs next.
    while (loggedInUserCount() > 0)
      userCountDown();
  });
}

TEST_F(MainWindow, AnOpenConnectionRefusesSuspendWithOneNoticeAtATime) {
  storePassword("secret");
  auto Shown = run([&](HWND Dialog) {
    // With no connection open the suspend query is granted. This is the baseline for the refusals
    // below.
    EXPECT_EQ(SendMessage(Dialog, WM_POWERBROADCAST, 0, 0), TRUE);
    // A connection, not logged in.
    openConnectionAdded();
    // The notice, while open, sees a second suspend query come in.
    queueDialogDriver(applicationName(), [&](HWND Notice) {
      // This query arrives while the first notice is still open. It must be refused too, but
      // without a second notice, which the count after the run checks.
      EXPECT_EQ(SendMessage(Dialog, WM_POWERBROADCAST, 0, 0), QueryDeny);
      pump(Notice);
      SendMessage(Notice, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(SendMessage(Dialog, WM_POWERBROADCAST, 0, 0), QueryDeny);
    // Pumped before the connection is removed, so that whatever the refusal posted is handled
    // while the connection still counts as open.
    pump(Dialog);
    openConnectionRemoved();
  });
  // The notice has no template number, so it is recognised by template 0 together with the
  // application's name as its title.
  int Notices = 0;
  for (const auto &D : Shown)
    Notices += D.TemplateId == 0 && D.Title == applicationName() ? 1 : 0;
  EXPECT_EQ(Notices, 1);
}

TEST_F(MainWindow, QuittingForARestartAsksNothing) {
  storePassword("secret");
  // Should the quit question appear after all, it is answered No. The check after the run then
  // finds it among the shown boxes; the type mask strips the icon and default button bits before
  // comparing.
  tavisk::kernel::queueMessageBoxAnswer(IDNO);
  run([&](HWND Dialog) {
    setRestartFlag();
    SendMessage(Dialog, WM_COMMAND, IDCANCEL, 0);
  });
  for (const auto &Box : tavisk::kernel::takeShownMessageBoxes())
    EXPECT_NE(Box.Type & MB_TYPEMASK, UINT(MB_YESNO)) << Box.Text;
}

// The start without a password: what the notice's settings and buttons do.
TEST_F(MainWindow, TheNoticeFollowsItsSettingAndItsCheckBox) {
  struct Case {
    const char *Name;
    int Setting;      // "SetPasswordMessage", -1: unset
    bool CheckBox;    // 1009 checked before the button
    int Button;       // 0: the notice is not expected
    int SettingAfter; // -1: unset
    bool PasswordDialog;
  };
  const Case Cases[] = {
      {"setting 0 shows nothing", 0, false, 0, 0, false},
      {"checked, Cancel", -1, true, IDCANCEL, 0, false},
      {"clear, Cancel", -1, false, IDCANCEL, -1, false},
      {"checked, OK", -1, true, IDOK, 0, true},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    HKEY Key = nullptr;
    std::string Profile = std::string(SuiteKey) + "\\" + applicationName() + "\\Settings";
    // The cases share one registry, and "checked, Cancel" leaves a 0 behind that would suppress
    // the notice in the next case. The value is therefore deleted before each case. A key that
    // does not open yet has nothing to delete.
    if (RegOpenKeyEx(HKEY_CURRENT_USER, Profile.c_str(), 0, KEY_SET_VALUE, &Key) ==
        ERROR_SUCCESS) {
      RegDeleteValue(Key, "SetPasswordMessage");
      RegCloseKey(Key);
    }
    if (C.Setting >= 0)
      setProfile("SetPasswordMessage", C.Setting);
    if (C.Button)
      queueDialogDriver(NoticeTemplate, [&](HWND Notice) {
        // The box starts clear, so one click checks it. A checked box stores 0 with Cancel as well
        // as with OK; the button only decides whether the password dialog follows.
        if (C.CheckBox)
          SendMessage(GetDlgItem(Notice, CSrvPasswordNoticeDlg::DoNotShowAgainId), BM_CLICK, 0, 0);
        SendMessage(Notice, WM_COMMAND, WPARAM(C.Button), 0);
      });
    if (C.PasswordDialog)
      queueDialogDriver(PasswordTemplate,
                        [](HWND Password) { SendMessage(Password, WM_COMMAND, IDCANCEL, 0); });
    // The notice and the password dialog belong to the start itself, so the main window's driver
    // has nothing to do.
    auto Shown = run([](HWND) {});
    EXPECT_EQ(opened(Shown, NoticeTemplate), C.Button != 0);
    EXPECT_EQ(opened(Shown, PasswordTemplate), C.PasswordDialog);
    // The default of -1 tells an unset value from a stored 0.
    EXPECT_EQ(profileSetting("SetPasswordMessage", -1), C.SettingAfter);
  }
}

// Confirming the password dialog: what is stored and whether the program
// restarts for it.
TEST_F(MainWindow, ThePasswordDialogStoresOnlyAChangedPassword) {
  struct Case {
    const char *Name;
    const char *Before; // "": no password
    std::function<void(HWND Edit)> Edit;
    bool Restarts;
    const char *After;
  };
  auto SetText = [](const char *Text) {
    return [Text](HWND Edit) {
      SetWindowText(Edit, Text);
      // Text put in by SetWindowText does not count as the user's change, so the modify flag is
      // set by hand, as typing would set it.
      SendMessage(Edit, EM_SETMODIFY, TRUE, 0);
    };
  };
  // The restart flag stays set for the process: the case that restarts
  // comes last.
  const Case Cases[] = {
      {"untouched", "secret", [](HWND) {}, false, "secret"},
      {"typed the same", "secret", SetText("secret"), false, "secret"},
      {"emptied", "secret", SetText(""), true, ""},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    storePassword(C.Before);
    std::string Shown;
    // Starts as the wrong answer, so the check below fails if the dialog never opens. The empty
    // Shown does the same for the displayed text.
    BOOL Modified = TRUE;
    queueDialogDriver(PasswordTemplate, [&](HWND Dialog) {
      HWND Edit = GetDlgItem(Dialog, CSrvPasswordDlg::PasswordId);
      char Text[64] = "";
      GetWindowText(Edit, Text, sizeof Text);
      Shown = Text;
      Modified = BOOL(SendMessage(Edit, EM_GETMODIFY, 0, 0));
      C.Edit(Edit);
      SendMessage(Dialog, WM_COMMAND, IDOK, 0);
    });
    run([&](HWND Dialog) {
      SendMessage(Dialog, WM_COMMAND, CSrvDlg::CommandSetPassword, 0);
      pump(Dialog);
    });
    // Eight stars stand for the six letters of "secret", so the edit gives away neither the
    // password nor its length. Confirming them untouched must not store them as a password.
    EXPECT_EQ(Shown, "********");
    EXPECT_FALSE(Modified);
    EXPECT_EQ(restartFlag(), C.Restarts);
    // Only the presence of a key is compared, so After matters just for being empty or not.
    EXPECT_EQ(readServerKey().empty(), *C.After == 0);
  }
}

TEST_F(MainWindow, ThePasswordEditTakesSixteenBytesAndRefusesMore) {
  storePassword("secret");
  const std::string Key = readServerKey();
  bool StayedOpen = false;
  int Typed = 0;
  queueDialogDriver(PasswordTemplate, [&](HWND Dialog) {
    HWND Edit = GetDlgItem(Dialog, CSrvPasswordDlg::PasswordId);
    SetFocus(Edit);
    // Selects all the text, so the first typed character replaces what the edit was showing
    // instead of adding to it.
    SendMessage(Edit, EM_SETSEL, 0, -1);
    // Types the 17 letters 'a' to 'q'; the edit must stop at 16.
    for (int I = 0; I < 17; ++I)
      SendMessage(Edit, WM_CHAR, WPARAM('a' + I), 1);
    Typed = GetWindowTextLength(Edit);

    // A longer text set by another program is refused on OK.
    SetWindowText(Edit, "abcdefghijklmnopq");
    SendMessage(Edit, EM_SETMODIFY, TRUE, 0);
    SendMessage(Dialog, WM_COMMAND, IDOK, 0);
    // Noted before Cancel closes the dialog: a refused OK leaves it open with the focus in the
    // edit.
    StayedOpen = IsWindowVisible(Dialog) && GetFocus() == Edit;
    SendMessage(Dialog, WM_COMMAND, IDCANCEL, 0);
  });
  run([&](HWND Dialog) {
    SendMessage(Dialog, WM_COMMAND, CSrvDlg::CommandSetPassword, 0);
    pump(Dialog);
  });
  EXPECT_EQ(Typed, 16);
  EXPECT_TRUE(StayedOpen);
  EXPECT_EQ(readServerKey(), Key);
  EXPECT_FALSE(restartFlag());
}

TEST_F(MainWindow, TheStartWithLogonBoxWritesAndRemovesItsValue) {
  storePassword("secret");
  // The order matters: the second round finds the value the first one wrote, so it shows that
  // clearing the box removes it.
  for (bool Check : {true, false}) {
    SCOPED_TRACE(Check);
    // CheckDlgButton sets the box without notifying the dialog, so the choice can only take effect
    // when OK reads it. The password is left alone, so the box must work without a password
    // change.
    queueDialogDriver(PasswordTemplate, [&](HWND Dialog) {
      CheckDlgButton(Dialog, CSrvPasswordDlg::StartWithLogonId,
                     Check ? BST_CHECKED : BST_UNCHECKED);
      SendMessage(Dialog, WM_COMMAND, IDOK, 0);
    });
    run([&](HWND Dialog) {
      SendMessage(Dialog, WM_COMMAND, CSrvDlg::CommandSetPassword, 0);
      pump(Dialog);
    });
    EXPECT_EQ(CSrvPasswordDlg::startsWithLogon(), Check);
  }
}

TEST_F(MainWindow, TheLogBoxNotesANewPasswordWhenChecked) {
  const std::string Note = "The connection password was changed";
  struct Case {
    const char *Name;
    bool Check;
    const char *Typed; // null: the edit is left alone
    bool Noted;
  };
  // A changed password restarts the program and that flag stays for the
  // process: every case quits the same way.
  const Case Cases[] = {
      {"checked, unchanged", true, nullptr, false},
      {"not checked, changed", false, "first", false},
      {"checked, changed", true, "second", true},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    storePassword("secret");
    // Stays at -1 if the dialog never opens. The box must come up clear every time, also in the
    // last case, after the first one confirmed it checked.
    int ShownClear = -1;
    queueDialogDriver(PasswordTemplate, [&](HWND Dialog) {
      ShownClear = IsDlgButtonChecked(Dialog, CSrvPasswordDlg::LogChangeId) == BST_UNCHECKED;
      if (C.Typed) {
        HWND Edit = GetDlgItem(Dialog, CSrvPasswordDlg::PasswordId);
        SetWindowText(Edit, C.Typed);
        SendMessage(Edit, EM_SETMODIFY, TRUE, 0);
      }
      // Clicked as a person would.
      HWND Box = GetDlgItem(Dialog, CSrvPasswordDlg::LogChangeId);
      if (C.Check) {
        SendMessage(Box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
        SendMessage(Box, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
      }
      SendMessage(Dialog, WM_COMMAND, IDOK, 0);
    });
    std::vector<std::string> Lines;
    run([&](HWND Dialog) {
      SendMessage(Dialog, WM_COMMAND, CSrvDlg::CommandSetPassword, 0);
      pump(Dialog);
      // Sent rather than posted, so the window has handled the request before the list is read.
      SendMessage(Dialog, UpdateMessages, 0, 0);
      for (const std::string &Line : listLines(Dialog))
        Lines.push_back(withoutTime(Line));
    });
    EXPECT_EQ(ShownClear, 1);
    // Whole lines are compared, so the note must appear exactly once and with nothing added, such
    // as the password itself.
    EXPECT_EQ(std::count(Lines.begin(), Lines.end(), Note), C.Noted ? 1 : 0);
  }
}

TEST_F(MainWindow, HelpOpensEachWindowsTopicAndHidingClosesIt) {
  storePassword("secret");
  setSuiteText("helppath", "C:\\Vidmora\\tvserver.chm");
  queueDialogDriver(PasswordTemplate, [&](HWND Dialog) {
    // The key message is built by hand and passed straight to IsDialogMessage, as a message loop
    // would. It is aimed at the edit, yet the topic expected is that of the whole dialog.
    MSG F1{GetDlgItem(Dialog, CSrvPasswordDlg::PasswordId), WM_KEYDOWN, VK_F1, 0, 0, {}};
    IsDialogMessage(Dialog, &F1);
    SendMessage(Dialog, WM_COMMAND, IDCANCEL, 0);
  });
  run([&](HWND Dialog) {
    MSG F1{Dialog, WM_KEYDOWN, VK_F1, 0, 0, {}};
    IsDialogMessage(Dialog, &F1);
    SendMessage(Dialog, WM_COMMAND, CSrvDlg::CommandSetPassword, 0);
    pump(Dialog);
    // OK on the main window hides it, which must close the help windows. The expected calls follow
    // the driver's order: topic 9000 for the main window, 9101 for the password dialog, then the
    // close.
    SendMessage(Dialog, WM_COMMAND, IDOK, 0);
  });
  std::vector<std::pair<UINT, uint64_t>> Calls;
  // Only the HTML help calls are kept. The context of a close call is replaced by 0, so its value
  // plays no part in the comparison.
  for (const auto &Call : tavisk::shell::testing::takeHelpCalls())
    if (Call.Html)
      Calls.push_back({Call.Command, Call.Command == HH_CLOSE_ALL ? 0 : Call.Context});
  const std::vector<std::pair<UINT, uint64_t>> Expected = {
      {HH_HELP_CONTEXT, 9000}, {HH_HELP_CONTEXT, 9101}, {HH_CLOSE_ALL, 0}};
  EXPECT_EQ(Calls, Expected);
}

TEST_F(MainWindow, TheTrayDoubleClickRestoresAndOpensThePasswordDialog) {
  storePassword("secret");
  // 515 is the double click; 514 must leave the window minimised and open no dialog.
  for (LPARAM Click : {LPARAM(514), LPARAM(515)}) {
    SCOPED_TRACE(Click);
    bool Seen = false;
    if (Click == 515)
      queueDialogDriver(PasswordTemplate, [&](HWND Dialog) {
        Seen = IsWindow(Dialog);
        SendMessage(Dialog, WM_COMMAND, IDCANCEL, 0);
      });
    bool Visible = false;
    auto Shown = run([&](HWND Dialog) {
      ShowWindow(Dialog, SW_MINIMIZE);
      SendMessage(Dialog, TrayMessage, 0, Click);
      pump(Dialog);
      // A minimised window still counts as visible, so IsIconic is needed to tell whether it was
      // restored.
      Visible = IsWindowVisible(Dialog) && !IsIconic(Dialog);
    });
    EXPECT_EQ(Seen, Click == 515);
    EXPECT_EQ(Visible, Click == 515);
    EXPECT_EQ(opened(Shown, PasswordTemplate), Click == 515);
  }
}

TEST_F(MainWindow, ThePlayerVersionComesFromThePlayerFilesVersionBlock) {
  setSuiteText("InstalledPath", "Z:" TVSERVER_PLAYER_DIR "/");
  // The value is a list separated by semicolons, and the version is that of the first file.
  setSuiteText("NimbelPlayerPath", "nimbelplayer.so;second.so");
  EXPECT_EQ(readPlayerVersion(), "3.1.0.12");

  // The test program itself has no version block.
  char Own[MAX_PATH] = "";
  std::string Path(Own, GetModuleFileName(nullptr, Own, sizeof Own));
  const size_t Slash = Path.find_last_of("\\/");
  // The folder keeps its trailing separator, as in the first setting above.
  setSuiteText("InstalledPath", Path.substr(0, Slash + 1));
  setSuiteText("NimbelPlayerPath", Path.substr(Slash + 1));
  EXPECT_EQ(readPlayerVersion(), "");
  // A list that begins with a semicolon has an empty first name, and the result is an empty
  // version.
  setSuiteText("NimbelPlayerPath", ";nimbelplayer.so");
  EXPECT_EQ(readPlayerVersion(), "");
}

// The caption holds the computer's name: it is left out of the comparison.
void expectGolden(HWND Window, const char *Name) {
  std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Window);
  ASSERT_TRUE(Shot) << Name;
  RECT Frame{}, Client{};
  GetWindowRect(Window, &Frame);
  GetClientRect(Window, &Client);
  POINT Origin{0, 0};
  ClientToScreen(Window, &Origin);
  // Measured from the window's own corner, as the picture is, so it starts at zero and spans the
  // full width. Its height is the caption plus the frame and two pixels.
  const RECT Caption{0, 0, Frame.right - Frame.left,
                     GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME) + 2};
  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(
      *Shot, std::string(TVSERVER_GOLDEN_DIR "/") + Name + ".png", {8, 60}, {Caption}))
      << Name;
}

TEST_F(MainWindow, TheWindowsRenderAsTheirGoldens) {
  storePassword("secret");
  queueDialogDriver(PasswordTemplate, [](HWND Dialog) {
    expectGolden(Dialog, "password_dialog");
    SendMessage(Dialog, WM_COMMAND, IDCANCEL, 0);
  });
  queueDialogDriver(100, [](HWND Dialog) {
    expectGolden(Dialog, "about_box");
    SendMessage(Dialog, WM_COMMAND, IDOK, 0);
  });
  run([&](HWND Dialog) {
    HWND List = GetDlgItem(Dialog, LogList);
    // The lines go straight into the list box with fixed times. Lines from appendLog would carry
    // the current time and make every picture different.
    for (const char *Line : {"[2026/12/16 09:00:00] 127.0.0.2 connected.",
                             "[2026/12/16 09:00:01] 127.0.0.2 logged in.",
                             "[2026/12/16 09:05:12] Playing \"Evening news\"."})
      SendMessage(List, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Line));
    for (int User = 0; User < 3; ++User)
      userCountUp();
    pump(Dialog);
    // Taken before the two commands below open their dialogs, whose drivers were queued ahead of
    // the run.
    expectGolden(Dialog, "main_window");
    SendMessage(Dialog, WM_COMMAND, CSrvDlg::CommandSetPassword, 0);
    SendMessage(Dialog, WM_COMMAND, CSrvDlg::CommandAbout, 0);
    pump(Dialog);
    for (int User = 0; User < 3; ++User)
      userCountDown();
  });
}

TEST_F(MainWindow, TheMinimisedWindowRendersAsItsCaptionBarGolden) {
  storePassword("secret");
  std::optional<tavisk::ui::Image> Shot;
  RECT Title{};
  run([&](HWND Dialog) {
    // The test program has no resources of its own: the window gets the
    // icon the program's own resources hold, the same picture as the
    // resource library's.
    HICON Icon = LoadIcon(resourceLibrary(), MAKEINTRESOURCE(128));
    ASSERT_TRUE(Icon);
    SendMessage(Dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(Icon));
    // As the minimise box does.
    SendMessage(Dialog, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    pump(Dialog);
    EXPECT_TRUE(IsIconic(Dialog));
    RECT Frame{};
    GetWindowRect(Dialog, &Frame);
    EXPECT_EQ(Frame.right - Frame.left, GetSystemMetrics(SM_CXMINIMIZED));
    EXPECT_EQ(Frame.bottom - Frame.top, GetSystemMetrics(SM_CYMINIMIZED));
    // The title holds the computer's name: the part of the bar between the
    // icon and the buttons is left out of the comparison.
    const LONG IconRight = 3 + 1 + GetSystemMetrics(SM_CXSMICON);
    // Starts as an empty strip just right of the icon and grows one pixel at a time while the hit
    // test still reports the caption. It stops at the first button or at the frame's edge. The hit
    // test takes screen coordinates, so the window's position is added. With a 16 pixel icon the
    // strip starts at 20.
    Title = RECT{IconRight, 3, IconRight, Frame.bottom - Frame.top - 3};
    while (Title.right < Frame.right - Frame.left &&
           SendMessage(Dialog, WM_NCHITTEST, 0,
                       MAKELPARAM(Frame.left + Title.right, Frame.top + 12)) == HTCAPTION)
      ++Title.right;
    // The picture has to be taken before the restore below; it is compared after the run, when the
    // window is gone.
    Shot = tavisk::ui::renderWindow(Dialog);
    SendMessage(Dialog, WM_SYSCOMMAND, SC_RESTORE, 0);
    pump(Dialog);
    EXPECT_FALSE(IsIconic(Dialog));
  });
  ASSERT_TRUE(Shot);
  // Guards the mask itself: had the hit test failed at once, the strip would be empty and would
  // hide nothing.
  EXPECT_GT(Title.right - Title.left, 60) << "the title has room beside the buttons";
  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(
      *Shot, TVSERVER_GOLDEN_DIR "/main_window_minimised.png", {8, 20}, {Title}));
}

TEST_F(MainWindow, TheRestoredWindowsCaptionShowsItsIcon) {
  storePassword("secret");
  HICON Icon = LoadIcon(resourceLibrary(), MAKEINTRESOURCE(128));
  ASSERT_TRUE(Icon);
  // The icon as the caption should show it: small, on the caption colour.
  const int Side = GetSystemMetrics(SM_CXSMICON);
  HDC Dc = CreateCompatibleDC(nullptr);
  HBITMAP Bits = CreateBitmap(Side, Side, 1, 32, nullptr);
  HGDIOBJ Old = SelectObject(Dc, Bits);
  RECT All{0, 0, Side, Side};
  // The caption colour goes in first, because the icon's transparent pixels let the background
  // show through.
  FillRect(Dc, &All, GetSysColorBrush(COLOR_ACTIVECAPTION));
  DrawIconEx(Dc, 0, 0, Icon, Side, Side, 0, nullptr, DI_NORMAL);
  std::optional<tavisk::ui::Image> Shot;
  LRESULT OnIcon = HTNOWHERE;
  POINT At{};
  run([&](HWND Dialog) {
    SendMessage(Dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(Icon));
    SendMessage(Dialog, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    pump(Dialog);
    SendMessage(Dialog, WM_SYSCOMMAND, SC_RESTORE, 0);
    pump(Dialog);
    EXPECT_FALSE(IsIconic(Dialog));
    // The icon sits one pixel into the caption bar, inside the frame.
    RECT Frame{};
    GetWindowRect(Dialog, &Frame);
    const int Border = GetSystemMetrics(SM_CXFIXEDFRAME);
    // Centres the icon in the caption less its one-pixel line. With a caption of 19 and an icon of
    // 16, (19 - 1 - 16) / 2 puts it 1 pixel below the border.
    At = POINT{Border + 1, Border + (GetSystemMetrics(SM_CYCAPTION) - 1 - Side) / 2};
    OnIcon = SendMessage(Dialog, WM_NCHITTEST, 0, MAKELPARAM(Frame.left + At.x + 4, Frame.top + At.y + 4));
    Shot = tavisk::ui::renderWindow(Dialog);
  });
  ASSERT_TRUE(Shot);
  EXPECT_EQ(OnIcon, HTSYSMENU) << "the icon opens the system menu";
  // A COLORREF keeps red in its lowest byte, while the picture keeps blue there, so the channels
  // are swapped: RGB(1, 2, 3) is 0x030201 as a COLORREF and becomes 0x010203. The mask below drops
  // the picture's top byte, which holds no colour.
  auto pixel = [](COLORREF C) { return uint32_t(GetRValue(C)) << 16 | uint32_t(GetGValue(C)) << 8 | GetBValue(C); };
  int Differing = 0;
  for (int Y = 0; Y < Side; ++Y)
    for (int X = 0; X < Side; ++X)
      Differing += (Shot->at(At.x + X, At.y + Y) & 0xFFFFFFu) != pixel(GetPixel(Dc, X, Y));
  EXPECT_EQ(Differing, 0) << "the caption's icon at " << At.x << "," << At.y;
  // The bitmap must be out of the device context before it can be deleted, so the old one is
  // selected back first.
  SelectObject(Dc, Old);
  DeleteObject(Bits);
  DeleteDC(Dc);
}

TEST_F(MainWindow, TheNoticeRendersAsItsGolden) {
  // No password is stored here, and that is what makes the start open the notice. Cancel then lets
  // the start go on to the main window, whose driver does nothing.
  queueDialogDriver(NoticeTemplate, [](HWND Dialog) {
    expectGolden(Dialog, "password_notice");
    SendMessage(Dialog, WM_COMMAND, IDCANCEL, 0);
  });
  run([](HWND) {});
}

} // namespace
} // namespace tvserver
