// The overlap rules between a proposed reservation and a stored one, on
// windows of civil seconds (wiz_time.h). A repeating window is compared by
// its time of day (daily) and its weekdays (weekly) from its first date on.
#pragma once

#include <cstdint>

namespace schedwiz {

struct RecWindow {
  int64_t Start = 0, End = 0; // half-open, civil seconds
  uint32_t Repeat = 0;        // 0 once, 1 daily, 2 weekly
  uint32_t Mask = 0;          // weekly: Monday in bit 0 ... Sunday in bit 6
};

// The wizard bit of the weekday of a moment (Sunday 64, Monday 1 ... Saturday 32).
uint32_t WeekdayBit(int64_t Civil);
// The mask one day later.
uint32_t NextDay(uint32_t Mask);

bool Overlap(const RecWindow &A, const RecWindow &B);
bool CrossesMidnight(const RecWindow &W);
// B moved to A's start date, keeping its time of day and length, against A.
bool SameDayOverlap(const RecWindow &A, const RecWindow &B);
// Whether the proposed window N and the stored window S conflict.
bool WindowsConflict(const RecWindow &N, const RecWindow &S);

} // namespace schedwiz
