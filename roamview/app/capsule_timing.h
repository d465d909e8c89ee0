// A capsule's duration from its movie size and the mux rate of its
// quality, and back. A quality the tables do not know has no mux rate (0),
// and a rate under 8 bits per second is no whole byte a second: both give
// 0 rather than a division by zero.
#pragma once

#include <cstdint>

namespace roamview {

// MuxBitrate of the quality table's row for the quality code, 0 when the
// tables are not built or the code is unknown.
int32_t MuxBitrateOf(int Quality);

int64_t DurationMsFor(uint64_t MovieBytes, int32_t MuxBitrate);
uint64_t BytesForSeconds(double Seconds, int32_t MuxBitrate);

// The duration of a capsule of the quality code, in milliseconds.
inline int64_t CapsuleDurationMs(uint64_t MovieBytes, int Quality) {
  return DurationMsFor(MovieBytes, MuxBitrateOf(Quality));
}

} // namespace roamview
