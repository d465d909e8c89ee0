// Building the two lists: reading the reservations, expanding them into
// tasks, sorting, and the adjustment of back-to-back recordings.
#include "schedmgr/sched/task_list.h"

#include "schedmgr/rec_time.h"
#include "schedmgr/res_text.h"

#include "lookup/qualtab/qualtab.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace schedmgr {

namespace {

// Seconds before the start at which each kind runs (kinds 1 to 6).
constexpr int64_t KindOffset[] = {0, 300, 180, 0, 15, 10, 5};

// The free calls need the database window as well as the record, so each deleter carries it. Held
// in a unique_ptr, a record is given back on every early return of the readers below.
struct ReserveDeleter {
  HWND Window;
  void operator()(ReserveInfo *Info) const { KavoFreeReserve(Window, Info); }
};
struct TapeDeleter {
  HWND Window;
  void operator()(TapeInfo *Info) const { KavoFreeTape(Window, Info); }
};
struct TapelibDeleter {
  HWND Window;
  void operator()(TapelibInfo *Info) const { KavoFreeTapelib(Window, Info); }
};

// The database's seconds are dropped: a reservation starts on its minute.
int64_t minuteOf(const KavoDateParts &Parts) {
  KavoDateParts Whole = Parts;
  Whole.Second = 0;
  return localPartsToSeconds(Whole);
}

// Shell sort with halving gaps. An element moves past its neighbour a gap
// further on unless its time is strictly smaller, so equal times change
// places: the order the scheduler's adjustments were worked out for.
template <class T, class Key> void shellSort(std::vector<T> &Items, Key TimeOf) {
  // Signed indices let J run below zero and end the inner loop. The gaps for five items are 2 and
  // 1; with none or one item the first gap is 0 and nothing runs.
  const ptrdiff_t N = ptrdiff_t(Items.size());
  for (ptrdiff_t Gap = N / 2; Gap > 0; Gap /= 2)
    for (ptrdiff_t I = Gap; I < N; ++I)
      for (ptrdiff_t J = I - Gap; J >= 0 && !(TimeOf(Items[J]) < TimeOf(Items[J + Gap])); J -= Gap)
        std::swap(Items[J], Items[J + Gap]);
}

} // namespace

// Cuts a time to its whole minute.
KavoDateParts datePartsOf(int64_t Seconds) {
  const SYSTEMTIME T = localTimeOf(Seconds);
  KavoDateParts P{};
  P.Year = T.wYear;
  P.Month = uint8_t(T.wMonth);
  P.Day = uint8_t(T.wDay);
  P.Hour = uint8_t(T.wHour);
  P.Minute = uint8_t(T.wMinute);
  P.Second = 0;
  return P;
}

// Bits 1 to 6 move down one place and bit 0 goes round to bit 6; higher bits are dropped. Saturday
// and Sunday, 0x41, become 0x20 | 0x40 = 0x60.
DWORD weekdayMaskOf(DWORD DayField) {
  return ((DayField >> 1) & 0x3F) | ((DayField & 1) << 6);
}

CTaskList::CTaskList(HWND DatabaseWindow, ManagerServices &Services) : Db(DatabaseWindow), Services(Services) {}

void CTaskList::errorNotice(UINT Id) {
  Log.LogNotice(errorNoticeText(Id));
  Services.showErrorNotice(Id);
}

// The pointer leads into Reserves, so adding, erasing or sorting reservations makes it stale. An
// entry that RemoveReserve has marked is no longer found under its old ID.
CReserve *CTaskList::findReserve(DWORD ReserveID) {
  for (CReserve &R : Reserves)
    if (R.dwReserveID == ReserveID)
      return &R;
  return nullptr;
}

void CTaskList::sortTasks() {
  shellSort(Tasks, [](const TaskEntry &E) { return E.Time; });
}

