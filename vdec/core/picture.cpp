// The picture data layer: the slice loop, macroblock headers, motion
// vectors, skipped macroblocks and the forming of predictions.
//
// One slice decoder serves MPEG-1 and MPEG-2 pictures of every coding type,
// built twice: once for frame pictures and once for field pictures, whose
// macroblocks lie on every second line of the store and predict from single
// fields of the references.
#include "vdec/core/decoder_state.h"
#include "vdec/core/macroblock.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace vdec {

namespace {

// Kinds 1, 2 and 4 occur in frame pictures; 3, 5 and 6 in field pictures.
enum PredictionKind {
  KindFrame = 1,
  KindField = 2,        // each field of the macroblock from a field of the reference
  Kind16x8 = 3,         // upper and lower halves, each from a field
  KindDualPrime = 4,
  KindWholeField = 5,   // the whole macroblock from one field
  KindDualPrimeField = 6,
};

// Motion of one macroblock: per direction (0 forward, 1 backward) up to
// two vectors in half samples and their field selects.
struct Motion {
  int Kind = KindFrame;
  int Vector[2][2][2] = {};  // [r][s][t]
  int FieldSelect[2][2] = {};
  int Dmv[2] = {};
};

struct SliceState {
  SliceContext C;
  bool RangeValid[2] = {};  // per direction: its f_codes lie in 1-9 (see rangeValid)
  int Pmv[2][2][2] = {};  // [r][s][t]
  int PrevFlags = 0;
  Motion PrevMotion;
};

}  // namespace

// Sizes in the stores' samples: a block side, its bytes in the prediction
// buffer, and the shift from half-sample vector units to whole samples.
constexpr int kBlock = 8 >> KernelSet::kScaleShift;
constexpr int kBlockBytes = kBlock * kBlock;
constexpr int kFractionBits = 1 + KernelSet::kScaleShift;

// The macroblock address increment, 0 after an error. A NearBits reader
// takes a single code: on an escape or stuffing (rare: long runs of skipped
// macroblocks, MPEG-1 padding) it answers -1 having read nothing, and the
// caller reads the macroblock again with end checks.
template <class Bits>
[[gnu::always_inline]] static inline int decodeAddressIncrement(Bits &B, SliceContext &C) {
  int Sum = 0;
  for (;;) {
    vlc::VlcEntry E = C.Vlc->MbAddress[B.peek(11)];
    if (E.Length == 0) {
      C.Error |= ErrAddress;
      return 0;
    }
    if (E.Value != vlc::kMbaEscape && E.Value != vlc::kMbaStuffing) {
      B.skip(E.Length);
      return Sum + E.Value;
    }
    if constexpr (std::is_same_v<Bits, NearBits>)
      return -1;
    B.skip(E.Length);
    if (E.Value == vlc::kMbaEscape)
      Sum += 33;
    if (B.atEnd()) {
      C.Error |= ErrAddress;
      return 0;
    }
  }
}

template <class Bits>
[[gnu::always_inline]] static inline int decodeMotionComponent(Bits &B, SliceContext &C,
                                                              int RangeSize, int Predictor) {
  // The longest component (an 11-bit code, its sign and 8 residual bits)
  // lies in one 32-bit look.
  const uint32_t W = B.peek(32);
  if (W >> 31) {
    B.skip(1);
    return Predictor;
  }
  vlc::VlcEntry E = C.Vlc->MotionCode[W >> 21];
  if (E.Length == 0) {
    C.Error |= ErrMotion;
    return 0;
  }
  const uint32_t After = W << E.Length;  // the sign bit first
  const int Residual = RangeSize ? static_cast<int>((After << 1) >> (32 - RangeSize)) : 0;
  B.skip(E.Length + 1 + RangeSize);
  int Delta = ((E.Value - 1) << RangeSize) + Residual + 1;
  if (After >> 31)
    Delta = -Delta;
  // Wrapped into [-16 F, 16 F); the span 32 F is a power of two, so the
  // wrap is a mask in two's complement.
  const int F = 1 << RangeSize;
  return ((Predictor + Delta + 16 * F) & (32 * F - 1)) - 16 * F;
}

template <class Bits>
[[gnu::always_inline]] static inline int decodeDualPrimeDelta(Bits &B, SliceContext &C) {
  vlc::VlcEntry E = C.Vlc->DmVector[B.peek(2)];
  B.skip(E.Length ? E.Length : 1);
  return E.Value;
}

// A direction whose f_code lies outside 1-9 cannot be decoded: the slice is
// abandoned, and the picture counts as damaged.
static bool rangeValid(int S) {
  const int *R = state().RangeSize;
  return R[2 * S] >= 0 && R[2 * S] <= 8 && R[2 * S + 1] >= 0 && R[2 * S + 1] <= 8;
}

