// The block layer: DCT coefficients into run/level lists, inverse
// quantisation, and writing reconstructed macroblocks into the store.
#include "vdec/core/decoder_state.h"
#include "vdec/core/macroblock.h"

#include <cstring>

#include "codec/common/mpeg12_tables.h"

namespace vdec {

namespace {

// One scan order: per scan index the raster position (which picks the
// quantiser weight) and the place in the kernel set's coefficient block,
// -1 for a coefficient the set drops.
struct Scan {
  int32_t Raster[64];
  int32_t Position[64];
  explicit Scan(const uint8_t *Order) {
    for (int I = 0; I < 64; ++I) {
      Raster[I] = Order[I];
      Position[I] = KernelSet::position(Order[I]);
    }
  }
};

struct ScanTables {
  Scan Zigzag{mpeg12::kZigzagScan};
  Scan Alternate{mpeg12::kAlternateScan};
};

}  // namespace

static const ScanTables &scans() {
  static const ScanTables Tables;
  return Tables;
}

// Lists the coefficient at scan index I, unless the kernel set drops it
// (the quarter-size set keeps only the 4 x 4 lowest frequencies).
static void append(CoefList &L, const Scan &S, int I, int Level, const int32_t *Matrix) {
  const int Pos = S.Position[I];
  if (Pos < 0)
    return;
  L.Positions[L.Count] = Pos;
  L.Levels[L.Count] = Level;
  L.Weights[L.Count] = Matrix[S.Raster[I]];
  ++L.Count;
}

// Appends run/level pairs up to the end of block; Last is the scan index of
// the last coefficient already in the list (-1 for none).
static void decodeCoefficients(SliceContext &C, CoefList &L, int Last, const Scan &Order,
                               const int32_t *Matrix, const vlc::DctTable &T, bool Mpeg2) {
  BitWindow &B = C.Bits;
  for (;;) {
    uint32_t V = B.peek(16);
    vlc::DctEntry E = T.Short[V >> 8];
    if (E.Run == vlc::kDctMedium)
      E = T.Medium[(V >> 4) & 63];
    else if (E.Run == vlc::kDctLong)
      E = T.Long[V & 255];
    if (E.Run == vlc::kDctInvalid) {
      C.Error |= ErrCoefficient;
      return;
    }
    if (E.Run == vlc::kDctEob) {
      B.skip(E.Length);
      return;
    }
    int Run, Field;
    if (E.Run == vlc::kDctEscape) {
      B.skip(6);
      Run = static_cast<int>(B.get(6));
      int Level;
      if (Mpeg2) {
        Level = static_cast<int>(B.get(12));
        if (Level & 0x800)
          Level -= 4096;
        Field = ((Level < 0 ? -Level : Level) % 4096) * 2 + (Level < 0);
      } else {
        int Byte = static_cast<int>(B.get(8));
        if (Byte == 0)
          Level = static_cast<int>(B.get(8));
        else if (Byte == 0x80)
          Level = static_cast<int>(B.get(8)) - 256;
        else
          Level = static_cast<int8_t>(Byte);
        Field = ((Level < 0 ? -Level : Level) % 256) * 2 + (Level < 0);
      }
    } else {
      B.skip(E.Length);
      Run = E.Run;
      Field = E.Level * 2 + static_cast<int>(B.get(1));
    }
    Last += Run + 1;
    if (Last >= 64) {
      C.Error |= ErrCoefficient;
      return;
    }
    append(L, Order, Last, Field, Matrix);
    if (B.atEnd()) {
      // The data ran out inside the block: zeros never end it by
      // themselves, so stop here instead of spinning on them.
      C.Error |= ErrCoefficient;
      return;
    }
  }
}

void decodeIntraBlocks(SliceContext &C, CoefBuffer &Coef, uint16_t Masks[6]) {
  DecoderState &S = state();
  const vlc::VlcTables &V = *C.Vlc;
  const vlc::DctTable &T = V.Dct[S.Mpeg2 && S.Coding.IntraVlcFormat ? 1 : 0];
  const Scan &Order = S.Coding.AlternateScan ? scans().Alternate : scans().Zigzag;
  int Shift = 6 - S.Coding.IntraDcPrecision;
  for (int Bk = 0; Bk < 6; ++Bk) {
    CoefList L;
    L.Count = 0;
    int Component = Bk < 4 ? 0 : Bk - 3;
    const vlc::VlcEntry E =
        (Component == 0 ? V.DcSizeLuma : V.DcSizeChroma)[C.Bits.peek(10)];
    if (E.Length == 0) {
      C.Error |= ErrCoefficient;
      continue;
    }
    C.Bits.skip(E.Length);
    int Size = E.Value;
    if (Size) {
      int Bits = static_cast<int>(C.Bits.get(Size));
      int Diff = Bits >= (1 << (Size - 1)) ? Bits : Bits - ((1 << Size) - 1);
      C.DcPred[Component] += Diff * (1 << Shift);
    }
    L.Dc = C.DcPred[Component];
    const int32_t *Matrix = Component == 0 ? S.LumaIntra : S.ChromaIntra;
    decodeCoefficients(C, L, 0, Order, Matrix, T, S.Mpeg2);
    Masks[Bk] = S.Mpeg2 ? KernelSet::dequantIntraMpeg2(Coef.Block[Bk], L, C.Quant)
                        : KernelSet::dequantIntraMpeg1(Coef.Block[Bk], L, C.Quant);
  }
}

void decodeCodedBlocks(SliceContext &C, CoefBuffer &Coef, uint16_t Masks[6], int Pattern) {
  DecoderState &S = state();
  const vlc::DctTable &T = C.Vlc->Dct[0];
  const Scan &Order = S.Coding.AlternateScan ? scans().Alternate : scans().Zigzag;
  for (int Bk = 0; Bk < 6; ++Bk) {
    if (!(Pattern & (0x800 >> Bk)))
      continue;
    const int32_t *Matrix = Bk < 4 ? S.LumaNonIntra : S.ChromaNonIntra;
    CoefList L;
    L.Count = 0;
    L.Dc = 0;
    int Last = -1;
    if (C.Bits.peek(1)) {
      // "1s": a level of +-1 at the first scan position.
      int Sign = static_cast<int>(C.Bits.get(2) & 1);
      append(L, Order, 0, 2 + Sign, Matrix);
      Last = 0;
    }
    decodeCoefficients(C, L, Last, Order, Matrix, T, S.Mpeg2);
    Masks[Bk] = S.Mpeg2 ? KernelSet::dequantNonIntraMpeg2(Coef.Block[Bk], L, C.Quant)
                        : KernelSet::dequantNonIntraMpeg1(Coef.Block[Bk], L, C.Quant);
  }
}

namespace {
struct Target {
  uint8_t *Y, *Cb, *Cr;
  ptrdiff_t YStride, CStride;
};
}  // namespace

static Target target(int X, int Y) {
  DecoderState &S = state();
  FrameStore &F = S.Stores[S.Current];
  Target T;
  T.YStride = F.P[0].Width;
  T.CStride = F.P[1].Width;
  T.Y = F.P[0].Data + static_cast<ptrdiff_t>(Y) * T.YStride + X;
  T.Cb = F.P[1].Data + static_cast<ptrdiff_t>(Y / 2) * T.CStride + X / 2;
  T.Cr = F.P[2].Data + static_cast<ptrdiff_t>(Y / 2) * T.CStride + X / 2;
  return T;
}

// A block's side in the stores' samples.
constexpr int kBlock = 8 >> KernelSet::kScaleShift;

// Destination of luminance block Bk for frame or field DCT.
static uint8_t *lumaBlock(const Target &T, int Bk, int FieldDct, ptrdiff_t &Stride) {
  if (FieldDct) {
    Stride = 2 * T.YStride;
    return T.Y + kBlock * (Bk & 1) + (Bk >> 1) * T.YStride;
  }
  Stride = T.YStride;
  return T.Y + kBlock * (Bk & 1) + kBlock * (Bk >> 1) * T.YStride;
}

void writeIntraMacroblock(CoefBuffer &Coef, const uint16_t Masks[6], int X, int Y, int FieldDct) {
  Target T = target(X, Y);
  for (int Bk = 0; Bk < 4; ++Bk) {
    ptrdiff_t Stride;
    uint8_t *D = lumaBlock(T, Bk, FieldDct, Stride);
    KernelSet::idctIntraStore(Coef.Block[Bk], D, Stride, Masks[Bk]);
  }
  KernelSet::idctIntraStore(Coef.Block[4], T.Cb, T.CStride, Masks[4]);
  KernelSet::idctIntraStore(Coef.Block[5], T.Cr, T.CStride, Masks[5]);
}

void addResidual(CoefBuffer &Coef, const uint16_t Masks[6], int X, int Y, int FieldDct,
                 int Pattern) {
  Target T = target(X, Y);
  for (int Bk = 0; Bk < 4; ++Bk) {
    if (!(Pattern & (0x800 >> Bk)))
      continue;
    // Field DCT: the block's rows are every second row of the macroblock,
    // where the prediction of those rows already is.
    ptrdiff_t Stride;
    uint8_t *D = lumaBlock(T, Bk, FieldDct, Stride);
    KernelSet::idctAddInPlace(Coef.Block[Bk], D, Stride, Masks[Bk]);
  }
  if (Pattern & 0x80)
    KernelSet::idctAddInPlace(Coef.Block[4], T.Cb, T.CStride, Masks[4]);
  if (Pattern & 0x40)
    KernelSet::idctAddInPlace(Coef.Block[5], T.Cr, T.CStride, Masks[5]);
}

}  // namespace vdec
