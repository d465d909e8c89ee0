/*
 * Gives the verbs an owner for database tape records, arithmetic on wall-clock dates and small
 * steps for parsing request text. A TapeRecord holds at most one record, and a new read frees the
 * earlier one, so pointers into it end there. wallSeconds and wallDate convert both ways through a
 * day count from 1970-01-01. Request dates must pass dateFieldsFit before datePartsOf, which
 * narrows without a check.
 */
#include "tvserver/catalogue/catalogue_util.h"

#include "platform/kernel/filetime.h"
#include "platform/kernel/kernel.h"
#include "tvserver/app/server_app.h"

#include <cstdio>
#include <cstring>

namespace tvserver::catalogue {

DWORD TapeRecord::readLight(uint32_t TapeID) {
  reset();
  DWORD Result = KavoGetTapeInfoLight(Window, TapeID, &Info);
  if (Result != 0)
    reset();
  return Result;
}

DWORD TapeRecord::readFull(uint32_t TapeID) {
  reset();
  DWORD Result = KavoGetTapeInfo(Window, TapeID, &Info);
  if (Result != 0)
    reset();
  return Result;
}

// Clearing Info after the free lets reset run again, as it does when the destructor follows an
// explicit reset.
void TapeRecord::reset() {
  if (Info)
    KavoFreeTape(Window, Info);
  Info = nullptr;
}

// Days between 1970-01-01 and a date of the proleptic Gregorian calendar.
static int64_t daysFromCivil(int64_t Y, unsigned M, unsigned D) {
  // The year is counted from March, so a leap day falls at its end: 1970-01-01 becomes year 1969,
  // day 306 (from 0), and the result is 0.
  Y -= M <= 2;
  const int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
  const unsigned YearOfEra = unsigned(Y - Era * 400);
  const unsigned DayOfYear = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
  const unsigned DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
  return Era * 146097 + int64_t(DayOfEra) - 719468;
}

int64_t wallSeconds(const KavoDateParts &Date) {
  return daysFromCivil(Date.Year, Date.Month, Date.Day) * 86400 + Date.Hour * 3600 + Date.Minute * 60 +
         Date.Second;
}

KavoDateParts wallDate(int64_t Seconds) {
  // Rounds down for negative values too, so Rest stays within 0 to 86399: -1 gives day -1 and
  // 23:59:59.
  int64_t Days = Seconds >= 0 ? Seconds / 86400 : -((-Seconds + 86399) / 86400);
  int64_t Rest = Seconds - Days * 86400;
  Days += 719468;
  const int64_t Era = (Days >= 0 ? Days : Days - 146096) / 146097;
  const unsigned DayOfEra = unsigned(Days - Era * 146097);
  // The corrections take out leap days before dividing; the last day of an era, 146096, gives year
  // 399 where a plain division by 365 gives 400.
  const unsigned YearOfEra = (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
  const unsigned DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
  const unsigned MonthPrime = (5 * DayOfYear + 2) / 153;
  const unsigned Day = DayOfYear - (153 * MonthPrime + 2) / 5 + 1;
  const unsigned Month = MonthPrime < 10 ? MonthPrime + 3 : MonthPrime - 9;
  int64_t Year = int64_t(YearOfEra) + Era * 400 + (Month <= 2);
  KavoDateParts Date{};
  Date.Year = uint16_t(Year);
  Date.Month = uint8_t(Month);
  Date.Day = uint8_t(Day);
  Date.Hour = uint8_t(Rest / 3600);
  Date.Minute = uint8_t(Rest / 60 % 60);
  Date.Second = uint8_t(Rest % 60);
  return Date;
}

KavoDateParts localNow() {
  SYSTEMTIME Now{};
  GetLocalTime(&Now);
  return {Now.wYear,         uint8_t(Now.wMonth),  uint8_t(Now.wDay), uint8_t(Now.wHour),
          uint8_t(Now.wMinute), uint8_t(Now.wSecond), 0};
}

// Checks storage ranges only: month 13 passes, while 256 fails because the cast to uint8_t would
// turn it into 0.
bool dateFieldsFit(int Year, int Month, int Day, int Hour, int Minute, int Second) {
  auto Byte = [](int V) { return V >= 0 && V <= 255; };
  return Year >= 0 && Year <= 65535 && Byte(Month) && Byte(Day) && Byte(Hour) && Byte(Minute) && Byte(Second);
}

KavoDateParts datePartsOf(int Year, int Month, int Day, int Hour, int Minute, int Second) {
  return {uint16_t(Year), uint8_t(Month), uint8_t(Day), uint8_t(Hour), uint8_t(Minute), uint8_t(Second), 0};
}

uint32_t unixNow() { return uint32_t(tavisk::kernel::unixSecondsNow()); }

// Offset must not lie beyond the end of Args; when false is returned, *Out is unchanged.
bool textArgument(const char *Args, int Offset, size_t Max, std::string *Out) {
  if (Offset < 0)
    return false;
  const char *Start = Args + Offset;
  size_t Length = strnlen(Start, Max);
  if (Length == 0)
    return false;
  Out->assign(Start, Length);
  return true;
}

std::string unescapeMemo(std::string_view Text) {
  std::string Memo;
  Memo.reserve(Text.size());
  for (size_t I = 0; I < Text.size(); ++I) {
    // A backslash does not escape another one: two backslashes and an r give one backslash and a
    // CR. A backslash at the end of the text is kept.
    if (Text[I] == '\\' && I + 1 < Text.size() && (Text[I + 1] == 'r' || Text[I + 1] == 'n')) {
      Memo += Text[I + 1] == 'r' ? '\r' : '\n';
      ++I;
      continue;
    }
    Memo += Text[I];
  }
  return Memo;
}

} // namespace tvserver::catalogue
