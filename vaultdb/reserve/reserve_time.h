// The time rules of reservations: the date check, dates as times, the timing
// class of a reservation against now, and the time and overlap check against
// a set of other reservations. Pure functions of their arguments ("now"
// included), so every boundary can be tested without a clock.
#pragma once

#include "vaultdb/kavo_records.h"

#include <cstdint>
#include <optional>
#include <span>

namespace vaultdb {

// Shortest and longest recording, and how close to its start a reservation
// may still be made or changed freely; how long before its end a running
// one can no longer be changed.
inline constexpr int64_t ReserveMinSeconds = 180;
inline constexpr int64_t ReserveMaxSeconds = 86400;
inline constexpr int64_t ReserveLeadSeconds = 180;
inline constexpr int64_t ReserveEndingSeconds = 300;

// 0, or 1016 when a part lies outside its range (the day is not checked
// against the month; hour 24, minute 60 and second 60 are allowed).
DWORD checkReserveDate(const KavoDateParts &Date);

// Seconds since 1970 (UTC) of a local date. Hour 24, minute 60, second 60
// and a day past the month's end roll over into the next unit; the fraction
// is ignored. Empty for a date the clock cannot represent.
std::optional<int64_t> reserveDateToTime(const KavoDateParts &Date);

enum class TimingClass {
  Over,       // now at or after the end
  Ahead,      // starts 180 s or more ahead
  StartsSoon, // starts within 180 s
  Running,    // started, 300 s or more left
  Ending,     // started, less than 300 s left
};
TimingClass timingClass(int64_t Start, int64_t End, int64_t Now);

// Another reservation as the overlap check sees it: Key is its ID in the
// shared table or its record number in a file.
struct ReserveSpan {
  uint32_t Key;
  KavoDateParts Start;
  KavoDateParts End;
};

struct TimeCheck {
  DWORD Result = 0;
  int64_t Start = 0, End = 0; // as times, when the dates passed
  uint32_t LengthMs = 0;      // the recording length: the duration plus 10 s
};

// The dates, the order, the end limit (before 23:59:59 on 31 December of the
// year after now's), the length (180 s to less than 86400 s) and every other
// span in order, skipping the one with SelfKey: 4013 when another starts
// inside, 4014 when this lies inside another, 4015 when another ends inside.
// Spans that only touch do not conflict.
TimeCheck checkReserveTimes(const KavoDateParts &Start, const KavoDateParts &End, uint32_t SelfKey,
                            std::span<const ReserveSpan> Others, int64_t Now);

// The class's result for a new reservation: 4016 over, 4021 running, 4010
// starting soon unless AllowImminent, else 0.
DWORD newReserveTimingResult(TimingClass Class, bool AllowImminent);

// Now, as seconds since 1970, from the platform's clock.
int64_t reserveNow();

} // namespace vaultdb
