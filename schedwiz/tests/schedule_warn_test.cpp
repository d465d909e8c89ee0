// The warning about other wake-up schedulers as shown: the groups of what
// was found, none hidden wrongly, and no dialog when nothing was found.
#include "schedwiz/tests/wizard_fixture.h"

#include "schedwiz/res/resource_ids.h"
#include "schedwiz/schedule_warn_dlg.h"

#include "common/registry_key.h"
#include "platform/user/render.h"
#include "platform/user/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace schedwiz::test {
namespace {

namespace uit = tavisk::user::testing;

// Each test sets up what can be found, through the registry and a scripted job, and then calls
// Show on the dialog. Show blocks while the dialog is open, so a driver is queued first; it
// inspects the controls and closes the dialog. When nothing is found, no driver is needed, and the
// list of shown dialogs must stay empty.
class ScriptedJob : public SchedulerProbe {
public:
  std::optional<ScheduledJob> FindJob(const std::string &) override { return Job; }
  bool ServiceRunning() override { return true; }
  std::optional<ScheduledJob> Job;
};

class ScheduleWarnDialog : public WizardMachine {
protected:
  void SetUp() override {
    WizardMachine::SetUp();
    if (HasFatalFailure())
      return;
    // The dialog's template and texts are loaded from this module; TearDown takes the setting back
    // before the base class cleans up.
    AfxSetResourceHandle(Texts);
    // Drops dialogs recorded earlier, since one test expects the list to be empty.
    uit::takeShownDialogs();
  }
  void TearDown() override {
    AfxSetResourceHandle(nullptr);
    WizardMachine::TearDown();
  }
  // Mode 0 switches the timer off; the date and time are written regardless.
  void setTimer(DWORD Mode, DWORD WeekFlag) {
    CRegistryKey Key;
    ASSERT_EQ(Key.Create(HKEY_CURRENT_USER, "Software\\Corvane Corporation\\Orvo Tappel\\Timer"), ERROR_SUCCESS);
    Key.WriteDword("TimerMode", Mode);
    Key.WriteDword("WeekFlag", WeekFlag);
    Key.WriteDword("Year", 2026);
    Key.WriteDword("Month", 3);
    Key.WriteDword("Day", 4);
    Key.WriteDword("Hour", 6);
    Key.WriteDword("Minute", 30);
  }
  static std::string text(HWND Dialog, int Id) {
    char Buffer[256] = "";
    GetDlgItemText(Dialog, Id, Buffer, sizeof Buffer);
    return Buffer;
  }
  // IsWindowVisible also needs the parent to be visible, so this only works while the dialog is on
  // screen.
  static bool shown(HWND Dialog, int Id) { return IsWindowVisible(GetDlgItem(Dialog, Id)); }
};

TEST_F(ScheduleWarnDialog, ShowsWhatWasFound) {
  auto Job = std::make_shared<ScriptedJob>();
  ScheduledJob Ready;
  Ready.Status = SchedTaskReady;
  Ready.HasNextRun = true;
  Ready.NextRun = WizTime{2026, 3, 5, 7, 0, 0};
  Job->Job = Ready;
  // 0x42 is bits 1 and 6, Monday and Saturday with Sunday in bit 0.
  setTimer(2, 0x42);
  // The expectations sit inside the driver, so a dialog that never opened would pass them
  // unnoticed without this flag.
  bool Ran = false;
  uit::queueDialogDriver(res::ScheduleWarnDialog, [&](HWND Dialog) {
    Ran = true;
    EXPECT_TRUE(shown(Dialog, res::WarnTimerLabel));
    EXPECT_EQ(text(Dialog, res::WarnTimerText), "Every Mon Sat 06:30");
    EXPECT_TRUE(shown(Dialog, res::WarnJobText));
    EXPECT_EQ(text(Dialog, res::WarnJobText), "2026/03/05 07:00");
    EXPECT_NE(SendDlgItemMessage(Dialog, res::WarnIcon, STM_GETICON, 0, 0), 0);
    if (const char *Out = std::getenv("SCHEDWIZ_WARN_SHOT"))
      tavisk::ui::renderWindowToPng(Dialog, Out);
    // Closes the dialog; Show would not return otherwise.
    SendMessage(Dialog, WM_COMMAND, IDOK, 0);
  });
  CScheduleWarnDlg Both(nullptr, Job);
  EXPECT_TRUE(Both.Show(true));
  EXPECT_TRUE(Ran);

  // The job alone: the timer's group is hidden.
  setTimer(0, 0);
  uit::queueDialogDriver(res::ScheduleWarnDialog, [&](HWND Dialog) {
    EXPECT_FALSE(shown(Dialog, res::WarnTimerLabel));
    EXPECT_FALSE(shown(Dialog, res::WarnTimerText));
    EXPECT_TRUE(shown(Dialog, res::WarnJobLabel));
    // Closed by its close box this time; Show still returns true, so the result tells that a
    // warning was shown and not how it was closed.
    SendMessage(Dialog, WM_CLOSE, 0, 0);
  });
  CScheduleWarnDlg JobOnly(nullptr, Job);
  EXPECT_TRUE(JobOnly.Show(true));
}

TEST_F(ScheduleWarnDialog, NothingFoundShowsNothing) {
  // This machine's scheduler: no job, service not running.
  setTimer(0, 0);
  // Given no probe, the dialog falls back on the machine's own scheduler.
  CScheduleWarnDlg Warning(nullptr);
  EXPECT_FALSE(Warning.Show(true));
  EXPECT_TRUE(uit::takeShownDialogs().empty());
}

} // namespace
} // namespace schedwiz::test
