// Time zones: the host zone described as the platform's yearly rules, and
// conversions through either the host zone or a rule set.
#include "platform/kernel/systime.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/internal/calendar.h"
#include "platform/kernel/internal/clock.h"

#include <cstring>
#include <ctime>

using namespace tavisk::kernel;

static constexpr int64_t TicksPerMinute = 60 * TicksPerSecond;

// The instant (to the second) in [Low, High) at which the host offset changes,
// given that it differs at Low and High.
static int64_t findChange(int64_t Low, int64_t High) {
  int64_t LowOffset = hostOffsetAt(Low);
  while (High - Low > TicksPerSecond) {
    int64_t Mid = Low + (High - Low) / 2;
    Mid -= Mid % TicksPerSecond;
    if (Mid <= Low)
      break;
    if (hostOffsetAt(Mid) == LowOffset)
      Low = Mid;
    else
      High = Mid;
  }
  return High;
}

// A local time as the platform's yearly rule: month, day of week, which of
// those days in the month (5 = the last), time of day.
static SYSTEMTIME ruleOf(int64_t LocalFileTime) {
  SYSTEMTIME F{};
  fieldsFromFileTime(LocalFileTime, F);
  SYSTEMTIME Rule{};
  Rule.wMonth = F.wMonth;
  Rule.wDayOfWeek = F.wDayOfWeek;
  Rule.wDay = static_cast<WORD>(F.wDay + 7 > daysInMonth(F.wYear, F.wMonth) ? 5 : (F.wDay - 1) / 7 + 1);
  Rule.wHour = F.wHour;
  Rule.wMinute = F.wMinute;
  Rule.wSecond = F.wSecond;
  return Rule;
}

static void copyName(uint16_t (&Out)[32], const char *Name) {
  std::memset(Out, 0, sizeof Out);
  for (size_t I = 0; Name && Name[I] && I < 31; ++I)
    Out[I] = static_cast<unsigned char>(Name[I]);
}

