// KavoSetReserveInfo: changing a reservation's times, type and days, or
// reserving the disk space of an unchanged one again. What may still change
// depends on how close the reservation is to its start or end:
//
//   class        without area request                 with area request
//   ahead        start still 180 s ahead (4010)       start, end, type, quality kept (4019)
//   starts soon  end not earlier (4024); start,       start, end, type, quality kept (4019)
//                type, quality kept (4019)
//   running      end not earlier (4024); start,       refused (4022)
//                type, quality kept (4019)
//   ending       refused (4022)                       refused (4022)
//   over         refused (4016)                       refused (4016)
#include "vaultdb/core/kavo_date.h"
#include "vaultdb/core/notices.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/reserve/reserve_codes.h"
#include "vaultdb/reserve/reserve_ops.h"
#include "vaultdb/reserve/reserve_tape_side.h"
#include "vaultdb/vaultdb.h"

using namespace vaultdb;

namespace {

struct ChangeRequest {
  KavoDateParts Start, End;
  uint32_t ReserveType, Quality;
  bool AreaRequest;
};

// The stored reservation a change is measured against.
struct StoredReservation {
  KavoDateParts Start, End;
  uint32_t ReserveType;
};

bool sameDate(const KavoDateParts &A, const KavoDateParts &B) {
  return A.Year == B.Year && A.Month == B.Month && A.Day == B.Day && A.Hour == B.Hour && A.Minute == B.Minute &&
         A.Second == B.Second;
}

// The class rules of the table above (those that do not need the tape).
DWORD checkClass(TimingClass Class, const ChangeRequest &New, int64_t NewStart, int64_t NewEnd, int64_t OldEnd,
                 int64_t Now) {
  switch (Class) {
  case TimingClass::Over:
    return KAVO_E_RESERVE_OVER;
  case TimingClass::Ahead:
    if (!New.AreaRequest && NewStart - Now < ReserveLeadSeconds)
      return KAVO_E_RESERVE_STARTS_SOON;
    return 0;
  case TimingClass::StartsSoon:
    if (!New.AreaRequest && NewEnd < OldEnd)
      return KAVO_E_RESERVE_END_EARLIER;
    return 0;
  case TimingClass::Running:
    if (New.AreaRequest)
      return KAVO_E_RESERVE_RUNNING_FIXED;
    return NewEnd < OldEnd ? DWORD(KAVO_E_RESERVE_END_EARLIER) : 0u;
  case TimingClass::Ending:
    return KAVO_E_RESERVE_RUNNING_FIXED;
  }
  return 0;
}

// The values that must stay: once the recording is close or running, and
// whenever only the space is asked for.
DWORD checkFixedValues(TimingClass Class, const ChangeRequest &New, const StoredReservation &Old,
                       uint32_t TapeQuality) {
  bool Fixed = New.AreaRequest || Class == TimingClass::StartsSoon || Class == TimingClass::Running;
  if (!Fixed)
    return 0;
  if (!sameDate(New.Start, Old.Start) || New.Quality != TapeQuality || New.ReserveType != Old.ReserveType)
    return KAVO_E_RESERVE_FIXED_NOW;
  if (New.AreaRequest && (Class == TimingClass::Ahead || Class == TimingClass::StartsSoon) &&
      !sameDate(New.End, Old.End))
    return KAVO_E_RESERVE_FIXED_NOW;
  return 0;
}

// Both rule sets against one stored state (the table's entry, then the file's record).
DWORD checkAgainst(const ChangeRequest &New, const StoredReservation &Old, uint32_t TapeQuality, int64_t NewStart,
                   int64_t NewEnd, int64_t Now, TimingClass &Class) {
  std::optional<int64_t> OldStart = reserveDateToTime(Old.Start), OldEnd = reserveDateToTime(Old.End);
  if (!OldStart || !OldEnd)
    return ReserveBadDate;
  Class = timingClass(*OldStart, *OldEnd, Now);
  if (DWORD Result = checkClass(Class, New, NewStart, NewEnd, *OldEnd, Now))
    return Result;
  return checkFixedValues(Class, New, Old, TapeQuality);
}

} // namespace