void CTaskList::sortReserves() {
  shellSort(Reserves, [](const CReserve &R) { return R.Start; });
}

// Seconds before the start at which a repeating reservation is renewed, growing with the disk
// space its recording needs. 4096 MiB gives 20 + 10 = 30 s; from 16384 MiB on the cap of 60 s
// holds. If the space cannot be worked out, the size counts as 0 and the lead is 20 s.
uint16_t CTaskList::leadOf(const CReserve &Reserve) {
  if (Reserve.Repeat == REPEAT_ONCE)
    return 0;
  const int64_t LengthMs = (Reserve.End - Reserve.Start) * 1000 + 10000;
  const QualtabResult Quality = QualtabMQtoTQ(QualtabTQtoMQ(int(Reserve.Quality)));
  ULONGLONG Movie = 0, Index = 0;
  uint32_t Mebibytes = 0;
  const DWORD Code = LengthMs > 0 ? KavoCalcDiskSpaceFromTime(Db, DWORD(LengthMs), DWORD(Quality), &Movie, &Index) : 1003;
  if (Code != 0)
    logError(Code);
  else
    Mebibytes = uint32_t((Movie + Index) >> 10) / 1024;
  const double Lead = 20.0 + Mebibytes / 409.6;
  return uint16_t(std::min(60.0, std::floor(Lead)));
}

// On false, Out may be partly filled and must not be used.
bool CTaskList::ReserveToCReserve(const ReserveInfo &Info, CReserve &Out) {
  Out = CReserve{};
  Out.Start = minuteOf(Info.StartDate);
  Out.End = minuteOf(Info.EndDate);
  // A date that is no calendar date (a damaged record) would make every
  // task due at once, and the over-dub check would take it for a
  // reservation overlapping the others.
  if (Out.Start < 0 || Out.End <= Out.Start) {
    Log.LogText(formatText("reservation %u has no valid times", {int64_t(Info.YoyakuID)}));
    return false;
  }
  Out.Repeat = Info.ReserveType == 2 ? REPEAT_WEEKDAYS : REPEAT_ONCE;
  if (Out.Repeat == REPEAT_WEEKDAYS) {
    Out.WeekdayMask = weekdayMaskOf(Info.DayField);
    // All seven days chosen is the same as daily, so the mask is no longer needed.
    if (Out.WeekdayMask == 0x7F) {
      Out.Repeat = REPEAT_DAILY;
      Out.WeekdayMask = 0;
    }
  }
  TapeInfo *RawTape = nullptr;
  if (DWORD Code = retry([&] { return KavoGetTapeInfo(Db, Info.TapeID, &RawTape); })) {
    logError(Code);
    Log.LogId(6061);
    return false;
  }
  std::unique_ptr<TapeInfo, TapeDeleter> Tape(RawTape, TapeDeleter{Db});
  Out.TapeID = Tape->ID;
  Out.TapeName = Tape->Name ? Tape->Name : "";
  Out.Quality = Tape->Quality;
  Out.Caption = Tape->Caption ? Tape->Caption : "";
  Out.Channel = Tape->Channel;
  Out.Memo = Tape->Memo ? Tape->Memo : "";
  TapelibInfo *RawCabinet = nullptr;
  if (DWORD Code = retry([&] { return KavoGetTapelibInfo(Db, Tape->libID, &RawCabinet); })) {
    logError(Code);
    Log.LogId(6061);
    return false;
  }
  std::unique_ptr<TapelibInfo, TapelibDeleter> Cabinet(RawCabinet, TapelibDeleter{Db});
  Out.CabinetName = Cabinet->TapelibName ? Cabinet->TapelibName : "";
  Out.dwReserveID = Info.YoyakuID;
  Out.FolderID = Info.FolderID;
  Out.NowStatus = 0;
  // Has to come last: leadOf works from the start, end, repeat mode and quality set above.
  Out.Lead = leadOf(Out);
  return true;
}

