#include "codec/common/cpu_features.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace cpu {

Leaf hostLeaf(uint32_t Index) {
#if defined(__x86_64__) || defined(__i386__)
  Leaf R{true, 0, 0, 0, 0};
  // __get_cpuid refuses a leaf above the highest of its range.
  R.Ok = __get_cpuid(Index, &R.Eax, &R.Ebx, &R.Ecx, &R.Edx) != 0;
  return R;
#else
  (void)Index;
  return Leaf{false, 0, 0, 0, 0};
#endif
}

Leaves readLeaves(LeafReader Read, bool SseRuns) {
  Leaves L;
  L.SseRuns = SseRuns;
  const Leaf Leaf0 = Read(0);
  if (!Leaf0.Ok)
    return L;
  L.Present = true;
  L.MaxStandard = Leaf0.Eax;
  std::memcpy(L.Vendor, &Leaf0.Ebx, 4);
  std::memcpy(L.Vendor + 4, &Leaf0.Edx, 4);
  std::memcpy(L.Vendor + 8, &Leaf0.Ecx, 4);
  L.Vendor[12] = 0;
  if (L.MaxStandard >= 1) {
    const Leaf Leaf1 = Read(1);
    L.Leaf1Eax = Leaf1.Eax;
    L.Leaf1Edx = Leaf1.Edx;
  }
  const Leaf Ext0 = Read(0x80000000u);
  L.MaxExtended = Ext0.Ok ? Ext0.Eax : 0;
  if (L.MaxExtended > 0x80000000u)
    L.Ext1Edx = Read(0x80000001u).Edx;
  return L;
}

uint32_t featureWord(const Leaves &L) {
  if (!L.Present)
    return 0;
  uint32_t W = kCpuidRuns;
  if (L.MaxStandard == 0)
    return W;
  W |= kStandardLeaves;
  const uint32_t Edx = L.Leaf1Edx;
  if (Edx & (1u << 4))
    W |= kTsc;
  if (Edx & (1u << 23))
    W |= kMmx;
  if (Edx & (1u << 15))
    W |= kCmov;
  if (Edx & (1u << 12))
    W |= kMtrr;
  if (Edx & (1u << 25))
    W |= kSseInteger | kSse;
  if (Edx & (1u << 26))
    W |= kSse2;
  if (L.MaxExtended > 0x80000000u) {
    W |= kExtendedLeaves;
    if (L.Ext1Edx & (1u << 31))
      W |= k3DNow;
    if (std::strcmp(L.Vendor, "AuthenticAMD") == 0) {
      if (L.Ext1Edx & (1u << 30))
        W |= k3DNowExt;
      if (!(W & kSseInteger) && (L.Ext1Edx & (1u << 22)))
        W |= kSseInteger;
      const uint32_t Signature = L.Leaf1Eax & 0xFFF;
      if (Signature >= 0x588 && Signature <= 0x5FF)
        W |= kAmdK6Range;
    }
  }
  // SSE reported, but an operating system that does not save the SSE state
  // makes every SSE instruction fault: only the integer extensions remain.
  if ((W & kSse) && !L.SseRuns)
    W &= ~uint32_t{kSse};
  return W;
}

uint32_t hostFeatures() {
  // Every x86-64 operating system saves the SSE state, so SSE code runs.
  static const uint32_t Word = featureWord(readLeaves());
  return Word;
}

}  // namespace cpu