// The motion vectors of direction S. Inlined, so that a NearBits reader
// stays in registers through the macroblock header.
template <class Bits>
[[gnu::always_inline]] static inline void decodeVectors(Bits &B, SliceState &St, Motion &M, int S,
                                                        bool FullPel) {
  SliceContext &C = St.C;
  if (!St.RangeValid[S]) {
    C.Error |= ErrRange;
    return;
  }
  const int *R = state().RangeSize + 2 * S;
  auto &P = St.Pmv;
  switch (M.Kind) {
  case KindFrame:
    for (int T = 0; T < 2; ++T) {
      P[0][S][T] = decodeMotionComponent(B, C, R[T], P[0][S][T]);
      P[1][S][T] = P[0][S][T];
      M.Vector[0][S][T] = FullPel ? P[0][S][T] * 2 : P[0][S][T];
    }
    break;
  case KindField:
    for (int Rr = 0; Rr < 2; ++Rr) {
      M.FieldSelect[Rr][S] = static_cast<int>(B.get(1));
      P[Rr][S][0] = decodeMotionComponent(B, C, R[0], P[Rr][S][0]);
      int V = decodeMotionComponent(B, C, R[1], P[Rr][S][1] >> 1);
      P[Rr][S][1] = V * 2;
      M.Vector[Rr][S][0] = P[Rr][S][0];
      M.Vector[Rr][S][1] = V;
    }
    break;
  case KindWholeField:
    M.FieldSelect[0][S] = static_cast<int>(B.get(1));
    for (int T = 0; T < 2; ++T) {
      P[0][S][T] = decodeMotionComponent(B, C, R[T], P[0][S][T]);
      P[1][S][T] = P[0][S][T];
      M.Vector[0][S][T] = P[0][S][T];
    }
    break;
  case Kind16x8:
    for (int Rr = 0; Rr < 2; ++Rr) {
      M.FieldSelect[Rr][S] = static_cast<int>(B.get(1));
      for (int T = 0; T < 2; ++T) {
        P[Rr][S][T] = decodeMotionComponent(B, C, R[T], P[Rr][S][T]);
        M.Vector[Rr][S][T] = P[Rr][S][T];
      }
    }
    break;
  case KindDualPrimeField:
    // The vertical predictor counts field lines already.
    P[0][S][0] = decodeMotionComponent(B, C, R[0], P[0][S][0]);
    M.Dmv[0] = decodeDualPrimeDelta(B, C);
    P[0][S][1] = decodeMotionComponent(B, C, R[1], P[0][S][1]);
    M.Dmv[1] = decodeDualPrimeDelta(B, C);
    for (int T = 0; T < 2; ++T) {
      P[1][S][T] = P[0][S][T];
      M.Vector[0][S][T] = P[0][S][T];
    }
    break;
  case KindDualPrime: {
    P[0][S][0] = decodeMotionComponent(B, C, R[0], P[0][S][0]);
    M.Dmv[0] = decodeDualPrimeDelta(B, C);
    int V = decodeMotionComponent(B, C, R[1], P[0][S][1] >> 1);
    M.Dmv[1] = decodeDualPrimeDelta(B, C);
    P[0][S][1] = V * 2;
    P[1][S][0] = P[0][S][0];
    P[1][S][1] = P[0][S][1];
    M.Vector[0][S][0] = P[0][S][0];
    M.Vector[0][S][1] = V;
    break;
  }
  default:
    break;
  }
}

// Keeps a source rectangle inside its plane. Conforming streams never
// point outside the reference, so this changes only damaged predictions.
static int clampOrigin(int Origin, int Step, int Span, int Limit) {
  // Rows Origin, Origin + Step, ..., Origin + Step * (Span - 1) must lie in
  // [0, Limit); Step 2 keeps the field parity.
  int Max = Limit - 1 - Step * (Span - 1);
  if (Origin > Max)
    Origin -= ((Origin - Max + Step - 1) / Step) * Step;
  if (Origin < 0)
    Origin += ((-Origin + Step - 1) / Step) * Step;
  return Origin;
}

// Where a macroblock is and what its predictions may read. LastRow marks
// the last macroblock row of the picture: the quarter-size predictors then
// read no source row below a block (the full-size ones ignore it).
struct Place {
  int X, Y;
  bool LastRow;
};

// Where a W x H prediction with vector (Mx, My) in half samples of the full
// picture, relative to (X, Y), reads in a plane Width x Height: the offset
// of its first sample and its fractions. RowStep 2 reads one field (Y then
// counts frame lines of that field's first row).
namespace {
struct Source {
  ptrdiff_t Offset, Stride;
  int Fx, Fy;
};
}  // namespace

static Source placeSource(int Width, int Height, int X, int Y, int Mx, int My, int RowStep,
                          bool LastRow, int W, int H) {
  constexpr int FractionMask = (1 << kFractionBits) - 1;
  int Fx = Mx & FractionMask, Fy = My & FractionMask;
  // In a picture one macroblock wide or high the neighbour of a damaged
  // vector's fraction may lie outside the plane whatever the origin: drop
  // the interpolation in that direction.
  if (W + (Fx != 0) > Width)
    Fx = 0;
  int BelowRow = Fy != 0 && !(LastRow && KernelSet::kScaleShift) ? 1 : 0;
  if (RowStep * (H + BelowRow - 1) + 1 > Height) {
    Fy = 0;
    BelowRow = 0;
  }
  int Ox = clampOrigin(X + (Mx >> kFractionBits), 1, W + (Fx != 0), Width);
  int Oy = clampOrigin(Y + RowStep * (My >> kFractionBits), RowStep, H + BelowRow, Height);
  return {static_cast<ptrdiff_t>(Oy) * Width + Ox, static_cast<ptrdiff_t>(Width) * RowStep, Fx, Fy};
}

// Predicts a W x H block from Sc into Dst, or with Average rounds the
// prediction up with what Dst holds (the second direction of a
// bidirectional prediction). Average is a template argument down the
// prediction functions so each is built for one case.
template <bool Average>
static void predictBlock(const uint8_t *Base, const Source &Sc, bool LastRow, uint8_t *Dst,
                         ptrdiff_t DstStride, int W, int H) {
  if constexpr (Average)
    KernelSet::predictAverage(Base + Sc.Offset, Sc.Stride, Sc.Fx, Sc.Fy, Dst, DstStride, W, H,
                              LastRow);
  else
    KernelSet::predict(Base + Sc.Offset, Sc.Stride, Sc.Fx, Sc.Fy, Dst, DstStride, W, H, LastRow);
}