// Report governs only what is added here. ReserveToCReserve logs its own failures either way, and
// the notice on screen follows a failed conversion, not a failed read.
bool CTaskList::GetReserve(DWORD ReserveID, CReserve &Out, bool Report) {
  ReserveInfo *Raw = nullptr;
  if (DWORD Code = retry([&] { return KavoGetReserveInfo(Db, ReserveID, &Raw); })) {
    if (Report) {
      Log.LogId(6060);
      logError(Code);
    }
    return false;
  }
  std::unique_ptr<ReserveInfo, ReserveDeleter> Info(Raw, ReserveDeleter{Db});
  if (!ReserveToCReserve(*Info, Out)) {
    if (Report)
      errorNotice(3000);
    return false;
  }
  return true;
}

// Returns false only when the first ID cannot be read. A read that fails later ends the walk but
// keeps what was gathered, and the result is still true.
bool CTaskList::MakeReserve() {
  // Reservations in progress keep their place and their progress.
  std::erase_if(Reserves, [](const CReserve &R) { return R.NowStatus == 0; });
  // This drops the tape deletions too, so AddTapeDeleteTasks has to run again after each rebuild.
  Tasks.clear();
  DWORD Id = 0;
  if (DWORD Code = retry([&] { return KavoFirstReserve(Db, &Id, nullptr); })) {
    Log.LogId(6060);
    logError(Code);
    return false;
  }
  if (Id == 0) {
    Log.LogId(6086);
    return true;
  }
  // Every reservation the database holds is scheduled; it holds at most
  // MaxReserves, so the walk is bounded by that as well.
  for (size_t Count = 0; Id != 0 && Count < MaxReserves; ++Count) {
    ReserveInfo *Raw = nullptr;
    if (DWORD Code = retry([&] { return KavoGetReserveInfo(Db, Id, &Raw); })) {
      Log.LogId(6060);
      logError(Code);
      return true;
    }
    std::unique_ptr<ReserveInfo, ReserveDeleter> Info(Raw, ReserveDeleter{Db});
    Log.LogText(formatText("ReserveCtrl::MakeReserve ReserveID %d TapeID %d",
                           {int64_t(Info->YoyakuID), int64_t(Info->TapeID)}));
    // A fresh scratch record for each reservation: one that cannot be read
    // is skipped, never scheduled with another reservation's data.
    CReserve Scratch;
    if (!ReserveToCReserve(*Info, Scratch)) {
      Log.LogId(6062);
      errorNotice(3000);
    } else if (Info->Status != 9) {
      if (CReserve *Known = findReserve(Info->YoyakuID)) {
        // If only the first warning has run and the start has since moved, progress goes back to 0
        // and the warning is given again for the new time. Later stages are kept, so their steps
        // are not repeated.
        const DWORD Status = Known->NowStatus == 1 && Known->Start != Scratch.Start ? 0 : Known->NowStatus;
        *Known = Scratch;
        Known->NowStatus = Status;
      } else {
        Reserves.push_back(Scratch);
      }
    }
    const DWORD Was = Id;
    Info.reset();
    if (retry([&] { return KavoNextReserve(Db, &Id, Was); }) != 0)
      break;
  }
  return true;
}

// Adds the tasks still ahead, beginning after the last kind carried out. A fresh repeating
// reservation from 36000 to 37800 with a lead of 30 gets tasks at 35700, 35820, 35970 (renewal),
// 35985, 35990, 35995 and 37800.
void CTaskList::ExpandReserve(const CReserve &R) {
  if (R.NowStatus == TASK_END || R.NowStatus == ReserveCancelled || R.dwReserveID == ReserveDeletedID)
    return;
  for (DWORD Kind = R.NowStatus + 1; Kind <= TASK_END; ++Kind) {
    int64_t Time = 0;
    if (Kind == TASK_RENEW) {
      if (R.Repeat == REPEAT_ONCE)
        continue;
      // A repeating reservation's lead is 20 to 60 s, so the renewal falls after the 180 s warning
      // and before the step at 15 s.
      Time = R.Start - R.Lead;
    } else if (Kind == TASK_END) {
      Time = R.End;
    } else {
      Time = R.Start - KindOffset[Kind];
    }
    Tasks.push_back({Kind, Time, R.dwReserveID, 0, R.Repeat});
  }
}

