// The wizard's times: calendar parts of local time as the pages edit them.
// An hour of 24 to 29 is how a programme guide writes the early hours of the
// next day; it may stand in a time while the pages show it, but every date
// record, epoch time and date text made for the database is normalised
// first (25:30 on the 5th is 01:30 on the 6th), so the database never sees
// an hour it would read as another time.
//
// Conflicts and lengths are worked out in "civil seconds": seconds of the
// local calendar counted as if it had no daylight-saving shifts, so that a
// day always has 86,400 of them and midnight is a multiple of 86,400.
#pragma once

#include "platform/kernel/kernel.h"
#include "vaultdb/kavo_records.h"

#include <cstdint>
#include <string>

namespace schedwiz {

struct WizTime {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  bool operator==(const WizTime &) const = default;
};

inline constexpr int64_t SecondsPerDay = 86400;

// Civil seconds of a time (any hour, minute or day out of range carries
// over into the next field, as mktime does).
int64_t civilSeconds(const WizTime &T);
WizTime fromCivil(int64_t Seconds);
// The same time with every field in its range (hour 24-29 becomes the next day).
WizTime normalised(const WizTime &T);
// 0 Sunday ... 6 Saturday.
int weekdayOf(const WizTime &T);
// The date record the database stores: normalised, seconds and fraction 0.
KavoDateParts datePartsOf(const WizTime &T);
WizTime timeOf(const KavoDateParts &P);
// Now, local, from the platform's clock (tests move it), seconds kept.
WizTime localNow();
// Seconds since 1970 (UTC) of a local time, normalised first; -1 when the
// platform cannot place it.
int64_t epochSecondsOf(const WizTime &T);
// A time formatted with a strftime-style pattern (%Y %y %m %d %H %M %S %%),
// normalised first.
std::string formatWizTime(const std::string &Pattern, const WizTime &T);

} // namespace schedwiz
