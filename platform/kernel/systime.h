// Time: the wall clock (UTC and local), calendar conversions, time zones,
// tick counts and the performance counter, and Sleep. Every wall-clock read
// goes through one clock that tests can move (testing.h).
#pragma once

#include "platform/kernel/types.h"

#define TIME_ZONE_ID_INVALID 0xFFFFFFFFu
#define TIME_ZONE_ID_UNKNOWN 0u
#define TIME_ZONE_ID_STANDARD 1u
#define TIME_ZONE_ID_DAYLIGHT 2u

// The names are UTF-16, as the structure is laid out on the original
// platform; Bias values are minutes, UTC = local time + Bias. The dates are
// rules: month, day of week, week of the month (5 = the last) and the local
// time of the change; wMonth 0 means no daylight-saving time.
typedef struct _TIME_ZONE_INFORMATION {
  LONG Bias;
  uint16_t StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  uint16_t DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
} TIME_ZONE_INFORMATION, *PTIME_ZONE_INFORMATION, *LPTIME_ZONE_INFORMATION;

extern "C" {

TAVISK_PLATFORM_API void GetSystemTime(LPSYSTEMTIME SystemTime);
TAVISK_PLATFORM_API void GetLocalTime(LPSYSTEMTIME SystemTime);
TAVISK_PLATFORM_API void GetSystemTimeAsFileTime(LPFILETIME FileTime);
// FALSE (ERROR_INVALID_PARAMETER) for fields out of range: year 1601-30827,
// a day the month does not have, hour 0-23 and so on. wDayOfWeek is ignored.
TAVISK_PLATFORM_API BOOL SystemTimeToFileTime(const SYSTEMTIME *SystemTime, LPFILETIME FileTime);
// Fills wDayOfWeek; FALSE for values above 0x7FFFFFFFFFFFFFFF.
TAVISK_PLATFORM_API BOOL FileTimeToSystemTime(const FILETIME *FileTime, LPSYSTEMTIME SystemTime);
// Local time with the host time zone's offset in force at that time.
TAVISK_PLATFORM_API BOOL FileTimeToLocalFileTime(const FILETIME *FileTime, LPFILETIME LocalFileTime);
TAVISK_PLATFORM_API BOOL LocalFileTimeToFileTime(const FILETIME *LocalFileTime, LPFILETIME FileTime);
TAVISK_PLATFORM_API LONG CompareFileTime(const FILETIME *A, const FILETIME *B);
// TimeZone NULL: the host's time zone with its rules for that date.
TAVISK_PLATFORM_API BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION *TimeZone,
                                                         const SYSTEMTIME *UniversalTime,
                                                         LPSYSTEMTIME LocalTime);
TAVISK_PLATFORM_API BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION *TimeZone,
                                                         const SYSTEMTIME *LocalTime,
                                                         LPSYSTEMTIME UniversalTime);
// The host time zone's rules for the current year.
TAVISK_PLATFORM_API DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION TimeZone);

TAVISK_PLATFORM_API DWORD GetTickCount(void);
TAVISK_PLATFORM_API ULONGLONG GetTickCount64(void);
TAVISK_PLATFORM_API BOOL QueryPerformanceCounter(LARGE_INTEGER *Count);
TAVISK_PLATFORM_API BOOL QueryPerformanceFrequency(LARGE_INTEGER *Frequency);
TAVISK_PLATFORM_API void Sleep(DWORD Milliseconds);
}
