// Quarter-sample prediction and block copies of vdecpenq.
#include "vdec/kernels/quarter/quarter.h"

#include <cstring>

namespace vdec::quarter {

// The weighting of samples a and b at fraction F (quarters) of the way to b.
template <int F>
static inline int interp(int A, int B) {
  if constexpr (F == 0)
    return A;
  else if constexpr (F == 1)
    return (3 * A + B + 2) >> 2;
  else if constexpr (F == 2)
    return (A + B + 1) >> 1;
  else
    return (A + 3 * B + 2) >> 2;
}

// The horizontal step of one source row (its fifth sample read only when
// Fx is not 0).
template <int Fx>
static inline void horizontal(const uint8_t *Src, int Out[4]) {
  for (int X = 0; X < 4; ++X)
    Out[X] = interp<Fx>(Src[X], Fx ? Src[X + 1] : 0);
}

// The block with both fractions fixed: each source row is interpolated
// across once, and each output row blends two of those.
template <int Fx, int Fy>
static void predictFixed(const uint8_t *Src, ptrdiff_t SrcStride, uint8_t *Dst,
                         ptrdiff_t DstStride, int H, bool LastRow) {
  if constexpr (Fx == 0 && Fy == 0) {
    for (int Y = 0; Y < H; ++Y, Src += SrcStride, Dst += DstStride)
      std::memcpy(Dst, Src, 4);
    return;
  }
  int Above[4], Below[4];
  horizontal<Fx>(Src, Above);
  for (int Y = 0; Y < H; ++Y, Src += SrcStride, Dst += DstStride) {
    const bool OwnRow = Fy == 0 || (LastRow && Y == H - 1);
    if (Y + 1 < H || !OwnRow)
      horizontal<Fx>(Src + SrcStride, Below);
    for (int X = 0; X < 4; ++X)
      Dst[X] = static_cast<uint8_t>(OwnRow ? Above[X] : interp<Fy>(Above[X], Below[X]));
    if (Y + 1 < H)
      for (int X = 0; X < 4; ++X)
        Above[X] = Below[X];
  }
}

using Predictor = void (*)(const uint8_t *, ptrdiff_t, uint8_t *, ptrdiff_t, int, bool);

template <int Fx>
static constexpr Predictor predictorRow(int Fy) {
  return Fy == 0   ? predictFixed<Fx, 0>
         : Fy == 1 ? predictFixed<Fx, 1>
         : Fy == 2 ? predictFixed<Fx, 2>
                   : predictFixed<Fx, 3>;
}

void predict(const uint8_t *Src, ptrdiff_t SrcStride, int Fx, int Fy, uint8_t *Dst,
             ptrdiff_t DstStride, int H, bool LastRow) {
  static constexpr Predictor kTable[4][4] = {
      {predictorRow<0>(0), predictorRow<0>(1), predictorRow<0>(2), predictorRow<0>(3)},
      {predictorRow<1>(0), predictorRow<1>(1), predictorRow<1>(2), predictorRow<1>(3)},
      {predictorRow<2>(0), predictorRow<2>(1), predictorRow<2>(2), predictorRow<2>(3)},
      {predictorRow<3>(0), predictorRow<3>(1), predictorRow<3>(2), predictorRow<3>(3)},
  };
  kTable[Fx & 3][Fy & 3](Src, SrcStride, Dst, DstStride, H, LastRow);
}

void copyBlock(const uint8_t *Src, uint8_t *Dst, ptrdiff_t Stride) {
  for (int R = 0; R < 4; ++R, Src += 4, Dst += Stride)
    std::memcpy(Dst, Src, 4);
}

}  // namespace vdec::quarter