DWORD KavoSetReserveInfo(HWND Window, DWORD ReserveID, KavoDateParts Start, KavoDateParts End, DWORD ReserveType,
                         DWORD DayField, DWORD Quality, DWORD AreaRequest) {
  if (ReserveID < 1 || ReserveID > ReserveSlotCount)
    return KAVO_E_RESERVE_BAD_ID;
  ReserveTapeSide &Tapes = reserveTapeSide();
  ChangeRequest New{Start, End, ReserveType, Quality, AreaRequest == 1};
  uint32_t TapeID = 0;
  {
    ReserveTableAccess Access(true);
    if (Access.Result())
      return Access.Result();
    ReserveTableImage &Table = Access.table();
    if (!Table.UsedCount || !Table.SlotUsed[ReserveID - 1])
      return KAVO_E_RESERVE_NOT_FOUND;
    // Values that would not fit the file's columns.
    if (ReserveType > 9)
      return KAVO_E_RESERVE_TYPE;
    if (DayField > ReserveDayFieldMax)
      return KAVO_E_RESERVE_DAYFIELD;
    ReserveEntry &Entry = Table.Entries[ReserveID - 1];
    ReserveEntry Changed = Entry;
    Changed.StartDate = Start;
    Changed.EndDate = End;
    Changed.ReserveType = ReserveType;
    Changed.DayField = DayField;

    int64_t Now = reserveNow();
    TimeCheck Check = checkReserveTimes(Start, End, ReserveID, tableSpans(Table), Now);
    if (Check.Result)
      return Check.Result;
    std::optional<int64_t> OldStart = reserveDateToTime(Entry.StartDate), OldEnd = reserveDateToTime(Entry.EndDate);
    if (!OldStart || !OldEnd)
      return ReserveBadDate;
    TimingClass Class = timingClass(*OldStart, *OldEnd, Now);
    if (DWORD Result = checkClass(Class, New, Check.Start, Check.End, *OldEnd, Now))
      return Result;

    TapeID = Entry.TapeID;
    ReserveTapeFacts Tape;
    if (DWORD Result = Tapes.readTape(Window, TapeID, Tape))
      return Result;
    StoredReservation Old{Entry.StartDate, Entry.EndDate, Entry.ReserveType};
    if (DWORD Result = checkFixedValues(Class, New, Old, Tape.Quality))
      return Result;

    // The file record must agree before anything changes.
    ReserveRecord Record;
    if (DWORD Result = readReserveRecord(Entry.FolderID, Entry.RecordNumber, Record))
      return Result;
    Record.Number = Entry.RecordNumber;
    ReserveFileHeader Header;
    std::vector<ReserveRecord> Records;
    if (DWORD Result = readUsedReserveRecords(Entry.FolderID, Header, Records))
      return Result;
    std::vector<ReserveSpan> FileSpans;
    for (const ReserveRecord &Other : Records)
      FileSpans.push_back({Other.Number, Other.StartDate, Other.EndDate});
    if (DWORD Result = checkReserveTimes(Start, End, Record.Number, FileSpans, Now).Result)
      return Result;
    TimingClass FileClass;
    StoredReservation FileOld{Record.StartDate, Record.EndDate, Record.ReserveType};
    if (DWORD Result = checkAgainst(New, FileOld, Tape.Quality, Check.Start, Check.End, Now, FileClass))
      return Result;

    bool Reserve = New.AreaRequest || Class == TimingClass::Ahead;
    if (Reserve) {
      // The space is measured at the quality asked for: a changed quality is
      // written first and put back when the space cannot be had.
      bool QualityChanged = !New.AreaRequest && Quality != Tape.Quality;
      if (QualityChanged)
        if (DWORD Result = Tapes.setQuality(Window, Entry.TapeID, Quality))
          return Result;
      if (Tapes.reserveSpace(Window, Entry.TapeID, Check.LengthMs) != 0) {
        if (QualityChanged)
          Tapes.setQuality(Window, Entry.TapeID, Tape.Quality);
        Tapes.releaseSpace(Window, Entry.TapeID, 3);
        uint32_t OldLength = uint32_t((*OldEnd - *OldStart) * 1000 + 10000);
        Tapes.reserveSpace(Window, Entry.TapeID, OldLength);
        return KAVO_E_RESERVE_NO_SPACE;
      }
      Changed.IsAreaGotten = 1;
    } else {
      uint64_t Needed = 0, Free = 0;
      if (DWORD Result = Tapes.bytesForLength(Check.LengthMs + 10000, Tape.Quality, Needed))
        return Result;
      if (DWORD Result = Tapes.freeBytesForTape(Window, Entry.TapeID, Free))
        return Result;
      uint64_t StillNeeded = Needed > Tape.DataBytes ? Needed - Tape.DataBytes : 0;
      if (StillNeeded > Free)
        return KAVO_E_RESERVE_NO_ROOM_TO_EXTEND;
    }

    if (New.AreaRequest) {
      Record.VideoCapsuleID = Entry.VideoCapsuleID;
      Record.IsAreaGotten = Changed.IsAreaGotten;
    } else {
      Record.StartDate = Start;
      Record.EndDate = End;
      Record.ReserveType = ReserveType;
      Record.DayField = DayField;
      if (Class == TimingClass::Ahead)
        Record.IsAreaGotten = Changed.IsAreaGotten;
    }
    std::string Line = encodeReserveRecord(Record);
    if (Line.empty())
      return ReserveFileFormat;
    if (DWORD Result = writeReserveRecordLine(Entry.FolderID, Entry.RecordNumber, Line))
      return Result;
    Entry = Changed;
  }
  Tapes.setRecordDate(Window, TapeID, Start);
  _KavoBroadcast(Window, KAVO_BC_RESERVE_CHANGED, ReserveID);
  return 0;
}
