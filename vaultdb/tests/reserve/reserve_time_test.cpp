// The time rules of reservations, as pure functions of the dates and "now":
// the date check, roll-over, the timing classes and the time and overlap
// check with every boundary of its rules. Local time is UTC here.
#include "vaultdb/kavo_codes.h"
#include "vaultdb/reserve/reserve_codes.h"
#include "vaultdb/reserve/reserve_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace vaultdb;

namespace {

// The fixture holds no data: dates and "now" go in as arguments, and what it pins down is the time
// zone through which dates become seconds.
class ReserveTime : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    // setenv changes just the environment; tzset makes the C library take up the new zone. With an
    // offset from UTC, 1970-01-01 00:00 would not convert to the 0 that the roll-over test
    // expects.
    tzset();
  }
};

// Builds a date, at midnight by default, with the fraction at 0. Values are narrowed but not
// checked, so month 13 or hour 25 reaches the code under test unchanged.
KavoDateParts date(int Y, int Mo, int D, int H = 0, int Mi = 0, int S = 0) {
  return {uint16_t(Y), uint8_t(Mo), uint8_t(D), uint8_t(H), uint8_t(Mi), uint8_t(S), 0};
}

// A date that does not convert gives -1. Two such dates would compare equal, so comparing two
// results proves something just for dates that do convert.
int64_t timeOf(const KavoDateParts &Date) { return reserveDateToTime(Date).value_or(-1); }

// Now: 2003-08-04 09:05:07.
const int64_t Now = timeOf(date(2003, 8, 4, 9, 5, 7));

// The time limits are tried on both sides: 24:60:60 still passes, while hour 25, minute 61 and
// second 61 are each refused. What passes beyond the normal clock range is rolled over by the
// conversion, as the next test shows.
TEST_F(ReserveTime, DateCheckRefusesEachPartOutsideItsRange) {
  struct Case {
    KavoDateParts Date;
    DWORD Result;
  } Cases[] = {
      {date(1970, 1, 1), 0},
      {date(1969, 12, 31), ReserveBadDate},
      {date(2003, 0, 1), ReserveBadDate},
      {date(2003, 13, 1), ReserveBadDate},
      {date(2003, 1, 0), ReserveBadDate},
      {date(2003, 1, 32), ReserveBadDate},
      {date(2003, 2, 31), 0}, // the day is not checked against the month
      {date(2003, 1, 1, 24, 60, 60), 0},
      {date(2003, 1, 1, 25), ReserveBadDate},
      {date(2003, 1, 1, 0, 61), ReserveBadDate},
      {date(2003, 1, 1, 0, 0, 61), ReserveBadDate},
  };
  // Month to second are one-byte values, which a stream would print as characters; the casts make
  // the failure text show numbers.
  for (const Case &C : Cases)
    EXPECT_EQ(checkReserveDate(C.Date), C.Result)
        << C.Date.Year << "-" << int(C.Date.Month) << "-" << int(C.Date.Day) << " " << int(C.Date.Hour) << ":"
        << int(C.Date.Minute) << ":" << int(C.Date.Second);
}

// A unit one past its normal range carries into the next larger one, as far as needed: second 60
// of 2003-12-31 23:59 moves minute, hour, day, month and year and gives 2004-01-01 00:00:00.
TEST_F(ReserveTime, OutOfRangeUnitsRollOverAndTheFractionIsIgnored) {
  EXPECT_EQ(timeOf(date(2003, 8, 4, 24)), timeOf(date(2003, 8, 5)));
  EXPECT_EQ(timeOf(date(2003, 8, 4, 23, 60)), timeOf(date(2003, 8, 5)));
  EXPECT_EQ(timeOf(date(2003, 12, 31, 23, 59, 60)), timeOf(date(2004, 1, 1)));
  EXPECT_EQ(timeOf(date(2003, 4, 31)), timeOf(date(2003, 5, 1)));
  EXPECT_EQ(timeOf(date(2003, 2, 29)), timeOf(date(2003, 3, 1)));
  KavoDateParts WithFraction = date(2003, 8, 4, 9, 5, 7);
  WithFraction.Fraction = 200;
  EXPECT_EQ(timeOf(WithFraction), Now);
  EXPECT_EQ(timeOf(date(1970, 1, 1)), 0);
}

