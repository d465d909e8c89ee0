// The block layer: DCT coefficients into run/level lists, inverse
// quantisation, and writing reconstructed macroblocks into the store.
#include "vdec/core/decoder_state.h"
#include "vdec/core/macroblock.h"

#include <cstring>

#include "codec/common/mpeg12_tables.h"

namespace vdec {

namespace {

// Scan orders mapped into the transform layout.
struct ScanTables {
  int32_t Zigzag[64];
  int32_t Alternate[64];
  ScanTables() {
    for (int I = 0; I < 64; ++I) {
      Zigzag[I] = transformIndex(mpeg12::kZigzagScan[I] / 8, mpeg12::kZigzagScan[I] % 8);
      Alternate[I] = transformIndex(mpeg12::kAlternateScan[I] / 8, mpeg12::kAlternateScan[I] % 8);
    }
  }
};

}  // namespace

static const ScanTables &scans() {
  static const ScanTables Tables;
  return Tables;
}

static void append(CoefList &L, int Pos, int Level, const int32_t *Matrix) {
  L.Positions[L.Count] = Pos;
  L.Levels[L.Count] = Level;
  L.Weights[L.Count] = Matrix[Pos];
  ++L.Count;
}

// Appends run/level pairs up to the end of block; Last is the scan index of
// the last coefficient already in the list (-1 for none).
static void decodeCoefficients(SliceContext &C, CoefList &L, int Last, const int32_t *Scan,
                               const int32_t *Matrix, const mvdec::DctTable &T, bool Mpeg2) {
  BitWindow &B = C.Bits;
  for (;;) {
    uint32_t V = B.peek(16);
    mvdec::DctEntry E = T.Short[V >> 8];
    if (E.Run == mvdec::kDctMedium)
      E = T.Medium[(V >> 4) & 63];
    else if (E.Run == mvdec::kDctLong)
      E = T.Long[V & 255];
    if (E.Run == mvdec::kDctInvalid) {
      C.Error |= ErrCoefficient;
      return;
    }
    if (E.Run == mvdec::kDctEob) {
      B.skip(E.Length);
      return;
    }
    int Run, Field;
    if (E.Run == mvdec::kDctEscape) {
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
    append(L, Scan[Last], Field, Matrix);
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
  const mvdec::VlcTables &V = *C.Vlc;
  const mvdec::DctTable &T = V.Dct[S.Mpeg2 && S.Coding.IntraVlcFormat ? 1 : 0];
  const int32_t *Scan = S.Coding.AlternateScan ? scans().Alternate : scans().Zigzag;
  int Shift = 6 - S.Coding.IntraDcPrecision;
  for (int Bk = 0; Bk < 6; ++Bk) {
    CoefList L;
    L.Count = 0;
    int Component = Bk < 4 ? 0 : Bk - 3;
    const mvdec::VlcEntry E =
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
    decodeCoefficients(C, L, 0, Scan, Matrix, T, S.Mpeg2);
    Masks[Bk] = S.Mpeg2 ? DequantIntraMpeg2(Coef.Block[Bk], L, C.Quant)
                        : DequantIntraMpeg1(Coef.Block[Bk], L, C.Quant);
  }
}

void decodeCodedBlocks(SliceContext &C, CoefBuffer &Coef, uint16_t Masks[6], int Pattern) {
  DecoderState &S = state();
  const mvdec::DctTable &T = C.Vlc->Dct[0];
  const int32_t *Scan = S.Coding.AlternateScan ? scans().Alternate : scans().Zigzag;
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
      append(L, Scan[0], 2 + Sign, Matrix);
      Last = 0;
    }
    decodeCoefficients(C, L, Last, Scan, Matrix, T, S.Mpeg2);
    Masks[Bk] = S.Mpeg2 ? DequantNonIntraMpeg2(Coef.Block[Bk], L, C.Quant)
                        : DequantNonIntraMpeg1(Coef.Block[Bk], L, C.Quant);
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

// Destination of luminance block Bk for frame or field DCT.
static uint8_t *lumaBlock(const Target &T, int Bk, int FieldDct, ptrdiff_t &Stride) {
  if (FieldDct) {
    Stride = 2 * T.YStride;
    return T.Y + 8 * (Bk & 1) + (Bk >> 1) * T.YStride;
  }
  Stride = T.YStride;
  return T.Y + 8 * (Bk & 1) + 8 * (Bk >> 1) * T.YStride;
}

void writeIntraMacroblock(CoefBuffer &Coef, const uint16_t Masks[6], int X, int Y, int FieldDct) {
  Target T = target(X, Y);
  for (int Bk = 0; Bk < 4; ++Bk) {
    ptrdiff_t Stride;
    uint8_t *D = lumaBlock(T, Bk, FieldDct, Stride);
    IdctIntraStore(Coef.Block[Bk], D, Stride, Masks[Bk]);
  }
  IdctIntraStore(Coef.Block[4], T.Cb, T.CStride, Masks[4]);
  IdctIntraStore(Coef.Block[5], T.Cr, T.CStride, Masks[5]);
}

void writeSkippedMacroblock(int X, int Y, const MacroblockBuffer &Pred) {
  Target T = target(X, Y);
  for (int Bk = 0; Bk < 4; ++Bk)
    StoreBlock8(Pred.B + 64 * Bk, 8, T.Y + 8 * (Bk & 1) + 8 * (Bk >> 1) * T.YStride, T.YStride);
  StoreBlock8(Pred.B + 256, 8, T.Cb, T.CStride);
  StoreBlock8(Pred.B + 320, 8, T.Cr, T.CStride);
}

void writeNonIntraMacroblock(CoefBuffer &Coef, const uint16_t Masks[6], int X, int Y,
                             int FieldDct, int Pattern, const MacroblockBuffer &Pred) {
  // Blocks without residual take the prediction as it is: copy it whole,
  // then let the coded blocks (which read the buffer, not the store)
  // overwrite their samples.
  if ((Pattern & 0xFC0) != 0xFC0)
    writeSkippedMacroblock(X, Y, Pred);
  Target T = target(X, Y);
  for (int Bk = 0; Bk < 4; ++Bk) {
    if (!(Pattern & (0x800 >> Bk)))
      continue;
    ptrdiff_t Stride;
    uint8_t *D = lumaBlock(T, Bk, FieldDct, Stride);
    if (FieldDct)
      IdctAddFieldPrediction(Coef.Block[Bk], D, Stride, Pred.B + 64 * (Bk & 1) + 8 * (Bk >> 1),
                             Masks[Bk]);
    else
      IdctAddPrediction(Coef.Block[Bk], D, Stride, Pred.B + 64 * Bk, Masks[Bk]);
  }
  if (Pattern & 0x80)
    IdctAddPrediction(Coef.Block[4], T.Cb, T.CStride, Pred.B + 256, Masks[4]);
  if (Pattern & 0x40)
    IdctAddPrediction(Coef.Block[5], T.Cr, T.CStride, Pred.B + 320, Masks[5]);
}

}  // namespace vdec