// Predicts W x H samples from Plane into Dst (see placeSource).
template <bool Average>
static void predictArea(const Plane &Pl, int X, int Y, int Mx, int My, int RowStep, bool LastRow,
                        uint8_t *Dst, ptrdiff_t DstStride, int W, int H) {
  const Source Sc = placeSource(Pl.Width, Pl.Height, X, Y, Mx, My, RowStep, LastRow, W, H);
  predictBlock<Average>(Pl.Data, Sc, LastRow, Dst, DstStride, W, H);
}

// Both chroma blocks: the two planes have one size, so one placement serves
// both. Dst[0] and Dst[1] take Cb and Cr.
template <bool Average>
static void predictChroma(const FrameStore &Ref, int X, int Y, int Mx, int My, int RowStep,
                          bool LastRow, uint8_t *const Dst[2], const ptrdiff_t DstStride[2], int W,
                          int H) {
  const Plane &Cb = Ref.P[1];
  const Source Sc = placeSource(Cb.Width, Cb.Height, X, Y, Mx, My, RowStep, LastRow, W, H);
  predictBlock<Average>(Cb.Data, Sc, LastRow, Dst[0], DstStride[0], W, H);
  predictBlock<Average>(Ref.P[2].Data, Sc, LastRow, Dst[1], DstStride[1], W, H);
}

// Where the six blocks of a prediction go (0-3 luma, 4 Cb, 5 Cr): straight
// into the current store at the macroblock, or into a work buffer whose
// blocks lie B x B samples each, rows B apart.
namespace {
struct PredTarget {
  uint8_t *Block[6];
  ptrdiff_t Stride[6];
  bool Store;  // the luma blocks lie side by side in one plane
};
}  // namespace

static PredTarget storeTarget(Place P) {
  DecoderState &S = state();
  FrameStore &F = S.Stores[S.Current];
  const ptrdiff_t Y = F.P[0].Width, C = F.P[1].Width;
  uint8_t *Luma = F.P[0].Data + P.Y * Y + P.X;
  PredTarget T;
  for (int Q = 0; Q < 4; ++Q) {
    T.Block[Q] = Luma + kBlock * (Q & 1) + kBlock * (Q >> 1) * Y;
    T.Stride[Q] = Y;
  }
  for (int Cc = 1; Cc < 3; ++Cc) {
    T.Block[3 + Cc] = F.P[Cc].Data + (P.Y / 2) * C + P.X / 2;
    T.Stride[3 + Cc] = C;
  }
  T.Store = true;
  return T;
}

static PredTarget bufferTarget(MacroblockBuffer &B) {
  PredTarget T;
  for (int Q = 0; Q < 6; ++Q) {
    T.Block[Q] = B.B + kBlockBytes * Q;
    T.Stride[Q] = kBlock;
  }
  T.Store = false;
  return T;
}

// Target := rounded-up average of Target and the buffer's prediction.
static void averageInto(const PredTarget &T, const MacroblockBuffer &B) {
  for (int Q = 0; Q < 6; ++Q)
    KernelSet::averageInto(T.Block[Q], T.Stride[Q], B.B + kBlockBytes * Q);
}

// True when the four luma blocks of a macroblock can be predicted as one
// area: it and the samples its interpolation reads lie inside the plane, so
// none of predictArea's limits would move a block, and the quarter-size
// builds' last-row rule (which ends every block's prediction on its own
// row) is not in play.
// Spans rows Y, Y + RowStep, ... of Height rows of the macroblock's width.
static bool lumaAreaInside(const PredTarget &T, const Plane &Pl, Place P, int Mx, int My,
                           int RowStep, int Y, int Height) {
  if (!T.Store || (KernelSet::kScaleShift && P.LastRow))
    return false;
  constexpr int FractionMask = (1 << kFractionBits) - 1;
  const int W = 2 * kBlock + ((Mx & FractionMask) != 0);
  const int Rows = Height + ((My & FractionMask) != 0);
  const int Ox = P.X + (Mx >> kFractionBits);
  const int Oy = Y + RowStep * (My >> kFractionBits);
  return Ox >= 0 && Ox + W <= Pl.Width && Oy >= 0 && Oy + RowStep * (Rows - 1) < Pl.Height;
}

static bool wholeLumaInside(const PredTarget &T, const Plane &Pl, Place P, int Mx, int My,
                            int RowStep, int Y) {
  return lumaAreaInside(T, Pl, P, Mx, My, RowStep, Y, 2 * kBlock / RowStep);
}

template <bool Average>
static void predictFrame(const PredTarget &T, Place P, const FrameStore &Ref, int Mx, int My) {
  if (wholeLumaInside(T, Ref.P[0], P, Mx, My, 1, P.Y))
    predictArea<Average>(Ref.P[0], P.X, P.Y, Mx, My, 1, P.LastRow, T.Block[0], T.Stride[0],
                         2 * kBlock, 2 * kBlock);
  else
    for (int Q = 0; Q < 4; ++Q)
      predictArea<Average>(Ref.P[0], P.X + kBlock * (Q & 1), P.Y + kBlock * (Q >> 1), Mx, My, 1,
                           P.LastRow, T.Block[Q], T.Stride[Q], kBlock, kBlock);
  predictChroma<Average>(Ref, P.X / 2, P.Y / 2, Mx / 2, My / 2, 1, P.LastRow, T.Block + 4,
                         T.Stride + 4, kBlock, kBlock);
}

