// CTaskList: the stored reservations as a time-ordered list of small tasks
// that the scheduler tick carries out one by one (warnings 300 s and 180 s
// ahead, the renewal of a repeating reservation, stopping whatever records,
// the start, the end, and the deletion of tapes whose delete date has come).
// It also keeps the database clean: overlapping reservations, renewals,
// reservations whose start has passed, tapes of removed reservations.
//
// Not thread-safe: the manager's window calls it on its own thread under its
// task-list lock. Every database call goes out with the recording thread's
// registered window.
#pragma once

#include "schedmgr/log_file.h"
#include "schedmgr/sched/manager_services.h"
#include "schedmgr/sched/reserve.h"

#include "vaultdb/kavo_records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace schedmgr {

class CTaskList {
public:
  CTaskList(HWND DatabaseWindow, ManagerServices &Services);

  void setDatabaseWindow(HWND Window) { Db = Window; }
  HWND databaseWindow() const { return Db; }

  // -1 when the database could not be read; 1 when two start or two end
  // tasks still lie next to each other after the adjustment; else 0.
  int RebuildTaskList(bool WithOverDubCheck);
  void AddTapeDeleteTasks();
  void CheckOldReserveAndRemove(DWORD RecordingReserveID);

  // Reads one reservation (NowStatus 0); with Report, a failure is logged
  // and shown.
  bool GetReserve(DWORD ReserveID, CReserve &Out, bool Report);
  bool RemoveReserve(const TaskEntry &Entry);
  bool SetReserveDone(DWORD ReserveID);
  void RemoveTasksOf(DWORD ReserveID);
  bool UpdateTask(DWORD Kind, DWORD ReserveID, DWORD NewKind, int64_t NewTime);
  void SetStatus(DWORD Kind, DWORD ReserveID);

  void RenameRecordedTape(DWORD ReserveID);
  DWORD RenewRepeatingReserve(DWORD ReserveID);
  DWORD IsAreaGotten(DWORD ReserveID);
  DWORD RecheckArea(DWORD ReserveID);
  void MarkTapeNotRecorded(DWORD TapeID, const std::string &Reason);
  std::string DefaultTapeName(const ReserveInfo &Reservation);
  // The start of the occurrence after Start that is at least a minute ahead
  // of Now, keeping the local hour and minute.
  static int64_t NextOccurrence(int64_t Start, DWORD Mode, DWORD Mask, int64_t Now);

  // A reservation that is known to be missed (its start is past and its end
  // too near): memo 2005, status 9, reservation deleted.
  void EndAsMissed(DWORD ReserveID);

  DWORD CountPending() const;

  // The lists, read and edited by the tick.
  std::vector<TaskEntry> &tasks() { return Tasks; }
  const std::vector<TaskEntry> &tasks() const { return Tasks; }
  const std::vector<CReserve> &reserves() const { return Reserves; }
  CReserve *findReserve(DWORD ReserveID);
  void removeTask(size_t Index) { Tasks.erase(Tasks.begin() + Index); }
  void sortTasks();

  // Most reservations the database holds.
  static constexpr size_t MaxReserves = 800;
  // Memo texts are cut to this many characters.
  static constexpr size_t MemoLimit = 4096;

private:
  // Whether the recording of a reservation's tape began (and, as nothing
  // records it now, was cut off).
  bool recordingWasCut(DWORD TapeID);
  bool MakeReserve();
  // Fills Out from a database reservation; false (logged) when its tape or
  // cabinet cannot be read.
  bool ReserveToCReserve(const ReserveInfo &Info, CReserve &Out);
  uint16_t leadOf(const CReserve &Reserve);
  void CheckReserveOverDub();
  void RemoveOverDubReserve(DWORD ReserveID);
  void ExpandReserve(const CReserve &Reserve);
  bool AdjustAdjacentEnds();
  void sortReserves();

  // Repeats a database call while it reports a table lock time-out.
  template <class Call> DWORD retry(Call &&Do) {
    for (;;) {
      const DWORD Code = Do();
      if (Code != 9003)
        return Code;
      Log.LogId(6094);
      Sleep(1000);
    }
  }
  void logError(DWORD Code) const { Log.LogError(Code); }
  void errorNotice(UINT Id);
  std::string recordedName(int64_t Start, const std::string &Caption) const;

  HWND Db;
  ManagerServices &Services;
  CLogFile Log;
  std::vector<TaskEntry> Tasks;
  std::vector<CReserve> Reserves;
};

// Local calendar helpers of the task list.
KavoDateParts datePartsOf(int64_t Seconds);
// Weekday mask of the database's DayField (Sunday in bit 0) with Monday in
// bit 0 and Sunday in bit 6.
DWORD weekdayMaskOf(DWORD DayField);

} // namespace schedmgr
