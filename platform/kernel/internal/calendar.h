// Proleptic Gregorian calendar arithmetic on FILETIME values (100 ns since
// 1601-01-01 UTC) and SYSTEMTIME fields, and the host time zone's offsets.
#pragma once

#include "platform/kernel/types.h"

#include <cstdint>

namespace tavisk::kernel {

constexpr int64_t TicksPerSecond = 10000000;
constexpr int64_t TicksPerDay = 86400 * TicksPerSecond;
// The largest FILETIME the conversions accept (year 30827).
constexpr int64_t MaxFileTime = 0x7FFFFFFFFFFFFFFFLL;

bool isLeapYear(int Year);
int daysInMonth(int Year, int Month);
// Days since 1970-01-01 of a date, and back; Weekday 0 = Sunday.
int64_t daysFromCivil(int64_t Year, unsigned Month, unsigned Day);
void civilFromDays(int64_t Days, int64_t &Year, unsigned &Month, unsigned &Day);
int weekdayOfDays(int64_t Days);

// False when a field is out of range.
bool fileTimeFromFields(const SYSTEMTIME &Fields, int64_t &FileTime);
// False for negative values.
bool fieldsFromFileTime(int64_t FileTime, SYSTEMTIME &Fields);

// The host time zone's offset from UTC (seconds east, DST included) at a UTC
// instant, and whether DST is in force then.
int64_t hostOffsetAt(int64_t UtcFileTime, bool *Daylight = nullptr);
// The UTC instant of a local time of the host zone: the offset in force at
// that local time; in the hour that repeats when DST ends, the earlier
// (daylight) instant; a local time skipped when DST starts is taken with the
// offset before the change.
int64_t utcFromHostLocal(int64_t LocalFileTime);

} // namespace tavisk::kernel
