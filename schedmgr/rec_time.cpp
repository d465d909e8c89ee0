/*
 * Converts between seconds since 1970 in UTC, the platform's FILETIME ticks and local calendar
 * parts, and formats moments as text. The conversions meet in FILETIME, with secondsOf and
 * fileTimeOf as the two directions, and the system's own functions do the step between UTC and
 * local time. formatTime builds on localTimeOf, so its fields show local time.
 */
#include "schedmgr/rec_time.h"

#include <cstdio>

namespace schedmgr {

namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t EpochDifference = 11644473600LL * 10000000LL;

int64_t secondsOf(const FILETIME &Time) {
  const int64_t Ticks = int64_t((uint64_t(Time.dwHighDateTime) << 32) | Time.dwLowDateTime);
  // Integer division drops the fraction: 19000000 ticks after the start of 1970 give 1 second.
  return (Ticks - EpochDifference) / 10000000LL;
}

FILETIME fileTimeOf(int64_t Seconds) {
  const uint64_t Ticks = uint64_t(Seconds * 10000000LL + EpochDifference);
  return FILETIME{DWORD(Ticks), DWORD(Ticks >> 32)};
}

} // namespace

int64_t nowSeconds() {
  FILETIME Now;
  GetSystemTimeAsFileTime(&Now);
  return secondsOf(Now);
}

int64_t localPartsToSeconds(const KavoDateParts &Parts) {
  SYSTEMTIME Local{};
  Local.wYear = Parts.Year;
  Local.wMonth = Parts.Month;
  Local.wDay = Parts.Day;
  Local.wHour = Parts.Hour;
  Local.wMinute = Parts.Minute;
  Local.wSecond = Parts.Second;
  FILETIME LocalTime, Utc;
  // An impossible date such as 30 February fails in the first call, and the second is then not
  // tried.
  if (!SystemTimeToFileTime(&Local, &LocalTime) || !LocalFileTimeToFileTime(&LocalTime, &Utc))
    return -1;
  return secondsOf(Utc);
}

SYSTEMTIME localTimeOf(int64_t Seconds) {
  const FILETIME Utc = fileTimeOf(Seconds);
  FILETIME Local;
  // Stays all zero when the step to local time fails; %Y then gives "0000".
  SYSTEMTIME Parts{};
  if (FileTimeToLocalFileTime(&Utc, &Local))
    FileTimeToSystemTime(&Local, &Parts);
  return Parts;
}

std::string formatTime(const std::string &Pattern, int64_t Seconds) {
  const SYSTEMTIME T = localTimeOf(Seconds);
  std::string Out;
  char Field[8];
  for (size_t At = 0; At < Pattern.size(); ++At) {
    // A '%' as the last character has no code after it and is copied as it stands.
    if (Pattern[At] != '%' || At + 1 == Pattern.size()) {
      Out += Pattern[At];
      continue;
    }
    const char Code = Pattern[++At];
    int Value = -1, Width = 2;
    switch (Code) {
    case 'Y': Value = T.wYear, Width = 4; break;
    case 'y': Value = T.wYear % 100; break;
    case 'm': Value = T.wMonth; break;
    case 'd': Value = T.wDay; break;
    case 'H': Value = T.wHour; break;
    case 'M': Value = T.wMinute; break;
    case 'S': Value = T.wSecond; break;
    // Here and in the default case, continue goes on with the loop and so skips the number
    // formatting below.
    case '%': Out += '%'; continue;
    default: Out += '%', Out += Code; continue;
    }
    // Pads with zeros to Width: month 3 gives "03".
    std::snprintf(Field, sizeof(Field), "%0*d", Width, Value);
    Out += Field;
  }
  return Out;
}

} // namespace schedmgr