// One field (Parity 0 top, 1 bottom) of a frame macroblock from field
// Select of the reference; My counts field lines. The field's rows go to
// every second row of the prediction blocks.
template <bool Average>
static void predictFieldOfFrame(const PredTarget &T, int Parity, Place P, const FrameStore &Ref,
                                int Mx, int My, int Select) {
  if (wholeLumaInside(T, Ref.P[0], P, Mx, My, 2, P.Y + Select))
    predictArea<Average>(Ref.P[0], P.X, P.Y + Select, Mx, My, 2, P.LastRow,
                         T.Block[0] + Parity * T.Stride[0], 2 * T.Stride[0], 2 * kBlock, kBlock);
  else
    for (int Half = 0; Half < 2; ++Half)
    for (int Bx = 0; Bx < 2; ++Bx) {
      const int Q = 2 * Half + Bx;
      predictArea<Average>(Ref.P[0], P.X + kBlock * Bx, P.Y + Select + kBlock * Half, Mx, My, 2,
                           P.LastRow, T.Block[Q] + Parity * T.Stride[Q], 2 * T.Stride[Q], kBlock,
                           kBlock / 2);
    }
  uint8_t *const Chroma[2] = {T.Block[4] + Parity * T.Stride[4], T.Block[5] + Parity * T.Stride[5]};
  const ptrdiff_t ChromaStride[2] = {2 * T.Stride[4], 2 * T.Stride[5]};
  predictChroma<Average>(Ref, P.X / 2, P.Y / 2 + Select, Mx / 2, My / 2, 2, P.LastRow, Chroma,
                         ChromaStride, kBlock, kBlock / 2);
}

template <bool Average>
static void predictDirection(const PredTarget &T, const Motion &M, int S, Place P,
                             const FrameStore &Ref) {
  DecoderState &St = state();
  switch (M.Kind) {
  case KindField:
    for (int R = 0; R < 2; ++R)
      predictFieldOfFrame<Average>(T, R, P, Ref, M.Vector[R][S][0], M.Vector[R][S][1],
                                   M.FieldSelect[R][S]);
    return;
  case KindDualPrime: {
    // Only P pictures use dual prime, so it is never the averaged second
    // direction of a bidirectional prediction.
    if constexpr (Average)
      return;
    int Mx = M.Vector[0][S][0], My = M.Vector[0][S][1];
    for (int Parity = 0; Parity < 2; ++Parity)
      predictFieldOfFrame<false>(T, Parity, P, Ref, Mx, My, Parity);
    // The opposite-parity vectors, scaled by the field distance.
    int Tff = St.Coding.TopFieldFirst;
    const PredTarget Opposite = bufferTarget(St.Pred2);
    for (int Parity = 0; Parity < 2; ++Parity) {
      int Mult = (Parity == 0) == (Tff != 0) ? 1 : 3;
      int Dx = ((Mx * Mult + (Mx > 0)) >> 1) + M.Dmv[0];
      int Dy = ((My * Mult + (My > 0)) >> 1) + M.Dmv[1] + (Parity == 0 ? -1 : 1);
      predictFieldOfFrame<false>(Opposite, Parity, P, Ref, Dx, Dy, 1 - Parity);
    }
    averageInto(T, St.Pred2);
    return;
  }
  default:
    predictFrame<Average>(T, P, Ref, M.Vector[0][S][0], M.Vector[0][S][1]);
    return;
  }
}

// Where a W x H area at (X, Y) of a plane Width x Height reads with vector
// (Mx, My), when it and the samples its interpolation takes lie inside the
// plane, so that none of placeSource's limits would move it: the source
// offset and fractions. Answers false otherwise.
static bool sourceInside(int Width, int Height, int X, int Y, int Mx, int My, int W, int H,
                         Source &Sc) {
  constexpr int FractionMask = (1 << kFractionBits) - 1;
  const int Fx = Mx & FractionMask, Fy = My & FractionMask;
  const int Ox = X + (Mx >> kFractionBits), Oy = Y + (My >> kFractionBits);
  if (Ox < 0 || Oy < 0 || Ox + W + (Fx != 0) > Width || Oy + H + (Fy != 0) > Height)
    return false;
  Sc = {static_cast<ptrdiff_t>(Oy) * Width + Ox, Width, Fx, Fy};
  return true;
}

// Both kBlock x kBlock chroma blocks of a prediction inside the reference,
// from planes Cb and Cr at Sc: in one call where the kernel set K offers it.
template <class K, bool Average>
static void predictChromaBlocks(const uint8_t *Cb, const uint8_t *Cr, const Source &Sc,
                                uint8_t *DstCb, uint8_t *DstCr, ptrdiff_t DstStride,
                                int H = kBlock) {
  if constexpr (requires { &K::predictChromaPair; }) {
    K::predictChromaPair(Cb + Sc.Offset, Cr + Sc.Offset, Sc.Stride, Sc.Fx, Sc.Fy, DstCb, DstCr,
                         DstStride, H, Average);
  } else {
    predictBlock<Average>(Cb, Sc, false, DstCb, DstStride, kBlock, H);
    predictBlock<Average>(Cr, Sc, false, DstCr, DstStride, kBlock, H);
  }
}

// Field pictures. A macroblock's rows are field rows: P.Y counts them, and
// the target's blocks lie on the lines of the picture's parity, rows two
// store rows apart (see fieldStoreTarget). Field Select of a reference is
// its store rows of that parity.

// As sourceInside, for a W x H area at field row Y of field Select of a
// plane Width x Height (the field's rows are the plane's rows of its
// parity, 2 Width apart).
static bool fieldSourceInside(int Width, int Height, int X, int Y, int Mx, int My, int W, int H,
                              int Select, Source &Sc) {
  constexpr int FractionMask = (1 << kFractionBits) - 1;
  const int Fx = Mx & FractionMask, Fy = My & FractionMask;
  const int Ox = X + (Mx >> kFractionBits), Oy = Y + (My >> kFractionBits);
  if (Ox < 0 || Oy < 0 || Ox + W + (Fx != 0) > Width || Oy + H + (Fy != 0) > Height / 2)
    return false;
  Sc = {static_cast<ptrdiff_t>(2 * Oy + Select) * Width + Ox, 2 * static_cast<ptrdiff_t>(Width),
        Fx, Fy};
  return true;
}

