/*
 * Converts between calendar fields, day numbers counted from 1970-01-01 and 100 ns counts from
 * 1601-01-01, and between UTC and the host's local time. Field conversions pass through the day
 * number, shifted by EpochDays to move between the two epochs. The time zone part asks the C
 * library for the offset at a UTC instant, and finds the UTC instant of a local time by trying
 * candidate offsets and checking them the same way.
 */
#include "platform/kernel/internal/calendar.h"

#include "platform/kernel/internal/clock.h"

#include <ctime>

namespace tavisk::kernel {

bool isLeapYear(int Year) { return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0; }

// Month must be 1 to 12, as it indexes the table unchecked.
int daysInMonth(int Year, int Month) {
  static const int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Month == 2 && isLeapYear(Year))
    return 29;
  return Days[Month - 1];
}

// The well-known era-based conversion: exact for every proleptic Gregorian
// date, no loops, no tables.
int64_t daysFromCivil(int64_t Year, unsigned Month, unsigned Day) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day comes last.
  Year -= Month <= 2;
  // Subtracting 399 makes the division round down for negative years: year -1 gives era -1, not 0.
  const int64_t Era = (Year >= 0 ? Year : Year - 399) / 400;
  const unsigned YearOfEra = static_cast<unsigned>(Year - Era * 400);
  // Days before the month, with March as 0: April is 1, and (153 + 2) / 5 gives March's 31 days.
  const unsigned DayOfYear = (153 * (Month + (Month > 2 ? -3 : 9)) + 2) / 5 + Day - 1;
  const unsigned DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
  // An era of 400 years has 146097 days. For 1970-01-01, era 4 and day 135080 add up to 719468, so
  // the result is 0.
  return Era * 146097 + static_cast<int64_t>(DayOfEra) - 719468;
}

void civilFromDays(int64_t Days, int64_t &Year, unsigned &Month, unsigned &Day) {
  Days += 719468;
  const int64_t Era = (Days >= 0 ? Days : Days - 146096) / 146097;
  const unsigned DayOfEra = static_cast<unsigned>(Days - Era * 146097);
  // Takes out the leap days before dividing by 365. The last term matters only on the era's final
  // day: 146096 gives 145999 / 365 = 399, where without it the year would be 400.
  const unsigned YearOfEra = (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
  const unsigned DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
  const unsigned MonthPart = (5 * DayOfYear + 2) / 153;
  Day = DayOfYear - (153 * MonthPart + 2) / 5 + 1;
  // Month parts 10 and 11 are January and February, for which the next line adds back the year
  // taken off by the March count.
  Month = MonthPart < 10 ? MonthPart + 3 : MonthPart - 9;
  Year = static_cast<int64_t>(YearOfEra) + Era * 400 + (Month <= 2);
}

int weekdayOfDays(int64_t Days) {
  // 1970-01-01 was a Thursday.
  int64_t W = (Days + 4) % 7;
  return static_cast<int>(W < 0 ? W + 7 : W);
}

// Days between 1601-01-01 and 1970-01-01.
static constexpr int64_t EpochDays = 134774;

bool fileTimeFromFields(const SYSTEMTIME &F, int64_t &FileTime) {
  // The month is checked before daysInMonth uses it. wDayOfWeek is ignored, and FileTime is not
  // written on failure.
  if (F.wYear < 1601 || F.wYear > 30827 || F.wMonth < 1 || F.wMonth > 12 || F.wDay < 1 ||
      F.wDay > daysInMonth(F.wYear, F.wMonth) || F.wHour > 23 || F.wMinute > 59 ||
      F.wSecond > 59 || F.wMilliseconds > 999)
    return false;
  int64_t Days = daysFromCivil(F.wYear, F.wMonth, F.wDay) + EpochDays;
  FileTime = Days * TicksPerDay +
             ((F.wHour * 60 + F.wMinute) * 60 + F.wSecond) * TicksPerSecond +
             static_cast<int64_t>(F.wMilliseconds) * 10000;
  return true;
}

bool fieldsFromFileTime(int64_t FileTime, SYSTEMTIME &F) {
  // With negative values refused, the plain division and remainder below give the day and the time
  // within it. Ticks below a millisecond are dropped.
  if (FileTime < 0)
    return false;
  int64_t Days = FileTime / TicksPerDay;
  int64_t Rest = FileTime % TicksPerDay;
  int64_t Year;
  unsigned Month, Day;
  civilFromDays(Days - EpochDays, Year, Month, Day);
  F.wYear = static_cast<WORD>(Year);
  F.wMonth = static_cast<WORD>(Month);
  F.wDay = static_cast<WORD>(Day);
  F.wDayOfWeek = static_cast<WORD>(weekdayOfDays(Days - EpochDays));
  F.wHour = static_cast<WORD>(Rest / (3600 * TicksPerSecond));
  F.wMinute = static_cast<WORD>(Rest / (60 * TicksPerSecond) % 60);
  F.wSecond = static_cast<WORD>(Rest / TicksPerSecond % 60);
  F.wMilliseconds = static_cast<WORD>(Rest / 10000 % 1000);
  return true;
}

// Rounds down where C++ division rounds towards zero, so one tick before 1970 falls in second -1,
// not 0.
static int64_t floorDiv(int64_t A, int64_t B) { return A / B - ((A % B != 0) && ((A < 0) != (B < 0))); }

// Seconds to add to UTC to get local time, or 0 when the host cannot convert the instant. Daylight
// may be null.
int64_t hostOffsetAt(int64_t UtcFileTime, bool *Daylight) {
  time_t Seconds = static_cast<time_t>(floorDiv(UtcFileTime - FileTimeUnixEpoch, TicksPerSecond));
  struct tm Local {};
  if (!::localtime_r(&Seconds, &Local)) {
    if (Daylight)
      *Daylight = false;
    return 0;
  }
  if (Daylight)
    *Daylight = Local.tm_isdst > 0;
  return Local.tm_gmtoff;
}

int64_t utcFromHostLocal(int64_t LocalFileTime) {
  // A local time L is the instant U with U + offset(U) = L. Try the offsets in
  // force a day before and a day after (a zone changes at most once in two
  // days); the one that fits wins, the earlier instant when both fit.
  int64_t Before = hostOffsetAt(LocalFileTime - TicksPerDay);
  int64_t After = hostOffsetAt(LocalFileTime + TicksPerDay);
  int64_t First = LocalFileTime - Before * TicksPerSecond;
  int64_t Second = LocalFileTime - After * TicksPerSecond;
  // A candidate fits only if its offset is really in force at that instant. When clocks go from +1
  // h to +2 h at 01:00 UTC, local 02:30 gives 01:30 and 00:30 UTC, and neither fits.
  bool FirstFits = hostOffsetAt(First) == Before;
  bool SecondFits = hostOffsetAt(Second) == After;
  // Going back from +2 h to +1 h at 01:00 UTC, local 02:30 occurs twice, at 00:30 and 01:30 UTC,
  // and 00:30 is returned. Away from a change both candidates are equal.
  if (FirstFits && SecondFits)
    return First < Second ? First : Second;
  if (FirstFits)
    return First;
  if (SecondFits)
    return Second;
  // In the gap of a spring change: read with the offset before it.
  return First;
}

} // namespace tavisk::kernel