extern "C" DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION Tz) {
  if (!Tz) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  std::memset(Tz, 0, sizeof *Tz);
  ::tzset();
  int64_t Now = currentFileTime();
  SYSTEMTIME Today{};
  fieldsFromFileTime(Now, Today);
  SYSTEMTIME YearStart{};
  YearStart.wYear = Today.wYear;
  YearStart.wMonth = 1;
  YearStart.wDay = 1;
  int64_t Day = 0;
  fileTimeFromFields(YearStart, Day);

  bool NowDaylight = false;
  int64_t NowOffset = hostOffsetAt(Now, &NowDaylight);
  int64_t StandardOffset = NowOffset, DaylightOffset = NowOffset;
  int64_t StartUtc = -1, EndUtc = -1;
  bool PrevDaylight = false;
  int64_t PrevOffset = hostOffsetAt(Day, &PrevDaylight);
  for (int I = 1; I <= 367; ++I) {
    int64_t Next = Day + TicksPerDay;
    bool NextDaylight = false;
    int64_t NextOffset = hostOffsetAt(Next, &NextDaylight);
    if (NextOffset != PrevOffset) {
      int64_t At = findChange(Day, Next);
      if (NextDaylight && !PrevDaylight) {
        StartUtc = At;
        StandardOffset = PrevOffset;
        DaylightOffset = NextOffset;
      } else if (!NextDaylight && PrevDaylight) {
        EndUtc = At;
        DaylightOffset = PrevOffset;
        StandardOffset = NextOffset;
      }
    }
    Day = Next;
    PrevOffset = NextOffset;
    PrevDaylight = NextDaylight;
  }
  copyName(Tz->StandardName, tzname[0]);
  copyName(Tz->DaylightName, tzname[1]);
  if (StartUtc < 0 || EndUtc < 0) {
    // No daylight-saving time this year.
    Tz->Bias = static_cast<LONG>(-NowOffset / 60);
    return TIME_ZONE_ID_UNKNOWN;
  }
  Tz->Bias = static_cast<LONG>(-StandardOffset / 60);
  Tz->StandardBias = 0;
  Tz->DaylightBias = static_cast<LONG>(-(DaylightOffset - StandardOffset) / 60);
  // Each change is given in the local time in force before it.
  Tz->DaylightDate = ruleOf(StartUtc + StandardOffset * TicksPerSecond);
  Tz->StandardDate = ruleOf(EndUtc + DaylightOffset * TicksPerSecond);
  return NowDaylight ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

// The local time at which a rule applies in Year.
static int64_t ruleInYear(const SYSTEMTIME &Rule, int Year) {
  SYSTEMTIME F{};
  F.wYear = static_cast<WORD>(Year);
  F.wMonth = Rule.wMonth;
  F.wHour = Rule.wHour;
  F.wMinute = Rule.wMinute;
  F.wSecond = Rule.wSecond;
  F.wMilliseconds = Rule.wMilliseconds;
  if (Rule.wYear != 0) {
    F.wDay = Rule.wDay; // an absolute date, for that year only
  } else {
    int64_t First = daysFromCivil(Year, Rule.wMonth, 1);
    int Shift = (Rule.wDayOfWeek - weekdayOfDays(First) + 7) % 7;
    int DayOfMonth = 1 + Shift + 7 * ((Rule.wDay < 1 ? 1 : Rule.wDay) - 1);
    while (DayOfMonth > daysInMonth(Year, Rule.wMonth))
      DayOfMonth -= 7;
    F.wDay = static_cast<WORD>(DayOfMonth);
  }
  int64_t Local = 0;
  fileTimeFromFields(F, Local);
  return Local;
}

static bool validRule(const SYSTEMTIME &Rule) {
  return Rule.wMonth >= 1 && Rule.wMonth <= 12 && Rule.wDayOfWeek <= 6 && Rule.wHour <= 23;
}

static bool hasDaylight(const TIME_ZONE_INFORMATION &Tz) {
  return Tz.DaylightDate.wMonth != 0 && Tz.StandardDate.wMonth != 0;
}

static bool inRange(int64_t T, int64_t Start, int64_t End) {
  return Start < End ? T >= Start && T < End : !(T >= End && T < Start);
}

extern "C" {

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION *Tz, const SYSTEMTIME *Universal,
                                     LPSYSTEMTIME Local) {
  int64_t Utc;
  if (!Universal || !Local || !fileTimeFromFields(*Universal, Utc)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t Result;
  if (!Tz) {
    Result = Utc + hostOffsetAt(Utc) * TicksPerSecond;
  } else if (!hasDaylight(*Tz)) {
    Result = Utc - static_cast<int64_t>(Tz->Bias) * TicksPerMinute;
  } else {
    if (!validRule(Tz->DaylightDate) || !validRule(Tz->StandardDate)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    int64_t StandardBias = static_cast<int64_t>(Tz->Bias) + Tz->StandardBias;
    int64_t DaylightBias = static_cast<int64_t>(Tz->Bias) + Tz->DaylightBias;
    // The changes as UTC instants: the start is given in standard local time,
    // the end in daylight local time.
    int64_t Start = ruleInYear(Tz->DaylightDate, Universal->wYear) + StandardBias * TicksPerMinute;
    int64_t End = ruleInYear(Tz->StandardDate, Universal->wYear) + DaylightBias * TicksPerMinute;
    Result = Utc - (inRange(Utc, Start, End) ? DaylightBias : StandardBias) * TicksPerMinute;
  }
  if (!fieldsFromFileTime(Result, *Local)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION *Tz, const SYSTEMTIME *LocalTime,
                                     LPSYSTEMTIME Universal) {
  int64_t Local;
  if (!LocalTime || !Universal || !fileTimeFromFields(*LocalTime, Local)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t Result;
  if (!Tz) {
    Result = utcFromHostLocal(Local);
  } else if (!hasDaylight(*Tz)) {
    Result = Local + static_cast<int64_t>(Tz->Bias) * TicksPerMinute;
  } else {
    if (!validRule(Tz->DaylightDate) || !validRule(Tz->StandardDate)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    int64_t StandardBias = static_cast<int64_t>(Tz->Bias) + Tz->StandardBias;
    int64_t DaylightBias = static_cast<int64_t>(Tz->Bias) + Tz->DaylightBias;
    // Local times from the start (standard clock) to the end (daylight
    // clock) are daylight time: the repeated hour counts as daylight time.
    int64_t Start = ruleInYear(Tz->DaylightDate, LocalTime->wYear);
    int64_t End = ruleInYear(Tz->StandardDate, LocalTime->wYear);
    Result = Local + (inRange(Local, Start, End) ? DaylightBias : StandardBias) * TicksPerMinute;
  }
  if (!fieldsFromFileTime(Result, *Universal)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}
}