// Moves an end forward when the next recording follows directly, so that the first is ended before
// the next one's last steps fall due. Returns whether two starts or two ends are still neighbours
// in the list.
bool CTaskList::AdjustAdjacentEnds() {
  Log.LogId(6092);
  if (Tasks.empty())
    return false;
  const TaskEntry *Previous = nullptr;
  for (TaskEntry &E : Tasks) {
    // Start tasks lie 5 s before the real start, so a difference of exactly 5 means that end and
    // start coincide.
    if (E.Kind == TASK_END && Previous && Previous->Kind == TASK_START && Previous->Time == E.Time - 5) {
      // One reservation ends exactly when the next one starts.
      if (Previous->Repeat == REPEAT_ONCE) {
        // With both at 36000, the end moves to 35980, ahead of the next reservation's steps at
        // 35985, 35990 and 35995.
        E.Time -= 20;
      } else {
        CReserve Next;
        // A repeating successor is renewed before it starts, so the end moves to that renewal's
        // time. If the reservation cannot be read, the end stays where it was.
        if (GetReserve(Previous->ReserveID, Next, false))
          E.Time = Previous->Time + 5 - Next.Lead;
      }
    } else if (E.Kind == TASK_START && Previous && Previous->Kind == TASK_END && E.Time + 5 - Previous->Time < 60) {
      // The next reservation starts less than a minute after one ends.
      CReserve This;
      if (GetReserve(E.ReserveID, This, false))
        const_cast<TaskEntry *>(Previous)->Time = E.Time + 5 - This.Lead;
    }
    if (E.Kind == TASK_START || E.Kind == TASK_END)
      Previous = &E;
  }
  // Sorting has to wait until the loop is over, because Previous points into Tasks.
  sortTasks();
  for (size_t I = 1; I < Tasks.size(); ++I) {
    const DWORD A = Tasks[I - 1].Kind, B = Tasks[I].Kind;
    if (A == B && (A == TASK_START || A == TASK_END))
      return true;
  }
  // Not without effect: shellSort swaps neighbours with equal times, so tasks due in the same
  // second may change order here.
  sortTasks();
  return false;
}

// The over-dub check comes before the expansion, so a reservation it removes gets no tasks. After
// -1 the task list is empty, as MakeReserve clears it before its first read.
int CTaskList::RebuildTaskList(bool WithOverDubCheck) {
  Log.LogId(6059);
  if (!MakeReserve()) {
    Log.LogId(6058);
    return -1;
  }
  sortReserves();
  if (WithOverDubCheck)
    CheckReserveOverDub();
  Log.LogId(6057);
  for (const CReserve &R : Reserves)
    ExpandReserve(R);
  sortTasks();
  const bool Pair = AdjustAdjacentEnds();
  Log.LogId(Pair ? 6064 : 6063);
  return Pair ? 1 : 0;
}

