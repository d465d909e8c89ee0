#include "recoder/decoder/cpu_features.h"

#include <cstring>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace mvdec {

static CpuidResult hostCpuid(uint32_t Leaf) {
#if defined(__x86_64__) || defined(__i386__)
  CpuidResult R{true, 0, 0, 0, 0};
  __cpuid(Leaf, R.Eax, R.Ebx, R.Ecx, R.Edx);
  return R;
#else
  (void)Leaf;
  return CpuidResult{false, 0, 0, 0, 0};
#endif
}

// Every x86-64 operating system saves the SSE state, so SSE code always runs.
static bool hostSseRuns() { return true; }

uint32_t buildCpuFeatureFlags(const CpuProbe &Probe) {
  CpuidResult Leaf0 = Probe.cpuid(0);
  if (!Leaf0.Ok)
    return 0;
  uint32_t Flags = CPU_CPUID;
  char Vendor[13];
  std::memcpy(Vendor + 0, &Leaf0.Ebx, 4);
  std::memcpy(Vendor + 4, &Leaf0.Edx, 4);
  std::memcpy(Vendor + 8, &Leaf0.Ecx, 4);
  Vendor[12] = 0;
  if (Leaf0.Eax == 0)
    return Flags;

  Flags |= CPU_STD_LEAVES;
  CpuidResult Leaf1 = Probe.cpuid(1);
  uint32_t Edx = Leaf1.Edx;
  uint32_t Signature = Leaf1.Eax;
  if (Edx & (1u << 4)) Flags |= CPU_TSC;
  if (Edx & (1u << 23)) Flags |= CPU_MMX;
  if (Edx & (1u << 15)) Flags |= CPU_CMOV;
  if (Edx & (1u << 12)) Flags |= CPU_EDX12;
  if (Edx & (1u << 25)) Flags |= CPU_INTEGER_SSE | CPU_SSE_OS;
  if (Edx & (1u << 26)) Flags |= CPU_SSE2;

  CpuidResult Ext0 = Probe.cpuid(0x80000000u);
  if (Ext0.Eax > 0x80000000u) {
    Flags |= CPU_EXT_LEAVES;
    CpuidResult Ext1 = Probe.cpuid(0x80000001u);
    if (Ext1.Edx & (1u << 31)) Flags |= CPU_3DNOW;
    if (std::strcmp(Vendor, "AuthenticAMD") == 0) {
      if (Ext1.Edx & (1u << 30)) Flags |= CPU_AMD_EDX30;
      if (!(Flags & CPU_INTEGER_SSE) && (Ext1.Edx & (1u << 22))) Flags |= CPU_INTEGER_SSE;
      uint32_t Low = Signature & 0xFFF;
      if (Low >= 0x588 && Low <= 0x5FF) Flags |= CPU_AMD_K6_2PLUS;
    }
  }

  // SSE reported, but an operating system that does not save the SSE state
  // makes every SSE instruction fault: keep only the integer-SSE flag.
  if ((Flags & CPU_SSE_OS) && !Probe.sseRuns())
    Flags &= ~CPU_SSE_OS;
  return Flags;
}

uint32_t CpuFeatureFlags() {
  static uint32_t Word;
  static std::once_flag Once;
  std::call_once(Once, [] { Word = buildCpuFeatureFlags(CpuProbe{hostCpuid, hostSseRuns}); });
  return Word;
}

}  // namespace mvdec