// The start counts as Running and the end as Over, so the span is half open. StartsSoon begins
// when fewer than 180 s are left to the start, Ending when fewer than 300 s are left to the end.
// The 4000 s between S and E keep the two windows apart.
TEST_F(ReserveTime, TimingClassBoundaries) {
  const int64_t S = Now + 1000, E = Now + 5000;
  struct Case {
    int64_t At;
    TimingClass Class;
  } Cases[] = {
      {S - 181, TimingClass::Ahead},   {S - 180, TimingClass::Ahead},
      {S - 179, TimingClass::StartsSoon}, {S - 1, TimingClass::StartsSoon},
      {S, TimingClass::Running},       {E - 300, TimingClass::Running},
      {E - 299, TimingClass::Ending},  {E - 1, TimingClass::Ending},
      {E, TimingClass::Over},          {E + 1, TimingClass::Over},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(timingClass(S, E, C.At), C.Class) << "at " << C.At - S << " s from the start";
}

// The flag lifts the refusal for StartsSoon but not for Running, Ending or Over. Running and
// Ending share one result, so a caller cannot tell them apart by it.
TEST_F(ReserveTime, NewReservationTimingResults) {
  EXPECT_EQ(newReserveTimingResult(TimingClass::Ahead, false), 0u);
  EXPECT_EQ(newReserveTimingResult(TimingClass::StartsSoon, false), DWORD(KAVO_E_RESERVE_STARTS_SOON));
  EXPECT_EQ(newReserveTimingResult(TimingClass::StartsSoon, true), 0u);
  EXPECT_EQ(newReserveTimingResult(TimingClass::Running, true), DWORD(KAVO_E_RESERVE_RUNNING));
  EXPECT_EQ(newReserveTimingResult(TimingClass::Ending, true), DWORD(KAVO_E_RESERVE_RUNNING));
  EXPECT_EQ(newReserveTimingResult(TimingClass::Over, true), DWORD(KAVO_E_RESERVE_OVER));
}

TEST_F(ReserveTime, LengthOrderAndEndLimit) {
  // Durations are counted from 2003-08-05 10:00:00.
  const KavoDateParts Start = date(2003, 8, 5, 10);
  // The accepted length runs from 180 s up to, but not including, 86400 s. The latest end follows
  // from the year of Now: with Now in 2003, 2004-12-31 23:59:58 is the last second accepted. An
  // end equal to the start is also shorter than 180 s, yet it reports the order error.
  struct Case {
    const char *What;
    KavoDateParts Start, End;
    DWORD Result;
  } Cases[] = {
      {"179 s", Start, date(2003, 8, 5, 10, 2, 59), KAVO_E_RESERVE_TOO_SHORT},
      {"180 s", Start, date(2003, 8, 5, 10, 3, 0), 0},
      {"86399 s", Start, date(2003, 8, 6, 9, 59, 59), 0},
      {"86400 s", Start, date(2003, 8, 6, 10), KAVO_E_RESERVE_TOO_LONG},
      {"end before start", Start, date(2003, 8, 5, 9), KAVO_E_RESERVE_START_NOT_BEFORE_END},
      {"end equals start", Start, Start, KAVO_E_RESERVE_START_NOT_BEFORE_END},
      {"bad start", date(2003, 8, 5, 25), date(2003, 8, 6), ReserveBadDate},
      {"bad end", Start, date(2003, 13, 5), ReserveBadDate},
      {"end 23:59:58 on 31 Dec next year", date(2004, 12, 31, 23), date(2004, 12, 31, 23, 59, 58), 0},
      {"end 23:59:59 on 31 Dec next year", date(2004, 12, 31, 23), date(2004, 12, 31, 23, 59, 59),
       KAVO_E_RESERVE_END_TOO_LATE},
      {"end in the year after next", date(2004, 12, 31, 23, 30), date(2005, 1, 1, 0, 30),
       KAVO_E_RESERVE_END_TOO_LATE},
      // The order is checked before the limit, the limit before the length.
      {"too long and too late", date(2004, 12, 31, 0), date(2005, 1, 2), KAVO_E_RESERVE_END_TOO_LATE},
  };
  for (const Case &C : Cases) {
    // Key 0 and an empty list leave no other reservation to collide with, so each result comes
    // from the dates alone.
    TimeCheck Check = checkReserveTimes(C.Start, C.End, 0, {}, Now);
    EXPECT_EQ(Check.Result, C.Result) << C.What;
  }
}

// One hour is 3600 s; with the added 10 s that makes 3610 s, or 3610000 ms. The addition shows in
// LengthMs alone: End minus Start stays at 3600.
TEST_F(ReserveTime, RecordingLengthIsTheDurationPlusTenSeconds) {
  TimeCheck Check = checkReserveTimes(date(2003, 8, 5, 10), date(2003, 8, 5, 11), 0, {}, Now);
  ASSERT_EQ(Check.Result, 0u);
  EXPECT_EQ(Check.LengthMs, 3610000u);
  EXPECT_EQ(Check.End - Check.Start, 3600);
}

TEST_F(ReserveTime, OverlapsWithOtherReservations) {
  // Others: 10:00-11:00 (key 1) and 12:00-13:00 (key 2) on 2003-08-05.
  const ReserveSpan Others[] = {
      {1, date(2003, 8, 5, 10), date(2003, 8, 5, 11)},
      {2, date(2003, 8, 5, 12), date(2003, 8, 5, 13)},
  };
  // Self is the key of the reservation being changed; 0 matches neither key here. A span that
  // covers key 1 holds both its start and its end and reports the start, and equal times count as
  // a start inside too. The last row lies within key 1 and passes because Self is 1.
  struct Case {
    const char *What;
    KavoDateParts Start, End;
    uint32_t Self;
    DWORD Result;
  } Cases[] = {
      {"touches the end of one", date(2003, 8, 5, 11), date(2003, 8, 5, 12), 0, 0},
      {"touches the start of one", date(2003, 8, 5, 9), date(2003, 8, 5, 10), 0, 0},
      {"another starts inside", date(2003, 8, 5, 11, 30), date(2003, 8, 5, 12, 30), 0,
       KAVO_E_RESERVE_OTHER_STARTS_INSIDE},
      {"same times", date(2003, 8, 5, 10), date(2003, 8, 5, 11), 0, KAVO_E_RESERVE_OTHER_STARTS_INSIDE},
      {"inside another", date(2003, 8, 5, 10, 10), date(2003, 8, 5, 10, 50), 0, KAVO_E_RESERVE_INSIDE_OTHER},
      {"another ends inside", date(2003, 8, 5, 10, 30), date(2003, 8, 5, 11, 30), 0,
       KAVO_E_RESERVE_OTHER_ENDS_INSIDE},
      {"covers another", date(2003, 8, 5, 9), date(2003, 8, 5, 11, 30), 0, KAVO_E_RESERVE_OTHER_STARTS_INSIDE},
      // The first conflict in order wins: against key 1 it ends inside,
      // against key 2 one starts inside.
      {"between both", date(2003, 8, 5, 10, 30), date(2003, 8, 5, 12, 30), 0, KAVO_E_RESERVE_OTHER_ENDS_INSIDE},
      {"itself is skipped", date(2003, 8, 5, 10, 10), date(2003, 8, 5, 11), 1, 0},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(checkReserveTimes(C.Start, C.End, C.Self, Others, Now).Result, C.Result) << C.What;
}

} // namespace
