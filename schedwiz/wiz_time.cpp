/*
 * Converts between calendar fields, a linear count of civil seconds, the database's date record,
 * UTC epoch seconds and formatted text. The rest leans on civilSeconds and fromCivil: normalised
 * sends a time through both, and the date record, epoch and text functions normalise first and
 * only then read the fields. Day counts come from integer arithmetic on years that begin in March.
 * No state is kept between calls; only localNow reads the clock.
 */
#include "schedwiz/wiz_time.h"

#include <cstdio>

namespace schedwiz {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (month 1-12).
int64_t daysFromCivil(int64_t Y, int64_t M, int64_t D) {
  // January and February count as the last months of the year before, so a leap day falls at the
  // end of a year and shifts no later month.
  Y -= M <= 2;
  const int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
  const int64_t Yoe = Y - Era * 400;
  const int64_t Doy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
  const int64_t Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
  // 146097 is the number of days in 400 Gregorian years; 719468 is the days from 1 March of year 0
  // to 1970-01-01, so that date gives 0.
  return Era * 146097 + Doe - 719468;
}

void civilFromDays(int64_t Z, int &Year, int &Month, int &Day) {
  Z += 719468;
  const int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
  const int64_t Doe = Z - Era * 146097;
  const int64_t Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
  const int64_t Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
  const int64_t Mp = (5 * Doy + 2) / 153;
  Day = int(Doy - (153 * Mp + 2) / 5 + 1);
  Month = int(Mp < 10 ? Mp + 3 : Mp - 9);
  Year = int(Yoe + Era * 400 + (Month <= 2));
}

// Rounds down where C++ division rounds towards zero: floorDiv(-1, 86400) is -1, so the second
// before 1970 belongs to the day before.
int64_t floorDiv(int64_t A, int64_t B) { return A / B - ((A % B != 0) && ((A < 0) != (B < 0))); }

// The 100-nanosecond ticks between 1601, where FILETIME starts counting, and 1970.
constexpr int64_t EpochDifference = 11644473600LL * 10000000LL;

} // namespace

int64_t civilSeconds(const WizTime &T) {
  // Months out of range carry into the year first.
  const int64_t MonthIndex = int64_t(T.Year) * 12 + (T.Month - 1);
  // Month 13 of 2024 has index 24300, which gives month 1 of 2025; month 0 has 24287, which gives
  // month 12 of 2023.
  const int64_t Year = floorDiv(MonthIndex, 12);
  const int64_t Month = MonthIndex - Year * 12 + 1;
  // Counting from the first of the month lets any day number carry: 32 January lands on 1
  // February.
  const int64_t Days = daysFromCivil(Year, Month, 1) + (T.Day - 1);
  return Days * SecondsPerDay + int64_t(T.Hour) * 3600 + int64_t(T.Minute) * 60 + T.Second;
}

WizTime fromCivil(int64_t Seconds) {
  const int64_t Days = floorDiv(Seconds, SecondsPerDay);
  int64_t Rest = Seconds - Days * SecondsPerDay;
  WizTime T;
  civilFromDays(Days, T.Year, T.Month, T.Day);
  T.Hour = int(Rest / 3600);
  Rest %= 3600;
  T.Minute = int(Rest / 60);
  T.Second = int(Rest % 60);
  return T;
}

WizTime normalised(const WizTime &T) { return fromCivil(civilSeconds(T)); }

int weekdayOf(const WizTime &T) {
  const int64_t Days = floorDiv(civilSeconds(T), SecondsPerDay);
  // Day 0 gives 4, Thursday. The added 7 keeps days before 1970 within 0 to 6: day -1 gives 3,
  // Wednesday.
  return int(((Days % 7) + 7 + 4) % 7); // 1970-01-01 was a Thursday
}

KavoDateParts datePartsOf(const WizTime &T) {
  const WizTime N = normalised(T);
  KavoDateParts P{};
  P.Year = uint16_t(N.Year);
  P.Month = uint8_t(N.Month);
  P.Day = uint8_t(N.Day);
  P.Hour = uint8_t(N.Hour);
  P.Minute = uint8_t(N.Minute);
  return P;
}

WizTime timeOf(const KavoDateParts &P) { return WizTime{P.Year, P.Month, P.Day, P.Hour, P.Minute, 0}; }

WizTime localNow() {
  SYSTEMTIME Now{};
  GetLocalTime(&Now);
  return WizTime{Now.wYear, Now.wMonth, Now.wDay, Now.wHour, Now.wMinute, Now.wSecond};
}

int64_t epochSecondsOf(const WizTime &T) {
  const WizTime N = normalised(T);
  SYSTEMTIME Local{};
  Local.wYear = WORD(N.Year);
  Local.wMonth = WORD(N.Month);
  Local.wDay = WORD(N.Day);
  Local.wHour = WORD(N.Hour);
  Local.wMinute = WORD(N.Minute);
  Local.wSecond = WORD(N.Second);
  FILETIME LocalTime, Utc;
  if (!SystemTimeToFileTime(&Local, &LocalTime) || !LocalFileTimeToFileTime(&LocalTime, &Utc))
    return -1;
  const int64_t Ticks = int64_t((uint64_t(Utc.dwHighDateTime) << 32) | Utc.dwLowDateTime);
  return (Ticks - EpochDifference) / 10000000LL;
}

std::string formatWizTime(const std::string &Pattern, const WizTime &T) {
  const WizTime N = normalised(T);
  std::string Out;
  char Field[16];
  for (size_t At = 0; At < Pattern.size(); ++At) {
    // A percent sign that ends the pattern has no code after it and is copied as text.
    if (Pattern[At] != '%' || At + 1 == Pattern.size()) {
      Out += Pattern[At];
      continue;
    }
    const char Code = Pattern[++At];
    int Value = 0, Width = 2;
    switch (Code) {
    case 'Y': Value = N.Year, Width = 4; break;
    case 'y': Value = N.Year % 100; break;
    case 'm': Value = N.Month; break;
    case 'd': Value = N.Day; break;
    case 'H': Value = N.Hour; break;
    case 'M': Value = N.Minute; break;
    case 'S': Value = N.Second; break;
    case '%': Out += '%'; continue;
    default: Out += '%', Out += Code; continue;
    }
    std::snprintf(Field, sizeof Field, "%0*d", Width, Value);
    Out += Field;
  }
  return Out;
}

} // namespace schedwiz
