/*
 * Converts between a count of seconds since 1970 in UTC and calendar fields, and formats both
 * moments and spans. Going in, local fields pass through the time zone to UTC and then through a
 * FILETIME to seconds; going out, local() takes the same steps backwards. Formatting a moment
 * turns the fields into a struct tm for strftime, while a span is formatted by its own small
 * parser.
 */
#include "platform/mfc/ctime.h"

#include "platform/kernel/filetime.h"

namespace {

using namespace tavisk::kernel;

SYSTEMTIME utcOf(int64_t Seconds) {
  const FILETIME File = fileTimeOf(fileTimeOfUnixSeconds(Seconds));
  SYSTEMTIME Utc{};
  FileTimeToSystemTime(&File, &Utc);
  return Utc;
}

// Returns -1 when the fields do not form a date, such as a month of 13.
int64_t secondsOfUtc(const SYSTEMTIME &Utc) {
  FILETIME File{};
  if (!SystemTimeToFileTime(&Utc, &File))
    return -1;
  return unixSecondsOfFileTime(fileTimeValue(File));
}

// Local calendar fields to the moment, by the kernel's time zone.
int64_t secondsOfLocal(const SYSTEMTIME &Local) {
  // A null zone means the one currently set.
  SYSTEMTIME Utc{};
  if (!TzSpecificLocalTimeToSystemTime(nullptr, &Local, &Utc))
    return -1;
  return secondsOfUtc(Utc);
}

// Shifts the fields to struct tm's bases: 2024-03-01 gives year 124, month 2 and day of the year
// 59 + 1 - 1 + 1 = 60, the last 1 being the leap day. Each caller here passes a base of 0.
struct tm tmOf(const SYSTEMTIME &T, int DayOfYearBase) {
  struct tm Out {};
  Out.tm_year = T.wYear - 1900;
  Out.tm_mon = T.wMonth - 1;
  Out.tm_mday = T.wDay;
  Out.tm_hour = T.wHour;
  Out.tm_min = T.wMinute;
  Out.tm_sec = T.wSecond;
  Out.tm_wday = T.wDayOfWeek;
  // Day of the year from the 1st of January of the same year.
  static const int Before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const bool Leap = (T.wYear % 4 == 0 && T.wYear % 100 != 0) || T.wYear % 400 == 0;
  Out.tm_yday = Before[(T.wMonth - 1) % 12] + T.wDay - 1 + (Leap && T.wMonth > 2 ? 1 : 0) +
                DayOfYearBase;
  // Negative means that daylight saving is unknown; the UTC callers set 0 afterwards.
  Out.tm_isdst = -1;
  return Out;
}

CString formatTm(const struct tm &Tm, LPCSTR Format) {
  if (!Format || !*Format)
    return CString();
  char Buffer[512];
  const size_t Length = std::strftime(Buffer, sizeof(Buffer), Format, &Tm);
  // strftime returns 0 when the result does not fit and leaves the buffer undefined, so the length
  // is passed on and the text comes out empty.
  return CString(Buffer, static_cast<int>(Length));
}

} // namespace

// The last parameter is unused. Fields that the conversion rejects leave m_time at -1.
CTime::CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int) {
  SYSTEMTIME Local{};
  Local.wYear = static_cast<WORD>(nYear);
  Local.wMonth = static_cast<WORD>(nMonth);
  Local.wDay = static_cast<WORD>(nDay);
  Local.wHour = static_cast<WORD>(nHour);
  Local.wMinute = static_cast<WORD>(nMin);
  Local.wSecond = static_cast<WORD>(nSec);
  m_time = secondsOfLocal(Local);
}

CTime::CTime(const SYSTEMTIME &LocalTime, int) : m_time(secondsOfLocal(LocalTime)) {}

CTime::CTime(const FILETIME &FileTime, int)
    : m_time(unixSecondsOfFileTime(fileTimeValue(FileTime))) {}

CTime CTime::GetCurrentTime() { return CTime(unixSecondsNow()); }

// Runs the whole conversion at each call, and each calendar getter calls it; to read several
// fields, take them from one GetAsSystemTime.
SYSTEMTIME CTime::local() const {
  const SYSTEMTIME Utc = utcOf(m_time);
  SYSTEMTIME Local{};
  SystemTimeToTzSpecificLocalTime(nullptr, &Utc, &Local);
  return Local;
}

BOOL CTime::GetAsSystemTime(SYSTEMTIME &LocalTime) const {
  LocalTime = local();
  return TRUE;
}

// Fills the caller's struct and returns it; null is returned untouched, with no shared buffer
// behind it.
struct tm *CTime::GetLocalTm(struct tm *ptm) const {
  if (ptm)
    *ptm = tmOf(local(), 0);
  return ptm;
}

struct tm *CTime::GetGmtTm(struct tm *ptm) const {
  if (ptm) {
    *ptm = tmOf(utcOf(m_time), 0);
    ptm->tm_isdst = 0;
  }
  return ptm;
}

CString CTime::Format(LPCSTR pFormat) const { return formatTm(tmOf(local(), 0), pFormat); }

CString CTime::FormatGmt(LPCSTR pFormat) const {
  struct tm Tm = tmOf(utcOf(m_time), 0);
  Tm.tm_isdst = 0;
  return formatTm(Tm, pFormat);
}

CString CTimeSpan::Format(LPCSTR pFormat) const {
  CString Out;
  for (const char *P = pFormat ? pFormat : ""; *P; ++P) {
    // A percent sign at the very end is copied as it is; without the P[1] test the step below
    // would land on the terminator and the loop would run past it.
    if (*P != '%' || !P[1]) {
      Out += *P;
      continue;
    }
    // 93784 seconds are 1 day, 2 hours, 3 minutes and 4 seconds, so "%D %H:%M:%S" gives "1
    // 02:03:04".
    switch (*++P) {
    case 'D':
      Out.AppendFormat("%lld", static_cast<long long>(GetDays()));
      break;
    case 'H':
      Out.AppendFormat("%02d", GetHours());
      break;
    case 'M':
      Out.AppendFormat("%02d", GetMinutes());
      break;
    case 'S':
      Out.AppendFormat("%02d", GetSeconds());
      break;
    case '%':
      Out += '%';
      break;
    default:
      // An unknown letter keeps its percent sign, so "%x" comes out as "%x".
      Out += '%';
      Out += *P;
    }
  }
  return Out;
}
