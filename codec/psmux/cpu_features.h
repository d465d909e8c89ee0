// The processor feature word (CPU_FEATURE_* of psmux.h), built once per
// encoder from CPUID; it chooses the video code path, the audio encoder
// build and the picture converter.
#pragma once

#include <cstdint>

namespace psmux {

struct CpuidLeaves {
  bool Present = false;
  uint32_t MaxStandard = 0;
  char Vendor[13] = "UnknownVendr";
  uint32_t Leaf1Eax = 0, Leaf1Edx = 0;
  uint32_t MaxExtended = 0;
  uint32_t Ext1Edx = 0;
};

CpuidLeaves readCpuidLeaves();
uint32_t cpuFeaturesFromLeaves(const CpuidLeaves &L);
inline uint32_t detectCpuFeatures() { return cpuFeaturesFromLeaves(readCpuidLeaves()); }

// Video code path for mvenc: 6 with the SIMD integer extensions, 4 with MMX, else 0.
inline int32_t videoCodePath(uint32_t Features) {
  if (Features & 0x200)
    return 6;
  return (Features & 0x20) ? 4 : 0;
}

} // namespace psmux
