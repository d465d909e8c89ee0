/*
 * Works through the timed task list: a schedule tick updates the tray icon, rebuilds the list when
 * asked and carries out due tasks on the recorder. Ticks do nothing until the recorder is ready,
 * and the first ready one only cleans up old reservations. walk relies on the list being in time
 * order; it carries out due tape deletions in a row but at most one recording task per tick,
 * through runTask. Current keeps the last start or end task carried out, so that an end can be
 * matched to its start. rebuild and walk take TaskLock one after the other, never nested.
 */
#include "schedmgr/sched/scheduler.h"

#include "schedmgr/rec_time.h"
#include "schedmgr/res_text.h"

#include "common/registry_key.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/user/user.h"
#include "vaultdb/vaultdb.h"

#include <atomic>

// The key the start task presses, which other programs of the maker watch
// for; the input layer names keys only up to F12.
#ifndef VK_F13
#define VK_F13 0x7C
#endif

namespace schedmgr {

namespace {

// Process-wide: the first step of an active period presses Shift, the later
// ones move the mouse by nothing.
std::atomic<uint8_t> KeepAwakeFlag{1};

void injectReal(Injected What) {
  switch (What) {
  case Injected::Shift:
    keybd_event(VK_SHIFT, 0, 0, 0);
    keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
    break;
  case Injected::MouseMove:
    mouse_event(MOUSEEVENTF_MOVE, 0, 0, 0, 0);
    break;
  case Injected::F13:
    keybd_event(VK_F13, 0, 0, 0);
    keybd_event(VK_F13, 0, KEYEVENTF_KEYUP, 0);
    break;
  }
}

// Relies on the numbering of TaskKind: 1 to 7 belong to a reservation, 8 deletes a tape.
bool isRecordingTask(DWORD Kind) { return Kind >= TASK_NOTICE_300 && Kind <= TASK_END; }

} // namespace

CScheduler::CScheduler(CTaskList &Tasks, IRecorder &Recorder, ManagerServices &Services)
    : Inject(injectReal), Tasks(Tasks), Rec(Recorder), Services(Services) {}

void CScheduler::OnTimer(UINT Id) {
  if (Id == ID_TIMER_KEEPAWAKE)
    KeepAwake();
  else if (Id == ID_TIMER_SCHEDULE)
    Tick();
}

void CScheduler::KeepAwake() {
  if (Rec.IsRecording() || Rec.IsReserveStarting()) {
    Inject(KeepAwakeFlag.load() ? Injected::Shift : Injected::MouseMove);
    KeepAwakeFlag.store(0);
    return;
  }
  KeepAwakeFlag.store(1);
}

void CScheduler::Tick() {
  if (!Initialised) {
    if (!Rec.IsReady())
      return;
    Services.addTrayIcon(IconNormal, resText(703));
    Rec.CancelPreStart();
    Tasks.CheckOldReserveAndRemove(0);
    Initialised = true;
    return;
  }
  updateTray();
  // Read before rebuild clears the flag, so the call after the walk still knows that a rebuild was
  // pending.
  const bool WasPending = RebuildPending;
  if (!RebuildPending && Rec.IsReady() && !Idle && !Rec.IsReserveStarting() && !Rec.IsReserveRecording())
    UpdateIdle(true);
  if (RebuildPending && Rec.IsReady())
    rebuild();
  {
    std::lock_guard Lock(TaskLock);
    walk();
  }
  if (WasPending)
    Rec.CancelPreStart();
  if (Rec.IsReady() && Rec.IsRequestedRecording())
    Rec.CheckRequestedEndTime();
}

void CScheduler::updateTray() {
  if (Rec.IsReserveRecording()) {
    Blink = !Blink;
    Tooltip = resText(702);
    Services.setTrayIcon(Blink ? IconBlink : IconNormal, Tooltip, true);
    return;
  }
  const DWORD Pending = Tasks.CountPending();
  const std::string Text = Pending > 0 ? resFormat(701, {int64_t(Pending)}) : resText(700);
  // After a reserved recording Tooltip still holds text 702, so a different text here also brings
  // the normal icon back.
  if (Text != Tooltip)
    Services.setTrayIcon(IconNormal, Text, true);
  Tooltip = Text;
}

void CScheduler::rebuild() {
  std::lock_guard Lock(TaskLock);
  // Cleared before the work, so a request raised during the calls below stays set for a later
  // tick.
  RebuildPending = false;
  if (Cleanup) {
    Rec.CancelPreStart();
    Tasks.CheckOldReserveAndRemove(Rec.IsReserveRecording() ? Current.ReserveID : 0);
    Cleanup = false;
    OverDub = true;
  }
  Tasks.RebuildTaskList(OverDub);
  OverDub = false;
  Tasks.AddTapeDeleteTasks();
  Services.armWakeUp(120);
  Services.refillMainList();
  Services.writeHaveReserve(Tasks.CountPending());
  UpdateIdle(true);
}

// With Evaluate false this only clears Idle. Otherwise Idle becomes true unless a reserved
// recording runs or is starting, the next reservation is close and already has a task carried out,
// or a tape deletion is near. Both loops judge by the first entry that matters and then stop, so
// they need their lists in time order.
void CScheduler::UpdateIdle(bool Evaluate) {
  if (!Evaluate) {
    Idle = false;
    return;
  }
  if (Rec.IsReserveRecording() || Rec.IsReserveStarting()) {
    Idle = false;
    return;
  }
  const int64_t Now = nowSeconds();
  bool NoticeStays = false;
  for (const CReserve &R : Tasks.reserves()) {
    if (R.Start <= Now)
      continue;
    if (R.Start - Now <= 300) {
      if (R.NowStatus != 0) {
        Idle = false;
        return;
      }
      // Nothing has been carried out for this reservation yet: the state may still be idle, but an
      // open recording-soon notice is left alone.
      NoticeStays = true;
    }
    break;
  }
  for (const TaskEntry &T : Tasks.tasks()) {
    if (T.Time <= Now && T.Kind == TASK_NONE)
      continue;
    // A deletion 299 s ahead clears Idle, one exactly 300 s ahead does not.
    if (T.Kind == TASK_DELETE_TAPE && T.Time - 300 < Now) {
      Idle = false;
      return;
    }
    break;
  }
  if (!NoticeStays)
    Services.closeRecordingSoon();
  Idle = true;
}

// A tape deletion is reported 300 s early, the same lead as in UpdateIdle, so the result can lie
// in the past: a deletion 100 s ahead gives a time 200 s ago. With no task ahead, the time of the
// last entry is returned.
std::optional<int64_t> CScheduler::NextTaskTime() const {
  const auto &List = Tasks.tasks();
  if (List.empty())
    return std::nullopt;
  const int64_t Now = nowSeconds();
  auto timeOf = [](const TaskEntry &T) { return T.Kind == TASK_DELETE_TAPE ? T.Time - 300 : T.Time; };
  for (const TaskEntry &T : List)
    if (T.Time > Now && T.Kind != TASK_NONE)
      return timeOf(T);
  return timeOf(List.back());
}

// runTask calls this before it acts on the recorder, so a task whose action fails is not run again
// on the next tick. Index must still be the place of Entry in the list.
void CScheduler::carryOut(const TaskEntry &Entry, size_t Index) {
  Tasks.SetStatus(Entry.Kind, Entry.ReserveID);
  Tasks.removeTask(Index);
}

void CScheduler::cancel(const TaskEntry &Entry, UINT Message) {
  Log.LogNotice(errorNoticeText(Message));
  Services.showErrorNotice(Message);
  retire(Entry);
}

void CScheduler::retire(const TaskEntry &Entry) {
  Tasks.SetStatus(ReserveCancelled, Entry.ReserveID);
  Tasks.SetReserveDone(Entry.ReserveID);
  Tasks.RemoveTasksOf(Entry.ReserveID);
  Tasks.RemoveReserve(Entry);
}

void CScheduler::walk() {
  const int64_t Now = nowSeconds();
  // Runs before the list is read, so an end task it sets to Now already counts as due in this
  // walk.
  endOverrun(Now);
  auto &List = Tasks.tasks();
  // Never advanced: each turn either removes the entry here, which brings the next one to this
  // place, or returns.
  size_t Index = 0;
  while (Index < List.size()) {
    // A copy, because the calls below remove entries from the list and a reference into it would
    // not stay valid.
    const TaskEntry Entry = List[Index];
    if (Entry.Time > Now)
      return;
    if (Entry.Kind == TASK_NONE) {
      Tasks.removeTask(Index);
      continue;
    }
    if (Entry.Kind == TASK_DELETE_TAPE) {
      Log.LogId(6042);
      Tasks.removeTask(Index);
      if (KavoDeleteTape(Tasks.databaseWindow(), Entry.TapeID, 1) == 0) {
        Log.LogId(6005);
      } else {
        Log.LogId(6032);
      }
      // Deletions due at the same second try the return to standby once.
      const bool SameNext =
          Index < List.size() && List[Index].Kind == TASK_DELETE_TAPE && List[Index].Time == Entry.Time;
      if (!SameNext)
        Services.tryReturnToStandby();
      continue;
    }
    if (isRecordingTask(Entry.Kind))
      runTask(Entry, Index, Now);
    // runTask may have removed several entries, so the walk stops here and other due tasks wait
    // for the next tick.
    return;
  }
}

void CScheduler::runTask(const TaskEntry &Entry, size_t Index, int64_t Now) {
  // An end task skips this check: at or past the end it must still run to stop the recording.
  if (Entry.Kind != TASK_END) {
    // The clock jumped (or the computer woke) so late that the recording
    // would last less than 10 s: it is missed, not started.
    const CReserve *R = Tasks.findReserve(Entry.ReserveID);
    if (R && R->End - Now < 10) {
      Log.LogId(6029);
      // A recording that already runs is left alone; only a prepared start is withdrawn.
      if (!Rec.IsRecording())
        Rec.CancelPreStart();
      Tasks.EndAsMissed(Entry.ReserveID);
      return;
    }
  }
  switch (Entry.Kind) {
  case TASK_NOTICE_300:
    carryOut(Entry, Index);
    // A notice carried out 120 s late or more is not shown: with a task time of 1000 it still
    // appears at 1119, but not at 1120.
    if (Now < Entry.Time + 120)
      showRecordingSoon(Entry);
    tellDvdProgram();
    Rec.NoticeReserveSoon();
    // Must follow showRecordingSoon, which opens a new notice only while Idle is set.
    UpdateIdle(false);
    return;
  case TASK_WARN_180:
    carryOut(Entry, Index);
    Rec.WarnReserveSoon();
    return;
  case TASK_RENEW:
    carryOut(Entry, Index);
    renew(Entry);
    return;
  case TASK_STOP_ANY:
    carryOut(Entry, Index);
    Rec.StopRecording();
    return;
  case TASK_PREPARE:
    carryOut(Entry, Index);
    if (Rec.PrepareReserveStart() == 0)
      cancel(Entry, 1016);
    return;
  case TASK_START:
    Inject(Injected::F13);
    carryOut(Entry, Index);
    // Set before the start is tried, so it names this reservation even when a viewer's recording
    // holds the start back. That is why the end task also asks IsReserveRecording.
    Current = Entry;
    if (Rec.IsRecording())
      return; // a viewer's recording still runs: the reservation waits at 6
    Log.LogId(6039);
    if (Rec.StartReserveRecording() == 1) {
      Log.LogId(6002);
    } else {
      Log.LogId(6029);
      cancel(Entry, 1000);
    }
    return;
  case TASK_END:
    // Together these conditions let an end stop only the recording that its own start began, not a
    // viewer's or another reservation's.
    if (Rec.IsRecording() && Rec.IsReserveRecording() && Current.Kind == TASK_START &&
        Current.ReserveID == Entry.ReserveID) {
      Log.LogId(6040);
      carryOut(Entry, Index);
      Current = Entry;
      // Asked again, because the recording thread can end the recording between the two questions.
      if (Rec.IsRecording()) {
        Rec.StopRecording();
        Log.LogId(6003);
      }
      return;
    }
    // No recording runs for it (its start found another recording, or the
    // recording ended another way): a failed end, so it never holds back
    // the tasks after it.
    Tasks.removeTask(Index);
    retire(Entry);
    return;
  }
}

// Compares the recorder's elapsed time with the planned length, so a changed wall clock cannot
// stretch a recording without limit. A reservation of 30 minutes gives 1800000 ms, and the end is
// forced once OverrunMs more have passed.
void CScheduler::endOverrun(int64_t Now) {
  if (Current.Kind != TASK_START || !Rec.IsReserveRecording())
    return;
  const CReserve *R = Tasks.findReserve(Current.ReserveID);
  if (!R)
    return;
  const int64_t PlannedMs = (R->End - R->Start) * 1000;
  if (int64_t(Rec.GetElapsedMs()) < PlannedMs + OverrunMs)
    return;
  // The wall clock was set back: end it now, by the monotonic clock.
  if (!Tasks.UpdateTask(TASK_END, Current.ReserveID, TASK_END, Now))
    Tasks.tasks().push_back({TASK_END, Now, Current.ReserveID, 0, R->Repeat});
  // walk stops at the first future entry, so the new end has to be sorted in ahead of those.
  Tasks.sortTasks();
}

void CScheduler::showRecordingSoon(const TaskEntry &Entry) {
  if (Services.recordingSoonOpen()) {
    Services.setRecordingSoonDeadline(Entry.Time);
    return;
  }
  if (!Idle)
    return;
  RecSoonKind Kind = RECSOON_PLAIN;
  const QualtabResult Hardware = QualtabGetHardwareNameCodeFromModel();
  // For codes 3 and 5 the recorder is not asked about the channel and the plain notice stays.
  if (Hardware != 3 && Hardware != 5)
    Kind = Rec.IsChannelAvailable(Rec.GetFirstReserveChannel()) ? RECSOON_CHANNEL_FREE : RECSOON_CHANNEL_IN_USE;
  Services.showRecordingSoon(Kind, Entry.Time);
}

// Checks the disk space of this occurrence and then creates the next one. If the space cannot be
// secured, only this occurrence is cancelled; the next is still created, and Kind carries the
// outcome to the end of the method.
void CScheduler::renew(const TaskEntry &Entry) {
  DWORD Kind = TASK_RENEW;
  Tasks.RenameRecordedTape(Entry.ReserveID);
  if (Tasks.IsAreaGotten(Entry.ReserveID) != 1) {
    Log.LogId(6043);
    if (Tasks.RecheckArea(Entry.ReserveID) != 1) {
      Log.LogNotice(errorNoticeText(1006));
      Services.showErrorNotice(1006);
      Kind = ReserveCancelled;
      Tasks.SetStatus(ReserveCancelled, Entry.ReserveID);
      Log.LogId(6033);
    } else {
      Log.LogId(6006);
    }
  }
  Log.LogId(6038);
  // Has to come before the removal below, since it names the old reservation by its ID.
  NewReserveID = Tasks.RenewRepeatingReserve(Entry.ReserveID);
  if (NewReserveID != 0) {
    Log.LogId(6001);
    if (Tasks.IsAreaGotten(NewReserveID) != 1)
      RenewWarning = true;
  } else {
    Log.LogId(6028);
    Log.LogNotice(errorNoticeText(1005));
    Services.showErrorNotice(1005);
  }
  if (Kind != ReserveCancelled)
    return; // the warning waits for the end of the recording
  Log.LogId(6049);
  Tasks.SetReserveDone(Entry.ReserveID);
  Tasks.RemoveTasksOf(Entry.ReserveID);
  Tasks.RemoveReserve(Entry);
  // No recording follows a cancelled occurrence, so the check is shown at once.
  if (RenewWarning) {
    Services.showReservationCheck(NewReserveID);
    RenewWarning = false;
  }
}

// The receiving program leaves its window handle in the registry; without the key, the value or a
// handle other than 0, nothing is sent. PostMessage does not wait for the receiver, so a busy
// program cannot hold up the tick.
void CScheduler::tellDvdProgram() {
  CRegistryKey Key;
  if (Key.Open(HKEY_CURRENT_USER, "Software\\Corvane Corporation\\Pixgrove\\DVD") != 0)
    return;
  DWORD Window = 0;
  if (Key.ReadDword("hwnd", Window) != 0 || Window == 0)
    return;
  PostMessage(HWND(uintptr_t(Window)), RegisterWindowMessage("QvxRecordingStartMessage"), 0, 0);
}

} // namespace schedmgr