// The common case of predictFieldRows: luma and chroma inside the
// reference field, straight into the store, one kernel call per plane.
// Answers false, having predicted nothing, otherwise (and in the quarter-
// size builds' last row).
template <bool Average>
static bool predictFieldInside(const PredTarget &T, Place P, int Top, int Rows,
                               const FrameStore &Ref, int Mx, int My, int Select) {
  if (!T.Store || (KernelSet::kScaleShift && P.LastRow))
    return false;
  const Plane &L = Ref.P[0], &C = Ref.P[1];
  Source Luma, Chroma;
  if (!fieldSourceInside(L.Width, L.Height, P.X, P.Y + Top, Mx, My, 2 * kBlock, Rows, Select,
                         Luma) ||
      !fieldSourceInside(C.Width, C.Height, P.X / 2, (P.Y + Top) / 2, Mx / 2, My / 2, kBlock,
                         Rows / 2, Select, Chroma))
    return false;
  predictBlock<Average>(L.Data, Luma, false, T.Block[0] + Top * T.Stride[0], T.Stride[0],
                        2 * kBlock, Rows);
  predictChromaBlocks<KernelSet, Average>(C.Data, Ref.P[2].Data, Chroma,
                                           T.Block[4] + (Top / 2) * T.Stride[4],
                                           T.Block[5] + (Top / 2) * T.Stride[5], T.Stride[4],
                                           Rows / 2);
  return true;
}

// Field rows Top to Top + Rows - 1 of the macroblock (Top 0 or one block,
// Rows one or two blocks) from field Select of Ref; My counts field lines.
template <bool Average>
static void predictFieldRows(const PredTarget &T, Place P, int Top, int Rows, const FrameStore &Ref,
                             int Mx, int My, int Select) {
  if (predictFieldInside<Average>(T, P, Top, Rows, Ref, Mx, My, Select))
    return;
  const int SrcY = 2 * (P.Y + Top) + Select;
  if (lumaAreaInside(T, Ref.P[0], P, Mx, My, 2, SrcY, Rows)) {
    predictArea<Average>(Ref.P[0], P.X, SrcY, Mx, My, 2, P.LastRow,
                         T.Block[0] + Top * T.Stride[0], T.Stride[0], 2 * kBlock, Rows);
  } else {
    for (int Half = Top / kBlock; Half < (Top + Rows) / kBlock; ++Half)
      for (int Bx = 0; Bx < 2; ++Bx) {
        const int Q = 2 * Half + Bx;
        predictArea<Average>(Ref.P[0], P.X + kBlock * Bx, 2 * (P.Y + kBlock * Half) + Select, Mx,
                             My, 2, P.LastRow, T.Block[Q], T.Stride[Q], kBlock, kBlock);
      }
  }
  uint8_t *const Chroma[2] = {T.Block[4] + (Top / 2) * T.Stride[4],
                              T.Block[5] + (Top / 2) * T.Stride[5]};
  predictChroma<Average>(Ref, P.X / 2, 2 * ((P.Y + Top) / 2) + Select, Mx / 2, My / 2, 2,
                         P.LastRow, Chroma, T.Stride + 4, kBlock, Rows / 2);
}

// The reference a field of direction S (0 forward, 1 backward) comes from.
// The second field of a P frame finds the field of the other parity, the
// first field of its own frame, in the store being decoded.
static const FrameStore &fieldReference(int S, int Select) {
  const DecoderState &St = state();
  if (S == 1)
    return St.Stores[St.NewestRef];
  if (St.SecondField && St.PictureType == 2 && Select != St.BottomField)
    return St.Stores[St.Current];
  return St.Stores[St.OlderRef];
}

template <bool Average>
static void predictFieldPicture(const PredTarget &T, const Motion &M, int S, Place P) {
  switch (M.Kind) {
  case Kind16x8:
    for (int Half = 0; Half < 2; ++Half) {
      const int Select = M.FieldSelect[Half][S];
      predictFieldRows<Average>(T, P, kBlock * Half, kBlock, fieldReference(S, Select),
                                M.Vector[Half][S][0], M.Vector[Half][S][1], Select);
    }
    return;
  case KindDualPrimeField: {
    if constexpr (Average)
      return;  // P pictures only
    DecoderState &St = state();
    const int Own = St.BottomField, Other = 1 - Own;
    const int Mx = M.Vector[0][S][0], My = M.Vector[0][S][1];
    predictFieldRows<false>(T, P, 0, 2 * kBlock, fieldReference(S, Own), Mx, My, Own);
    // The other parity lies one field period away: the vector halved,
    // plus the differential and the line between the two parities.
    const int Dx = ((Mx + (Mx > 0)) >> 1) + M.Dmv[0];
    const int Dy = ((My + (My > 0)) >> 1) + M.Dmv[1] + (Own == 0 ? -1 : 1);
    const PredTarget Opposite = bufferTarget(St.Pred2);
    predictFieldRows<false>(Opposite, P, 0, 2 * kBlock, fieldReference(S, Other), Dx, Dy, Other);
    averageInto(T, St.Pred2);
    return;
  }
  default: {
    const int Select = M.FieldSelect[0][S];
    predictFieldRows<Average>(T, P, 0, 2 * kBlock, fieldReference(S, Select), M.Vector[0][S][0],
                              M.Vector[0][S][1], Select);
    return;
  }
  }
}