// Adds to the present list, so it belongs after a rebuild. If a read fails, the deletions found so
// far stay in the list.
void CTaskList::AddTapeDeleteTasks() {
  DWORD Tape = 0;
  DWORD Code = retry([&] { return KavoFirstTape(Db, &Tape, 0); });
  while (Code == 0 && Tape != 0) {
    TapeInfo *Raw = nullptr;
    Code = retry([&] { return KavoGetTapeInfoLight(Db, Tape, &Raw); });
    if (Code != 0)
      break;
    std::unique_ptr<TapeInfo, TapeDeleter> Info(Raw, TapeDeleter{Db});
    const KavoDateParts &D = Info->DeleteDate;
    // A date of all zeros means the tape has no delete date. One that cannot be converted is
    // passed over as well.
    if (D.Year != 0 || D.Month != 0 || D.Day != 0) {
      const int64_t When = localPartsToSeconds(D);
      if (When >= 0)
        Tasks.push_back({TASK_DELETE_TAPE, When - 60, 0, Tape, REPEAT_ONCE});
    }
    const DWORD Was = Tape;
    Code = retry([&] { return KavoNextTape(Db, &Tape, Was, 0); });
  }
  if (Code != 0) {
    logError(Code);
    Log.LogId(6061);
  }
  sortTasks();
}

// Leaves the tasks already listed alone; RemoveTasksOf takes those out.
bool CTaskList::RemoveReserve(const TaskEntry &Entry) {
  Log.LogId(6082);
  const DWORD Code = retry([&] { return KavoDeleteReserve(Db, Entry.ReserveID, 1); });
  Log.LogText(formatText("[CTaskList::RemoveReserve] KavoDeleteReserve() ReserveID=%u, ret=%u",
                         {int64_t(Entry.ReserveID), int64_t(Code)}));
  // Marked whether or not the database call succeeded, so ExpandReserve makes no more tasks from
  // this entry.
  if (CReserve *R = findReserve(Entry.ReserveID))
    R->dwReserveID = ReserveDeletedID;
  if (Code != 0) {
    Log.LogId(6081);
    logError(Code);
    return false;
  }
  Log.LogId(6080);
  return true;
}

// The tape is found through the stored reservation, so this must run before the reservation is
// deleted. Failing to set the reservation's own status is only logged; the result depends on
// reading it and on marking the tape.
bool CTaskList::SetReserveDone(DWORD ReserveID) {
  if (DWORD Code = retry([&] { return KavoSetReserveStatus(Db, ReserveID, 9); }))
    logError(Code);
  CReserve R;
  if (!GetReserve(ReserveID, R, true))
    return false;
  if (DWORD Code = retry([&] { return KavoSetTapeStatus(Db, R.TapeID, 9); })) {
    logError(Code);
    Log.LogId(6061);
    return false;
  }
  return true;
}

// Erasing shifts the list, so indices and references into it must be taken afresh afterwards.
void CTaskList::RemoveTasksOf(DWORD ReserveID) {
  std::erase_if(Tasks, [&](const TaskEntry &E) { return E.ReserveID == ReserveID && E.Kind != TASK_DELETE_TAPE; });
}

// Changes the first match only and does not sort; a caller that alters the order must call
// sortTasks.
bool CTaskList::UpdateTask(DWORD Kind, DWORD ReserveID, DWORD NewKind, int64_t NewTime) {
  for (TaskEntry &E : Tasks)
    if (E.Kind == Kind && E.ReserveID == ReserveID) {
      E.Kind = NewKind;
      E.Time = NewTime;
      return true;
    }
  return false;
}

// Records how far a reservation has come, which is where ExpandReserve resumes after a rebuild.
// Other kinds leave that progress alone but are still passed on to Services; for an unknown
// reservation nothing happens.
void CTaskList::SetStatus(DWORD Kind, DWORD ReserveID) {
  CReserve *R = findReserve(ReserveID);
  if (!R)
    return;
  if ((Kind >= TASK_NOTICE_300 && Kind <= TASK_END) || Kind == ReserveCancelled)
    R->NowStatus = Kind;
  Services.updateItemStage(Kind, ReserveID);
}

// A reservation under way still counts until its status is the end or the cancellation.
DWORD CTaskList::CountPending() const {
  DWORD Count = 0;
  for (const CReserve &R : Reserves)
    if (R.NowStatus != TASK_END && R.NowStatus != ReserveCancelled)
      ++Count;
  return Count;
}

} // namespace schedmgr
