#include "filters/progscan/kernel_tables.h"

namespace progscan {

// (Outer, Self) = (8, 0) replaces the pixel with the mean of its neighbours;
// the later rules blend more of the pixel back as the comb gets shallower:
//   > 32: ((a + b) x 8 + 15) >> 4
//   > 24: (4e + 6a + 6b + 15) >> 4
//   > 16: ((a + 2e + b) x 4 + 15) >> 4
//   >  8: ((a + b + 5) x 3 + 10e) >> 4, which is (3a + 3b + 10e + 15) >> 4
const AdaptiveRule kAdaptiveRules[kAdaptiveRuleCount] = {
    {32, 8, 0},
    {24, 6, 4},
    {16, 4, 8},
    {8, 3, 10},
};

const ColourCoefficients kBt601 = {9535, 13074, -3203, -6660, 16531, 4};

}  // namespace progscan
