// Repeating reservations and the clean-up of past ones: the next occurrence,
// the tape names, the renewal, the removal of reservations whose start has
// passed, and the memo of tapes that were not recorded.
#include "schedmgr/sched/task_list.h"

#include "schedmgr/rec_tape.h"
#include "schedmgr/rec_time.h"
#include "schedmgr/res_text.h"

#include "vaultdb/vaultdb.h"

#include <memory>

namespace schedmgr {

namespace {

// Only a divisor for a first guess at the elapsed days. Real steps go through localDayAt, since a
// local day can last 23 or 25 hours.
constexpr int64_t Day = 86400;

// The deleter carries the database window because the free call needs it, so a ReservePtr must be
// built with ReserveFree{Db}. A null pointer never reaches it.
struct ReserveFree {
  HWND Window;
  void operator()(ReserveInfo *Info) const { KavoFreeReserve(Window, Info); }
};
struct TapeFree {
  HWND Window;
  void operator()(TapeInfo *Info) const { KavoFreeTape(Window, Info); }
};
using ReservePtr = std::unique_ptr<ReserveInfo, ReserveFree>;
using TapePtr = std::unique_ptr<TapeInfo, TapeFree>;

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t daysFromCivil(int64_t Y, unsigned M, unsigned D) {
  // January and February count as the end of the year before, which puts the leap day last in the
  // year.
  Y -= M <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down and keep Yoe
  // within 0 to 399.
  const int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
  const unsigned Yoe = unsigned(Y - Era * 400);
  // Day of the March-based year: 1 March gives 0 and 29 February gives 365.
  const unsigned Doy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
  const unsigned Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
  // Shifts the count so that 1970-01-01 is day 0: there Era is 4 and Doe 135080, and 4 * 146097 +
  // 135080 is 719468.
  return Era * 146097 + int64_t(Doe) - 719468;
}

void civilFromDays(int64_t Z, int &Y, unsigned &M, unsigned &D) {
  Z += 719468;
  const int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
  const unsigned Doe = unsigned(Z - Era * 146097);
  // Leap days are taken out before dividing by 365, so a leap day stays in its own year: Doe 1460
  // gives 1459 / 365 = 3, not 4.
  const unsigned Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
  const unsigned Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
  const unsigned Mp = (5 * Doy + 2) / 153;
  D = Doy - (153 * Mp + 2) / 5 + 1;
  M = Mp < 10 ? Mp + 3 : Mp - 9;
  Y = int(int64_t(Yoe) + Era * 400 + (M <= 2));
}

// The local date Days calendar days after Base's, at the local hour and
// minute of Clock. Counting calendar days (not 86400 s) keeps the local
// time across a change of daylight saving.
int64_t localDayAt(int64_t Base, int64_t Days, int64_t Clock) {
  // Base gives only the date and Clock only hour and minute; the seconds of both are dropped.
  // Going through a day number carries month and year ends, so 31 January plus 1 is 1 February.
  const SYSTEMTIME B = localTimeOf(Base), C = localTimeOf(Clock);
  int Y;
  unsigned M, D;
  civilFromDays(daysFromCivil(B.wYear, B.wMonth, B.wDay) + Days, Y, M, D);
  KavoDateParts P{};
  P.Year = uint16_t(Y);
  P.Month = uint8_t(M);
  P.Day = uint8_t(D);
  P.Hour = uint8_t(C.wHour);
  P.Minute = uint8_t(C.wMinute);
  return localPartsToSeconds(P);
}

// Monday 0 ... Sunday 6.
int weekdayOf(int64_t Seconds) { return (localTimeOf(Seconds).wDayOfWeek + 6) % 7; }

// The division truncates, so 59 s ahead counts as due and 60 s is the smallest lead that passes. A
// start in the past gives zero or less.
bool minuteAhead(int64_t Start, int64_t Now) { return (Start - Now) / 60 > 0; }

// The first day after Base's weekday whose bit is in Mask, counted from Base.
int64_t nextMatchingDay(int64_t Base, DWORD Mask, int64_t Clock) {
  const int W = weekdayOf(Base);
  // Base's own weekday is tried last, at D = 7: with only Monday set, a Monday leads to the Monday
  // a week later.
  for (int D = 1; D <= 7; ++D)
    if (Mask & (1u << ((W + D) % 7)))
      return localDayAt(Base, D, Clock);
  return localDayAt(Base, 7, Clock);
}

// "News-0001" passes: the dash is fifth from the end and four digits follow. A longer or shorter
// number does not.
bool endsInDashDigits(const std::string &Name) {
  if (Name.size() < 5 || Name[Name.size() - 5] != '-')
    return false;
  for (size_t I = Name.size() - 4; I < Name.size(); ++I)
    if (Name[I] < '0' || Name[I] > '9')
      return false;
  return true;
}

} // namespace

// Returns Start itself for a single reservation, for an empty weekday mask and for a repeating
// start that is still usable. Otherwise the result is a later calendar day at Start's local hour
// and minute.
int64_t CTaskList::NextOccurrence(int64_t Start, DWORD Mode, DWORD Mask, int64_t Now) {
  if (Mode == REPEAT_ONCE)
    return Start;
  if (Mode == REPEAT_DAILY) {
    if (minuteAhead(Start, Now))
      return Start;
    // Whole days until it lies at least a minute ahead, however long the
    // manager was off.
    int64_t Days = Now > Start ? (Now - Start) / Day : 0;
    // Day 0 was turned down above, so the search begins at the next day at the earliest.
    if (Days < 1)
      Days = 1;
    // The first guess can fall short: with Now two days and one hour after Start, day 2 is an hour
    // past and day 3 is taken. Each round moves a calendar day on, so the loop ends.
    for (;; ++Days) {
      const int64_t Next = localDayAt(Start, Days, Start);
      if (minuteAhead(Next, Now))
        return Next;
    }
  }
  Mask &= 0x7F;
  if (Mask == 0)
    return Start;
  // Bit 0 is Monday here, as weekdayOf counts.
  const bool TodaySet = (Mask & (1u << weekdayOf(Now))) != 0;
  if (TodaySet && minuteAhead(Start, Now))
    return Start;
  // A start still ahead that was not kept counts from its own day, so the result lies after Start
  // and not merely after Now.
  if (Start > Now)
    return nextMatchingDay(Start, Mask, Start);
  // Counting from today skips the weeks that went by while nothing was renewed; only the time of
  // day still comes from Start.
  return nextMatchingDay(Now, Mask, Start);
}

// RenameRecordedTape writes this text and RenewRepeatingReserve compares names with it, so both
// must get it from here.
std::string CTaskList::recordedName(int64_t Start, const std::string &Caption) const {
  return formatText("%s %s", {resTime(307, Start), Caption});
}

// The text is also compared with stored names, so the same reservation and caption must give the
// same result. An unreadable tape gives an empty name.
std::string CTaskList::DefaultTapeName(const ReserveInfo &Reservation) {
  CReserve R;
  // A failed conversion is reported, but a name is still built, with the start taken straight from
  // the reservation.
  if (!ReserveToCReserve(Reservation, R)) {
    errorNotice(3000);
    R.Start = localPartsToSeconds(Reservation.StartDate);
  }
  std::string Caption;
  TapeInfo *Raw = nullptr;
  if (DWORD Code = retry([&] { return KavoGetTapeInfoLight(Db, Reservation.TapeID, &Raw); })) {
    logError(Code);
    Log.LogId(6061);
    return {};
  }
  TapePtr Tape(Raw, TapeFree{Db});
  Caption = Tape->Caption ? Tape->Caption : "";
  const std::string Date304 = resTime(304, R.Start);
  switch (R.Repeat) {
  case REPEAT_ONCE:
    return recordedName(R.Start, Caption);
  case REPEAT_DAILY:
    return formatText("%s %s %s", {resText(5501), Date304, Caption});
  default: {
    std::string Days;
    // Bit 0 takes text 5503 and bit 6 text 5509, so these ids must stay consecutive and in the
    // order of the mask.
    for (UINT Bit = 0; Bit < 7; ++Bit)
      if (R.WeekdayMask & (1u << Bit))
        Days += resText(5503 + Bit);
    // The two layouts differ only in the space between the days and the time.
    if (GetSystemDefaultLangID() == 1041)
      return formatText("%s %s %s %s", {resText(5502), Days, Date304, Caption});
    return formatText("%s %s%s %s", {resText(5502), Days, Date304, Caption});
  }
  }
}

// Called before the renewal, this moves the recorded tape off the default name, which the renewal
// can then give to the next tape.
void CTaskList::RenameRecordedTape(DWORD ReserveID) {
  ReserveInfo *RawReserve = nullptr;
  if (DWORD Code = retry([&] { return KavoGetReserveInfo(Db, ReserveID, &RawReserve); })) {
    logError(Code);
    return;
  }
  ReservePtr Reservation(RawReserve, ReserveFree{Db});
  if (Reservation->ReserveType != 2)
    return;
  TapeInfo *RawTape = nullptr;
  if (DWORD Code = retry([&] { return KavoGetTapeInfoLight(Db, Reservation->TapeID, &RawTape); })) {
    // Code 1009 ends the rename without a log entry; other failures are logged.
    if (Code != 1009)
      logError(Code);
    return;
  }
  TapePtr Tape(RawTape, TapeFree{Db});
  const std::string Name = Tape->Name ? Tape->Name : "";
  // A name the user gave is kept.
  if (Name != DefaultTapeName(*Reservation))
    return;
  const std::string Caption = Tape->Caption ? Tape->Caption : "";
  const std::string NewName = recordedName(localPartsToSeconds(Reservation->StartDate), Caption);
  if (DWORD Code = retry([&] { return KavoSetTapeName(Db, Reservation->TapeID, NewName.c_str()); })) {
    logError(Code);
    Log.LogId(6061);
  }
}

// Returns the ID of the new reservation, or 0 if nothing was renewed. The tape comes first because
// the reservation needs its ID. The old reservation is left alone: ending or deleting it is up to
// the caller.
DWORD CTaskList::RenewRepeatingReserve(DWORD ReserveID) {
  ReserveInfo *RawReserve = nullptr;
  if (DWORD Code = retry([&] { return KavoGetReserveInfo(Db, ReserveID, &RawReserve); })) {
    Log.LogId(6060);
    logError(Code);
    return 0;
  }
  ReservePtr Old(RawReserve, ReserveFree{Db});
  if (Old->ReserveType != 2)
    return 0;
  TapeInfo *RawTape = nullptr;
  if (DWORD Code = retry([&] { return KavoGetTapeInfo(Db, Old->TapeID, &RawTape); })) {
    Log.LogId(6061);
    logError(Code);
    return 0;
  }
  TapePtr Tape(RawTape, TapeFree{Db});
  const std::string Name = Tape->Name ? Tape->Name : "";
  const std::string Caption = Tape->Caption ? Tape->Caption : "";
  const int64_t OldStart = localPartsToSeconds(Old->StartDate);
  const int64_t OldEnd = localPartsToSeconds(Old->EndDate);

  // A recorded name turns back into the default name, and "News-0001" becomes "News" so that
  // numbers do not pile up over renewals. Other names are kept whole.
  std::string Base = Name;
  if (Name == recordedName(OldStart, Caption))
    Base = DefaultTapeName(*Old);
  else if (endsInDashDigits(Name))
    Base = Name.substr(0, Name.size() - 5);

  Log.LogId(6068);
  DWORD NewTape = 0;
  const std::string Creator = resText(310);
  // The log entry sits inside the retried call, so each failed attempt leaves one.
  const DWORD Created = retry([&] {
    const DWORD Code =
        KavoCreateTapeWithSuffix(Db, &NewTape, Base.c_str(), Tape->libID, Creator.c_str(), 0, Tape->Quality);
    if (Code != 0)
      Log.LogId(6067);
    return Code;
  });
  if (Created == 7005) {
    errorNotice(517);
    return 0;
  }
  if (Created != 0) {
    logError(Created);
    return 0;
  }
  // From here on a failing step must return through this, or a tape without a reservation would
  // stay behind. The 0 it returns is the method's failure result.
  auto dropNewTape = [&] {
    KavoDeleteTape(Db, NewTape, 0);
    return DWORD(0);
  };

  Log.LogId(6066);
  const std::string Memo = Tape->Memo ? Tape->Memo : "";
  if (DWORD Code = retry([&] { return KavoSetTapeMemo(Db, NewTape, Memo.c_str()); })) {
    logError(Code);
    return dropNewTape();
  }

  DWORD Mode = REPEAT_WEEKDAYS;
  // DayField has Sunday in bit 0 and Mask has Monday there, so 0x02 becomes 0x01. All seven days
  // are handled as a daily repeat, which needs no mask.
  DWORD Mask = weekdayMaskOf(Old->DayField);
  if (Mask == 0x7F)
    Mode = REPEAT_DAILY, Mask = 0;
  const int64_t Now = nowSeconds();
  int64_t Next = NextOccurrence(OldStart, Mode, Mask, Now);
  // A start at most 55 s away is passed over, and the second search counts from it.
  if (Now + 55 >= Next)
    Next = NextOccurrence(Next, Mode, Mask, Now);
  const int64_t NextEnd = Next + (OldEnd - OldStart);

  const KavoDateParts &Delete = Tape->DeleteDate;
  // A date with year, month and day all zero is not carried over. Otherwise it moves as far as the
  // start does, so a deletion ten days after the old start stays ten days after the new one.
  if (Delete.Year != 0 || Delete.Month != 0 || Delete.Day != 0) {
    const int64_t Was = localPartsToSeconds(Delete);
    const KavoDateParts Moved = datePartsOf(Was + (Next - OldStart));
    if (DWORD Code = retry([&] { return KavoSetTapeDeleteDate(Db, NewTape, Moved); })) {
      logError(Code);
      return dropNewTape();
    }
  }

  Log.LogId(6071);
  DWORD NewID = 0;
  // The stored DayField is passed on, not Mask, so the next renewal reads the same days. If the
  // database refuses the new time, the new tape is deleted again.
  const DWORD Code = retry([&] {
    return KavoCreateReserve(Db, &NewID, datePartsOf(Next), datePartsOf(NextEnd), NewTape, Old->ReserveType,
                             Old->DayField, Tape->Channel, Caption.c_str(), 1);
  });
  if (Code != 0) {
    Log.LogId(6070);
    logError(Code);
    return dropNewTape();
  }
  Log.LogId(6069);
  return NewID;
}

// A reservation that cannot be read also gives 0, without a log entry.
DWORD CTaskList::IsAreaGotten(DWORD ReserveID) {
  ReserveInfo *Raw = nullptr;
  if (retry([&] { return KavoGetReserveInfo(Db, ReserveID, &Raw); }) != 0)
    return 0;
  ReservePtr Info(Raw, ReserveFree{Db});
  return Info->IsAreaGotten;
}

DWORD CTaskList::RecheckArea(DWORD ReserveID) {
  ReserveInfo *RawReserve = nullptr;
  if (DWORD Code = retry([&] { return KavoGetReserveInfo(Db, ReserveID, &RawReserve); })) {
    logError(Code);
    return 0;
  }
  ReservePtr Info(RawReserve, ReserveFree{Db});
  TapeInfo *RawTape = nullptr;
  if (DWORD Code = retry([&] { return KavoGetTapeInfoLight(Db, Info->TapeID, &RawTape); })) {
    logError(Code);
    return 0;
  }
  TapePtr Tape(RawTape, TapeFree{Db});
  // Writes the reservation back with its own dates, type and days and the tape's quality. Info was
  // read before this, so the flag is fetched anew afterwards.
  const DWORD Code = retry([&] {
    return KavoSetReserveInfo(Db, ReserveID, Info->StartDate, Info->EndDate, Info->ReserveType, Info->DayField,
                              Tape->Quality, 1);
  });
  if (Code != 0) {
    if (Code != 4025)
      logError(Code);
    return 0;
  }
  return IsAreaGotten(ReserveID);
}

// The status is set before the memo, so a tape whose memo cannot be written still counts as not
// recorded.
void CTaskList::MarkTapeNotRecorded(DWORD TapeID, const std::string &Reason) {
  if (DWORD Code = retry([&] { return KavoSetTapeStatus(Db, TapeID, 9); })) {
    if (Code != 1009)
      logError(Code);
    return;
  }
  TapeInfo *Raw = nullptr;
  if (DWORD Code = retry([&] { return KavoGetTapeInfo(Db, TapeID, &Raw); })) {
    logError(Code);
    Log.LogId(6061);
    return;
  }
  TapePtr Tape(Raw, TapeFree{Db});
  const std::string Memo = CRecTape::joinMemo(Reason, Tape->Memo ? Tape->Memo : "");
  if (DWORD Code = retry([&] { return KavoSetTapeMemo(Db, TapeID, Memo.c_str()); })) {
    logError(Code);
    Log.LogId(6061);
  }
}

void CTaskList::EndAsMissed(DWORD ReserveID) {
  CReserve R;
  const bool Read = GetReserve(ReserveID, R, true);
  // The renewal must come before the tape is marked: it copies the memo, and the reason added
  // below would otherwise pass to the next tape.
  if (Read && R.Repeat != REPEAT_ONCE && RenewRepeatingReserve(ReserveID) == 0)
    errorNotice(1005);
  if (Read)
    MarkTapeNotRecorded(R.TapeID, resText(2005));
  // The reservation is kept with status 9, not deleted, and this is done even if it could not be
  // read above.
  if (DWORD Code = retry([&] { return KavoSetReserveStatus(Db, ReserveID, 9); }))
    logError(Code);
  RemoveTasksOf(ReserveID);
  SetStatus(ReserveCancelled, ReserveID);
  RemoveReserve({TASK_END, 0, ReserveID, 0, 0});
}

bool CTaskList::recordingWasCut(DWORD TapeID) {
  TapeInfo *Raw = nullptr;
  if (retry([&] { return KavoGetTapeInfoLight(Db, TapeID, &Raw); }) != 0)
    return false;
  TapePtr Tape(Raw, TapeFree{Db});
  // Being written, or found unfinished by the database since.
  return Tape->Status == 2 || Tape->Status == 9;
}

// Works in two stages: a walk that renews and collects IDs, then the deletions and tape marks.
// RecordingReserveID is exempt from both kinds of clean-up.
void CTaskList::CheckOldReserveAndRemove(DWORD RecordingReserveID) {
  Log.LogId(6085);
  Log.LogText(formatText("[CTaskList::CheckOldReserveAndRemove()]\xE3\x80\x80"
                         "dwNowReserveRecReserveID=%u",
                         {int64_t(RecordingReserveID)}));
  DWORD Id = 0;
  if (DWORD Code = retry([&] { return KavoFirstReserve(Db, &Id, nullptr); })) {
    Log.LogId(6060);
    logError(Code);
    return;
  }
  if (Id == 0) {
    Log.LogId(6086);
    return;
  }
  const int64_t Now = nowSeconds();
  std::vector<DWORD> OldReserves, OldTapes, CutOff;
  // Renewals add reservations while the walk is running, so the count puts a limit on it.
  for (size_t Count = 0; Id != 0 && Count < MaxReserves; ++Count) {
    ReserveInfo *Raw = nullptr;
    if (retry([&] { return KavoGetReserveInfo(Db, Id, &Raw); }) != 0) {
      Log.LogId(6060);
      break;
    }
    ReservePtr Info(Raw, ReserveFree{Db});
    const int64_t Start = localPartsToSeconds(Info->StartDate);
    // A start that is no date is not known to be past: it is left alone.
    if (Id != RecordingReserveID && Start >= 0 && Start < Now) {
      if (Info->ReserveType != 0) {
        Log.LogId(6091);
        RenameRecordedTape(Id);
        // A type other than 0 or 2 is also refused by the renewal and ends in this notice.
        if (RenewRepeatingReserve(Id) == 0) {
          TapeInfo *RawTape = nullptr;
          if (retry([&] { return KavoGetTapeInfoLight(Db, Info->TapeID, &RawTape); }) == 0) {
            TapePtr Tape(RawTape, TapeFree{Db});
            const std::string Text =
                formatText("%s\n%s", {std::string(Tape->Name ? Tape->Name : ""), resText(1005)});
            Log.LogNotice(Text);
            Services.showNotice(Text);
          } else {
            errorNotice(1005);
          }
        }
      } else {
        Log.LogId(6090);
      }
      // Deletion waits until after the walk, because KavoNextReserve goes on from the current ID.
      OldReserves.push_back(Id);
      // EndAsMissed sets status 9 and has marked the tape already; marking it again would join the
      // reason to the memo a second time.
      if (Info->Status != 9)
        OldTapes.push_back(Info->TapeID);
    } else if (Id != RecordingReserveID && recordingWasCut(Info->TapeID)) {
      // A recording of it began and no recording runs for it: the manager
      // that made it ended during the recording.
      CutOff.push_back(Id);
    }
    const DWORD Was = Id;
    Info.reset();
    if (retry([&] { return KavoNextReserve(Db, &Id, Was); }) != 0)
      break;
  }
  for (DWORD Old : OldReserves) {
    Log.LogId(6089);
    if (DWORD Code = retry([&] { return KavoDeleteReserve(Db, Old, 1); })) {
      Log.LogId(6088);
      logError(Code);
    } else {
      Log.LogId(6087);
    }
  }
  const std::string Reason = resText(2005);
  // As in EndAsMissed, marking follows the renewals so that the new tapes get the memo without the
  // reason.
  for (DWORD Tape : OldTapes)
    MarkTapeNotRecorded(Tape, Reason);
  for (DWORD Cut : CutOff)
    EndAsMissed(Cut);
  Log.LogId(6083);
}

} // namespace schedmgr
