/*
 * Reads the CPUID leaves into a plain structure and, as a separate step, folds them into the
 * feature word. The second step depends only on its argument, so stored leaves give the same word
 * on any machine.
 */
#include "codec/psmux/cpu_features.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace psmux {

CpuidLeaves readCpuidLeaves() {
  CpuidLeaves L;
#if defined(__x86_64__) || defined(__i386__)
  unsigned A = 0, B = 0, C = 0, D = 0;
  if (!__get_cpuid(0, &A, &B, &C, &D))
    return L;
  L.Present = true;
  L.MaxStandard = A;
  // CPUID returns the vendor string in the order EBX, EDX, ECX.
  std::memcpy(L.Vendor, &B, 4);
  std::memcpy(L.Vendor + 4, &D, 4);
  std::memcpy(L.Vendor + 8, &C, 4);
  L.Vendor[12] = 0;
  if (L.MaxStandard > 0 && __get_cpuid(1, &A, &B, &C, &D)) {
    L.Leaf1Eax = A;
    L.Leaf1Edx = D;
  }
  L.MaxExtended = __get_cpuid_max(0x80000000, nullptr);
  if (L.MaxExtended > 0x80000000 && __get_cpuid(0x80000001, &A, &B, &C, &D))
    L.Ext1Edx = D;
#endif
  return L;
}

uint32_t cpuFeaturesFromLeaves(const CpuidLeaves &L) {
  if (!L.Present)
    return 0;
  uint32_t F = 0x1;
  if (L.MaxStandard > 0) {
    F |= 0x2;
    const uint32_t D = L.Leaf1Edx;
    if (D & (1u << 4))
      F |= 0x10;
    if (D & (1u << 23))
      F |= 0x20;
    if (D & (1u << 15))
      F |= 0x40;
    if (D & (1u << 12))
      F |= 0x1000;
    if (D & (1u << 25))
      F |= 0x200 | 0x400;
    if (D & (1u << 26))
      F |= 0x2000;
  }
  if (L.MaxExtended > 0x80000000) {
    F |= 0x4;
    if (L.Ext1Edx & (1u << 31))
      F |= 0x80;
  }
  if (std::strcmp(L.Vendor, "AuthenticAMD") == 0) {
    if (L.Ext1Edx & (1u << 30))
      F |= 0x100;
    // SSE already includes the integer extensions and has set 0x200 above; this AMD bit reports
    // them without SSE, so 0x400 stays clear.
    if ((L.Ext1Edx & (1u << 22)) && !(F & 0x200))
      F |= 0x200;
    // Family 5 models 8 and above (K6-2 and later): signatures 0x588-0x5FF.
    if (((L.Leaf1Eax - 0x588) & 0xFFF) < 0x78)
      F |= 0x800;
  }
  return F;
}

} // namespace psmux
