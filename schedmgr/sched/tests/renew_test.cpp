// Next occurrences (also across daylight saving), renewals of repeating
// reservations and the removal of reservations whose start has passed.
#include "schedmgr/rec_time.h"
#include "schedmgr/res_text.h"
#include "schedmgr/sched/tests/sched_host.h"

#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace schedmgr::test {
namespace {

class RenewTest : public SchedHostTest {};

// Runs the test body in a time zone and back.
class ZoneScope {
public:
  // The old value is copied because setenv may invalidate the pointer from getenv. HadOld tells an
  // unset TZ from an empty one. TZ belongs to the whole process, so scopes must nest.
  explicit ZoneScope(const char *Zone) {
    if (const char *Was = std::getenv("TZ"))
      Old = Was, HadOld = true;
    setenv("TZ", Zone, 1);
    tzset();
  }
  ~ZoneScope() {
    if (HadOld)
      setenv("TZ", Old.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

private:
  std::string Old;
  bool HadOld = false;
};

// Bits as NextOccurrence takes them, Monday in bit 0. The DayField given to reserve() has Sunday
// there, so Monday is 0x02 in the tests below.
constexpr DWORD Monday = 1, Wednesday = 4, Sunday = 64;

TEST_F(RenewTest, NextOccurrenceTable) {
  // Under UTC each day has 86400 s, so the expected times can be written as plain sums.
  ZoneScope Utc("UTC");
  const int64_t Mon20 = at(2026, 3, 2, 20, 0); // Monday
  // A start 30 s ahead counts as due, since it is less than a full minute away. In the Sunday case
  // Start is a week old and Now is a Monday, so the answer is six days after Now, not after Start.
  struct Case {
    const char *Name;
    int64_t Start, Now;
    DWORD Mode, Mask;
    int64_t Want;
  } Cases[] = {
      {"once stays", Mon20, Mon20 + 99, REPEAT_ONCE, 0, Mon20},
      {"daily ahead stays", Mon20, Mon20 - 120, REPEAT_DAILY, 0, Mon20},
      {"daily due: next day", Mon20, Mon20 - 30, REPEAT_DAILY, 0, Mon20 + 86400},
      {"daily after two days off", Mon20, Mon20 + 2 * 86400 + 3600, REPEAT_DAILY, 0, Mon20 + 3 * 86400},
      {"Monday only at 19:59:30", Mon20, Mon20 - 30, REPEAT_WEEKDAYS, Monday, Mon20 + 7 * 86400},
      {"Monday and Wednesday", Mon20, Mon20 - 30, REPEAT_WEEKDAYS, Monday | Wednesday, Mon20 + 2 * 86400},
      {"Sunday, counted from now", Mon20 - 86400 * 7, Mon20, REPEAT_WEEKDAYS, Sunday, Mon20 + 6 * 86400},
      {"Monday ahead today", Mon20, Mon20 - 3600, REPEAT_WEEKDAYS, Monday, Mon20},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(CTaskList::NextOccurrence(C.Start, C.Mode, C.Mask, C.Now), C.Want) << C.Name;
}

TEST_F(RenewTest, LocalTimesAcrossDaylightSaving) {
  struct Zone {
    const char *Name;
    int SpringMonth, SpringDay, AutumnMonth, AutumnDay;
    int RepeatedHour;                    // the local hour that happens twice in autumn
    int SpringEve[2], AutumnEve[2];      // month and day of the day before each change
  } Zones[] = {{"Europe/Berlin", 3, 29, 10, 25, 2, {3, 28}, {10, 24}},
               {"America/New_York", 3, 8, 11, 1, 1, {3, 7}, {10, 31}}};
  for (const Zone &Z : Zones) {
    SCOPED_TRACE(Z.Name);
    ZoneScope Scope(Z.Name);
    // A daily 20:00 reservation renewed across both changes stays at 20:00.
    for (const int *Eve : {Z.SpringEve, Z.AutumnEve}) {
      const int64_t Before = at(2026, Eve[0], Eve[1], 20, 0);
      const int Day = Eve == Z.SpringEve ? Z.SpringDay : Z.AutumnDay;
      // Now is 30 s before the start, so the start itself is turned down and the next calendar day
      // is taken.
      const int64_t Next = CTaskList::NextOccurrence(Before, REPEAT_DAILY, 0, Before - 30);
      const SYSTEMTIME T = localTimeOf(Next);
      EXPECT_EQ(T.wDay, Day);
      EXPECT_EQ(T.wHour, 20);
      EXPECT_EQ(T.wMinute, 0);
      // From 20:00 to 20:00 is 23 hours in spring (82800 s) and 25 in autumn (90000 s); a step of
      // 86400 s would land at 21:00 or 19:00.
      EXPECT_NE(Next - Before, 86400) << "that day is not 24 hours long";
    }
    // 02:30 does not exist in spring: it is taken after the gap.
    EXPECT_EQ(at(2026, Z.SpringMonth, Z.SpringDay, 2, 30), at(2026, Z.SpringMonth, Z.SpringDay, 3, 30));
    // 02:30 on the autumn day is an ordinary time.
    EXPECT_EQ(localTimeOf(at(2026, Z.AutumnMonth, Z.AutumnDay, 2, 30)).wHour, 2);
    // The hour that happens twice: the first occurrence counts.
    const int64_t Twice = at(2026, Z.AutumnMonth, Z.AutumnDay, Z.RepeatedHour, 30);
    // If at() had picked the second occurrence, adding an hour would show the next hour instead of
    // the same one.
    EXPECT_EQ(localTimeOf(Twice).wHour, Z.RepeatedHour);
    EXPECT_EQ(localTimeOf(Twice + 3600).wHour, Z.RepeatedHour) << "the second occurrence is an hour later";
  }
}

TEST_F(RenewTest, ADailyRenewalKeepsItsLocalHourAcrossTheChange) {
  for (const char *Zone : {"Europe/Berlin", "America/New_York"}) {
    SCOPED_TRACE(Zone);
    ZoneScope Scope(Zone);
    const bool Berlin = Zone[0] == 'E';
    for (auto [Month, Day] : Berlin ? std::vector<std::pair<int, int>>{{3, 28}, {10, 24}}
                                    : std::vector<std::pair<int, int>>{{3, 7}, {10, 31}}) {
      const int64_t S = at(2026, Month, Day, 20, 0);
      // 40 s before the start is too close for NextOccurrence to keep it, so the renewal must move
      // to the next day.
      setClock(S - 40);
      // All seven day bits make the renewal treat this as a daily repeat.
      const DWORD Id = reserve(S, S + 1800, 2, 0x7F);
      ASSERT_NE(Id, 0u);
      const DWORD Next = Tasks->RenewRepeatingReserve(Id);
      ASSERT_NE(Next, 0u);
      ReserveInfo *Info = nullptr;
      ASSERT_EQ(KavoGetReserveInfo(Db, Next, &Info), 0u);
      EXPECT_EQ(Info->StartDate.Hour, 20);
      EXPECT_EQ(Info->StartDate.Minute, 0);
      // A day of 86400 s after 20:00 is 21:00 or 19:00 on the next date, and two more hours still
      // stay within it, so only the date is compared.
      EXPECT_EQ(localTimeOf(localPartsToSeconds(Info->StartDate)).wDay, localTimeOf(S + 86400 + 7200).wDay);
      EXPECT_EQ(Info->EndDate.Hour, 20);
      EXPECT_EQ(Info->EndDate.Minute, 30);
      KavoFreeReserve(Db, Info);
      // Both reservations go, so that none is left to get in the way of the next round.
      KavoDeleteReserve(Db, Id, 1);
      KavoDeleteReserve(Db, Next, 1);
    }
  }
}

TEST_F(RenewTest, RenewalMakesTheNextTapeAndReservation) {
  const int64_t S = at(2026, 3, 2, 20, 0);
  DWORD Tape = 0;
  const DWORD Id = reserve(S, S + 1800, 2, 0x02, 0, &Tape);
  ReserveInfo *Info = nullptr;
  ASSERT_EQ(KavoGetReserveInfo(Db, Id, &Info), 0u);
  const std::string Default = Tasks->DefaultTapeName(*Info);
  KavoFreeReserve(Db, Info);
  // reserve() names its tapes "tape N". RenameRecordedTape changes only a tape with the default
  // name, so that name is set by hand.
  ASSERT_EQ(KavoSetTapeName(Db, Tape, Default.c_str()), 0u);
  ASSERT_EQ(KavoSetTapeMemo(Db, Tape, "the memo"), 0u);
  // Ten days after the start; a renewal by seven days must move it to day 17.
  KavoDateParts Delete = datePartsOf(S + 10 * 86400);
  ASSERT_EQ(KavoSetTapeDeleteDate(Db, Tape, Delete), 0u);
  setClock(S - 40);

  // The recorded tape takes its date and channel as name.
  Tasks->RenameRecordedTape(Id);
  EXPECT_EQ(tape(Tape).Name, resTime(307, S) + " Channel 1");
  const DWORD Next = Tasks->RenewRepeatingReserve(Id);
  ASSERT_NE(Next, 0u);
  ASSERT_EQ(KavoGetReserveInfo(Db, Next, &Info), 0u);
  // Only Monday is set and S is a Monday, so the next start is a full week later.
  EXPECT_EQ(localPartsToSeconds(Info->StartDate), S + 7 * 86400);
  EXPECT_EQ(localPartsToSeconds(Info->EndDate), S + 7 * 86400 + 1800);
  EXPECT_EQ(Info->ReserveType, 2u);
  EXPECT_EQ(Info->DayField, 0x02u);
  const DWORD NewTape = Info->TapeID;
  KavoFreeReserve(Db, Info);
  const TapeFacts F = tape(NewTape);
  EXPECT_EQ(F.Name, Default) << "the next tape gets the default name";
  EXPECT_EQ(F.Memo, "the memo");
  EXPECT_EQ(localPartsToSeconds(F.DeleteDate), S + 17 * 86400);
}

TEST_F(RenewTest, RenewalNamesAndFailures) {
  const int64_t S = at(2026, 3, 2, 20, 0);
  setClock(S - 40);
  DWORD Tape = 0;
  // The name ends in a dash and four digits, as if an earlier renewal had numbered it.
  const DWORD Id = reserve(S, S + 1800, 2, 0x02, 0, &Tape, "News-0001");
  const DWORD Next = Tasks->RenewRepeatingReserve(Id);
  ASSERT_NE(Next, 0u);
  ReserveInfo *Info = nullptr;
  ASSERT_EQ(KavoGetReserveInfo(Db, Next, &Info), 0u);
  EXPECT_EQ(tape(Info->TapeID).Name, "News") << "the number of an earlier renewal is dropped";
  KavoFreeReserve(Db, Info);

  // The week after is taken in the same folder: the renewal fails and
  // leaves no new tape behind.
  const DWORD Second = reserve(S + 3600, S + 5400, 2, 0x02);
  // Second runs from 21:00 to 21:30, and this one takes 20:50 to 21:10 a week later. The renewal
  // above holds 20:00 to 20:30 that day and does not touch it.
  reserve(S + 3600 + 7 * 86400 - 600, S + 3600 + 7 * 86400 + 600);
  // Counted after the blocking tape was made, so an equal count afterwards shows that the failed
  // renewal deleted its own tape.
  const size_t Tapes = tapeCount();
  EXPECT_EQ(Tasks->RenewRepeatingReserve(Second), 0u);
  EXPECT_EQ(tapeCount(), Tapes);
  // An ID without a reservation gives 0 as well.
  EXPECT_EQ(Tasks->RenewRepeatingReserve(999), 0u);
}

TEST_F(RenewTest, PastReservationsAreRemovedAndRenewed) {
  // The clock starts at Monday noon, so S is 12:10 and the weekly reservation starts at 13:10 on
  // the day its mask names.
  const int64_t S = clock() + 600;
  DWORD OnceTape = 0, WeeklyTape = 0;
  const DWORD Once = reserve(S, S + 1800, 0, 0, 0, &OnceTape);
  const DWORD Weekly = reserve(S + 3600, S + 5400, 2, 0x02, 0, &WeeklyTape);
  const DWORD Future = reserve(S + 86400, S + 86400 + 1800);
  const DWORD Recording = reserve(S + 7200, S + 9000);
  // 14:11:40: three starts have passed, the recording one by 100 s. Only the ID passed in keeps
  // that one from being removed.
  setClock(S + 7300);
  Tasks->CheckOldReserveAndRemove(Recording);
  const std::vector<DWORD> Left = reservationIDs();
  EXPECT_EQ(std::count(Left.begin(), Left.end(), Once), 0);
  EXPECT_EQ(std::count(Left.begin(), Left.end(), Weekly), 0);
  EXPECT_EQ(std::count(Left.begin(), Left.end(), Future), 1);
  EXPECT_EQ(std::count(Left.begin(), Left.end(), Recording), 1) << "the one being recorded stays";
  // The future one, the one being recorded and the new weekly one.
  EXPECT_EQ(Left.size(), 3u) << "the weekly one was renewed";
  // The weekly tape is marked too: renewing it does not change that its own recording was missed.
  for (DWORD T : {OnceTape, WeeklyTape}) {
    EXPECT_EQ(tape(T).Status, 9u);
    EXPECT_EQ(tape(T).Memo.rfind(resText(2005), 0), 0u);
  }
}

} // namespace
} // namespace schedmgr::test