// The current store's lines of the field being decoded at field row P.Y.
static PredTarget fieldStoreTarget(Place P) {
  DecoderState &S = state();
  FrameStore &F = S.Stores[S.Current];
  const ptrdiff_t Y = F.P[0].Width, C = F.P[1].Width;
  uint8_t *Luma = F.P[0].Data + (2 * P.Y + S.BottomField) * Y + P.X;
  PredTarget T;
  for (int Q = 0; Q < 4; ++Q) {
    T.Block[Q] = Luma + kBlock * (Q & 1) + kBlock * (Q >> 1) * 2 * Y;
    T.Stride[Q] = 2 * Y;
  }
  // Chroma field row P.Y / 2 is store row P.Y + parity (P.Y is even).
  for (int Cc = 1; Cc < 3; ++Cc) {
    T.Block[3 + Cc] = F.P[Cc].Data + (P.Y + S.BottomField) * C + P.X / 2;
    T.Stride[3 + Cc] = 2 * C;
  }
  T.Store = true;
  return T;
}

// Forms the prediction of a field picture's macroblock in the current store.
[[gnu::noinline]] static void formFieldPrediction(int Flags, const Motion &M, Place P) {
  const PredTarget T = fieldStoreTarget(P);
  bool Forward = Flags & vlc::MB_FORWARD, Backward = Flags & vlc::MB_BACKWARD;
  if (Forward || !Backward)
    predictFieldPicture<false>(T, M, 0, P);
  if (Backward && !Forward)
    predictFieldPicture<false>(T, M, 1, P);
  else if (Backward)
    predictFieldPicture<true>(T, M, 1, P);
}

// The common case in few steps: a frame prediction whose luma and chroma
// areas lie inside the reference (see sourceInside) goes straight into the
// current store, one kernel call per plane, with no per-block placement.
// It gives what predictFrame does for such a vector. Answers false, having
// predicted nothing, when an area reaches outside, or in the quarter-size
// builds' last row (whose predictions end on each block's own row).
template <bool Average>
static bool predictFrameInside(const FrameStore &Cur, Place P, const FrameStore &Ref, int Mx,
                               int My) {
  if (KernelSet::kScaleShift && P.LastRow)
    return false;
  const Plane &L = Ref.P[0], &C = Ref.P[1];
  Source Luma, Chroma;
  if (!sourceInside(L.Width, L.Height, P.X, P.Y, Mx, My, 2 * kBlock, 2 * kBlock, Luma) ||
      !sourceInside(C.Width, C.Height, P.X / 2, P.Y / 2, Mx / 2, My / 2, kBlock, kBlock, Chroma))
    return false;
  const ptrdiff_t YStride = Cur.P[0].Width, CStride = Cur.P[1].Width;
  const ptrdiff_t ChromaAt = (P.Y / 2) * CStride + P.X / 2;
  predictBlock<Average>(L.Data, Luma, false, Cur.P[0].Data + P.Y * YStride + P.X, YStride,
                        2 * kBlock, 2 * kBlock);
  predictChromaBlocks<KernelSet, Average>(C.Data, Ref.P[2].Data, Chroma, Cur.P[1].Data + ChromaAt,
                                           Cur.P[2].Data + ChromaAt, CStride);
  return true;
}

// The general prediction of one direction, block by block. Kept out of
// line, so that the common case above is not burdened with its frame.
template <bool Average>
[[gnu::noinline]] static void predictPlaced(const Motion &M, int S, Place P,
                                           const FrameStore &Ref) {
  predictDirection<Average>(storeTarget(P), M, S, P, Ref);
}

// One direction of a macroblock's prediction into the current store.
template <bool Average>
[[gnu::always_inline]] inline static void predictInto(const FrameStore &Cur, const Motion &M, int S, Place P,
                        const FrameStore &Ref) {
  if (M.Kind == KindFrame &&
      predictFrameInside<Average>(Cur, P, Ref, M.Vector[0][S][0], M.Vector[0][S][1]))
    return;
  predictPlaced<Average>(M, S, P, Ref);
}

// Forms the prediction of a non-intra macroblock straight into the current
// store; the coded blocks then add their residual to it there.
[[gnu::always_inline]] inline static void formPrediction(int Flags, const Motion &M, Place P) {
  DecoderState &S = state();
  const FrameStore &Older = S.Stores[S.OlderRef];
  const FrameStore &Newest = S.Stores[S.NewestRef];
  const FrameStore &Cur = S.Stores[S.Current];
  bool Forward = Flags & vlc::MB_FORWARD, Backward = Flags & vlc::MB_BACKWARD;
  // After begin picture the older reference is the forward reference of
  // P and B pictures alike; the newest one is the backward reference.
  if (Forward || !Backward)
    predictInto<false>(Cur, M, 0, P, Older);
  if (Backward && !Forward)
    predictInto<false>(Cur, M, 1, P, Newest);
  else if (Backward)
    // The backward prediction rounded up with the forward one in the store,
    // sample by sample as it is made.
    predictInto<true>(Cur, M, 1, P, Newest);
}

// A macroblock's place; in field pictures Y counts field rows.
static Place placeOf(int Address) {
  const DecoderState &S = state();
  return {S.MbOriginX[Address], S.MbOriginY[Address], Address >= S.MbPerPicture - S.MbWidth};
}

// The motion of a P macroblock without vectors: zero, from the same
// position of the forward reference (in field pictures, of the field of
// the picture's own parity).
template <bool FieldPic>
static Motion zeroMotion() {
  Motion M;
  if constexpr (FieldPic) {
    M.Kind = KindWholeField;
    M.FieldSelect[0][0] = state().BottomField;
  }
  return M;
}

