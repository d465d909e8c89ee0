// Quarter-sample prediction and block copies of vdecpenq.
#include "vdec/kernels/quarter/quarter.h"

#include <cstring>

namespace vdec::quarter {

// The weighting of samples a and b at fraction F (quarters) of the way to b.
static int interp(int A, int B, int F) {
  switch (F) {
  case 0: return A;
  case 1: return (3 * A + B + 2) >> 2;
  case 2: return (A + B + 1) >> 1;
  default: return (A + 3 * B + 2) >> 2;
  }
}

// The horizontal step of one source row.
static void horizontal(const uint8_t *Src, int Fx, int Out[4]) {
  for (int X = 0; X < 4; ++X)
    Out[X] = Fx ? interp(Src[X], Src[X + 1], Fx) : Src[X];
}

void predict(const uint8_t *Src, ptrdiff_t SrcStride, int Fx, int Fy, uint8_t *Dst,
             ptrdiff_t DstStride, int H, bool LastRow) {
  int Above[4], Below[4];
  horizontal(Src, Fx, Above);
  for (int Y = 0; Y < H; ++Y, Src += SrcStride, Dst += DstStride) {
    const bool OwnRow = Fy == 0 || (LastRow && Y == H - 1);
    if (!OwnRow)
      horizontal(Src + SrcStride, Fx, Below);
    for (int X = 0; X < 4; ++X)
      Dst[X] = static_cast<uint8_t>(OwnRow ? Above[X] : interp(Above[X], Below[X], Fy));
    if (Y + 1 < H) {
      if (OwnRow)
        horizontal(Src + SrcStride, Fx, Below);
      std::memcpy(Above, Below, sizeof Above);
    }
  }
}

void copyBlock(const uint8_t *Src, uint8_t *Dst, ptrdiff_t Stride) {
  for (int R = 0; R < 4; ++R, Src += 4, Dst += Stride)
    std::memcpy(Dst, Src, 4);
}

}  // namespace vdec::quarter
