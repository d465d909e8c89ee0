// FILETIME values (100 ns intervals since 1601-01-01 UTC) and Unix time:
// the one place the distance between the two epochs is written down.
#pragma once

#include "platform/kernel/systime.h"
#include "platform/kernel/types.h"

#include <cstdint>

namespace tavisk::kernel {

constexpr int64_t FileTimeTicksPerSecond = 10000000;
// 100 ns intervals between 1601-01-01 and 1970-01-01 (UTC).
constexpr int64_t FileTimeUnixEpoch = 116444736000000000LL;
// The same distance in whole seconds.
constexpr int64_t FileTimeUnixEpochSeconds = FileTimeUnixEpoch / FileTimeTicksPerSecond;

// A FILETIME as one number, and back.
constexpr int64_t fileTimeValue(const FILETIME &Time) {
  return static_cast<int64_t>((static_cast<uint64_t>(Time.dwHighDateTime) << 32) | Time.dwLowDateTime);
}
constexpr FILETIME fileTimeOf(int64_t Value) {
  return FILETIME{static_cast<DWORD>(static_cast<uint64_t>(Value) & 0xFFFFFFFFu),
                  static_cast<DWORD>(static_cast<uint64_t>(Value) >> 32)};
}

// Whole seconds since 1970-01-01 UTC of a FILETIME value at or after 1970,
// and the FILETIME value of such a count of seconds.
constexpr int64_t unixSecondsOfFileTime(int64_t Value) {
  return (Value - FileTimeUnixEpoch) / FileTimeTicksPerSecond;
}
constexpr int64_t fileTimeOfUnixSeconds(int64_t Seconds) {
  return Seconds * FileTimeTicksPerSecond + FileTimeUnixEpoch;
}

// Now, in whole seconds since 1970-01-01 UTC, from the platform's clock (so
// tests can move it).
inline int64_t unixSecondsNow() {
  FILETIME Now;
  GetSystemTimeAsFileTime(&Now);
  return unixSecondsOfFileTime(fileTimeValue(Now));
}

} // namespace tavisk::kernel
