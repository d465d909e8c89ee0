// Half-sample prediction, averaging and block copies of vdecpen: the
// prediction filters of ISO/IEC 13818-2, byte averages rounding up.
#include "vdec/kernels/plain/plain.h"

#include <cstring>

namespace vdec::plain {

void predict(const uint8_t *Src, ptrdiff_t SrcStride, int Hx, int Hy, uint8_t *Dst,
             ptrdiff_t DstStride, int W, int H) {
  for (int J = 0; J < H; ++J, Src += SrcStride, Dst += DstStride) {
    const uint8_t *A = Src, *B = Src + SrcStride;
    if (!Hx && !Hy) {
      std::memcpy(Dst, A, static_cast<size_t>(W));
    } else if (!Hy) {
      for (int I = 0; I < W; ++I)
        Dst[I] = static_cast<uint8_t>((A[I] + A[I + 1] + 1) >> 1);
    } else if (!Hx) {
      for (int I = 0; I < W; ++I)
        Dst[I] = static_cast<uint8_t>((A[I] + B[I] + 1) >> 1);
    } else {
      for (int I = 0; I < W; ++I)
        Dst[I] = static_cast<uint8_t>((A[I] + A[I + 1] + B[I] + B[I + 1] + 2) >> 2);
    }
  }
}

void averageBlocks(uint8_t *First, const uint8_t *Second, int Count) {
  for (int I = 0; I < Count; ++I)
    First[I] = static_cast<uint8_t>((First[I] + Second[I] + 1) >> 1);
}

void copyBlock(const uint8_t *Src, uint8_t *Dst, ptrdiff_t Stride) {
  for (int R = 0; R < 8; ++R, Src += 8, Dst += Stride)
    std::memcpy(Dst, Src, 8);
}

}  // namespace vdec::plain
