// The run/level record of one block, shared by every kernel set: filled by
// the coefficient decoding of the macroblock layer, read by a dequantiser.
#pragma once

#include <cstdint>

namespace vdec {

// Positions are in the layout of the kernel set that decodes the block (its
// transform layout, raster order, or the quarter-size set's 4 x 4 corner);
// levels are magnitude x 2 + sign (1 = negative); weights are the quantiser
// matrix entries of the coefficients' raster positions.
struct CoefList {
  int32_t Positions[64];
  int32_t Levels[64];
  int32_t Weights[64];
  int32_t Count;
  int32_t Dc;  // intra DC as F[0][0] x 8
};

}  // namespace vdec
