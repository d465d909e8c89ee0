/*
 * Checks how the feature word is built from CPUID answers, without needing the processors
 * concerned. Each table row describes one processor; probe() installs it in the shared Current,
 * and two fake callbacks answer from there while buildCpuFeatureFlags runs. A last test asks the
 * real processor, on x86-64 builds only.
 */
#include "recoder/decoder/cpu_features.h"

#include <gtest/gtest.h>

#include <cstring>

namespace mvdec {
namespace {

// A processor described by what its CPUID leaves answer.
struct FakeCpu {
  bool Faults = false;
  const char *Vendor = "GenuineIntel";
  uint32_t MaxLeaf = 1, Signature = 0x6F6, Edx1 = 0, MaxExt = 0, EdxExt1 = 0;
  bool SseRuns = true;
};

FakeCpu Current;

CpuidResult fakeCpuid(uint32_t Leaf) {
  // A fault clears only the leading success flag; the registers are still filled in below, so that
  // flag alone tells the caller.
  CpuidResult R{!Current.Faults, 0, 0, 0, 0};
  if (Leaf == 0) {
    R.Eax = Current.MaxLeaf;
    // Leaf 0 spells the vendor in the order EBX, EDX, ECX: "Genu", "ineI", "ntel".
    std::memcpy(&R.Ebx, Current.Vendor + 0, 4);
    std::memcpy(&R.Edx, Current.Vendor + 4, 4);
    std::memcpy(&R.Ecx, Current.Vendor + 8, 4);
  } else if (Leaf == 1) {
    R.Eax = Current.Signature;
    R.Edx = Current.Edx1;
  } else if (Leaf == 0x80000000u) {
    R.Eax = Current.MaxExt;
  } else if (Leaf == 0x80000001u) {
    R.Edx = Current.EdxExt1;
  }
  return R;
}

bool fakeSseRuns() { return Current.SseRuns; }

uint32_t probe(const FakeCpu &Cpu) {
  // Must come before the build, because the callbacks take no context and read Current. Copying
  // the whole struct leaves nothing of the previous row behind.
  Current = Cpu;
  return buildCpuFeatureFlags(CpuProbe{fakeCpuid, fakeSseRuns});
}

constexpr uint32_t kMmx = 1u << 23, kSse = 1u << 25, kSse2 = 1u << 26, kTsc = 1u << 4, kCmov = 1u << 15;

TEST(CpuFeatureFlags, ProcessorsOfEveryKindGiveTheirWord) {
  struct Case {
    const char *Name;
    FakeCpu Cpu;
    uint32_t Expected;
  };
  FakeCpu Faulting;
  Faulting.Faults = true;
  FakeCpu NoLeaves;
  NoLeaves.MaxLeaf = 0;
  FakeCpu Pentium3;
  Pentium3.Edx1 = kMmx | kSse | kTsc | kCmov;
  // Same CPUID bits as Pentium3, so the missing 0x400 in its expected word comes from SseRuns
  // alone.
  FakeCpu Pentium3NoOsSse = Pentium3;
  Pentium3NoOsSse.SseRuns = false;
  FakeCpu Pentium4 = Pentium3;
  Pentium4.Edx1 |= kSse2;
  Pentium4.MaxExt = 0x80000004u;
  Pentium4.EdxExt1 = 1u << 22;  // not AMD: the extended-MMX bit means nothing
  FakeCpu Athlon;
  Athlon.Vendor = "AuthenticAMD";
  Athlon.Signature = 0x642;
  Athlon.Edx1 = kMmx | kTsc;
  Athlon.MaxExt = 0x80000008u;
  Athlon.EdxExt1 = (1u << 31) | (1u << 30) | (1u << 22);
  FakeCpu K6;
  K6.Vendor = "AuthenticAMD";
  // Family 5, model 8, stepping 12; only this row expects 0x800.
  K6.Signature = 0x58C;
  K6.Edx1 = kMmx;
  K6.MaxExt = 0x80000005u;
  K6.EdxExt1 = 1u << 31;
  const Case Cases[] = {
      {"cpuid faults", Faulting, 0},
      {"no standard leaves", NoLeaves, CPU_CPUID},
      {"SSE", Pentium3, 0x1 | 0x2 | 0x10 | 0x20 | 0x40 | 0x200 | 0x400},
      {"SSE the OS does not run", Pentium3NoOsSse, 0x1 | 0x2 | 0x10 | 0x20 | 0x40 | 0x200},
      {"SSE2, extended leaves", Pentium4, 0x1 | 0x2 | 0x4 | 0x10 | 0x20 | 0x40 | 0x200 | 0x400 | 0x2000},
      {"AMD extended MMX without SSE", Athlon, 0x1 | 0x2 | 0x4 | 0x10 | 0x20 | 0x80 | 0x100 | 0x200},
      {"AMD K6-2 signature", K6, 0x1 | 0x2 | 0x4 | 0x20 | 0x80 | 0x800},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(probe(C.Cpu), C.Expected) << C.Name;
}

TEST(CpuFeatureFlags, ThisProcessorHasWhatX8664Guarantees) {
#if defined(__x86_64__)
  uint32_t W = CpuFeatureFlags();
  EXPECT_EQ(W & (CPU_CPUID | CPU_MMX | CPU_INTEGER_SSE | CPU_SSE_OS | CPU_SSE2),
            CPU_CPUID | CPU_MMX | CPU_INTEGER_SSE | CPU_SSE_OS | CPU_SSE2);
  // A repeated call must return the same word.
  EXPECT_EQ(CpuFeatureFlags(), W);
#endif
}

}  // namespace
}  // namespace mvdec
