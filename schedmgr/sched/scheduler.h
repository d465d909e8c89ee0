// CScheduler: the manager window's two timers. The tick (timer 7, every
// second) keeps the tray current, rebuilds the task list after a database
// change and carries out the due tasks, at most one recording task per tick.
// The keep-awake step (timer 8, every 59 s) keeps the computer from idling
// into standby while a recording runs or is about to start.
//
// Runs on the window's thread. What it shows or arms goes through
// ManagerServices; the recording object is reached through IRecorder.
#pragma once

#include "schedmgr/log_file.h"
#include "schedmgr/sched/manager_services.h"
#include "schedmgr/sched/recorder.h"
#include "schedmgr/sched/task_list.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace schedmgr {

inline constexpr UINT ID_TIMER_SCHEDULE = 7;
inline constexpr UINT ID_TIMER_KEEPAWAKE = 8;
inline constexpr UINT ScheduleIntervalMs = 1000;
inline constexpr UINT KeepAwakeIntervalMs = 59000;

// Tray icons: the normal one and the second image of the blink.
inline constexpr UINT IconNormal = 129;
inline constexpr UINT IconBlink = 140;

// A reservation's recording is ended this long after its planned length
// by the monotonic clock, whatever the wall clock says.
inline constexpr int64_t OverrunMs = 60000;

// Input the keep-awake step and the start task inject.
enum class Injected { Shift, MouseMove, F13 };

class CScheduler {
public:
  CScheduler(CTaskList &Tasks, IRecorder &Recorder, ManagerServices &Services);

  // The window's WM_TIMER: 7 runs the tick, 8 the keep-awake step.
  void OnTimer(UINT Id);
  void Tick();
  void KeepAwake();

  // With false the idle flag drops; with true it is worked out.
  void UpdateIdle(bool Evaluate);
  // Time of the next task for the wake-up (a tape deletion 300 s early).
  std::optional<int64_t> NextTaskTime() const;

  // Database notices: the next tick rebuilds (and first removes old
  // reservations after a folder change).
  void requestRebuild() { RebuildPending = true; }
  void requestCleanup() { Cleanup = true; }

  bool initialised() const { return Initialised; }
  bool idle() const { return Idle; }
  const TaskEntry &currentTask() const { return Current; }
  // The window marks the current task stopped (7) or failed (255).
  void setCurrentKind(DWORD Kind) { Current.Kind = Kind; }
  DWORD newReserveID() const { return NewReserveID; }
  // Whether the last renewal's disk space was not secured; the window shows
  // the check at the end of the recording and clears it.
  bool renewWarning() const { return RenewWarning; }
  void clearRenewWarning() { RenewWarning = false; }
  // The task-list lock: held around the rebuild and the walk.
  std::recursive_mutex &taskLock() { return TaskLock; }

  // Where injected input goes; the real keyboard and mouse by default.
  std::function<void(Injected)> Inject;

private:
  void updateTray();
  void rebuild();
  void walk();
  // Kinds 1 to 7.
  void runTask(const TaskEntry &Entry, size_t Index, int64_t Now);
  void carryOut(const TaskEntry &Entry, size_t Index);
  void cancel(const TaskEntry &Entry, UINT Message);
  void retire(const TaskEntry &Entry);
  void showRecordingSoon(const TaskEntry &Entry);
  void renew(const TaskEntry &Entry);
  void endOverrun(int64_t Now);
  void tellDvdProgram();

  CTaskList &Tasks;
  IRecorder &Rec;
  ManagerServices &Services;
  CLogFile Log;
  std::recursive_mutex TaskLock;

  bool Initialised = false;
  bool RebuildPending = true;
  bool OverDub = true;
  bool Cleanup = false;
  bool Idle = false;
  TaskEntry Current;
  DWORD NewReserveID = 0;
  bool RenewWarning = false;
  bool Blink = false;
  std::string Tooltip;
};

} // namespace schedmgr
