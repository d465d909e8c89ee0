// The resampler's rate pairs and their 8-tap polyphase filter tables.
#pragma once

#include <cstdint>
#include <vector>

struct RatePair {
  int32_t nSource, nTarget;
  int32_t P, Q;  // P input frames give Q output frames
};

// The supported pair for these rates, or nullptr (equal rates are not listed).
const RatePair *findRatePair(int32_t Source, int32_t Target);

// Q rows of 8 taps in Q15, each summing to 32768. Row i filters the 8 inputs
// from ceil(P i / Q) on, whose centre lies 4 - fraction samples ahead.
std::vector<int16_t> buildFilterTable(const RatePair &Pair);
