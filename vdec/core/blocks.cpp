// The block layer: DCT coefficients decoded and inverse-quantised in one
// pass into the kernel set's blocks, and reconstructed macroblocks written
// into the store.
#include "vdec/core/decoder_state.h"
#include "vdec/core/macroblock.h"

#include <cstring>

#include "codec/common/mpeg12_tables.h"
#include "vdec/kernels/dequant_rule.h"

namespace vdec {

namespace {

// One scan order: per scan index the raster position (which picks the
// quantiser weight), the place in the kernel set's coefficient block (-1
// for a coefficient the set drops) and the mask bits a coefficient there
// sets.
struct Scan {
  int32_t Raster[64];
  int32_t Position[64];
  uint16_t Occupancy[64];
  explicit Scan(const uint8_t *Order) {
    for (int I = 0; I < 64; ++I) {
      Raster[I] = Order[I];
      Position[I] = KernelSet::position(Order[I]);
      Occupancy[I] = Position[I] < 0 ? 0 : KernelSet::occupancy(Position[I]);
    }
  }
};

struct ScanTables {
  Scan Zigzag{mpeg12::kZigzagScan};
  Scan Alternate{mpeg12::kAlternateScan};
};

}  // namespace

// Made while the library loads, so the macroblock loop reads them without
// asking whether they are made yet.
static const ScanTables kScanTables;
static const ScanTables &scans() { return kScanTables; }

// The weights of Luma and Chroma (raster order) in scan Order times the
// slice's quantiser scale, made again only when the scale has changed.
static const ScaledWeights &scaledWeights(ScaledWeights &W, int Quant, const Scan &Order,
                                          const int32_t *Luma, const int32_t *Chroma) {
  if (W.Quant == Quant)
    return W;
  const int32_t Scale = Quant < 0 ? 0 : Quant;
  for (int I = 0; I < 64; ++I) {
    W.Luma[I] = Luma[Order.Raster[I]] * Scale;
    W.Chroma[I] = Chroma[Order.Raster[I]] * Scale;
  }
  W.Quant = Quant;
  return W;
}

// One block's coefficients as they are decoded: each is dequantised and
// stored in the kernel set's layout at once; Parity and Mask gather what
// mismatch control and the transform need.
struct BlockSink {
  KernelSet::Coef *Block;
  const Scan &Order;
  const int32_t *Factor;  // per scan index, weight times scale
  int Parity = 0;
  uint16_t Mask = 0;

  // The coefficient at scan index I, unless the kernel set drops it (the
  // quarter-size set keeps only the 4 x 4 lowest frequencies). Sign is 0 or
  // -1; MaybeZero false promises a magnitude of at least 1. Parity gathers
  // whole values: only its lowest bit is read.
  template <bool Intra, bool Mpeg2, bool MaybeZero = true>
  void put(int I, int32_t Magnitude, int32_t Sign) {
    const int Pos = Order.Position[I];
    if (KernelSet::kCoefsPerBlock < 64 && Pos < 0)
      return;
    const int32_t V = dequantScaled<Intra, Mpeg2, MaybeZero>(Magnitude, Factor[I]);
    Parity ^= V;
    KernelSet::store(Block, Pos, (V ^ Sign) - Sign);
    Mask |= Order.Occupancy[I];
  }

