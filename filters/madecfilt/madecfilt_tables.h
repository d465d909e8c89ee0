// The header tables the filter's frame search reads (ISO/IEC 11172-3,
// 2.4.2.3): bit rates by layer and index, and the sampling frequencies.
#pragma once

#include <cstdint>

namespace madecfilt {

// kbit/s by layer (0 = Layer I, 1 = II, 2 = III) and 4-bit index; index 0
// is free format and 15 forbidden.
extern const uint16_t kBitrateKbps[3][16];
// Hz by the 2-bit index; 3 is reserved.
extern const uint32_t kSampleRateHz[4];

}  // namespace madecfilt
