/*
 * Decides whether a reservation's start and end are acceptable and where they stand against the
 * present. checkReserveTimes passes both dates through checkReserveDate, turns them into seconds
 * with reserveDateToTime, then tests order, end limit, length and overlap. It stops at the first
 * failure, so the order of the tests picks the code the caller sees. timingClass sorts a span
 * against Now, and newReserveTimingResult maps that class to a code.
 */
#include "vaultdb/reserve/reserve_time.h"

#include "vaultdb/core/kavo_date.h"
#include "vaultdb/core/platform.h"
#include "vaultdb/reserve/reserve_codes.h"
#include "vaultdb/kavo_codes.h"

namespace vaultdb {

DWORD checkReserveDate(const KavoDateParts &Date) {
  if (Date.Year < 1970 || Date.Month < 1 || Date.Month > 12 || Date.Day < 1 || Date.Day > 31 || Date.Hour > 24 ||
      Date.Minute > 60 || Date.Second > 60)
    return ReserveBadDate;
  return 0;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1 to 12).
static int64_t daysFromCivil(int64_t Year, unsigned Month, unsigned Day) {
  // Counting years from March puts the leap day last, so the month formula below needs no leap
  // test. For 1970-01-01 the year becomes 1969, era 4, year of era 369, day of year 306 and day of
  // era 135080; 4 * 146097 + 135080 - 719468 gives 0.
  Year -= Month <= 2;
  int64_t Era = (Year >= 0 ? Year : Year - 399) / 400;
  unsigned YearOfEra = unsigned(Year - Era * 400);
  unsigned DayOfYear = (153 * (Month + (Month > 2 ? -3 : 9)) + 2) / 5 + Day - 1;
  unsigned DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
  return Era * 146097 + int64_t(DayOfEra) - 719468;
}

// Inverse of daysFromCivil. Day 0 becomes 719468, which is era 4 and day of era 135080, then year
// 369, day 306, month index 10, and so 1 January 1970.
static void civilFromDays(int64_t Days, int64_t &Year, unsigned &Month, unsigned &Day) {
  Days += 719468;
  int64_t Era = (Days >= 0 ? Days : Days - 146096) / 146097;
  unsigned DayOfEra = unsigned(Days - Era * 146097);
  unsigned YearOfEra = (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
  unsigned DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
  unsigned MonthIndex = (5 * DayOfYear + 2) / 153;
  Day = DayOfYear - (153 * MonthIndex + 2) / 5 + 1;
  Month = MonthIndex < 10 ? MonthIndex + 3 : MonthIndex - 9;
  Year = YearOfEra + Era * 400 + (Month <= 2);
}

std::optional<int64_t> reserveDateToTime(const KavoDateParts &Date) {
  if (Date.Month < 1 || Date.Month > 12 || Date.Day < 1)
    return std::nullopt;
  // Roll the parts over on the local calendar first, so that 24:00 is the
  // next day's midnight and 31 April is 1 May; the local clock then decides
  // the offset from UTC of that normalised date.
  int64_t Local = (daysFromCivil(Date.Year, Date.Month, 1) + Date.Day - 1) * 86400 + Date.Hour * 3600 +
                  Date.Minute * 60 + Date.Second;
  // Division must round down here, as a date before 1970 makes Local negative: -1 has to give day
  // -1 and second 86399, where plain division would give day 0 and second -1.
  int64_t Days = Local >= 0 ? Local / 86400 : (Local - 86399) / 86400;
  int64_t Seconds = Local - Days * 86400;
  int64_t Year;
  unsigned Month, Day;
  civilFromDays(Days, Year, Month, Day);
  // The year range of a Windows SYSTEMTIME; it also keeps the cast to uint16_t below lossless.
  if (Year < 1601 || Year > 30827)
    return std::nullopt;
  KavoDateParts Normal = {uint16_t(Year), uint8_t(Month), uint8_t(Day), uint8_t(Seconds / 3600),
                          uint8_t(Seconds / 60 % 60), uint8_t(Seconds % 60), 0};
  int64_t Time = 0;
  if (!datePartsToTime(Normal, Time))
    return std::nullopt;
  return Time;
}

// The end is tested first. With Start 1000 and End 1600, Now 820 is Ahead, 821 StartsSoon, 1000
// and 1300 Running, 1301 Ending and 1600 Over.
TimingClass timingClass(int64_t Start, int64_t End, int64_t Now) {
  if (Now >= End)
    return TimingClass::Over;
  if (Now < Start)
    return Start - Now >= ReserveLeadSeconds ? TimingClass::Ahead : TimingClass::StartsSoon;
  return End - Now >= ReserveEndingSeconds ? TimingClass::Running : TimingClass::Ending;
}

// Where the reservable range ends: 23:59:59 on 31 December of next year,
// local time.
static std::optional<int64_t> endLimit(int64_t Now) {
  KavoDateParts Today;
  if (!timeToDateParts(Now, Today))
    return std::nullopt;
  return reserveDateToTime(KavoDateParts{uint16_t(Today.Year + 1), 12, 31, 23, 59, 59, 0});
}

TimeCheck checkReserveTimes(const KavoDateParts &Start, const KavoDateParts &End, uint32_t SelfKey,
                            std::span<const ReserveSpan> Others, int64_t Now) {
  TimeCheck Check;
  if ((Check.Result = checkReserveDate(Start)) || (Check.Result = checkReserveDate(End)))
    return Check;
  std::optional<int64_t> S = reserveDateToTime(Start), E = reserveDateToTime(End);
  if (!S || !E) {
    Check.Result = ReserveBadDate;
    return Check;
  }
  Check.Start = *S;
  Check.End = *E;
  if (*S >= *E) {
    Check.Result = KAVO_E_RESERVE_START_NOT_BEFORE_END;
    return Check;
  }
  std::optional<int64_t> Limit = endLimit(Now);
  if (!Limit || *E >= *Limit) {
    Check.Result = KAVO_E_RESERVE_END_TOO_LATE;
    return Check;
  }
  int64_t Duration = *E - *S;
  if (Duration >= ReserveMaxSeconds) {
    Check.Result = KAVO_E_RESERVE_TOO_LONG;
    return Check;
  }
  if (Duration < ReserveMinSeconds) {
    Check.Result = KAVO_E_RESERVE_TOO_SHORT;
    return Check;
  }
  for (const ReserveSpan &Other : Others) {
    if (Other.Key == SelfKey)
      continue;
    std::optional<int64_t> OS = reserveDateToTime(Other.Start), OE = reserveDateToTime(Other.End);
    if (!OS || !OE)
      continue; // a stored date the clock cannot place overlaps nothing
    // Spans are half open. Against 100 to 200, another of 150 to 250 starts inside, 50 to 250
    // encloses, 50 to 150 ends inside, and 200 to 300 only touches; equal spans meet the first
    // test.
    if (*S <= *OS && *OS < *E)
      Check.Result = KAVO_E_RESERVE_OTHER_STARTS_INSIDE;
    else if (*OS <= *S && *E <= *OE)
      Check.Result = KAVO_E_RESERVE_INSIDE_OTHER;
    else if (*S < *OE && *OE <= *E)
      Check.Result = KAVO_E_RESERVE_OTHER_ENDS_INSIDE;
    if (Check.Result)
      return Check;
  }
  // Duration is at most 86399 here, so the largest value, 86409000, fits 32 bits.
  Check.LengthMs = uint32_t(Duration * 1000 + 10000);
  return Check;
}

DWORD newReserveTimingResult(TimingClass Class, bool AllowImminent) {
  switch (Class) {
  case TimingClass::Over:
    return KAVO_E_RESERVE_OVER;
  case TimingClass::Running:
  case TimingClass::Ending:
    return KAVO_E_RESERVE_RUNNING;
  case TimingClass::StartsSoon:
    return AllowImminent ? 0u : DWORD(KAVO_E_RESERVE_STARTS_SOON);
  case TimingClass::Ahead:
    return 0;
  }
  return 0;
}

int64_t reserveNow() { return tavisk::kernel::unixSecondsNow(); }

} // namespace vaultdb