// Predicts the skipped macroblocks Prev + 1 to Address - 1, which repeat
// the directions of the macroblock before them with the predictors as
// vectors (B pictures) or take a zero vector (P pictures). In field
// pictures they predict from fields of their own parity.
template <bool FieldPic>
[[gnu::noinline]] static void predictSkipped(SliceState &St, int Prev, int Address) {
  const DecoderState &S = state();
  Motion Skip = zeroMotion<FieldPic>();
  int SkipFlags = vlc::MB_FORWARD;
  if (S.PictureType == 2) {
    St.Pmv[0][0][0] = St.Pmv[0][0][1] = St.Pmv[1][0][0] = St.Pmv[1][0][1] = 0;
  } else {
    SkipFlags = St.PrevFlags & (vlc::MB_FORWARD | vlc::MB_BACKWARD);
    for (int Sd = 0; Sd < 2; ++Sd) {
      bool FullPel = Sd == 0 ? S.FullPelForward : S.FullPelBackward;
      for (int T = 0; T < 2; ++T)
        Skip.Vector[0][Sd][T] = FullPel ? St.Pmv[0][Sd][T] * 2 : St.Pmv[0][Sd][T];
      Skip.FieldSelect[0][Sd] = S.BottomField;
    }
  }
  for (int A = Prev + 1; A < Address; ++A) {
    if constexpr (FieldPic)
      formFieldPrediction(SkipFlags, Skip, placeOf(A));
    else
      formPrediction(SkipFlags, Skip, placeOf(A));
  }
}

namespace {

// What a macroblock's header says, up to its blocks.
struct Header {
  int Increment = 0;
  int Address = 0;
  int Flags = 0;
  int FieldDct = 0;
  int Pattern = 0;
  Motion M;
};

enum class HeaderRead {
  Decoded,
  SliceEnd,  // the slice ends before this macroblock (or is abandoned: C.Error says)
  Again,     // a NearBits reader met what it does not take; nothing was read
};

}  // namespace

// The longest header with a single address code: 11 bits of address, 6
// of type, 2 of motion type, 1 of DCT type, 5 of quantiser, two directions
// of two field vectors (a select bit and two components of at most 20 bits
// each) and 9 bits of pattern.
constexpr int kMostHeaderBits = 11 + 6 + 2 + 1 + 5 + 2 * 2 * (1 + 2 * 20) + 9;
// The bytes that header may touch from the reader's byte on: the reader
// may start up to 7 bits into that byte, and each look takes an 8-byte
// window from the byte it starts in.
constexpr uint64_t kMostHeaderBytes = (7 + kMostHeaderBits + 7) / 8 + 8;

// Reads the header of the macroblock after Prev, forming the predictions of
// any skipped before it; First marks a slice's first macroblock. Reads and
// side effects are the same with either reader, so a NearBits header (used
// where kMostHeaderBytes remain) decodes what a BitWindow one would.
template <bool FieldPic, class Bits>
[[gnu::always_inline]] static inline HeaderRead readHeader(Bits &B, SliceState &St, int Prev,
                                                           bool First, Header &H) {
  DecoderState &S = state();
  SliceContext &C = St.C;
  // Zeros before the next start code, or the data's end, end the slice.
  if (!First && (B.peek(23) == 0 || B.atEnd()))
    return HeaderRead::SliceEnd;
  const int Increment = decodeAddressIncrement(B, C);
  if (Increment < 0)
    return HeaderRead::Again;
  if (C.Error)
    return HeaderRead::SliceEnd;
  const int Address = Prev + Increment;
  if (Address >= S.MbPerPicture || Address < 0)
    return HeaderRead::SliceEnd;  // outside the picture: abandon the slice
  if (!First && Increment > 1)
    predictSkipped<FieldPic>(St, Prev, Address);
  H.Increment = Increment;
  H.Address = Address;

  vlc::VlcEntry TypeCode = C.Vlc->MbType[S.PictureType - 1][B.peek(6)];
  if (TypeCode.Length == 0) {
    C.Error |= ErrAddress;
    return HeaderRead::SliceEnd;
  }
  B.skip(TypeCode.Length);
  const int Flags = TypeCode.Value;
  H.Flags = Flags;
  if constexpr (FieldPic) {
    // Field pictures always say how they predict, and have no DCT type.
    if (Flags & (vlc::MB_FORWARD | vlc::MB_BACKWARD)) {
      static const int KindOf[4] = {0, KindWholeField, Kind16x8, KindDualPrimeField};
      H.M.Kind = KindOf[B.get(2)];
      if (H.M.Kind == 0 || (H.M.Kind == KindDualPrimeField && S.PictureType == 3)) {
        C.Error |= ErrMotion;  // reserved motion type
        return HeaderRead::SliceEnd;
      }
    }
  } else {
    const bool FrameDctOnly = S.Coding.FramePredFrameDct != 0;
    if ((Flags & (vlc::MB_FORWARD | vlc::MB_BACKWARD)) && !FrameDctOnly) {
      static const int KindOf[4] = {0, KindField, KindFrame, KindDualPrime};
      H.M.Kind = KindOf[B.get(2)];
      if (H.M.Kind == 0 || (H.M.Kind == KindDualPrime && S.PictureType == 3)) {
        C.Error |= ErrMotion;  // reserved motion type
        return HeaderRead::SliceEnd;
      }
    }
    if (!FrameDctOnly && (Flags & (vlc::MB_INTRA | vlc::MB_PATTERN)))
      H.FieldDct = static_cast<int>(B.get(1));
  }
  if (Flags & vlc::MB_QUANT) {
    int Code = static_cast<int>(B.get(5));
    C.Quant = S.Coding.QScaleType ? C.Vlc->NonLinearScale[Code] : 2 * Code;
  }

  if (Flags & vlc::MB_INTRA) {
    if (S.Coding.ConcealmentVectors) {
      // One vector, of a field in field pictures.
      Motion Concealment;
      if constexpr (FieldPic)
        Concealment.Kind = KindWholeField;
      decodeVectors(B, St, Concealment, 0, false);
      if (!B.get(1))
        C.Error |= ErrMarker;
    } else {
      std::memset(St.Pmv, 0, sizeof St.Pmv);
    }
    return HeaderRead::Decoded;
  }
  if (Flags & vlc::MB_FORWARD)
    decodeVectors(B, St, H.M, 0, S.FullPelForward);
  if (Flags & vlc::MB_BACKWARD)
    decodeVectors(B, St, H.M, 1, S.FullPelBackward);
  if (!(Flags & (vlc::MB_FORWARD | vlc::MB_BACKWARD))) {
    // P macroblock without motion compensation: zero forward vector.
    St.Pmv[0][0][0] = St.Pmv[0][0][1] = St.Pmv[1][0][0] = St.Pmv[1][0][1] = 0;
    H.M = zeroMotion<FieldPic>();
  }
  if (Flags & vlc::MB_PATTERN) {
    vlc::VlcEntry E = C.Vlc->CodedBlockPattern[B.peek(9)];
    if (E.Length == 0) {
      C.Error |= ErrPattern;
      return HeaderRead::SliceEnd;
    }
    B.skip(E.Length);
    H.Pattern = E.Value << 6;
  }
  return HeaderRead::Decoded;
}

