// The fixed values of the classic look: system metrics and system colours.
#pragma once

#include "platform/kernel/types.h"

namespace tavisk::user::tables {

// Metrics that do not depend on the screen size; index by SM_ constant,
// entries not listed are 0.
struct Metric {
  int Index;
  int Value;
};
extern const Metric FixedMetrics[];
extern const int FixedMetricCount;

// COLOR_ index to COLORREF; entries past the end are 0.
extern const COLORREF SystemColours[];
extern const int SystemColourCount;

// The taskbar's height along the bottom of the screen.
constexpr int TaskbarHeight = 28;
constexpr int DefaultScreenWidth = 1024;
constexpr int DefaultScreenHeight = 768;

} // namespace tavisk::user::tables
