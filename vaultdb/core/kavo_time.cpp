// Conversions between times and local calendar dates, through the platform's
// clock and time-zone rules (so tests can move the clock).
#include "vaultdb/core/kavo_date.h"

#include "vaultdb/core/platform.h"

namespace vaultdb {

using tavisk::kernel::fileTimeOf;
using tavisk::kernel::fileTimeOfUnixSeconds;
using tavisk::kernel::fileTimeValue;
using tavisk::kernel::unixSecondsOfFileTime;

static KavoDateParts partsOf(const SYSTEMTIME &Local) {
  return {Local.wYear, uint8_t(Local.wMonth), uint8_t(Local.wDay), uint8_t(Local.wHour),
          uint8_t(Local.wMinute), uint8_t(Local.wSecond), 0};
}

bool timeToDateParts(int64_t Time, KavoDateParts &Date) {
  if (Time < 0)
    return false;
  FILETIME Utc = fileTimeOf(fileTimeOfUnixSeconds(Time));
  FILETIME Local;
  SYSTEMTIME Fields;
  if (!FileTimeToLocalFileTime(&Utc, &Local) || !FileTimeToSystemTime(&Local, &Fields))
    return false;
  Date = partsOf(Fields);
  return true;
}

bool datePartsToTime(const KavoDateParts &Date, int64_t &Time) {
  SYSTEMTIME Local = {};
  Local.wYear = Date.Year;
  Local.wMonth = Date.Month;
  Local.wDay = Date.Day;
  Local.wHour = Date.Hour;
  Local.wMinute = Date.Minute;
  Local.wSecond = Date.Second;
  // The daylight-saving rule of that date decides the offset, not today's.
  SYSTEMTIME Utc;
  FILETIME UtcTime;
  if (!TzSpecificLocalTimeToSystemTime(nullptr, &Local, &Utc) || !SystemTimeToFileTime(&Utc, &UtcTime))
    return false;
  Time = unixSecondsOfFileTime(fileTimeValue(UtcTime));
  return true;
}

KavoDateParts nowDateParts() {
  SYSTEMTIME Local;
  GetLocalTime(&Local);
  return partsOf(Local);
}

} // namespace vaultdb
