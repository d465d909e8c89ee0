#include "recoder/decoder/cpu_features.h"

#include <mutex>

namespace mvdec {

// Every x86-64 operating system saves the SSE state, so SSE code always runs.
static bool hostSseRuns() { return true; }

uint32_t buildCpuFeatureFlags(const CpuProbe &Probe) {
  return cpu::featureWord(cpu::readLeaves(Probe.cpuid, Probe.sseRuns()));
}

uint32_t CpuFeatureFlags() {
  static uint32_t Word;
  static std::once_flag Once;
  std::call_once(Once, [] { Word = buildCpuFeatureFlags(CpuProbe{cpu::hostLeaf, hostSseRuns}); });
  return Word;
}

}  // namespace mvdec
