/*
 * Reads the stored reservations, checks a proposed one against them, and writes the shared
 * WizardState to the database as a tape plus a reservation that refers to it. Records come back
 * through owning pointers and are turned into entries, with the database's day bits and types
 * translated on the way in and out. A conflict check rebuilds the entry list from the database
 * first, then compares time windows one by one. Saving makes the tape before the reservation,
 * because the reservation needs the tape's id, and removes what it made when a later step fails.
 * The remaining methods work out disk space, keep periods and the descriptive texts.
 */
#include "schedwiz/reservation_book.h"

#include "schedwiz/wizard_text.h"

#include "lookup/qualtab/qualtab.h"
#include "vaultdb/vaultdb.h"

#include <cstdio>
#include <memory>

namespace schedwiz {

namespace {

constexpr UINT CreatorText = 3137;
constexpr UINT OnceFormat = 3113, DailyFormat = 3114, WeeklyFormat = 3115, TimeFormat = 3110;
constexpr UINT DayCaptionMonday = 3240;
// Indexed by a caption's string id minus KeepCaptionFirst, so the order must match the captions:
// id 3292 is index 8 and means 14 days. The 0 at the front stands for no delete date.
constexpr int KeepDaysTable[] = {0, 1, 2, 3, 4, 5, 6, 7, 14, 21};

// Records the database hands out, handed back on every path.
struct ReserveFree {
  // The window the record was obtained through; the deleter needs it to hand the record back.
  HWND Db;
  void operator()(ReserveInfo *R) const { KavoFreeReserve(Db, R); }
};
struct TapeFree {
  HWND Db;
  void operator()(TapeInfo *T) const { KavoFreeTape(Db, T); }
};
using ReserveRecord = std::unique_ptr<ReserveInfo, ReserveFree>;
using TapeRecord = std::unique_ptr<TapeInfo, TapeFree>;

// A success code without a record is turned into 4007, so callers may dereference Out whenever the
// result is 0.
DWORD readReserve(HWND Db, DWORD Id, ReserveRecord &Out) {
  ReserveInfo *R = nullptr;
  const DWORD Code = KavoGetReserveInfo(Db, Id, &R);
  Out = ReserveRecord(Code == 0 ? R : nullptr, ReserveFree{Db});
  return Code == 0 && !R ? DWORD(4007) : Code;
}

// Works as readReserve does, with 1009 for a success code that brings no tape.
DWORD readTape(HWND Db, DWORD Id, TapeRecord &Out) {
  TapeInfo *T = nullptr;
  const DWORD Code = KavoGetTapeInfo(Db, Id, &T);
  Out = TapeRecord(Code == 0 ? T : nullptr, TapeFree{Db});
  return Code == 0 && !T ? DWORD(1009) : Code;
}

// Moves each day up one place within seven bits, Sunday wrapping from bit 6 to bit 0: Monday and
// Sunday, 0x41, become 0x03.
uint32_t rotateLeft7(uint32_t M) { return ((M << 1) & 0x7F) | ((M >> 6) & 1); }
uint32_t rotateRight7(uint32_t M) { return ((M >> 1) & 0x3F) | ((M & 1) << 6); }

bool isZeroDate(const KavoDateParts &P) { return P.Year == 0 && P.Month == 0 && P.Day == 0; }

RecWindow windowOf(const WizTime &Start, const WizTime &End, uint32_t Repeat, uint32_t Mask) {
  return RecWindow{civilSeconds(Start), civilSeconds(End), Repeat, Mask};
}

// A tape whose name is free in the cabinet: the name itself, or "name-0001"
// and on. The database keeps names apart only through its numbered
// creation, and that only for names it refuses; a cabinet may already hold
// the name, so the free one is looked up first.
DWORD createNumberedTape(HWND Db, DWORD &Tape, const std::string &Name, DWORD Cabinet, const std::string &Creator,
                         DWORD Quality) {
  std::string Free = Name;
  DWORD Found = 0;
  // Each round asks for one candidate: first the plain name, then "News-0001", "News-0002" and so
  // on. The first name not found in the cabinet is used, and a lookup that fails also ends the
  // search.
  for (int N = 1; N <= 8000; ++N) {
    if (KavoQueryTapeName(Db, &Found, Free.c_str(), Cabinet) != 0 || Found == 0)
      break;
    char Suffixed[300];
    std::snprintf(Suffixed, sizeof Suffixed, "%s-%04d", Name.c_str(), N);
    Free = Suffixed;
  }
  return KavoCreateTapeWithSuffix(Db, &Tape, Free.c_str(), Cabinet, Creator.c_str(), 0, Quality);
}

} // namespace

// The wizard counts from Monday and the database from Sunday, so a mask is normally rotated by
// one. When the recording starts a day earlier, the two moves cancel out: bit 0, Monday here,
// stays bit 0, which the database reads as Sunday.
uint32_t ToDayField(uint32_t Mask, bool DayShift) { return DayShift ? Mask & 0x7F : rotateLeft7(Mask & 0x7F); }
uint32_t FromDayField(uint32_t DayField) { return rotateRight7(DayField & 0x7F); }
// Only 0 and 2 pass through. Daily has no code of its own here; dayFieldOfState has already turned
// it into 2 with all days set.
uint32_t TypeCode(uint32_t Type) { return Type == 0 ? 0 : Type == 2 ? 2 : 0xFFFF; }

// Daily is stored as type 2 with all seven days and is recognised again by the full mask, which is
// then emptied as the wizard expects for daily. A type 2 field of 0x22 becomes mask 0x11, weekly
// on Monday and Friday.
void RepeatFromDatabase(uint32_t Type, uint32_t DayField, uint32_t &Repeat, uint32_t &Mask) {
  if (Type != 2) {
    Repeat = RepeatOnce;
    Mask = 0;
    return;
  }
  Mask = FromDayField(DayField);
  if (Mask == 0x7F) {
    Repeat = RepeatDaily;
    Mask = 0;
    return;
  }
  Repeat = RepeatWeekly;
}

// Start already includes the margin, so adding it back gives the programme's own start. A
// recording from 23:55 with a margin of 10 belongs to a programme at 00:05 the next day, which
// gives true; from 00:05 it gives false. Start is normalised so that both days are calendar days.
bool StartMarginShiftsDay(const WizTime &Start, uint16_t StartMargin) {
  if (StartMargin == 0)
    return false;
  const WizTime Programme = fromCivil(civilSeconds(Start) + int64_t(StartMargin) * 60);
  return normalised(Start).Day != Programme.Day;
}

// Rebuilds the list from nothing, so references into it and row marks set through
// allReservations() do not outlast a call, and the conflict checks call this too. Returns 0 when
// there is no first reservation, otherwise 1.
int ReservationBook::LoadAll() {
  All.clear();
  DWORD Id = 0;
  if (KavoFirstReserve(Db, &Id, nullptr) != 0 || Id == 0)
    return 0;
  // Every stored reservation: the manager schedules all of them, so a check
  // over fewer would pass a reservation it then records against another.
  while (Id != 0) {
    ReserveRecord Record(nullptr, ReserveFree{Db});
    if (readReserve(Db, Id, Record) != 0)
      return 1;
    if (Record->Status != 9) {
      ReservationEntry Entry;
      // The result is not needed here: an entry whose tape cannot be read still has its times and
      // repeat days, which is what the conflict check compares.
      ToEntry(*Record, Entry);
      All.push_back(std::move(Entry));
    }
    // The next call overwrites Id, so the id to continue from is copied first.
    const DWORD Current = Id;
    if (KavoNextReserve(Db, &Id, Current) != 0)
      break;
  }
  return 1;
}

// Returns 1 for a complete entry and 0 when the tape cannot be read; the caption, title, quality
// and other tape fields then keep their defaults.
int ReservationBook::ToEntry(const ReserveInfo &Record, ReservationEntry &Entry) {
  Entry.start = timeOf(Record.StartDate);
  Entry.end = timeOf(Record.EndDate);
  RepeatFromDatabase(Record.ReserveType, Record.DayField, Entry.repeatType, Entry.dayMask);
  // The reservation's own fields are known whatever becomes of its tape.
  Entry.reservationId = Record.YoyakuID;
  Entry.isAvailable = Record.IsAvailable;
  Entry.startMargin = Record.StartMargin;
  Entry.endMargin = Record.EndMargin;
  TapeRecord Tape(nullptr, TapeFree{Db});
  if (readTape(Db, Record.TapeID, Tape) != 0)
    return 0;
  Entry.caption = Tape->Caption ? Tape->Caption : "";
  Entry.channelNumber = Tape->Channel;
  Entry.quality = Tape->Quality;
  Entry.title = Tape->Name ? Tape->Name : "";
  Entry.memo = Tape->Memo ? Tape->Memo : "";
  Entry.cabinetId = Tape->libID;
  // The reverse of DeleteDateFor: whole days from the recording's start to the delete date, so
  // 604,800 seconds give 7. A zero date means no limit and gives 0.
  Entry.keepDays = isZeroDate(Tape->DeleteDate)
                       ? 0
                       : uint16_t((civilSeconds(timeOf(Tape->DeleteDate)) - civilSeconds(Entry.start)) / SecondsPerDay);
  return 1;
}

void ReservationBook::sourceOf(std::string &Name, int32_t &Code) const {
  Name = Channels.NameOfCaption(State.channelName);
  Code = Channels.CodeOfCaption(State.channelName);
}

// Daily becomes type 2 with mask 0x7F, which rotation leaves unchanged. A single recording gets an
// empty day field.
void ReservationBook::dayFieldOfState(uint32_t &Type, uint32_t &DayField) const {
  uint32_t Mask = State.dayMask;
  uint32_t Repeat = State.repeatType;
  if (Repeat == RepeatDaily) {
    Repeat = 2;
    Mask = 0x7F;
  }
  DayField = Repeat == 2 ? ToDayField(Mask, StartMarginShiftsDay(State.start, State.startMargin)) : 0;
  Type = TypeCode(Repeat);
}

DWORD ReservationBook::SaveNew() {
  const std::string Creator = wizText(CreatorText);
  DWORD Tape = 0;
  // Repeating recordings, and those from an applied argument, look for a free name first; any
  // other uses the title as it stands.
  const bool Numbered = State.repeatType != RepeatOnce || State.argumentApplied;
  DWORD Code = Numbered ? createNumberedTape(Db, Tape, State.title, State.chosenCabinet, Creator, State.quality)
                        : KavoCreateTape(Db, &Tape, State.title.c_str(), State.chosenCabinet, Creator.c_str(), 0,
                                         State.quality);
  if (Code != 0)
    return Code;
  LastTapeId = Tape;
  if ((Code = KavoSetTapeMemo(Db, Tape, State.memo.c_str())) != 0 ||
      (Code = KavoSetTapeDeleteDate(Db, Tape, DeleteDateFor(State.keepPeriod))) != 0) {
    // No reservation exists yet, so only the tape has to be taken back. Once the reservation is
    // made, Delete removes both.
    KavoDeleteTape(Db, Tape, 0);
    return Code;
  }
  uint32_t Type = 0, DayField = 0;
  dayFieldOfState(Type, DayField);
  std::string Name;
  int32_t Channel = 0;
  sourceOf(Name, Channel);
  DWORD Id = 0;
  Code = KavoCreateReserve(Db, &Id, datePartsOf(State.start), datePartsOf(State.end), Tape, Type, DayField,
                           DWORD(Channel), Name.c_str(), 0);
  if (Code != 0) {
    KavoDeleteTape(Db, Tape, 0);
    return Code;
  }
  LastReservationId = Id;
  // The new reservation is read back to see whether its disk area was obtained. A record that
  // cannot be read counts as 0 as well and is also taken back.
  if (IsAreaGotten(Id) == 0) {
    Delete(Id);
    return ErrorAreaNotGotten;
  }
  // A refused margin must not leave a reservation behind that the caller
  // was told failed: take it back with its tape.
  if ((Code = KavoSetReserveMargin(Db, Id, State.startMargin, State.endMargin)) != 0) {
    Delete(Id);
    return Code;
  }
  return 0;
}

// Writes the reservation first and its tape afterwards, stopping at the first error and returning
// its code. Unlike SaveNew it undoes nothing, so writes made before the error remain.
DWORD ReservationBook::Modify(uint32_t ReservationId) {
  uint32_t Type = 0, DayField = 0;
  dayFieldOfState(Type, DayField);
  DWORD Code = KavoSetReserveInfo(Db, ReservationId, datePartsOf(State.start), datePartsOf(State.end), Type, DayField,
                                  State.quality, 0);
  if (Code != 0)
    return Code;
  if ((Code = KavoSetReserveMargin(Db, ReservationId, State.startMargin, State.endMargin)) != 0)
    return Code;
  ReserveRecord Record(nullptr, ReserveFree{Db});
  if ((Code = readReserve(Db, ReservationId, Record)) != 0)
    return Code;
  TapeRecord Tape(nullptr, TapeFree{Db});
  if ((Code = readTape(Db, Record->TapeID, Tape)) != 0)
    return Code;
  const DWORD TapeId = Tape->ID;
  // The name is written only when it differs from the stored one; a tape without a name compares
  // as an empty title.
  if (State.title != (Tape->Name ? Tape->Name : "") &&
      (Code = KavoSetTapeName(Db, TapeId, State.title.c_str())) != 0)
    return Code;
  if ((Code = KavoSetTapeMemo(Db, TapeId, State.memo.c_str())) != 0)
    return Code;
  if ((Code = KavoSetTapeDeleteDate(Db, TapeId, DeleteDateFor(State.keepPeriod))) != 0)
    return Code;
  std::string Name;
  int32_t Channel = 0;
  sourceOf(Name, Channel);
  if ((Code = KavoSetTapeSource(Db, TapeId, DWORD(Channel), Name.c_str())) != 0)
    return Code;
  if (State.chosenCabinet != Tape->libID)
    return KavoSetTapeTapelib(Db, TapeId, State.chosenCabinet);
  return 0;
}

// The tape's id is known only from the reservation's record, so it is copied before the record is
// handed back and the reservation deleted. If deleting the reservation fails, its tape is kept.
DWORD ReservationBook::Delete(uint32_t ReservationId) {
  ReserveRecord Record(nullptr, ReserveFree{Db});
  DWORD Code = readReserve(Db, ReservationId, Record);
  if (Code != 0)
    return Code;
  const DWORD Tape = Record->TapeID;
  Record.reset();
  if ((Code = KavoDeleteReserve(Db, ReservationId, 0)) != 0)
    return Code;
  return KavoDeleteTape(Db, Tape, 0);
}

bool ReservationBook::Exists(uint32_t ReservationId) {
  ReserveRecord Record(nullptr, ReserveFree{Db});
  return readReserve(Db, ReservationId, Record) == 0;
}

uint32_t ReservationBook::IsAreaGotten(uint32_t ReservationId) {
  ReserveRecord Record(nullptr, ReserveFree{Db});
  return readReserve(Db, ReservationId, Record) == 0 ? Record->IsAreaGotten : 0;
}

// Builds the window to test from the state. In extend mode a repeating reservation is reduced to a
// single one from a minute before its start until its end: with a start of 20:00 this applies at
// 19:59:30 but not at 19:58.
RecWindow ReservationBook::proposedWindow(uint32_t ExcludedId) const {
  RecWindow N = windowOf(State.start, State.end, State.repeatType, State.dayMask);
  const int64_t Now = civilSeconds(localNow());
  // Extending the occurrence that is recording now changes only that one.
  if (ExcludedId != 0 && State.mode == ModeExtend && State.repeatType != RepeatOnce && N.Start - 60 < Now &&
      N.End > Now) {
    N.Repeat = RepeatOnce;
    N.Mask = 0;
  }
  return N;
}

// Calls Found for each conflicting entry until it returns false. An ExcludedId of 0 excludes
// nothing; otherwise the reservation being edited is passed over so that it does not conflict with
// itself. Entries with isAvailable 0 are passed over too.
template <typename Visit> void ReservationBook::forEachConflict(uint32_t ExcludedId, Visit &&Found) {
  const RecWindow N = proposedWindow(ExcludedId);
  LoadAll();
  const int64_t Now = civilSeconds(localNow());
  for (const ReservationEntry &E : All) {
    if ((ExcludedId != 0 && E.reservationId == ExcludedId) || E.isAvailable == 0)
      continue;
    RecWindow S = windowOf(E.start, E.end, E.repeatType, E.dayMask);
    // A stored reservation that has begun is compared as its running occurrence.
    if (Now >= S.Start) {
      S.Repeat = RepeatOnce;
      S.Mask = 0;
    }
    if (WindowsConflict(N, S) && !Found(E))
      return;
  }
}

// Stops at the first hit and leaves the collected conflicts and the imminent flag as they were.
bool ReservationBook::HasConflict(uint32_t ExcludedId) {
  bool Any = false;
  forEachConflict(ExcludedId, [&](const ReservationEntry &) {
    Any = true;
    return false;
  });
  return Any;
}

int ReservationBook::CollectConflicts(uint32_t ExcludedId) {
  Conflicts.clear();
  Imminent = false;
  // A conflict is imminent when its stored start is less than three minutes ahead; one that has
  // already begun counts too.
  const int64_t Soon = civilSeconds(localNow()) + 180;
  forEachConflict(ExcludedId, [&](const ReservationEntry &E) {
    Conflicts.push_back(E);
    if (civilSeconds(E.start) < Soon)
      Imminent = true;
    return true;
  });
  return int(Conflicts.size());
}

// Clears the flag after reading it, so imminentConflict() is false afterwards, while the collected
// conflicts stay available.
bool ReservationBook::HasImminentConflict() {
  const bool Found = CollectConflicts(0) > 0 && Imminent;
  Imminent = false;
  return Found;
}

uint64_t ReservationBook::DiskSpaceFor(int64_t LengthSeconds, uint32_t Quality) {
  const int Mapped = QualtabMQtoTQ(QualtabTQtoMQ(int(Quality)));
  ULONGLONG Movie = 0, Index = 0;
  // Ten seconds are added to the length, so an hour is calculated as 3,610,000 ms. The database
  // takes a 32-bit count, and a length outside that range returns 0 rather than being cut to a
  // wrong size.
  const int64_t Ms = LengthSeconds * 1000 + 10000;
  if (Ms < 0 || Ms > int64_t(UINT32_MAX))
    return 0;
  if (KavoCalcDiskSpaceFromTime(Db, DWORD(Ms), DWORD(Mapped), &Movie, &Index) != 0)
    return 0;
  return Movie + Index;
}

// Gives -1 when the reservation or its tape cannot be read, since the quality comes from the tape;
// a calculation that fails gives 0.
int64_t ReservationBook::DiskSpaceOfReservation(uint32_t ReservationId) {
  ReserveRecord Record(nullptr, ReserveFree{Db});
  if (readReserve(Db, ReservationId, Record) != 0)
    return -1;
  ReservationEntry Entry;
  if (!ToEntry(*Record, Entry))
    return -1;
  return int64_t(DiskSpaceFor(civilSeconds(Entry.end) - civilSeconds(Entry.start), Entry.quality));
}

// The state holds the keep period as caption text, so it is matched against the string table; an
// unknown caption counts as 0 days, no limit.
int ReservationBook::KeepDays(const std::string &KeepCaption) const {
  for (UINT Id = KeepCaptionFirst; Id <= KeepCaptionLast; ++Id)
    if (wizText(Id) == KeepCaption)
      return KeepDaysTable[Id - KeepCaptionFirst];
  return 0;
}

// The search skips the first caption because it is the fallback: 0 days, and numbers without a
// caption such as 10, both end there.
std::string ReservationBook::KeepCaptionOfDays(int64_t Days) {
  for (UINT Id = KeepCaptionFirst + 1; Id <= KeepCaptionLast; ++Id)
    if (KeepDaysTable[Id - KeepCaptionFirst] == Days)
      return wizText(Id);
  return wizText(KeepCaptionFirst);
}

// The period counts from the recording's start, not from today: 7 days from 1 March is 8 March. No
// limit gives the all-zero date that ToEntry reads back as 0 days.
KavoDateParts ReservationBook::DeleteDateFor(const std::string &KeepCaption) const {
  const int Days = KeepDays(KeepCaption);
  if (Days == 0)
    return KavoDateParts{};
  return datePartsOf(fromCivil(civilSeconds(State.start) + int64_t(Days) * SecondsPerDay));
}

std::string ReservationBook::DescribeWhen(const WizTime &Time, const std::string &Channel, uint32_t Repeat,
                                          uint32_t Mask) const {
  const WizTime T = normalised(Time);
  switch (Repeat) {
  case RepeatOnce:
    return formatWizTime(wizText(OnceFormat), T) + " " + Channel;
  case RepeatDaily:
    // One text serves every region: the time goes in through the time
    // format, which a Japanese library words as it likes.
    return formatText(wizText(DailyFormat), {formatWizTime(wizText(TimeFormat), T), Channel});
  case RepeatWeekly: {
    // Day captions are joined from Monday on, so a mask of 0x05 names Monday and Wednesday.
    std::string Days;
    for (int Bit = 0; Bit < 7; ++Bit)
      if (Mask & (1u << Bit))
        Days += wizText(DayCaptionMonday + UINT(Bit));
    return formatText(wizText(WeeklyFormat), {Days, formatWizTime(wizText(TimeFormat), T), Channel});
  }
  default:
    return {};
  }
}

// Describes the recording start as it will be after a pending move and with the margin taken off:
// 20:00 moved by 30 minutes with a margin of 5 reads 20:25.
std::string ReservationBook::DescribeDraft(uint32_t Repeat, uint32_t Mask) const {
  int64_t At = civilSeconds(State.start);
  if (State.mode == ModeMove && State.moveMinutes != 0)
    At += int64_t(State.moveMinutes) * 60;
  if (State.startMargin != 0)
    At -= int64_t(State.startMargin) * 60;
  const std::string Channel = State.isUs ? State.channelName : Channels.NameOfCaption(State.channelName);
  return DescribeWhen(fromCivil(At), Channel, Repeat, Mask);
}

// Takes off the margin as DescribeDraft does, but ignores a pending move and uses the channel text
// it is given.
std::string ReservationBook::DescribeStart(const std::string &Channel, uint32_t Repeat, uint32_t Mask) const {
  return DescribeWhen(fromCivil(civilSeconds(State.start) - int64_t(State.startMargin) * 60), Channel, Repeat, Mask);
}

} // namespace schedwiz
