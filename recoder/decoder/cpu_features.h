// The processor feature word: one 32-bit set of flags built from CPUID, from
// which the decoder and the transcoder choose their processor-specific paths.
#pragma once

#include <cstdint>

#include "codec/common/cpu_features.h"

namespace mvdec {

enum CpuFeatureBit : uint32_t {
  CPU_CPUID = 0x1,          // CPUID could be executed
  CPU_STD_LEAVES = 0x2,     // the highest standard leaf is above 0
  CPU_EXT_LEAVES = 0x4,     // extended leaves exist
  CPU_TSC = 0x10,           // time-stamp counter
  CPU_MMX = 0x20,
  CPU_CMOV = 0x40,
  CPU_3DNOW = 0x80,
  CPU_AMD_EDX30 = 0x100,    // AMD extended 3DNow!
  CPU_INTEGER_SSE = 0x200,  // SSE, or the AMD extended MMX instructions
  CPU_SSE_OS = 0x400,       // SSE, and the operating system runs SSE code
  CPU_AMD_K6_2PLUS = 0x800, // AMD family 5 model 8 stepping 8 and later
  CPU_EDX12 = 0x1000,
  CPU_SSE2 = 0x2000,
};

// What one CPUID leaf answered; Ok is false when the instruction faulted.
using CpuidResult = cpu::Leaf;

// The probe's view of the processor, replaceable so that tests can present
// processors this machine is not.
struct CpuProbe {
  CpuidResult (*cpuid)(uint32_t Leaf);
  bool (*sseRuns)();   // false when executing an SSE instruction faults
};

// Builds the feature word from the given probe.
uint32_t buildCpuFeatureFlags(const CpuProbe &Probe);

// The feature word of this processor, probed once.
uint32_t CpuFeatureFlags();

}  // namespace mvdec
