// The processor feature word (CPU_FEATURE_* of psmux.h), built once per
// encoder from CPUID; it chooses the video code path, the audio encoder
// build and the picture converter.
#pragma once

#include <cstdint>

#include "codec/common/cpu_features.h"

namespace psmux {

using CpuidLeaves = cpu::Leaves;

inline CpuidLeaves readCpuidLeaves() { return cpu::readLeaves(); }
inline uint32_t cpuFeaturesFromLeaves(const CpuidLeaves &L) { return cpu::featureWord(L); }
inline uint32_t detectCpuFeatures() { return cpuFeaturesFromLeaves(readCpuidLeaves()); }

// Video code path for mvenc: 6 with the SIMD integer extensions, 4 with MMX, else 0.
inline int32_t videoCodePath(uint32_t Features) {
  if (Features & 0x200)
    return 6;
  return (Features & 0x20) ? 4 : 0;
}

} // namespace psmux