  // Mismatch control of MPEG-2: the sum of the coefficients made odd.
  template <bool Mpeg2>
  uint16_t finish() {
    if (Mpeg2 && KernelSet::kMismatchControl && (Parity & 1) == 0)
      KernelSet::mismatch(Block, Mask);
    return Mask;
  }
};

// An escape's run and signed level after its 6-bit code: 12 bits of level
// in MPEG-2; 8, or 16 for the long forms, in MPEG-1. A zero level (which
// only a damaged stream has) gives magnitude 0. Inlined, so that the
// reader's position stays in a register through the coefficient loop.
template <bool Mpeg2, class Bits>
[[gnu::always_inline]] static inline void readEscape(Bits &B, int &Run, int32_t &Magnitude,
                                                     int32_t &Sign) {
  B.skip(6);
  Run = static_cast<int>(B.get(6));
  int Level;
  if (Mpeg2) {
    Level = static_cast<int>(B.get(12));
    if (Level & 0x800)
      Level -= 4096;
    Magnitude = (Level < 0 ? -Level : Level) % 4096;
  } else {
    int Byte = static_cast<int>(B.get(8));
    if (Byte == 0)
      Level = static_cast<int>(B.get(8));
    else if (Byte == 0x80)
      Level = static_cast<int>(B.get(8)) - 256;
    else
      Level = static_cast<int8_t>(Byte);
    Magnitude = (Level < 0 ? -Level : Level) % 256;
  }
  Sign = Level < 0 ? -1 : 0;
}

namespace {

// A coefficient table's lookups packed one word an entry, so that the bits
// a code takes reach the reader's shift straight from the load, with no
// sum on the way: bits 0-5 the bits to step over (a code with its sign
// bit, or a marker's own code), bits 8-15 the run plus one (1-64) or, with
// bit 15 set, a marker, bits 16-23 the marker, bits 24-31 the level.
//
// The first look takes 10 bits, which hold every code of up to 10 bits:
// the codes of 12 bits and more, which are rare, go on to Medium and Long
// as they do in the shared tables, so few codes take a second look (and
// the branch to it).
struct PackedDct {
  uint32_t First[1024], Medium[64], Long[256];
};
constexpr uint32_t kMarker = 0x8000;
constexpr int kFirstBits = 10;

uint32_t pack(vlc::DctEntry E) {
  if (E.Run < vlc::kDctEob)
    return (E.Length + 1u) | (E.Run + 1u) << 8 | static_cast<uint32_t>(E.Level) << 24;
  return E.Length | kMarker | static_cast<uint32_t>(E.Run) << 16;
}

// The first look's entry for the 10 bits J, from the shared table's parts.
uint32_t firstEntry(const vlc::DctTable &T, uint32_t J) {
  const vlc::DctEntry E = T.Short[J >> 2];
  if (E.Run != vlc::kDctMedium)
    return pack(E);
  // The medium part takes the code's bits 6-11: a code that ends within
  // bit 9 has the same entry whatever bits 10 and 11 are.
  const vlc::DctEntry M = T.Medium[(J << 2) & 63];
  if (M.Run < vlc::kDctEob && M.Length <= kFirstBits)
    return pack(M);
  return pack(E);
}

struct PackedTables {
  PackedDct Dct[2];
  PackedTables() {
    for (int I = 0; I < 2; ++I) {
      const vlc::DctTable &T = vlc::vlcTables().Dct[I];
      for (uint32_t J = 0; J < 1024; ++J)
        Dct[I].First[J] = firstEntry(T, J);
      for (int K = 0; K < 256; ++K)
        Dct[I].Long[K] = pack(T.Long[K]);
      for (int K = 0; K < 64; ++K)
        Dct[I].Medium[K] = pack(T.Medium[K]);
    }
  }
};

}  // namespace

// Made while the library loads, beside the scans.
static const PackedTables kPackedTables;

// Decodes run/level pairs up to the end of block into the sink; Last is the
// scan index of the last coefficient already stored (-1 for none). Answers
// the slice error bits it found.
template <bool Intra, bool Mpeg2, class Bits>
static uint32_t decodeCoefficients(Bits &B, BlockSink &Sink, int Last, const PackedDct &T) {
  for (;;) {
    // 32 bits cover the longest code (16 bits) and the sign bit after it.
    const uint32_t Window = B.peek(32);
    const uint32_t V = Window >> 16;
    uint32_t E = T.First[Window >> (32 - kFirstBits)];
    // A plain run/level pair costs a single test; the markers are told
    // apart only when one was read.
    if (E & kMarker) {
      if ((E >> 16 & 0xFF) == vlc::kDctMedium)
        E = T.Medium[(V >> 4) & 63];
      else if ((E >> 16 & 0xFF) == vlc::kDctLong)
        E = T.Long[V & 255];
    }
    if (E & kMarker) {
      const uint32_t Kind = E >> 16 & 0xFF;
      if (Kind == vlc::kDctInvalid)
        return ErrCoefficient;
      if (Kind == vlc::kDctEob) {
        B.skip(static_cast<int>(E & 63));
        return 0;
      }
      // An escape.
      int Run;
      int32_t Magnitude, Sign;
      readEscape<Mpeg2>(B, Run, Magnitude, Sign);
      Last += Run + 1;
      if (Last >= 64)
        return ErrCoefficient;
      Sink.put<Intra, Mpeg2>(Last, Magnitude, Sign);
    } else {
      // The code and its sign bit in one step: the sign is the last bit
      // stepped over. Table codes have levels of 1 to 40.
      const int Step = static_cast<int>(E & 0xFF);
      const int32_t Sign = static_cast<int32_t>(Window << (Step - 1)) >> 31;
      B.skip(Step);
      Last += static_cast<int>(E >> 8 & 0xFF);
      if (Last >= 64)
        return ErrCoefficient;
      Sink.put<Intra, Mpeg2, false>(Last, static_cast<int32_t>(E >> 24), Sign);
    }
    if (B.atEnd()) {
      // The data ran out inside the block: zeros never end it by
      // themselves, so stop here instead of spinning on them.
      return ErrCoefficient;
    }
  }
}

// The most bits the coefficient loop takes in one look or skip: the longest
// code (16 bits) with its sign, and no escape field is longer.
constexpr int kMostCodeBits = 17;

// More than a block can take: 64 coefficients and the code that ends the
// block (or is refused as a 65th), each at most a 28-bit escape (MPEG-1's
// long form; MPEG-2's are 24 bits), with the reader's 8-byte window beyond.
constexpr uint64_t kMostBlockBytes = 65 * 28 / 8 + 1 + 8;

// The loop above on copies of the reader and the sink, so their fields live
// in registers: the coefficient stores (16-bit) could otherwise alias the
// sink's mask and force it back to memory after every coefficient. Away
// from the end of the data the reader needs no end checks: the block stops
// (at its end code, or 64 coefficients in) before it could reach the end.
// There it keeps the next bits in a register, so one code's length reaches
// the next code's look through a shift rather than a load from the data.
template <bool Intra, bool Mpeg2>
static void decodeBlock(SliceContext &C, BlockSink &Sink, int Last, const PackedDct &T) {
  BlockSink Local = Sink;
  if (C.Bits.hasAhead(kMostBlockBytes)) {
    CachedBits<kMostCodeBits> B(C.Bits);
    C.Error |= decodeCoefficients<Intra, Mpeg2>(B, Local, Last, T);
    B.writeBack(C.Bits);
  } else {
    BitWindow B = C.Bits;
    C.Error |= decodeCoefficients<Intra, Mpeg2>(B, Local, Last, T);
    C.Bits = B;
  }
  Sink.Parity = Local.Parity;
  Sink.Mask = Local.Mask;
}

template <bool Mpeg2>
static void intraBlocks(SliceContext &C, CoefBuffer &Coef, uint16_t Masks[6]) {
  DecoderState &S = state();
  const vlc::VlcTables &V = *C.Vlc;
  const PackedDct &T = kPackedTables.Dct[Mpeg2 && S.Coding.IntraVlcFormat ? 1 : 0];
  const Scan &Order = S.Coding.AlternateScan ? scans().Alternate : scans().Zigzag;
  const ScaledWeights &W = scaledWeights(C.Intra, C.Quant, Order, S.LumaIntra, S.ChromaIntra);
  int Shift = 6 - S.Coding.IntraDcPrecision;
  for (int Bk = 0; Bk < 6; ++Bk) {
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
    BlockSink Sink{Coef.Block[Bk], Order, Component == 0 ? W.Luma : W.Chroma};
    Sink.Parity = KernelSet::storeDc(Sink.Block, C.DcPred[Component], Sink.Mask);
    decodeBlock<true, Mpeg2>(C, Sink, 0, T);
    Masks[Bk] = Sink.finish<Mpeg2>();
  }
}

template <bool Mpeg2>
static void codedBlocks(SliceContext &C, CoefBuffer &Coef, uint16_t Masks[6], int Pattern) {
  DecoderState &S = state();
  const PackedDct &T = kPackedTables.Dct[0];
  const Scan &Order = S.Coding.AlternateScan ? scans().Alternate : scans().Zigzag;
  const ScaledWeights &W = scaledWeights(C.NonIntra, C.Quant, Order, S.LumaNonIntra, S.ChromaNonIntra);
  for (int Bk = 0; Bk < 6; ++Bk) {
    if (!(Pattern & (0x800 >> Bk)))
      continue;
    BlockSink Sink{Coef.Block[Bk], Order, Bk < 4 ? W.Luma : W.Chroma};
    int Last = -1;
    if (C.Bits.peek(1)) {
      // "1s": a level of +-1 at the first scan position.
      const int32_t Sign = -static_cast<int32_t>(C.Bits.get(2) & 1);
      Sink.put<false, Mpeg2, false>(0, 1, Sign);
      Last = 0;
    }
    decodeBlock<false, Mpeg2>(C, Sink, Last, T);
    Masks[Bk] = Sink.finish<Mpeg2>();
  }
}

void decodeIntraBlocks(SliceContext &C, CoefBuffer &Coef, uint16_t Masks[6]) {
  if (state().Mpeg2)
    intraBlocks<true>(C, Coef, Masks);
  else
    intraBlocks<false>(C, Coef, Masks);
}

void decodeCodedBlocks(SliceContext &C, CoefBuffer &Coef, uint16_t Masks[6], int Pattern) {
  if (state().Mpeg2)
    codedBlocks<true>(C, Coef, Masks, Pattern);
  else
    codedBlocks<false>(C, Coef, Masks, Pattern);
}

namespace {
struct Target {
  uint8_t *Y, *Cb, *Cr;
  ptrdiff_t YStride, CStride;
};
}  // namespace

// The macroblock at (X, Y) of the current store. In a field picture Y
// counts field rows, and the field's rows are every second store row from
// the row of its parity.
template <bool FieldPic>
static Target target(int X, int Y) {
  DecoderState &S = state();
  FrameStore &F = S.Stores[S.Current];
  const int Lines = FieldPic ? 2 : 1;
  const int Parity = FieldPic ? S.BottomField : 0;
  Target T;
  T.YStride = Lines * F.P[0].Width;
  T.CStride = Lines * F.P[1].Width;
  T.Y = F.P[0].Data + static_cast<ptrdiff_t>(Y) * T.YStride + Parity * F.P[0].Width + X;
  const ptrdiff_t Chroma = static_cast<ptrdiff_t>(Y / 2) * T.CStride + Parity * F.P[1].Width + X / 2;
  T.Cb = F.P[1].Data + Chroma;
  T.Cr = F.P[2].Data + Chroma;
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

template <bool FieldPic>
void writeIntraMacroblock(CoefBuffer &Coef, const uint16_t Masks[6], int X, int Y, int FieldDct) {
  Target T = target<FieldPic>(X, Y);
  for (int Bk = 0; Bk < 4; ++Bk) {
    ptrdiff_t Stride;
    uint8_t *D = lumaBlock(T, Bk, FieldDct, Stride);
    KernelSet::idctIntraStore(Coef.Block[Bk], D, Stride, Masks[Bk]);
  }
  KernelSet::idctIntraStore(Coef.Block[4], T.Cb, T.CStride, Masks[4]);
  KernelSet::idctIntraStore(Coef.Block[5], T.Cr, T.CStride, Masks[5]);
}

template <bool FieldPic>
void addResidual(CoefBuffer &Coef, const uint16_t Masks[6], int X, int Y, int FieldDct,
                 int Pattern) {
  Target T = target<FieldPic>(X, Y);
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

template void writeIntraMacroblock<false>(CoefBuffer &, const uint16_t[6], int, int, int);
template void writeIntraMacroblock<true>(CoefBuffer &, const uint16_t[6], int, int, int);
template void addResidual<false>(CoefBuffer &, const uint16_t[6], int, int, int, int);
template void addResidual<true>(CoefBuffer &, const uint16_t[6], int, int, int, int);

}  // namespace vdec
