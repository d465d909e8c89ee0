// The processor feature word: one set of flags built from CPUID, from which
// the encoder, the multiplexer and the decoders choose their kernels. Every
// part of the suite reads the processor here, so they all agree on it.
#pragma once

#include <cstdint>

namespace cpu {

enum FeatureBit : uint32_t {
  kCpuidRuns = 0x1,         // CPUID could be executed
  kStandardLeaves = 0x2,    // the highest standard leaf is above 0
  kExtendedLeaves = 0x4,    // extended leaves exist
  kTsc = 0x10,              // time-stamp counter
  kMmx = 0x20,
  kCmov = 0x40,
  k3DNow = 0x80,
  k3DNowExt = 0x100,        // AMD extended 3DNow!
  kSseInteger = 0x200,      // SSE, or the AMD extended MMX instructions
  kSse = 0x400,             // SSE, and the operating system runs SSE code
  kAmdK6Range = 0x800,      // AMD family 5, model 8 stepping 8 and later
  kMtrr = 0x1000,
  kSse2 = 0x2000,
};

// What one CPUID leaf answered; Ok is false when the instruction faulted or
// the leaf does not exist.
struct Leaf {
  bool Ok;
  uint32_t Eax, Ebx, Ecx, Edx;
};
using LeafReader = Leaf (*)(uint32_t Index);

// The leaves the feature word is made from, kept apart so that tests can
// present processors this machine is not.
struct Leaves {
  bool Present = false;  // leaf 0 answered
  uint32_t MaxStandard = 0;
  char Vendor[13] = "UnknownVendr";
  uint32_t Leaf1Eax = 0, Leaf1Edx = 0;
  uint32_t MaxExtended = 0;
  uint32_t Ext1Edx = 0;
  bool SseRuns = true;  // false when executing an SSE instruction faults
};

// This processor's leaf Index.
Leaf hostLeaf(uint32_t Index);

// Reads the leaves through Read (this processor's by default).
Leaves readLeaves(LeafReader Read = hostLeaf, bool SseRuns = true);

// The feature word of the leaves.
uint32_t featureWord(const Leaves &L);

// This processor's feature word, read once.
uint32_t hostFeatures();

}  // namespace cpu
