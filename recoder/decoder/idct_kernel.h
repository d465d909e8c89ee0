// The inverse DCT's arithmetic, shared by the plain code and its SIMD twin:
// a separable matrix product in integers, the rows of coefficients first,
// then the columns, each sum formed exactly and rounded once per pass.
//
//   T[v][x]   = (sum_u F[v][u] * kIdctMatrix[u][x] + 128) >> 8
//   out[y][x] = (sum_v kIdctMatrix[v][y] * T[v][x] + 2^18) >> 19
//
// F are the dequantised coefficients (unscaled). The matrix is the
// orthonormal basis times 8192 * sqrt(2), rounded, so the two passes scale by
// 2^27 in all, which the shifts take away. This rounds like the exact
// transform: every sample within one of it, the errors unbiased. It is also
// the suite's encoder's reference reconstruction, so a stream from that
// encoder decodes to exactly the pictures it predicted from; the table must
// stay equal to the encoder's matrix (a test compares them).
#pragma once

#include <cstdint>

namespace mvdec {

// kIdctMatrix[u][x] = round(4096 * sqrt(2) * C(u) * cos((2x + 1) u pi / 16)),
// C(0) = 1 / sqrt(2), otherwise 1.
inline constexpr int16_t kIdctMatrix[8][8] = {
    {4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096},
    {5681, 4816, 3218, 1130, -1130, -3218, -4816, -5681},
    {5352, 2217, -2217, -5352, -5352, -2217, 2217, 5352},
    {4816, -1130, -5681, -3218, 3218, 5681, 1130, -4816},
    {4096, -4096, -4096, 4096, 4096, -4096, -4096, 4096},
    {3218, -5681, 1130, 4816, -4816, -1130, 5681, -3218},
    {2217, -5352, 5352, -2217, -2217, 5352, -5352, 2217},
    {1130, -3218, 4816, -5681, 5681, -4816, 3218, -1130},
};

// The decoder's coefficients arrive scaled by 8. The first pass takes them
// as they are: (8 S + 1024) >> 11 == (S + 128) >> 8 for every integer S.
// With |coefficient| <= 4096 (any 16-bit input) and a column of the matrix
// summing to at most 30606 in magnitude, the sum fits 32 bits.
inline constexpr int kIdctPass1Shift = 11;
inline constexpr int32_t kIdctPass1Round = 1 << (kIdctPass1Shift - 1);
inline constexpr int kIdctPass2Shift = 19;
inline constexpr int32_t kIdctPass2Round = 1 << (kIdctPass2Shift - 1);

// The SIMD twin multiplies 16-bit values only; an intermediate T (up to
// about 2^19 in magnitude) goes in as High * 2^15 + Low, Low in 0..32767, and
//   (High * 2^15 * M + Low * M + 2^18) >> 19
//     == (High * M + ((Low * M + 2^18) >> 15)) >> 4
// keeps every partial sum within 32 bits and the result exact. When every T
// of a block fits 16 bits, each second-pass sum is at most 32768 * 30606 in
// magnitude and fits 32 bits unsplit, so the twins skip the split then.
inline constexpr int kIdctSplitShift = 15;

}  // namespace mvdec
