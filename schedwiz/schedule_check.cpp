/*
 * Fills a ScheduleWarning from two independent sources: the timer's registry values and the job
 * that SchedulerProbe reports. CheckSchedulers runs both readers on one fresh warning, and each
 * writes only its own flag and text. The flags decide whether there is anything to warn about; a
 * text may be empty while its flag is set.
 */
#include "schedwiz/schedule_check.h"

#include "schedwiz/wizard_text.h"

#include "common/registry_key.h"

namespace schedwiz {

namespace {

constexpr const char *TimerKey = "Software\\Corvane Corporation\\Orvo Tappel\\Timer";
constexpr UINT EveryDayText = 3238, DaysText = 3239, MondayCaption = 3240, SundayCaption = 3246;
constexpr UINT TimeFormat = 3110, DateTimeFormat = 3111, JobFormat = 3122;

DWORD readDword(CRegistryKey &Key, const char *Name) {
  // Stays 0 if the read stores nothing, so an absent TimerMode counts as timer off.
  DWORD Value = 0;
  Key.ReadDword(Name, Value);
  return Value;
}

// The timer's days, Monday first and Sunday last.
std::string daysText(DWORD WeekFlag) {
  if (WeekFlag == 0)
    return {};
  if (WeekFlag == 127)
    return wizText(EveryDayText);
  std::string Text = wizText(DaysText);
  // Bit 0 is Sunday and bits 1 to 6 are Monday to Saturday: WeekFlag 3 gives caption 3240, then
  // 3246.
  for (int Bit = 1; Bit <= 6; ++Bit)
    if (WeekFlag & (1u << Bit))
      Text += wizText(MondayCaption + UINT(Bit - 1));
  if (WeekFlag & 1u)
    Text += wizText(SundayCaption);
  return Text + " ";
}

bool validTime(const WizTime &T) {
  return T.Month >= 1 && T.Month <= 12 && T.Day >= 1 && T.Day <= 31 && T.Hour < 24 && T.Minute < 60 &&
         T.Year >= 1601;
}

} // namespace

void ReadTimerSetting(ScheduleWarning &W) {
  CRegistryKey Key;
  if (Key.Open(HKEY_CURRENT_USER, TimerKey) != ERROR_SUCCESS)
    return;
  const DWORD Mode = readDword(Key, "TimerMode");
  if (Mode == 0) {
    W.TimerOn = false;
    W.TimerText.clear();
    return;
  }
  W.TimerOn = true;
  std::string Text = Mode == 2 ? daysText(readDword(Key, "WeekFlag")) : std::string();
  const WizTime T{int(readDword(Key, "Year")), int(readDword(Key, "Month")), int(readDword(Key, "Day")),
                  int(readDword(Key, "Hour")), int(readDword(Key, "Minute")), 0};
  // Values missing from the registry give month 0, which drops the time but keeps any days text.
  if (validTime(T))
    Text += formatWizTime(wizText(Mode == 1 ? DateTimeFormat : TimeFormat), T);
  W.TimerText = Text;
}

void ReadScheduledJob(ScheduleWarning &W, SchedulerProbe &Probe) {
  W.JobOn = false;
  W.JobText.clear();
  const std::optional<ScheduledJob> Job = Probe.FindJob(TimerJobName);
  if (!Job)
    return;
  W.JobOn = Job->HasNextRun && !(Job->Flags & TaskFlagDisabled);
  if (Job->Status != SchedTaskReady && Job->Status != SchedTaskRunning && Job->Status != SchedTaskHasNotRun)
    W.JobOn = false;
  if (!Probe.ServiceRunning())
    W.JobOn = false;
  // Independent of JobOn: a disabled job with a next run still gets its text.
  if (Job->HasNextRun)
    W.JobText = formatWizTime(wizText(JobFormat), Job->NextRun);
}

ScheduleWarning CheckSchedulers(SchedulerProbe &Probe) {
  ScheduleWarning W;
  ReadTimerSetting(W);
  ReadScheduledJob(W, Probe);
  return W;
}

} // namespace schedwiz
