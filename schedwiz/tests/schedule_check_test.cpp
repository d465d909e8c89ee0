// The check behind the warning about other wake-up schedulers: the timer
// setup program's registry modes and week flags as a table, and the task
// scheduler's job through a scripted stand-in.
#include "schedwiz/tests/wizard_fixture.h"

#include "schedwiz/schedule_check.h"

#include "common/registry_key.h"

#include <gtest/gtest.h>

namespace schedwiz::test {
namespace {

// Two sources feed one CheckSchedulers call: the timer settings, which setTimer writes to the
// registry, and the task scheduler, which is reached through the probe passed in. The timer test
// uses the plain probe, which finds no job, and the job test writes no timer settings, so each
// source is seen alone. The warning that comes back holds a flag and a text for each source.
class ScheduleCheckTest : public WizardMachine {
protected:
  void setTimer(DWORD Mode, DWORD WeekFlag) {
    CRegistryKey Key;
    ASSERT_EQ(Key.Create(HKEY_CURRENT_USER, "Software\\Corvane Corporation\\Orvo Tappel\\Timer"), ERROR_SUCCESS);
    Key.WriteDword("TimerMode", Mode);
    Key.WriteDword("WeekFlag", WeekFlag);
    // The same date and time go in for every mode, so differences in the text come from the mode
    // and the week flags alone.
    Key.WriteDword("Year", 2026);
    Key.WriteDword("Month", 3);
    Key.WriteDword("Day", 4);
    Key.WriteDword("Hour", 6);
    Key.WriteDword("Minute", 30);
  }
};

// The job the test scripts.
class ScriptedScheduler : public SchedulerProbe {
public:
  // Remembers the name it was asked for, so the test can check which job is looked up.
  std::optional<ScheduledJob> FindJob(const std::string &Name) override {
    Asked = Name;
    return Job;
  }
  bool ServiceRunning() override { return Running; }
  std::optional<ScheduledJob> Job;
  bool Running = true;
  std::string Asked;
};

TEST_F(ScheduleCheckTest, TimerModesAndWeekFlags) {
  SchedulerProbe Nothing;
  // Has to come before the first setTimer, while the registry holds no timer settings.
  EXPECT_FALSE(CheckSchedulers(Nothing).any()) << "no settings, no job";
  // Mode 1 shows the date and ignores the week flags. Mode 2 shows the days with Sunday in bit 0,
  // so 0x42, bits 1 and 6, is Monday and Saturday. Without day bits, and in mode 3, only the time
  // is left.
  struct Case {
    DWORD Mode, WeekFlag;
    bool On;
    const char *Text;
  } const Cases[] = {
      {0, 0x7F, false, ""},
      {1, 0x42, true, "2026/03/04 06:30"},
      {2, 0x42, true, "Every Mon Sat 06:30"},
      {2, 0x7F, true, "Every day 06:30"},
      {2, 0x01, true, "Every Sun 06:30"},
      {2, 0, true, "06:30"},
      {3, 0x42, true, "06:30"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Mode);
    SCOPED_TRACE(C.WeekFlag);
    setTimer(C.Mode, C.WeekFlag);
    const ScheduleWarning W = CheckSchedulers(Nothing);
    EXPECT_EQ(W.TimerOn, C.On);
    EXPECT_EQ(W.TimerText, C.Text);
    EXPECT_FALSE(W.JobOn) << "this platform has no scheduler job";
  }
}

TEST_F(ScheduleCheckTest, TheSchedulerJob) {
  ScriptedScheduler Scheduler;
  ScheduledJob Ready;
  Ready.Status = SchedTaskReady;
  Ready.HasNextRun = true;
  Ready.NextRun = WizTime{2026, 3, 5, 7, 0, 0};
  // A job counts only if the service runs, the job is not disabled by flag or by status, and a
  // next run is known. A job that has not run yet still counts.
  struct Case {
    const char *Name;
    std::optional<ScheduledJob> Job;
    bool Running, On;
  } const Cases[] = {
      {"no job", std::nullopt, true, false},
      {"job present", Ready, true, true},
      {"service stopped", Ready, false, false},
      {"disabled", ScheduledJob{SchedTaskReady, TaskFlagDisabled, true, Ready.NextRun}, true, false},
      {"no next run", ScheduledJob{SchedTaskReady, 0, false, {}}, true, false},
      {"has not run", ScheduledJob{SchedTaskHasNotRun, 0, true, Ready.NextRun}, true, true},
      {"disabled status", ScheduledJob{SchedTaskDisabled, 0, true, Ready.NextRun}, true, false},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    Scheduler.Job = C.Job;
    Scheduler.Running = C.Running;
    const ScheduleWarning W = CheckSchedulers(Scheduler);
    // The name is checked in the stopped-service case as well, so the job is looked up there too.
    EXPECT_EQ(Scheduler.Asked, "Hourward.job");
    EXPECT_EQ(W.JobOn, C.On);
    // With no timer settings, any() follows the job alone.
    EXPECT_EQ(W.any(), C.On);
    if (C.On) {
      EXPECT_EQ(W.JobText, "2026/03/05 07:00");
    }
  }
}

} // namespace
} // namespace schedwiz::test
