// Chroma of RGB rows: the vertical blend of two chroma rows in the weights
// of a row (quarters or eighths; WB = 0 takes row A alone) and the
// horizontal up-sampling to one sample per pixel. The byte-average set
// chains rounded-up averages of two values; the weighted set forms the
// weighted sum and rounds once.
#pragma once

#include <cstdint>

namespace mvdec {

inline int avgUp(int P, int Q) { return (P + Q + 1) >> 1; }

template <bool ByteAverage>
inline int blendEven(int A, int B, int WA, int WB) {
  if (WB == 0)
    return A;
  if constexpr (!ByteAverage) {
    int D = WA + WB;
    return (WA * A + WB * B + D / 2) / D;
  } else {
    int M = avgUp(A, B);
    switch (WA * 8 + WB) {
    case 3 * 8 + 1: return avgUp(A, M);
    case 1 * 8 + 3: return avgUp(B, M);
    case 5 * 8 + 3: return avgUp(avgUp(A, M), M);
    case 3 * 8 + 5: return avgUp(avgUp(B, M), M);
    case 7 * 8 + 1: return avgUp(A, avgUp(A, M));
    case 1 * 8 + 7: return avgUp(B, avgUp(B, M));
    default: return M;
    }
  }
}

// The value midway between columns i (A, B) and i + 1 (C, D).
template <bool ByteAverage>
inline int blendOdd(int A, int B, int C, int D, int WA, int WB) {
  if (WB == 0)
    return avgUp(A, C);
  if constexpr (!ByteAverage) {
    int Den = WA + WB;
    return (WA * A + WB * B + WA * C + WB * D + Den) / (2 * Den);
  } else {
    return blendEven<true>(avgUp(A, C), avgUp(B, D), WA, WB);
  }
}

// Two chroma rows of Columns samples and the weights of the output row.
struct ChromaRows {
  const uint8_t *A, *B;
  int WA, WB;
  int Columns;
};

// Out[n] = the chroma of pixel X0 + n (X0 even), n < Count: pixel 2i takes
// the blend of column i, pixel 2i + 1 the blend midway to column i + 1, the
// row's last column being its own neighbour.
template <bool ByteAverage>
void upsampleChroma_c(const ChromaRows &Rows, int X0, int Count, uint8_t *Out);
#if defined(__x86_64__)
template <bool ByteAverage>
void upsampleChroma_sse2(const ChromaRows &Rows, int X0, int Count, uint8_t *Out);
#endif

}  // namespace mvdec
