// Half-sample prediction, averaging and block copies of vdecpen: the
// prediction filters of ISO/IEC 13818-2, byte averages rounding up, eight
// samples at a time in 64-bit integers.
#include "vdec/kernels/plain/plain.h"

#include "vdec/kernels/plain/bytes.h"

#include <cstring>

namespace vdec::plain {

// The half-sample rows of average4, split so the row below an output row
// (its lower pair of sources) is summed once and serves as the upper pair
// of the next row: the same sums, each taken once instead of twice.
namespace {
struct PairSums {
  uint64_t Upper, Lower;
  explicit PairSums(const uint8_t *P) {
    constexpr uint64_t High = 0x3F3F3F3F3F3F3F3Full, Low = 0x0303030303030303ull;
    const uint64_t A = load8(P), B = load8(P + 1);
    Upper = ((A >> 2) & High) + ((B >> 2) & High);
    Lower = (A & Low) + (B & Low);
  }
};
}  // namespace

// A finished row of 8 into Dst; with Average, rounded up with what Dst holds.
template <bool Average>
static inline void put8(uint8_t *Dst, uint64_t V) {
  store8(Dst, Average ? averageUp(load8(Dst), V) : V);
}

// One 8-sample row a time; Hx and Hy fixed for the whole block. A source
// row read for the row above is kept for the row below.
template <bool Hx, bool Hy, bool Average>
static void predict8(const uint8_t *Src, ptrdiff_t SrcStride, uint8_t *Dst, ptrdiff_t DstStride,
                     int H) {
  if constexpr (Hx && Hy) {
    constexpr uint64_t Low = 0x0303030303030303ull;
    PairSums Top(Src);
    for (int J = 0; J < H; ++J, Dst += DstStride) {
      Src += SrcStride;
      const PairSums Bottom(Src);
      const uint64_t Lower = Top.Lower + Bottom.Lower + 0x0202020202020202ull;
      put8<Average>(Dst, Top.Upper + Bottom.Upper + ((Lower >> 2) & Low));
      Top = Bottom;
    }
  } else if constexpr (Hy) {
    uint64_t Top = load8(Src);
    for (int J = 0; J < H; ++J, Dst += DstStride) {
      Src += SrcStride;
      const uint64_t Bottom = load8(Src);
      put8<Average>(Dst, averageUp(Top, Bottom));
      Top = Bottom;
    }
  } else {
    for (int J = 0; J < H; ++J, Src += SrcStride, Dst += DstStride) {
      const uint64_t A = load8(Src);
      put8<Average>(Dst, Hx ? averageUp(A, load8(Src + 1)) : A);
    }
  }
}

template <bool Average>
static void predictWidth(const uint8_t *Src, ptrdiff_t SrcStride, int Hx, int Hy, uint8_t *Dst,
                         ptrdiff_t DstStride, int W, int H) {
  if (W == 16) {
    predictWidth<Average>(Src, SrcStride, Hx, Hy, Dst, DstStride, 8, H);
    predictWidth<Average>(Src + 8, SrcStride, Hx, Hy, Dst + 8, DstStride, 8, H);
    return;
  }
  if (W == 8) {
    switch ((Hx ? 1 : 0) | (Hy ? 2 : 0)) {
    case 0: return predict8<false, false, Average>(Src, SrcStride, Dst, DstStride, H);
    case 1: return predict8<true, false, Average>(Src, SrcStride, Dst, DstStride, H);
    case 2: return predict8<false, true, Average>(Src, SrcStride, Dst, DstStride, H);
    default: return predict8<true, true, Average>(Src, SrcStride, Dst, DstStride, H);
    }
  }
  for (int J = 0; J < H; ++J, Src += SrcStride, Dst += DstStride) {
    const uint8_t *A = Src, *B = Src + SrcStride;
    for (int I = 0; I < W; ++I) {
      int V = A[I];
      if (Hx && Hy)
        V = (A[I] + A[I + 1] + B[I] + B[I + 1] + 2) >> 2;
      else if (Hx)
        V = (A[I] + A[I + 1] + 1) >> 1;
      else if (Hy)
        V = (A[I] + B[I] + 1) >> 1;
      Dst[I] = static_cast<uint8_t>(Average ? (Dst[I] + V + 1) >> 1 : V);
    }
  }
}

void predict(const uint8_t *Src, ptrdiff_t SrcStride, int Hx, int Hy, uint8_t *Dst,
             ptrdiff_t DstStride, int W, int H) {
  predictWidth<false>(Src, SrcStride, Hx, Hy, Dst, DstStride, W, H);
}

void predictAverage(const uint8_t *Src, ptrdiff_t SrcStride, int Hx, int Hy, uint8_t *Dst,
                    ptrdiff_t DstStride, int W, int H) {
  predictWidth<true>(Src, SrcStride, Hx, Hy, Dst, DstStride, W, H);
}

void averageBlocks(uint8_t *First, const uint8_t *Second, int Count) {
  int I = 0;
  for (; I + 8 <= Count; I += 8)
    store8(First + I, averageUp(load8(First + I), load8(Second + I)));
  for (; I < Count; ++I)
    First[I] = static_cast<uint8_t>((First[I] + Second[I] + 1) >> 1);
}

void averageInto(uint8_t *Dst, ptrdiff_t Stride, const uint8_t *Src, int W) {
  for (int R = 0; R < W; ++R, Dst += Stride, Src += W) {
    if (W == 8) {
      store8(Dst, averageUp(load8(Dst), load8(Src)));
    } else if (W == 4) {
      // Four samples in the low half of the word; the high half stays zero.
      uint32_t A, B;
      std::memcpy(&A, Dst, 4);
      std::memcpy(&B, Src, 4);
      const uint32_t Sum = static_cast<uint32_t>(averageUp(A, B));
      std::memcpy(Dst, &Sum, 4);
    } else {
      for (int I = 0; I < W; ++I)
        Dst[I] = static_cast<uint8_t>((Dst[I] + Src[I] + 1) >> 1);
    }
  }
}

void copyBlock(const uint8_t *Src, uint8_t *Dst, ptrdiff_t Stride) {
  for (int R = 0; R < 8; ++R, Src += 8, Dst += Stride)
    std::memcpy(Dst, Src, 8);
}

}  // namespace vdec::plain
