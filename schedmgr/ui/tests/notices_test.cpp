// The small dialogs and the tray icon window driven by messages: the
// message dialog without duplicates, the recording-soon countdown on the
// moved clock, the disk-space check, the power settings, the standby
// question and the tray icon's clicks.
#include "schedmgr/rec_time.h"
#include "schedmgr/res/resource_ids.h"
#include "schedmgr/res_text.h"
#include "schedmgr/ui/main_list_model.h"
#include "schedmgr/ui/message_dlg.h"
#include "schedmgr/ui/rec_soon_dlg.h"
#include "schedmgr/ui/tests/fake_host.h"
#include "schedmgr/ui/tray_icon_wnd.h"

#include "common/registry_key.h"

#include "platform/kernel/testing.h"
#include "platform/shell/testing.h"
#include "platform/user/testing.h"

#include <gtest/gtest.h>

#include <string>

namespace schedmgr::ui::test {
namespace {

constexpr const char *RostrelKey = "Software\\Corvane Corporation\\Tavisk\\Rostrel";

// Moves the wall clock to Seconds (since 1970).
void setNow(int64_t Seconds) {
  tavisk::kernel::setTestClockFixed((Seconds + 11644473600LL) * 10000000LL);
}

std::string controlText(HWND Dialog, int Id) {
  char Text[512] = "";
  GetDlgItemText(Dialog, Id, Text, sizeof Text);
  return Text;
}

// A window of this process with that caption (other tests' processes may
// show the same dialogs at the same time).
// One walk over the top-level windows: a chain of FindWindowEx calls breaks
// off when another process's window it steps from closes meanwhile (the
// cases of this file run side by side and show the same dialogs).
HWND findDialog(const char *Caption, HWND After = nullptr) {
  struct Search {
    const char *Caption;
    HWND After;
    bool Passed;
    HWND Found;
  } S{Caption, After, After == nullptr, nullptr};
  EnumWindows(
      [](HWND Window, LPARAM Param) -> BOOL {
        Search &S = *reinterpret_cast<Search *>(Param);
        DWORD Process = 0;
        GetWindowThreadProcessId(Window, &Process);
        if (Process != GetCurrentProcessId())
          return TRUE;
        if (!S.Passed) {
          S.Passed = Window == S.After;
          return TRUE;
        }
        char Text[256] = {};
        GetWindowText(Window, Text, sizeof Text);
        if (std::string(Text) != S.Caption)
          return TRUE;
        S.Found = Window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&S));
  return S.Found;
}

using NoticeTest = DialogTest;

TEST_F(NoticeTest, TheSameMessageIsShownOnceAtATime) {
  FakeHost Host;
  ShowMessageDialog(Host, "Disk full", 32513, false);
  ShowMessageDialog(Host, "Disk full", 32513, false);
  ShowMessageDialog(Host, "Tuner gone", 32513, false);
  EXPECT_EQ(Host.noticeWindows().size(), 2u);

  HWND First = findDialog(resText(10000).c_str());
  ASSERT_NE(First, nullptr);
  HWND Second = findDialog(resText(10000).c_str(), First);
  ASSERT_NE(Second, nullptr);
  EXPECT_NE(GetWindowLongPtr(First, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  HWND DiskFull = controlText(First, res::MessageTextControl) == "Disk full" ? First : Second;
  SendMessage(DiskFull, WM_COMMAND, IDOK, 0);
  EXPECT_FALSE(IsWindow(DiskFull));
  EXPECT_EQ(Host.noticeWindows().size(), 1u);
  // Once closed, the same text shows again.
  ShowMessageDialog(Host, "Disk full", 32513, false);
  EXPECT_EQ(Host.noticeWindows().size(), 2u);
}

TEST_F(NoticeTest, AModalMessageWaitsAndLeavesTheListEmpty) {
  FakeHost Host;
  std::string Shown;
  tavisk::user::testing::queueDialogDriver(res::MessageDialog, [&](HWND Dialog) {
    Shown = controlText(Dialog, res::MessageTextControl);
    EXPECT_EQ(Host.noticeWindows().size(), 1u);
    SendMessage(Dialog, WM_CLOSE, 0, 0);
  });
  ShowMessageDialog(Host, "The power call was refused.", 32515, true);
  EXPECT_EQ(Shown, "The power call was refused.");
  EXPECT_EQ(Host.noticeWindows().size(), 0u);
  // Without a text the dialog shows its default.
  CMessageDlg Plain(Host);
  EXPECT_EQ(Plain.text(), resText(5000));
}

TEST_F(NoticeTest, TheRecordingSoonNoticeCountsDownAndClosesItself) {
  FakeHost Host;
  const int64_t Task = 1796137200;
  setNow(Task + 121);
  EXPECT_EQ(ShowRecSoon(Host, 0, Task), nullptr); // too late: nothing made

  for (int Kind : {0, 1, 2}) {
    setNow(Task + 30);
    Host.RecSoon = ShowRecSoon(Host, Kind, Task);
    ASSERT_NE(Host.RecSoon, nullptr);
    HWND Dialog = Host.RecSoon->m_hWnd;
    EXPECT_EQ(controlText(Dialog, res::CountdownControl), resFormat(305, {std::string("04:30")}));
    // Esc and the close box do nothing.
    SendMessage(Dialog, WM_COMMAND, IDCANCEL, 0);
    SendMessage(Dialog, WM_CLOSE, 0, 0);
    ASSERT_TRUE(IsWindow(Dialog));
    setNow(Task + 100);
    SendMessage(Dialog, WM_TIMER, CRecSoonDlg::CountdownTimer, 0);
    EXPECT_EQ(controlText(Dialog, res::CountdownControl), resFormat(305, {std::string("03:20")}));
    // The window moves the deadline of an open notice.
    SetRecSoonDeadline(Host.RecSoon, Task + 60);
    EXPECT_EQ(controlText(Dialog, res::CountdownControl), resFormat(305, {std::string("04:20")}));
    setNow(Task + 180);
    Host.Calls.clear();
    SendMessage(Dialog, WM_TIMER, CRecSoonDlg::CountdownTimer, 0);
    EXPECT_EQ(Host.Calls, std::vector<std::string>{"closeRecordingSoon"});
    EXPECT_FALSE(IsWindow(Dialog)) << Kind;
  }

  // OK closes it through the window, once.
  setNow(Task);
  Host.RecSoon = ShowRecSoon(Host, 1, Task);
  ASSERT_NE(Host.RecSoon, nullptr);
  HWND Dialog = Host.RecSoon->m_hWnd;
  Host.Calls.clear();
  SendMessage(Dialog, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(Host.Calls, std::vector<std::string>{"closeRecordingSoon"});
  EXPECT_FALSE(IsWindow(Dialog));
}

class ReserveCheckTest : public DialogTest {
protected:
  void SetUp() override {
    DialogTest::SetUp();
    Host.Reserves = {reservation(21, 0, Start, "Weekly film")};
    setNow(Start - 600);
    ASSERT_TRUE(ShowReserveCheck(Host, 21));
    Dialog = findDialog("Timer Recording: Disk Space");
    ASSERT_NE(Dialog, nullptr);
  }
  void click(int Id) { SendMessage(Dialog, WM_COMMAND, MAKEWPARAM(Id, BN_CLICKED), LPARAM(GetDlgItem(Dialog, Id))); }

  static constexpr int64_t Start = 1796137200;
  FakeHost Host;
  HWND Dialog = nullptr;
};

TEST_F(ReserveCheckTest, ShowsTheReservationAndClosesFiftySecondsBeforeItsStart) {
  EXPECT_EQ(controlText(Dialog, res::CheckChannelControl), "4ch Weekly film");
  // The notice has room for the whole dates.
  EXPECT_EQ(controlText(Dialog, res::CheckTimeControl),
            resTime(303, Host.Reserves[0].Start) + " - " + resTime(304, Host.Reserves[0].End));
  EXPECT_FALSE(ShowReserveCheck(Host, 22)); // not in the task list
  // Enter and Esc do nothing.
  SendMessage(Dialog, WM_COMMAND, IDOK, 0);
  SendMessage(Dialog, WM_COMMAND, IDCANCEL, 0);
  setNow(Start - 50);
  SendMessage(Dialog, WM_TIMER, 16, 0);
  ASSERT_TRUE(IsWindow(Dialog));
  setNow(Start - 49);
  SendMessage(Dialog, WM_TIMER, 16, 0);
  EXPECT_FALSE(IsWindow(Dialog));
}

TEST_F(ReserveCheckTest, CheckingAgainClosesOnlyWhenTheSpaceIsSecured) {
  click(res::RecheckButton);
  EXPECT_TRUE(IsWindow(Dialog));
  Host.RecheckAnswer = 1;
  click(res::RecheckButton);
  EXPECT_FALSE(IsWindow(Dialog));
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"recheckArea 21", "recheckArea 21"}));
  const auto Boxes = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Boxes.size(), 2u);
  EXPECT_EQ(Boxes[0].Text, resText(1004));
  EXPECT_EQ(Boxes[1].Text, resText(509));
  EXPECT_EQ(Boxes[1].Caption, resText(10000));
}

TEST_F(ReserveCheckTest, LeavingItAsksFirst) {
  tavisk::kernel::queueMessageBoxAnswer(IDNO);
  click(res::LeaveButton);
  EXPECT_TRUE(IsWindow(Dialog));
  tavisk::kernel::queueMessageBoxAnswer(IDYES);
  SendMessage(Dialog, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(Dialog));
}

TEST_F(ReserveCheckTest, TheDeadlineDuringAQuestionClosesAfterTheAnswer) {
  // The deadline passes while the user still reads the question.
  tavisk::kernel::setMessageBoxBackend([&](HWND, const char *, const char *, UINT) {
    setNow(Start - 10);
    SendMessage(Dialog, WM_TIMER, 16, 0);
    EXPECT_TRUE(IsWindow(Dialog));
    return IDNO;
  });
  click(res::LeaveButton);
  tavisk::kernel::setMessageBoxBackend({});
  EXPECT_FALSE(IsWindow(Dialog));
}

TEST_F(NoticeTest, PowerSettingsShowTheStoredModeAndKeepAHibernationChoice) {
  FakeHost Host;
  CRegistryKey Key;
  ASSERT_EQ(Key.Create(HKEY_CURRENT_USER, RostrelKey), ERROR_SUCCESS);
  Key.WriteDword("ShutDownMode", 1);
  bool SawStandby = false;
  tavisk::user::testing::queueDialogDriver(res::PowerActionDialog, [&](HWND Dialog) {
    SawStandby = IsDlgButtonChecked(Dialog, res::StandbyRadio) == BST_CHECKED;
    EXPECT_EQ(Host.PowerMode, 1); // taken at once
    SendMessage(Dialog, WM_COMMAND, MAKEWPARAM(res::HibernateRadio, BN_CLICKED),
                LPARAM(GetDlgItem(Dialog, res::HibernateRadio)));
    SendMessage(Dialog, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(RunPowerActionDialog(Host, true), IDOK);
  EXPECT_TRUE(SawStandby);
  EXPECT_EQ(Host.PowerMode, 0);
  // Nothing can wake the computer: warned, and the choice kept.
  auto Boxes = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, resText(520));
  EXPECT_EQ(Boxes[0].Type & MB_ICONMASK, UINT(MB_ICONWARNING));

  // With the wake-up library there is no warning; Cancel keeps what is stored.
  Key.WriteDword("ShutDownMode", 0);
  Host.WakeLibrary = true;
  tavisk::user::testing::queueDialogDriver(res::PowerActionDialog, [&](HWND Dialog) {
    EXPECT_EQ(IsDlgButtonChecked(Dialog, res::HibernateRadio), UINT(BST_CHECKED));
    SendMessage(Dialog, WM_COMMAND, MAKEWPARAM(res::StandbyRadio, BN_CLICKED),
                LPARAM(GetDlgItem(Dialog, res::StandbyRadio)));
    SendMessage(Dialog, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(RunPowerActionDialog(Host, true), IDCANCEL);
  EXPECT_EQ(Host.PowerMode, 0);
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
}

TEST_F(NoticeTest, ClearingTheStandbyQuestionSwitchesItOff) {
  FakeHost Host;
  ASSERT_TRUE(ShowStandbyDialog(Host));
  HWND Dialog = findDialog("Power Action");
  ASSERT_NE(Dialog, nullptr);
  EXPECT_EQ(IsDlgButtonChecked(Dialog, res::AskAgainCheck), UINT(BST_CHECKED));
  HWND Check = GetDlgItem(Dialog, res::AskAgainCheck);
  SendMessage(Check, BM_CLICK, 0, 0);
  SendMessage(Dialog, WM_COMMAND, IDOK, 0);
  EXPECT_FALSE(IsWindow(Dialog));
  EXPECT_EQ(Host.takeCommands(), std::vector<UINT>{ID_RM_POWER_ACTION});
  EXPECT_EQ(Host.StandbyDialogOn, 0);
  CRegistryKey Key;
  DWORD Value = 7;
  ASSERT_EQ(Key.Open(HKEY_CURRENT_USER, RostrelKey), ERROR_SUCCESS);
  ASSERT_EQ(Key.ReadDword("IsStandbyDlgOn", Value), ERROR_SUCCESS);
  EXPECT_EQ(Value, 0u);

  // Cancel runs no power action.
  ASSERT_TRUE(ShowStandbyDialog(Host));
  Dialog = findDialog("Power Action");
  SendMessage(Dialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_FALSE(IsWindow(Dialog));
  EXPECT_TRUE(Host.takeCommands().empty());
}

class CountingTray : public CTrayIconWnd {
public:
  int Single = 0, Double = 0, Right = 0;

protected:
  void OnTraySingleClick() override { ++Single; }
  void OnTrayDoubleClick() override { ++Double; }
  void OnTrayRightClick() override { ++Right; }
};

class TrayTest : public DialogTest {
protected:
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(Tray.CreateEx(0, nullptr, "Rostrel", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr));
  }
  void TearDown() override {
    Tray.DestroyWindow();
    DialogTest::TearDown();
  }
  void mouse(UINT Message, WPARAM Id = TrayIconId) { SendMessage(Tray, WM_TRAY_NOTIFY, Id, Message); }

  CountingTray Tray;
};

TEST_F(TrayTest, ADoubleClickNeverActsAsASingleClick) {
  mouse(WM_LBUTTONDOWN);
  mouse(WM_LBUTTONUP);
  mouse(WM_LBUTTONDBLCLK);
  mouse(WM_LBUTTONUP);
  pump();
  EXPECT_EQ(Tray.Double, 1);
  // The double-click timer was stopped: a late one finds nothing to do...
  EXPECT_EQ(Tray.Single, 0);

  // ...while a lone click acts once the double-click time has passed.
  mouse(WM_LBUTTONDOWN);
  mouse(WM_LBUTTONUP);
  pump();
  EXPECT_EQ(Tray.Single, 0);
  SendMessage(Tray, WM_TIMER, CTrayIconWnd::DoubleClickTimer, 0);
  pump();
  EXPECT_EQ(Tray.Single, 1);
  EXPECT_EQ(Tray.Double, 1);

  mouse(WM_RBUTTONUP);
  pump();
  EXPECT_EQ(Tray.Right, 1);
}

TEST_F(TrayTest, ClicksOfAnotherIconAreIgnored) {
  for (UINT Message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_RBUTTONUP})
    mouse(Message, 101);
  SendMessage(Tray, WM_TIMER, 99, 0);
  pump();
  EXPECT_EQ(Tray.Single + Tray.Double + Tray.Right, 0);
}

TEST_F(TrayTest, TheIconIsAddedModifiedAndRemoved) {
  HICON Normal = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(res::TrayIcon));
  HICON Blink = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(res::TrayRecordingIcon));
  ASSERT_TRUE(Tray.NotifyIcon(NIM_ADD, Normal, 703));
  auto Icons = tavisk::shell::trayIcons();
  ASSERT_EQ(Icons.size(), 1u);
  EXPECT_EQ(Icons[0].Id, TrayIconId);
  EXPECT_EQ(Icons[0].CallbackMessage, WM_TRAY_NOTIFY);
  EXPECT_EQ(Icons[0].Icon, uint64_t(uintptr_t(Normal)));
  EXPECT_EQ(Icons[0].Tip, resText(703));

  ASSERT_TRUE(Tray.NotifyIcon(NIM_MODIFY, Blink, std::string(200, 'x')));
  Icons = tavisk::shell::trayIcons();
  EXPECT_EQ(Icons[0].Icon, uint64_t(uintptr_t(Blink)));
  EXPECT_EQ(Icons[0].Tip, std::string(127, 'x'));

  // The same icon again is not sent again...
  ASSERT_TRUE(Tray.NotifyIcon(NIM_MODIFY, Blink, 702));
  EXPECT_EQ(tavisk::shell::trayIcons().at(0).Tip, resText(702));
  // ...except when the icon is added again after the tray host restarted.
  tavisk::shell::restartTrayHost();
  pump();
  ASSERT_TRUE(Tray.NotifyIcon(NIM_ADD, Blink, 703));
  EXPECT_EQ(tavisk::shell::trayIcons().at(0).Icon, uint64_t(uintptr_t(Blink)));

  ASSERT_TRUE(Tray.NotifyIcon(NIM_DELETE, nullptr, ""));
  EXPECT_TRUE(tavisk::shell::trayIcons().empty());
}

} // namespace
} // namespace schedmgr::ui::test
