// The broadcast and cable channel plans of the regions the tuner knows:
// channel number to video carrier.
#pragma once

#include <cstdint>

namespace tavisk::tvcard {

// A run of channels First..Last whose carriers are FirstHz + StepHz * (n - First).
struct ChannelRun {
  int32_t First;
  int32_t Last;
  uint32_t FirstHz;
  uint32_t StepHz;
};

// The video carrier of Channel in Region (1, 81, 44, 33, 49) on cable or
// antenna, or 0 when the plan has no such channel or the region is unknown.
uint32_t planFrequency(int32_t Region, bool Cable, int32_t Channel);

// The lowest and highest channel of the plan (false for an unknown region).
bool planChannelRange(int32_t Region, bool Cable, int32_t *Min, int32_t *Max);

} // namespace tavisk::tvcard