// Decodes the macroblocks of one slice from address Prev + 1 on. Headers
// away from the data's end read without end checks.
// Inlined, as the frame pictures' one was before field pictures had their
// own: it keeps the frame pictures' slice loop as it was.
template <bool FieldPic>
[[gnu::always_inline]] inline static void decodeSlice(SliceState &St, int Prev) {
  DecoderState &S = state();
  SliceContext &C = St.C;
  for (bool First = true;; First = false) {
    Header H;
    HeaderRead Read = HeaderRead::Again;
    if (C.Bits.hasAhead(kMostHeaderBytes)) {
      NearBits B(C.Bits);
      Read = readHeader<FieldPic>(B, St, Prev, First, H);
      if (Read != HeaderRead::Again)
        B.writeBack(C.Bits);
    }
    if (Read == HeaderRead::Again)
      Read = readHeader<FieldPic>(C.Bits, St, Prev, First, H);
    if (Read != HeaderRead::Decoded)
      return;

    // The transforms leave every block they read cleared: the buffer is
    // all zeros here, except after a macroblock abandoned for an error.
    CoefBuffer &Coef = S.Coef;
    uint16_t Masks[6] = {};
    const int X = S.MbOriginX[H.Address], Y = S.MbOriginY[H.Address];
    if (H.Flags & vlc::MB_INTRA) {
      if (H.Increment > 1 || !(St.PrevFlags & vlc::MB_INTRA))
        C.DcPred[0] = C.DcPred[1] = C.DcPred[2] = 8192;
      decodeIntraBlocks(C, Coef, Masks);
      if (C.Error) {
        std::memset(&Coef, 0, sizeof Coef);
        return;
      }
      writeIntraMacroblock<FieldPic>(Coef, Masks, X, Y, H.FieldDct);
    } else {
      decodeCodedBlocks(C, Coef, Masks, H.Pattern);
      if (C.Error) {
        std::memset(&Coef, 0, sizeof Coef);
        return;
      }
      if constexpr (FieldPic)
        formFieldPrediction(H.Flags, H.M, placeOf(H.Address));
      else
        formPrediction(H.Flags, H.M, placeOf(H.Address));
      addResidual<FieldPic>(Coef, Masks, X, Y, H.FieldDct, H.Pattern);
    }
    St.PrevFlags = H.Flags;
    Prev = H.Address;
  }
}

int decodePicture() {
  DecoderState &S = state();
  beginPicture();
  beginBandOutput();
  SliceState St;
  St.C.Vlc = &vlc::vlcTables();
  BitWindow &B = St.C.Bits;
  B.load(*S.CurrentP, *S.EndP, *S.BitOffsetP);
  bool Damaged = false;
  // A field picture has half the frame's macroblock rows.
  const bool FieldPic = S.FieldPicture;
  const int Rows = FieldPic ? S.MbHeight / 2 : S.MbHeight;
  St.RangeValid[0] = rangeValid(0);
  St.RangeValid[1] = rangeValid(1);
  for (int Code = B.nextStartCode(); Code >= 0x101 && Code <= 0x1AF; Code = B.nextStartCode()) {
    B.skip(32);
    int Row = Code & 0xFF;
    if (S.VerticalSize > 2800)
      Row += static_cast<int>(B.get(3)) << 7;
    int QCode = static_cast<int>(B.get(5));
    while (B.get(1) && !B.atEnd())
      B.skip(8);
    if (Row > Rows)
      continue;  // a slice below the picture is passed over
    // The frame rows above this slice's are final (in a field picture the
    // other field's rows are, from the first field).
    bandOutputReaches(FieldPic ? 2 * (Row - 1) : Row - 1);
    St.C.Quant = S.Coding.QScaleType ? St.C.Vlc->NonLinearScale[QCode] : 2 * QCode;
    St.C.Error = 0;
    St.C.DcPred[0] = St.C.DcPred[1] = St.C.DcPred[2] = 8192;
    std::memset(St.Pmv, 0, sizeof St.Pmv);
    St.PrevFlags = 0;
    if (FieldPic)
      decodeSlice<true>(St, (Row - 1) * S.MbWidth - 1);
    else
      decodeSlice<false>(St, (Row - 1) * S.MbWidth - 1);
    if (St.C.Error & ErrRange)
      Damaged = true;
  }
  if (Damaged)
    ++S.DamagedPictures;
  const uint8_t *Current = *S.CurrentP;
  B.store(Current, *S.BitOffsetP);
  *S.CurrentP = Current;
  return endPicture();
}

}  // namespace vdec
