// The searches the sweep runs where a picture shows up: they walk the
// tuner's 62.5 kHz steps to the frequency at which the PLL offset changes
// sign, and check a found frequency again.
#pragma once

#include <cstdint>
#include <functional>

namespace areasetup {

inline constexpr int64_t FineStepHz = 62500;

struct Measurement {
  int32_t Offset = 0; // -2 to 2 steps towards the carrier; anything else is an error
  uint32_t Locked = 0;
};

// Tunes and measures one frequency.
using MeasureFn = std::function<Measurement(int64_t Hz)>;

struct FineResult {
  bool Found = false;
  int64_t FrequencyHz = 0; // the frequency found, 0 when none
  int32_t Offset = 3;      // the offset measured there; 3 when none
};

// Upwards from Start, at most 32 measurements after the first. A search that
// reaches that limit undecided fails: it never reports a channel at 0 Hz.
FineResult searchUp(const MeasureFn &Measure, int64_t Start);
// Downwards from Start, at most 16 measurements after the first.
FineResult searchDown(const MeasureFn &Measure, int64_t Start);

// Ten measurements at Hz that must all be locked with an offset within 1.
bool recheckLock(const MeasureFn &Measure, int64_t Hz);

} // namespace areasetup
