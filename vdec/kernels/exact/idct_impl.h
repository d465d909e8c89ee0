// Shared by the plain and SSE2 inverse transforms.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vdec {

namespace idct_constants {
// Multipliers (x / 65536) and the factor each use yields.
constexpr int K1 = -30068;   // g + mh(g, K1) = 0.541196 g
constexpr int K2 = 9977;     // mh(x, K2) - 2x = -1.847759 x
constexpr int K3 = -15377;   // x + mh(x, K3) = 0.765367 x
constexpr int K4 = -32126;   // x + mh(x, K4) = 0.509796 x
constexpr int K5 = 28645;    // mh(x, K5) - 2x = -1.562915 x
constexpr int K6 = 11526;    // t + mh(t, K6) = 1.175876 t
constexpr int K7 = 19571;    // mh(x, K7) = 0.298631 x
constexpr int K8 = 2519;     // mh(x, K8) - 2x = -1.961571 x
constexpr int K9 = -25571;   // mh(x, K9) = -0.390181 x
constexpr int K10 = -32681;  // 2x + mh(x, K10) = 1.501321 x
constexpr int K11 = 6555;    // mh(x, K11) - x = -0.899976 x
}  // namespace idct_constants

// The 2-D transform from the transform layout to 64 raster samples, before
// clamping. Both versions give the same results.
void idct2dPlain(const int16_t *Block, int16_t *Out);
void idct2dSse2(const int16_t *Block, int16_t *Out);

// The SSE2 transform limited to 0-255 into Dst, or added to prediction row
// R at Pred + RowOffset[R] first (with 16-bit saturation), or to what Dst
// holds, as the plain kernels of idct.cpp do. Each leaves Block cleared.
void idctStoreSse2(int16_t *Block, uint8_t *Dst, ptrdiff_t Stride);
void idctAddSse2(int16_t *Block, uint8_t *Dst, ptrdiff_t Stride, const uint8_t *Pred,
                 const int RowOffset[8]);
void idctAddInPlaceSse2(int16_t *Block, uint8_t *Dst, ptrdiff_t Stride);

// The SSE2 kernels above run in the VEX encoding of their instructions
// where the processor has AVX (the default there), else in the SSE2 one.
// Tests switch between the two to compare each with the plain transform;
// answers whether the VEX kernels are now on (never without AVX).
bool setVexTransforms(bool On);

}  // namespace vdec
