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
extern const ColourCoefficients kBt601;

}  // namespace progscan
