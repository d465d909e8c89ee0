// The check behind the warning about other wake-up schedulers: the timer of
// the maker's timer setup program (its registry settings) and that
// program's job in the platform's task scheduler. This platform has no task
// scheduler or service manager; SchedulerProbe stands for them, and its
// default answers what such a machine has: no job, service not running.
// Tests script it.
#pragma once

#include "schedwiz/wiz_time.h"

#include <cstdint>
#include <optional>
#include <string>

namespace schedwiz {

// A task scheduler work item as the check reads it.
struct ScheduledJob {
  int32_t Status = 0;       // SCHED_S_TASK_* of the job
  uint32_t Flags = 0;       // TASK_FLAG_*
  bool HasNextRun = false;  // the next run time could be read
  WizTime NextRun;
};

inline constexpr int32_t SchedTaskReady = 0x00041300, SchedTaskRunning = 0x00041301,
                         SchedTaskHasNotRun = 0x00041305, SchedTaskDisabled = 0x00041302;
inline constexpr uint32_t TaskFlagDisabled = 0x4;
inline constexpr const char *TimerJobName = "Hourward.job";

class SchedulerProbe {
public:
  virtual ~SchedulerProbe() = default;
  // The work item of that name, or none.
  virtual std::optional<ScheduledJob> FindJob(const std::string &Name) { return std::nullopt; }
  // The scheduler service runs.
  virtual bool ServiceRunning() { return false; }
};

struct ScheduleWarning {
  bool TimerOn = false;
  std::string TimerText;
  bool JobOn = false;
  std::string JobText;
  bool any() const { return TimerOn || JobOn; }
};

// Reads the timer setup program's settings (HKEY_CURRENT_USER) into W.
void ReadTimerSetting(ScheduleWarning &W);
// Reads the job through the probe into W.
void ReadScheduledJob(ScheduleWarning &W, SchedulerProbe &Probe);
ScheduleWarning CheckSchedulers(SchedulerProbe &Probe);

} // namespace schedwiz
