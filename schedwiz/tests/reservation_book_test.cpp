// The reservation model on the real database: the overlap rules as a table
// of stored and proposed reservations, how the wizard's repeat types, day
// masks, keep periods and late-night hours reach the database, and that
// every stored reservation takes part in the check.
#include "schedwiz/tests/wizard_fixture.h"

#include "schedwiz/conflict_rules.h"
#include "schedwiz/wizard_text.h"

#include "lookup/qualtab/qualtab.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

namespace schedwiz::test {
namespace {

// The tests fill the shared State, let Book save, change or check against it, and then read the
// result back through Db, so a mistake in the model cannot hide behind the model's own reading.
// Reservations that must exist beforehand go in through storeDirect or the Kavo calls, without
// Book's save. The clock matters throughout: a start before it is refused, so some tests set it
// back, store, and move it forward again. Times are written as a day of March 2026, and the hour
// may pass 24 where a late-night entry is meant.
WizTime at(int Day, int Hour, int Minute, int Second = 0) { return WizTime{2026, 3, Day, Hour, Minute, Second}; }

// Holds copies of the database's values, so a test can compare them after the record itself has
// been freed.
struct ReserveFacts {
  DWORD Type = 0, DayField = 0, Tape = 0;
  KavoDateParts Start{}, End{};
  uint16_t StartMargin = 0;
};

class ReservationBookTest : public WizardMachine {
protected:
  // A fatal failure in the base SetUp only returns from that function, so it is asked for here
  // before the channels are loaded.
  void SetUp() override {
    WizardMachine::SetUp();
    if (!HasFatalFailure())
      loadChannels();
  }
  // Sets only the window and its repetition. Title, margins, keep period and mode stay as the test
  // last left them, so a margin must be reset by hand before the next proposal.
  void propose(const WizTime &Start, const WizTime &End, uint32_t Repeat = RepeatOnce, uint32_t Mask = 0) {
    State.start = Start;
    State.end = End;
    State.repeatType = Repeat;
    State.dayMask = Mask;
  }
  // An unknown id is recorded as a failure and gives zeroed facts, so the caller's comparisons
  // still run.
  ReserveFacts facts(DWORD Id) {
    ReserveFacts F;
    ReserveInfo *R = nullptr;
    EXPECT_EQ(KavoGetReserveInfo(Db, Id, &R), 0u);
    if (!R)
      return F;
    // The values follow the member order of ReserveFacts and must change with it. They are copied
    // before the record is freed on the next line.
    F = ReserveFacts{R->ReserveType, R->DayField, R->TapeID, R->StartDate, R->EndDate, R->StartMargin};
    KavoFreeReserve(Db, R);
    return F;
  }
  std::string tapeName(DWORD Tape) {
    TapeInfo *T = nullptr;
    if (KavoGetTapeInfo(Db, Tape, &T) != 0)
      return "<none>";
    std::string Name = T->Name;
    KavoFreeTape(Db, T);
    return Name;
  }
  // Unlike tapeName, this expects the tape to exist. A tape without a delete date comes back with
  // zero date parts.
  KavoDateParts deleteDate(DWORD Tape) {
    TapeInfo *T = nullptr;
    EXPECT_EQ(KavoGetTapeInfo(Db, Tape, &T), 0u);
    KavoDateParts D = T ? T->DeleteDate : KavoDateParts{};
    KavoFreeTape(Db, T);
    return D;
  }
};

// Used for both sides of a case. The mask counts only for weekly windows; the other rows pass 0.
struct Window {
  WizTime Start, End;
  uint32_t Repeat; // wizard repeat type
  uint32_t Mask;   // wizard mask (Monday in bit 0)
};

struct ConflictCase {
  const char *Name;
  Window Stored, Proposed;
  bool Conflict;
};

// The database's type and DayField of a wizard window, as the model writes them.
void storedForm(const Window &W, DWORD &Type, DWORD &DayField) {
  // Daily and weekly share type 2, so only DayField tells them apart.
  Type = W.Repeat == RepeatOnce ? 0 : 2;
  // Daily sets the seven day bits. Weekly moves from the wizard's Monday in bit 0 to the
  // database's Sunday in bit 0, so mask 1 becomes 0x02. A one-time window has no day bits.
  DayField = W.Repeat == RepeatDaily ? 0x7F : W.Repeat == RepeatWeekly ? ToDayField(W.Mask, false) : 0;
}

// Every case has the database to itself: one reservation is stored, checked against the proposal
// and deleted again.
TEST_F(ReservationBookTest, ProposedReservationsAgainstStoredOnes) {
  // The clock stands on Monday 2 March 2026, 12:00.
  constexpr uint32_t Monday = 1, Tuesday = 2, Wednesday = 4;
  // Ends are exclusive: 20:00-21:00 may touch 21:00-22:00, but 21:01 overlaps. The 2nd and 9th are
  // Mondays, the 3rd and 10th Tuesdays. A weekly Monday window of 23:30-00:30 therefore meets
  // 00:10 on the 3rd and on the 10th, but not on Wednesday the 4th. A repetition does not reach
  // back before its first start: a daily from the 10th leaves the 5th free.
  const ConflictCase Cases[] = {
      {"touching one-time windows", {at(3, 21, 0), at(3, 22, 0), RepeatOnce, 0},
       {at(3, 20, 0), at(3, 21, 0), RepeatOnce, 0}, false},
      {"one minute into the stored one", {at(3, 21, 0), at(3, 22, 0), RepeatOnce, 0},
       {at(3, 20, 0), at(3, 21, 1), RepeatOnce, 0}, true},
      {"weekly Monday night against Tuesday early morning", {at(2, 23, 30), at(3, 0, 30), RepeatWeekly, Monday},
       {at(3, 0, 10), at(3, 0, 20), RepeatOnce, 0}, true},
      {"the same a week later", {at(2, 23, 30), at(3, 0, 30), RepeatWeekly, Monday},
       {at(10, 0, 10), at(10, 0, 20), RepeatOnce, 0}, true},
      {"weekly Monday night against Wednesday early morning", {at(2, 23, 30), at(3, 0, 30), RepeatWeekly, Monday},
       {at(4, 0, 10), at(4, 0, 20), RepeatOnce, 0}, false},
      {"weekly against a one-time window on another weekday", {at(2, 20, 0), at(2, 21, 0), RepeatWeekly, Monday},
       {at(3, 20, 0), at(3, 21, 0), RepeatOnce, 0}, false},
      {"weekly against a one-time window on its weekday", {at(2, 20, 0), at(2, 21, 0), RepeatWeekly, Monday},
       {at(9, 20, 30), at(9, 21, 30), RepeatOnce, 0}, true},
      {"a daily window ending at midnight does not cross it", {at(2, 22, 0), at(3, 0, 0), RepeatDaily, 0},
       {at(4, 0, 0), at(4, 0, 10), RepeatOnce, 0}, false},
      {"two dailies crossing midnight", {at(2, 23, 0), at(3, 1, 0), RepeatDaily, 0},
       {at(5, 23, 50), at(6, 0, 10), RepeatDaily, 0}, true},
      {"a daily that starts after the one-time window", {at(10, 20, 0), at(10, 21, 0), RepeatDaily, 0},
       {at(5, 20, 0), at(5, 21, 0), RepeatOnce, 0}, false},
      {"a daily against a later one-time window", {at(10, 20, 0), at(10, 21, 0), RepeatDaily, 0},
       {at(11, 20, 30), at(11, 21, 30), RepeatOnce, 0}, true},
      {"a crossing one-time window against a daily early morning", {at(3, 0, 10), at(3, 0, 20), RepeatDaily, 0},
       {at(5, 23, 30), at(6, 0, 30), RepeatOnce, 0}, true},
      {"weeklies on different days", {at(2, 20, 0), at(2, 21, 0), RepeatWeekly, Monday},
       {at(3, 20, 0), at(3, 21, 0), RepeatWeekly, Tuesday | Wednesday}, false},
      {"weeklies sharing a day", {at(2, 20, 0), at(2, 21, 0), RepeatWeekly, Monday},
       {at(4, 20, 30), at(4, 21, 30), RepeatWeekly, Monday | Wednesday}, true},
      {"a crossing weekly against the next day's weekly morning", {at(2, 23, 30), at(3, 0, 30), RepeatWeekly, Monday},
       {at(3, 0, 0), at(3, 0, 15), RepeatWeekly, Tuesday}, true},
  };
  for (const ConflictCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    DWORD Type = 0, DayField = 0;
    storedForm(C.Stored, Type, DayField);
    // Stored in the database's form, while the proposal below stays in the wizard's form, so the
    // check has to bring the two together.
    const DWORD Id = storeDirect(C.Stored.Start, C.Stored.End, Type, DayField);
    ASSERT_NE(Id, 0u);
    propose(C.Proposed.Start, C.Proposed.End, C.Proposed.Repeat, C.Proposed.Mask);
    // Id 0 leaves out no reservation, as for a new one; stored ids are not 0.
    EXPECT_EQ(Book->HasConflict(0), C.Conflict);
    // With a single reservation stored, the number collected can only be 0 or 1.
    EXPECT_EQ(Book->CollectConflicts(0), C.Conflict ? 1 : 0);
    EXPECT_FALSE(Book->HasConflict(Id)) << "its own reservation is left out";
    // Without this the next case would also be checked against this window, and the counts above
    // would no longer hold.
    ASSERT_EQ(Book->Delete(Id), 0u);
  }
}

// While a repeating reservation records, the check looks at the present occurrence and not at
// later ones.
TEST_F(ReservationBookTest, ARunningRepeatingReservationIsComparedAsItsOccurrence) {
  // Back from 12:00, so that the 11:00 start still lies ahead when it is stored.
  setClock(at(2, 10, 0));
  const DWORD Id = storeDirect(at(2, 11, 0), at(2, 13, 0), 2, ToDayField(1, false)); // Mondays
  ASSERT_NE(Id, 0u);
  // 11:30-12:00 lies inside 11:00-13:00 on the 9th, so the weekly repetition conflicts as long as
  // it is not recording.
  propose(at(9, 11, 30), at(9, 12, 0)); // next Monday
  EXPECT_TRUE(Book->HasConflict(0));
  // 12:00 falls within 11:00-13:00 on the 2nd. The proposal is unchanged; only the clock turns the
  // answer.
  setClock(at(2, 12, 0)); // it is recording now
  EXPECT_FALSE(Book->HasConflict(0));
  propose(at(2, 12, 30), at(2, 12, 45));
  EXPECT_TRUE(Book->HasConflict(0));
  // A start already past counts as imminent too: 11:00 lies an hour behind the clock, which is
  // below the 180 s limit.
  EXPECT_TRUE(Book->HasImminentConflict()) << "it started less than 180 s from now";
}

// The same window and the same id give different answers by mode, so HasConflict depends on
// State.mode as well as on the times.
TEST_F(ReservationBookTest, ExtendingTheRunningOccurrenceComparesItAlone) {
  setClock(at(2, 10, 0));
  // Weekly on Monday 11:00-12:00, and a one-time reservation next Monday
  // 12:00-13:00.
  const DWORD Weekly = storeDirect(at(2, 11, 0), at(2, 12, 0), 2, ToDayField(1, false));
  ASSERT_NE(Weekly, 0u);
  // It only touches the weekly window's 12:00 end, so the two do not conflict before the
  // extension.
  ASSERT_NE(storeDirect(at(9, 12, 0), at(9, 13, 0)), 0u);
  setClock(at(2, 11, 30)); // the weekly one records now
  State.mode = ModeExtend;
  // On the 9th this would run 11:00-12:30 and cut into 12:00-13:00, which is what the change below
  // runs into.
  propose(at(2, 11, 0), at(2, 12, 30), RepeatWeekly, 1); // extended by 30 minutes
  EXPECT_FALSE(Book->HasConflict(Weekly)) << "this occurrence ends before the one-time reservation's day";
  State.mode = ModeChange;
  EXPECT_TRUE(Book->HasConflict(Weekly)) << "changed as a whole, next Monday overlaps";
}

// SaveNew makes the tape before the reservation, so a refusal of the reservation has to delete
// that tape again.
TEST_F(ReservationBookTest, ASaveTheDatabaseRefusesLeavesNoTape) {
  State.title = "Too late";
  propose(at(2, 11, 0), at(2, 11, 30)); // before the clock's 12:00
  const DWORD Code = Book->SaveNew();
  EXPECT_NE(Code, 0u);
  EXPECT_NE(Book->lastTapeId(), 0u);
  EXPECT_EQ(tapeName(Book->lastTapeId()), "<none>") << "the tape made for it is gone again";
  ASSERT_EQ(Book->LoadAll(), 0);
}

// The margin is set after the reservation exists, so its refusal must undo two steps: the
// reservation and the tape.
TEST_F(ReservationBookTest, ARefusedMarginTakesBackTheReservationAndItsTape) {
  State.title = "Margin too long";
  propose(at(3, 20, 0), at(3, 21, 0));
  State.startMargin = 1000; // more than the database keeps
  const DWORD Code = Book->SaveNew();
  EXPECT_NE(Code, 0u);
  // A nonzero id means the save got past creating the reservation before it failed.
  ASSERT_NE(Book->lastReservationId(), 0u);
  ReserveInfo *R = nullptr;
  // The database is asked directly, and here an error code is the wanted answer.
  EXPECT_NE(KavoGetReserveInfo(Db, Book->lastReservationId(), &R), 0u) << "no reservation left behind";
  if (R)
    KavoFreeReserve(Db, R);
  EXPECT_EQ(tapeName(Book->lastTapeId()), "<none>") << "nor its tape";
  EXPECT_EQ(Book->LoadAll(), 0);
}

// The expected text is two sentences: the first depends on the code, the second on the mode. Some
// causes carry the code inside the text, as 1004 does, and ModeView says "cannot be shown" where
// the others say "was not".
TEST_F(ReservationBookTest, TheTextOfAFailedStoreNamesTheCauseThenTheMode) {
  struct Case {
    DWORD Code;
    uint32_t Mode;
    const char *Text;
  } const Cases[] = {
      {4012, ModeNew, "エラーメッセージ未定義 The reservation was not made."},
      {4023, ModeChange, "エラーメッセージ未定義 The reservation was not changed."},
      {4010, ModeNew, "The recording must start at least 3 minutes from now. The reservation was not made."},
      {4025, ModeMove, "The disk room for the recording could not be set aside. The reservation was not moved."},
      {4021, ModeExtend, "The reservation is recording now. The reservation was not extended."},
      {1004, ModeDelete, "The recordings database refused the recording (1004). The reservation was not deleted."},
      {11003, ModeView, "The title is empty or has only blanks. The reservation cannot be shown."},
      {11002, ModeNew, "The title is too long for the recordings database. The reservation was not made."},
      {1003, ModeNew, "The quality has no bit rate. The reservation was not made."},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(SaveErrorText(C.Code, C.Mode), C.Text) << C.Code;
}

// Guards against a check that stops at the first folder: the only overlapping reservation lies in
// the second one.
TEST_F(ReservationBookTest, EveryStoredReservationIsChecked) {
  // A folder holds 100 reservations; the others go to a second one.
  DWORD Folder = 0, Cabinet = 0;
  ASSERT_EQ(KavoAddFolder(Db, "C:\\Second", "Second", &Folder), 0u);
  ASSERT_EQ(KavoAddCabinet(Db, &Cabinet, "Second", Folder), 0u);
  // Five-minute windows ten minutes apart, so none overlap: the first starts at 00:00 on the 3rd,
  // and the last, I = 99, at 59400 s, which is 16:30 the same day.
  for (int I = 0; I < 100; ++I)
    ASSERT_NE(storeDirect(fromCivil(civilSeconds(at(3, 0, 0)) + I * 600),
                          fromCivil(civilSeconds(at(3, 0, 0)) + I * 600 + 300)),
              0u);
  DWORD Tape = 0, Last = 0;
  // Made by hand and not with storeDirect, because the tape has to go into the second cabinet.
  ASSERT_EQ(KavoCreateTape(Db, &Tape, "the last", Cabinet, "tests", 0, 1), 0u);
  ASSERT_EQ(KavoCreateReserve(Db, &Last, datePartsOf(at(20, 20, 0)), datePartsOf(at(20, 21, 0)), Tape, 0, 0, 1,
                              "Channel 1", 1),
            0u);
  // The result says whether there are reservations and is not their number: it is 1 here with 101
  // stored.
  EXPECT_EQ(Book->LoadAll(), 1);
  EXPECT_EQ(Book->allReservations().size(), 101u);
  // The hundred others lie on the 3rd, so a conflict on the 20th can only come from the last one.
  propose(at(20, 20, 30), at(20, 21, 30));
  EXPECT_TRUE(Book->HasConflict(0)) << "the 101st reservation is checked too";
}

TEST_F(ReservationBookTest, RepeatTypesAndDayMasksAsTheDatabaseKeepsThem) {
  // Weekly on Monday and Wednesday.
  State.title = "Weekly";
  // Mask 1 | 4 is Monday and Wednesday in the wizard's order, and the 9th is a Monday.
  propose(at(9, 20, 0), at(9, 21, 0), RepeatWeekly, 1 | 4);
  ASSERT_EQ(Book->SaveNew(), 0u);
  EXPECT_EQ(facts(Book->lastReservationId()).Type, 2u);
  EXPECT_EQ(facts(Book->lastReservationId()).DayField, 0x0Au) << "Monday bit 1, Wednesday bit 3";

  // A start margin that puts the recording start on the Sunday before.
  State.title = "Early";
  State.startMargin = 15;
  // The mask names the programme's days, but the database keeps the days on which recording
  // starts. 23:55 is the evening before, so 0x0A moves down one bit to 0x05.
  propose(at(8, 23, 55), at(9, 1, 0), RepeatWeekly, 1 | 4); // the programme starts Monday 00:10
  ASSERT_EQ(Book->SaveNew(), 0u);
  const ReserveFacts Early = facts(Book->lastReservationId());
  EXPECT_EQ(Early.DayField, 0x05u) << "Sunday bit 0, Tuesday bit 2";
  EXPECT_EQ(Early.StartMargin, 15);
  // propose leaves the margin alone, so the daily reservation below would otherwise inherit the 15
  // minutes.
  State.startMargin = 0;

  // Daily: every day of the week, read back as daily.
  State.title = "Daily";
  propose(at(3, 6, 0), at(3, 6, 30), RepeatDaily, 0);
  ASSERT_EQ(Book->SaveNew(), 0u);
  const DWORD Daily = Book->lastReservationId();
  EXPECT_EQ(facts(Daily).Type, 2u);
  EXPECT_EQ(facts(Daily).DayField, 0x7Fu);
  ASSERT_EQ(Book->LoadAll(), 1);
  // Two weekly reservations are stored as well, so the daily one is looked up by id. Found keeps
  // the test from passing when the loop meets no match.
  bool Found = false;
  for (const ReservationEntry &E : Book->allReservations())
    if (E.reservationId == Daily) {
      Found = true;
      EXPECT_EQ(E.repeatType, uint32_t(RepeatDaily));
      // The seven day bits come back as the daily repeat type with an empty mask, not as a weekly
      // with seven days.
      EXPECT_EQ(E.dayMask, 0u);
      EXPECT_EQ(E.title, "Daily");
    }
  EXPECT_TRUE(Found);
}

TEST_F(ReservationBookTest, KeepPeriodsWriteTheDeleteDate) {
  State.title = "Kept";
  propose(at(5, 20, 0), at(5, 21, 0));
  // The position in the caption list equals the number of days: 0 is not kept, 7 is a week.
  State.keepPeriod = State.keepPeriodCaptions[7]; // 7 days
  ASSERT_EQ(Book->KeepDays(State.keepPeriod), 7);
  ASSERT_EQ(Book->SaveNew(), 0u);
  const KavoDateParts Date = deleteDate(Book->lastTapeId());
  // Seven days of 86400 s, counted from the start and not the end: the tape is due on the 12th at
  // 20:00.
  EXPECT_EQ(epochSecondsOf(timeOf(Date)) - epochSecondsOf(at(5, 20, 0)), 604800);
  ASSERT_EQ(Book->LoadAll(), 1);
  EXPECT_EQ(Book->allReservations().back().keepDays, 7);

  State.title = "Not kept";
  State.keepPeriod = State.keepPeriodCaptions[0];
  propose(at(6, 20, 0), at(6, 21, 0));
  ASSERT_EQ(Book->SaveNew(), 0u);
  const KavoDateParts None = deleteDate(Book->lastTapeId());
  // Zero date parts stand for a tape without a delete date.
  EXPECT_EQ(None.Year, 0);
  EXPECT_EQ(None.Month, 0);
  // An unknown caption counts as 0 days, the same as not kept.
  EXPECT_EQ(Book->KeepDays("no such caption"), 0);
}

TEST_F(ReservationBookTest, RepeatingReservationsGetANumberedNameWhenTheirsIsTaken) {
  DWORD Taken = 0;
  // Occupies the plain name in the cabinet that the wizard will save to.
  ASSERT_EQ(KavoCreateTape(Db, &Taken, "Show", State.chosenCabinet, "tests", 0, 1), 0u);
  State.title = "Show";
  // Mask 8 is Thursday, the weekday of the 5th.
  propose(at(5, 20, 0), at(5, 21, 0), RepeatWeekly, 8);
  ASSERT_EQ(Book->SaveNew(), 0u);
  EXPECT_EQ(tapeName(Book->lastTapeId()), "Show-0001");
  // Typed in by hand, once: not numbered.
  propose(at(6, 20, 0), at(6, 21, 0));
  ASSERT_EQ(Book->SaveNew(), 0u);
  // The database accepts a second tape of the same name, so the numbering is the wizard's choice
  // and not forced on it.
  EXPECT_EQ(tapeName(Book->lastTapeId()), "Show");
  // From a programme information file: numbered too.
  propose(at(7, 20, 0), at(7, 21, 0));
  // This alone turns numbering on for a one-time reservation. "Show" and "Show-0001" are taken by
  // now, so the search ends at 0002.
  State.argumentApplied = true;
  ASSERT_EQ(Book->SaveNew(), 0u);
  EXPECT_EQ(tapeName(Book->lastTapeId()), "Show-0002") << "the next free name";
}

TEST_F(ReservationBookTest, LateNightHoursAreStoredAsTheNextDay) {
  State.title = "Late";
  // 25:30 on the 5th is 01:30 on the 6th, and 26:30 is 02:30.
  propose(at(5, 25, 30), at(5, 26, 30));
  State.keepPeriod = State.keepPeriodCaptions[1];
  ASSERT_EQ(Book->SaveNew(), 0u);
  const ReserveFacts F = facts(Book->lastReservationId());
  EXPECT_EQ(timeOf(F.Start), at(6, 1, 30));
  EXPECT_EQ(timeOf(F.End), at(6, 2, 30));
  // One day is added to the real start on the 6th; counting from the day as typed would give the
  // 6th again.
  EXPECT_EQ(timeOf(deleteDate(Book->lastTapeId())), at(7, 1, 30));
  // The conflict check reads them the same way.
  propose(at(6, 1, 0), at(6, 2, 0));
  EXPECT_TRUE(Book->HasConflict(0));
}

// Modify keeps both ids: the reservation and the tape noted after the first save are the ones
// found changed.
TEST_F(ReservationBookTest, ModifyRewritesTheReservationAndItsTape) {
  State.title = "Before";
  State.memo = "old memo";
  propose(at(5, 20, 0), at(5, 21, 0));
  ASSERT_EQ(Book->SaveNew(), 0u);
  const DWORD Id = Book->lastReservationId(), Tape = Book->lastTapeId();
  State.title = "After";
  State.memo = "new memo";
  // Another channel than before, whose caption is expected below as "Cable 4".
  State.channelName = Channels.entries()[2].Caption;
  propose(at(5, 21, 0), at(5, 22, 30));
  ASSERT_EQ(Book->Modify(Id), 0u);
  EXPECT_EQ(timeOf(facts(Id).Start), at(5, 21, 0));
  EXPECT_EQ(timeOf(facts(Id).End), at(5, 22, 30));
  EXPECT_EQ(tapeName(Tape), "After");
  ASSERT_EQ(Book->LoadAll(), 1);
  ASSERT_EQ(Book->allReservations().size(), 1u);
  EXPECT_EQ(Book->allReservations()[0].memo, "new memo");
  EXPECT_EQ(Book->allReservations()[0].caption, "Cable 4");
  EXPECT_TRUE(Book->Exists(Id));
  ASSERT_EQ(Book->Delete(Id), 0u);
  EXPECT_FALSE(Book->Exists(Id));
  EXPECT_EQ(tapeName(Tape), "<none>") << "the tape goes with it";
}

// The size is compared with the database's own calculation, the descriptions with fixed texts.
TEST_F(ReservationBookTest, DiskSpaceAndDescriptions) {
  const uint64_t Hour = Book->DiskSpaceFor(3600, 1);
  ULONGLONG Movie = 0, Index = 0;
  // The call takes milliseconds: 3600 s plus the 10 s reserve is 3610000. The quality goes to the
  // other scale and back, to match what the model passes on.
  ASSERT_EQ(KavoCalcDiskSpaceFromTime(Db, 3610000, DWORD(QualtabMQtoTQ(QualtabTQtoMQ(1))), &Movie, &Index), 0u);
  EXPECT_EQ(Hour, Movie + Index) << "ten seconds more than the length";
  State.channelName = Channels.entries()[0].Caption;
  State.start = at(5, 20, 0);
  EXPECT_EQ(Book->DescribeDraft(RepeatOnce, 0), "2026/03/05 20:00 Channel 1");
  EXPECT_EQ(Book->DescribeDraft(RepeatDaily, 0), "Daily 20:00 Channel 1");
  // The repetition comes from the arguments. Bits 0 and 6 are Monday and Sunday, and the start
  // gives only the time of day.
  EXPECT_EQ(Book->DescribeDraft(RepeatWeekly, 1 | 64), "Every Mon Sun 20:00 Channel 1");
  State.startMargin = 10;
  // The text shows when recording begins: 20:00 less the 10-minute margin.
  EXPECT_EQ(Book->DescribeDraft(RepeatOnce, 0), "2026/03/05 19:50 Channel 1");
}

} // namespace
} // namespace schedwiz::test
