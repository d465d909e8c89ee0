// Constants of the picture kernels, apart from the code that uses them so the
// plain and SSE2 forms read the same numbers.
#pragma once

#include <cstdint>

namespace progscan {

// One rule of the adaptive de-interlacer. A comb point whose luma differs
// from both neighbours by more than Threshold gets
//   (Outer x (above + below) + Self x itself + 15) >> 4
// for luma and chroma alike. The weights sum to 16, so the result stays in
// 0..255. Rules are tried in order; the first that holds decides.
struct AdaptiveRule {
  int16_t Threshold;
  int16_t Outer;
  int16_t Self;
};
inline constexpr int kAdaptiveRuleCount = 4;
extern const AdaptiveRule kAdaptiveRules[kAdaptiveRuleCount];
inline constexpr int kAdaptiveRounding = 15;
inline constexpr int kAdaptiveShift = 4;

// YUY2 to RGB, BT.601 studio range. Luma and chroma are first scaled by 64
// (so every product fits a signed 16 x 16 multiply), each coefficient is in
// units of 1/8192, and each product keeps its high 16 bits on its own:
// x 64 / 65536 x 8192 leaves every term 8 times too large, which the final
// >> 3 removes after the rounding is added.
struct ColourCoefficients {
  int16_t Luma;    // 1.164 (255 / 219) x 8192
  int16_t CrToR;   // 1.596 x 8192
  int16_t CbToG;   // -0.391 x 8192
  int16_t CrToG;   // -0.813 x 8192
  int16_t CbToB;   // 2.018 x 8192
  int16_t Rounding;  // added before the final >> 3
};
inline constexpr ColourCoefficients kBt601 = {9535, 13074, -3203, -6660, 16531, 4};

// kBt601's terms for every byte value, packed so that one 64-bit sum per
// pixel adds all three channels: blue in bits 0-15, green in 16-31, red in
// 32-47. Each term is the truncated product the SSE2 form computes; the luma
// entry carries the rounding and kTermBias in each channel, which keeps every
// channel's sum positive so no borrow crosses into the next (signed terms
// packed into one word add up to the right fields because every final field
// lies in 0..65535, checked where the tables are built). A channel's value
// is then one look-up at (its field >> 3), which takes the bias back out and
// limits to 0..255; the 16-bit forms look up their bits already in place.
inline constexpr int kTermBias = 4096;  // a multiple of 8, so >> 3 takes it out whole
inline constexpr int kTermBits = 16;
inline constexpr int kRedShift = 2 * kTermBits, kGreenShift = kTermBits, kBlueShift = 0;
inline constexpr int kLimitSize = 1152;  // above the largest field >> 3
struct ColourTerms {
  uint64_t Luma[256];  // Y: the luma term, rounding and bias in all three channels
  uint64_t Cb[256];    // U: its green and blue terms
  uint64_t Cr[256];    // V: its red and green terms
  uint8_t Limit[kLimitSize];
  uint16_t Red565[kLimitSize], Green565[kLimitSize];
  uint16_t Red555[kLimitSize], Green555[kLimitSize];
  uint16_t Blue5[kLimitSize];  // the same bits in both 16-bit forms
};
extern const ColourTerms kBt601Terms;

// The look-up index of one channel of a packed sum.
inline unsigned limitIndex(uint64_t Sum, int Shift) {
  return unsigned(Sum >> (Shift + 3)) & ((1u << (kTermBits - 3)) - 1);
}

}  // namespace progscan
