// Motion-compensated prediction of a macroblock from the reference stores
// and field views, and its reconstruction (inverse DCT plus prediction).
#include "recoder/decoder/recon.h"

#include <cstring>

#include "recoder/decoder/vlc.h"

namespace mvdec {

namespace {
// Where a prediction lands: luma rows of 16 bytes and chroma rows of 8 bytes
// inside a 384-byte prediction buffer, possibly every other row.
struct PredTarget {
  uint8_t *Y, *Cb, *Cr;
  int YStride, CStride;
};
}  // namespace

// Whether the block read at the given plane offsets with the given vector
// phases lies in Ref's allocation. Offsets, not pointers, are compared: a
// wild vector must not even form a pointer outside it.
[[gnu::always_inline]] static inline bool areaFits(const FrameStore &Ref, int Rows, ptrdiff_t LOff, int Mx, int My,
                                                   ptrdiff_t COff, int Cx, int Cy) {
  ptrdiff_t LSpan = ptrdiff_t(Rows - 1 + (My & 1)) * Ref.LumaPitch + 15 + (Mx & 1);
  ptrdiff_t CSpan = ptrdiff_t(Rows / 2 - 1 + (Cy & 1)) * Ref.ChromaPitch + 7 + (Cx & 1);
  return LOff >= Ref.YLow && LOff + LSpan < Ref.YHigh && COff >= Ref.CLow && COff + CSpan < Ref.CHigh;
}

// Predicts Rows luma rows (16 wide) and Rows / 2 chroma rows (8 wide) from
// Ref, for the block whose top-left luma pixel is (X, Y) in Ref's lines, with
// the vector (Mvx, Mvy) in half-pels; Average: averaged into what To holds.
// Inlined into each of its calls, where the row count, the target's strides
// and whether it averages are constants: a call with nine arguments, three
// of them on the stack, cost about a tenth of its instructions.
[[gnu::always_inline]] static inline void predictArea(DecoderInstance &D, const FrameStore &Ref, int X, int Y,
                                                      int Mvx, int Mvy, int Rows, const PredTarget &To,
                                                      bool Average = false) {
  if (Ref.empty())
    return;
  // A vector that would take the block past the right or bottom edge loses
  // that component; one that starts before the plane takes the top-left
  // corner with chroma from the macroblock's own place.
  if (2 * Ref.Width < Mvx + 2 * X + 32)
    Mvx = 0;
  if (2 * Ref.LumaLines < Mvy + 2 * Y + 2 * Rows)
    Mvy = 0;
  // The block's place is never negative, so its chroma place is a shift;
  // the chroma vector is the luma vector halved towards zero.
  const int CX = X >> 1, CY = Y >> 1;
  ptrdiff_t LumaOffset = ptrdiff_t(Y + (Mvy >> 1)) * Ref.LumaPitch + X + (Mvx >> 1);
  int CMvx = Mvx / 2, CMvy = Mvy / 2;
  ptrdiff_t ChromaOffset = ptrdiff_t(CY + (CMvy >> 1)) * Ref.ChromaPitch + CX + (CMvx >> 1);
  if (LumaOffset < 0) {
    LumaOffset = 0;
    Mvx = Mvy = 0;
    CMvx = CMvy = 0;
    ChromaOffset = ptrdiff_t(CY) * Ref.ChromaPitch + CX;
  }
  // Whatever the stream says, no read leaves the reference's allocation. A
  // chroma block may start a little before its plane (a luma block that
  // starts left of the picture in its first rows): the planes lie back to
  // back, so it reads the end of the plane before, as the luma block reads
  // the end of the line above.
  if (!areaFits(Ref, Rows, LumaOffset, Mvx, Mvy, ChromaOffset, CMvx, CMvy)) {
    LumaOffset = ChromaOffset = 0;
    Mvx = Mvy = CMvx = CMvy = 0;
    if (!areaFits(Ref, Rows, 0, 0, 0, 0, 0, 0))
      return;
  }
  const int Phase = (Mvx & 1) | ((Mvy & 1) << 1), CPhase = (CMvx & 1) | ((CMvy & 1) << 1);
  (Average ? D.Dsp.averageLuma[Phase] : D.Dsp.predict[0][Phase])(To.Y, To.YStride, Ref.Y + LumaOffset,
                                                                 Ref.LumaPitch, Rows);
  (Average ? D.Dsp.averageChroma : D.Dsp.predictChroma)[CPhase](To.Cb, To.Cr, To.CStride, Ref.Cb + ChromaOffset,
                                                                Ref.Cr + ChromaOffset, Ref.ChromaPitch, Rows / 2);
}

static PredTarget whole(uint8_t *Buf) { return PredTarget{Buf, Buf + kPredCbOffset, Buf + kPredCrOffset, 16, 8}; }
// The lines of one field (Parity 0 top, 1 bottom) of a frame macroblock.
static PredTarget fieldLines(const PredTarget &M, int Parity) {
  return PredTarget{M.Y + M.YStride * Parity, M.Cb + M.CStride * Parity, M.Cr + M.CStride * Parity, 2 * M.YStride,
                    2 * M.CStride};
}
// The upper (0) or lower (1) 16 x 8 half of a macroblock.
static PredTarget half(const PredTarget &M, int Half) {
  return PredTarget{M.Y + 8 * M.YStride * Half, M.Cb + 4 * M.CStride * Half, M.Cr + 4 * M.CStride * Half, M.YStride,
                    M.CStride};
}

// The dual-prime vector for the opposite parity: the vector scaled by M,
// rounded away from zero, plus the differential and the vertical correction.
static void dualPrimeVector(const int V[2], const int Dm[2], int M, int E, int Out[2]) {
  Out[0] = ((V[0] * M + (V[0] > 0)) >> 1) + Dm[0];
  Out[1] = ((V[1] * M + (V[1] > 0)) >> 1) + E + Dm[1];
}

// Predicts direction S of the macroblock at (X, Y) into To: a prediction
// buffer, or (field or frame vectors only, see predictsInPlace) the
// macroblock's place in the picture. Dual prime combines two predictions, so
// it needs To to be a whole prediction buffer. Average (field or frame
// vectors only): averaged into the prediction To holds.
static void predictDirection(DecoderInstance &D, int S, int X, int Y, const MotionState &M, const PredTarget &To,
                             bool Average = false) {
  const FrameStore &Frame = S ? *D.Newer : *D.Older;
  const FrameStore &Top = S ? D.BwdTop : D.FwdTop;
  const FrameStore &Bottom = S ? D.BwdBottom : D.FwdBottom;
  const bool FieldPicture = D.PictureStructure != PS_FRAME;
  const int *V0 = M.Vector[0][S];
  const int *V1 = M.Vector[1][S];
  if (!FieldPicture) {
    switch (M.MotionType) {
    case 2:
      predictArea(D, M.FieldSelect[0][S] ? Bottom : Top, X, Y / 2, V0[0], V0[1], 8, fieldLines(To, 0), Average);
      predictArea(D, M.FieldSelect[1][S] ? Bottom : Top, X, Y / 2, V1[0], V1[1], 8, fieldLines(To, 1),
                  Average);
      return;
    case 4: {
      predictArea(D, Top, X, Y / 2, V0[0], V0[1], 8, fieldLines(To, 0));
      predictArea(D, Bottom, X, Y / 2, V0[0], V0[1], 8, fieldLines(To, 1));
      int TopFromBottom[2], BottomFromTop[2];
      dualPrimeVector(V0, M.DmVector, D.TopFieldFirst ? 1 : 3, -1, TopFromBottom);
      dualPrimeVector(V0, M.DmVector, D.TopFieldFirst ? 3 : 1, +1, BottomFromTop);
      predictArea(D, Bottom, X, Y / 2, TopFromBottom[0], TopFromBottom[1], 8, fieldLines(whole(D.PredB), 0));
      predictArea(D, Top, X, Y / 2, BottomFromTop[0], BottomFromTop[1], 8, fieldLines(whole(D.PredB), 1));
      D.Dsp.mccomb(To.Y, D.PredB);
      return;
    }
    default:
      predictArea(D, Frame, X, Y, V0[0], V0[1], 16, To, Average);
      return;
    }
  }
  switch (M.MotionType) {
  case 3:
    predictArea(D, M.FieldSelect[0][S] ? Bottom : Top, X, Y, V0[0], V0[1], 8, half(To, 0), Average);
    predictArea(D, M.FieldSelect[1][S] ? Bottom : Top, X, Y + 8, V1[0], V1[1], 8, half(To, 1), Average);
    return;
  case 4: {
    const FrameStore &Same = D.BottomField ? Bottom : Top;
    const FrameStore &Opposite = D.BottomField ? Top : Bottom;
    predictArea(D, Same, X, Y, V0[0], V0[1], 16, To);
    int Other[2];
    dualPrimeVector(V0, M.DmVector, 1, D.BottomField ? +1 : -1, Other);
    predictArea(D, Opposite, X, Y, Other[0], Other[1], 16, whole(D.PredB));
    D.Dsp.mccomb(To.Y, D.PredB);
    return;
  }
  default:
    predictArea(D, M.FieldSelect[0][S] ? Bottom : Top, X, Y, V0[0], V0[1], 16, To, Average);
    return;
  }
}

// Whether the whole macroblock predicts from Ref at its top-left corner (and
// so at any place a vector leads to: predictArea then leaves nothing out).
static bool holdsMacroblock(const FrameStore &Ref) {
  return !Ref.empty() && areaFits(Ref, 16, 0, 0, 0, 0, 0, 0);
}

// A macroblock predicted by frame or field vectors (in one direction, or in
// both with the second averaged into the first) is predicted straight into
// its place in the picture, and its coefficients are added there: no copy
// through the prediction buffer. Taken only where no prediction can be left
// out (the buffer's earlier content would show instead) and where the
// picture is wider than one macroblock: a vector that reaches left of the
// picture, or a chroma block that starts before its plane, reads the end of
// the line or plane before, which then never lies in the macroblock being
// written.
static bool predictsInPlace(const DecoderInstance &D, const MotionState &M) {
  if (M.MotionType == 4)
    return false;
  const bool Forward = M.Flags & MB_FORWARD, Backward = M.Flags & MB_BACKWARD;
  return (Forward || Backward) && (!Forward || D.InPlace[0]) && (!Backward || D.InPlace[1]);
}

// Predicts a macroblock that predictsInPlace allows into its place: the
// backward prediction of a bidirectional one is averaged into the forward.
static void predictInPlace(DecoderInstance &D, int X, int Y, const MotionState &M, const PredTarget &To) {
  const bool Forward = M.Flags & MB_FORWARD;
  // Frame vectors in a frame picture, most macroblocks of most streams, go
  // straight to their one area each (what predictDirection does for them).
  if (D.PictureStructure == PS_FRAME && M.MotionType == 1) {
    const int *F = M.Vector[0][0], *B = M.Vector[0][1];
    if (Forward)
      predictArea(D, *D.Older, X, Y, F[0], F[1], 16, To);
    if (M.Flags & MB_BACKWARD) {
      if (Forward)
        predictArea(D, *D.Newer, X, Y, B[0], B[1], 16, To, true);
      else
        predictArea(D, *D.Newer, X, Y, B[0], B[1], 16, To);
    }
    return;
  }
  if (Forward)
    predictDirection(D, 0, X, Y, M, To);
  if (M.Flags & MB_BACKWARD)
    predictDirection(D, 1, X, Y, M, To, Forward);
}

// The stores and views stay bound through a picture, so whether each
// direction may predict in place is settled once per picture.
void preparePrediction(DecoderInstance &D) {
  const bool Wide = D.MbCols >= 2;
  D.InPlace[0] = Wide && holdsMacroblock(*D.Older) && holdsMacroblock(D.FwdTop) && holdsMacroblock(D.FwdBottom);
  D.InPlace[1] = Wide && holdsMacroblock(*D.Newer) && holdsMacroblock(D.BwdTop) && holdsMacroblock(D.BwdBottom);
}

// Forms the macroblock's prediction in PredF.
static void formPrediction(DecoderInstance &D, int X, int Y, const MotionState &M) {
  bool Forward = M.Flags & MB_FORWARD, Backward = M.Flags & MB_BACKWARD;
  if (Forward)
    predictDirection(D, 0, X, Y, M, whole(D.PredF));
  if (Backward) {
    if (!Forward) {
      predictDirection(D, 1, X, Y, M, whole(D.PredF));
      return;
    }
    // Each backward area is averaged into the forward prediction, which is
    // what averaging two whole predictions gives; an area the backward
    // reference cannot give (an empty store, or one too small for a
    // macroblock) keeps the forward prediction, as a one-direction
    // macroblock keeps what its buffer held.
    if (M.MotionType != 4) {
      predictDirection(D, 1, X, Y, M, whole(D.PredF), true);
      return;
    }
    // Dual prime combines two predictions of its own first. Its buffer
    // starts as the forward prediction, so an area left out averages the
    // forward prediction with itself, never with stale stack bytes.
    alignas(32) uint8_t Backward[kPredBytes];
    std::memcpy(Backward, D.PredF, kPredBytes);
    predictDirection(D, 1, X, Y, M, whole(Backward));
    D.Dsp.mccomb(D.PredF, Backward);
  }
}

namespace {
// The destination of the macroblock: the current picture, or the scratch
// store when B macroblocks go straight to the output.
struct MbDest {
  FrameStore *Store;
  int X, Y;
  bool Direct;
};
}  // namespace

static MbDest destination(DecoderInstance &D, int X, int Y) {
  if (D.DirectOutput && D.PictureType == PT_B && D.PictureStructure == PS_FRAME)
    return MbDest{&D.Scratch, 0, 0, true};
  return MbDest{&D.Current, X, Y, false};
}

static void copyBlock(uint8_t *Dst, ptrdiff_t Stride, const uint8_t *Src, ptrdiff_t SrcStride) {
  for (int R = 0; R < 8; ++R, Dst += Stride, Src += SrcStride)
    std::memcpy(Dst, Src, 8);
}

// A macroblock without coefficients is its prediction: whole rows at once.
static void copyPrediction(const DecoderInstance &D, const MbDest &To) {
  FrameStore &T = *To.Store;
  uint8_t *Y = T.Y + ptrdiff_t(To.Y) * T.LumaPitch + To.X;
  for (int R = 0; R < 16; ++R, Y += T.LumaPitch)
    std::memcpy(Y, D.PredF + 16 * R, 16);
  const ptrdiff_t C = ptrdiff_t(To.Y / 2) * T.ChromaPitch + To.X / 2;
  copyBlock(T.Cb + C, T.ChromaPitch, D.PredF + kPredCbOffset, 8);
  copyBlock(T.Cr + C, T.ChromaPitch, D.PredF + kPredCrOffset, 8);
}

// The macroblock's place in its store as a prediction target.
static PredTarget inPlace(const MbDest &To) {
  FrameStore &T = *To.Store;
  const ptrdiff_t C = ptrdiff_t(To.Y / 2) * T.ChromaPitch + To.X / 2;
  return PredTarget{T.Y + ptrdiff_t(To.Y) * T.LumaPitch + To.X, T.Cb + C, T.Cr + C, int(T.LumaPitch),
                    int(T.ChromaPitch)};
}

// Stores blocks B and B + 1, which share their strides: into DstA and DstB,
// their predictions at PredA and PredB (or, InPlace, already in DstA and
// DstB). Two coded blocks are transformed at once.
static inline void storePair(DecoderInstance &D, int B, bool Intra, int Cbp, bool InPlace, uint8_t *DstA,
                             uint8_t *DstB, ptrdiff_t Stride, const uint8_t *PredA, const uint8_t *PredB,
                             ptrdiff_t PredStride) {
  if (Intra) {
    D.Dsp.idctPut2(D.Blocks[B], &D.BlockMask[B], DstA, DstB, Stride);
    return;
  }
  const bool CodedA = Cbp & (0x20 >> B), CodedB = Cbp & (0x10 >> B);
  if (InPlace) {
    PredA = DstA;
    PredB = DstB;
  }
  const ptrdiff_t AddStride = InPlace ? Stride : PredStride;
  if (CodedA && CodedB) {
    D.Dsp.idctAdd2(D.Blocks[B], &D.BlockMask[B], PredA, PredB, AddStride, DstA, DstB, Stride);
    return;
  }
  if (CodedA)
    D.Dsp.idctAdd(D.Blocks[B], D.BlockMask[B], PredA, AddStride, DstA, Stride);
  else if (!InPlace)
    copyBlock(DstA, Stride, PredA, PredStride);
  if (CodedB)
    D.Dsp.idctAdd(D.Blocks[B + 1], D.BlockMask[B + 1], PredB, AddStride, DstB, Stride);
  else if (!InPlace)
    copyBlock(DstB, Stride, PredB, PredStride);
}

// Stores the six blocks (inverse DCT, plus the prediction unless Intra). A
// prediction already InPlace gets the coded blocks added where it lies.
// Blocks go in pairs: the two luma blocks of a row side by side, then Cb and
// Cr.
static void storeBlocks(DecoderInstance &D, const MbDest &To, bool Intra, int Cbp, int DctType,
                        bool InPlace = false) {
  if (!Intra && Cbp == 0) {
    if (!InPlace)
      copyPrediction(D, To);
    return;
  }
  FrameStore &T = *To.Store;
  const ptrdiff_t P = T.LumaPitch;
  uint8_t *Y = T.Y + ptrdiff_t(To.Y) * P + To.X;
  // A field DCT's blocks take every other line, the lower ones starting a
  // line down; a frame DCT's are 8 lines each, the lower ones 8 lines down.
  const ptrdiff_t Stride = DctType ? 2 * P : P, Lower = DctType ? P : 8 * P;
  const ptrdiff_t PredStride = DctType ? 32 : 16, PredLower = DctType ? 16 : 128;
  storePair(D, 0, Intra, Cbp, InPlace, Y, Y + 8, Stride, D.PredF, D.PredF + 8, PredStride);
  storePair(D, 2, Intra, Cbp, InPlace, Y + Lower, Y + Lower + 8, Stride, D.PredF + PredLower,
            D.PredF + PredLower + 8, PredStride);
  const ptrdiff_t C = ptrdiff_t(To.Y / 2) * T.ChromaPitch + To.X / 2;
  storePair(D, 4, Intra, Cbp, InPlace, T.Cb + C, T.Cr + C, T.ChromaPitch, D.PredF + kPredCbOffset,
            D.PredF + kPredCrOffset, kPredChromaStride);
}

// The output picture's conversion in bands follows the macroblock rows.
static inline void followRows(DecoderInstance &D, int Y) {
  if (D.Band.Store && Y != D.Band.Row) [[unlikely]]
    advanceBandOutput(D, Y);
}

void reconstructMacroblock(DecoderInstance &D, int Address, int Flags, const MotionState &Motion, int Cbp,
                           int DctType) {
  int X = D.MbX[Address], Y = D.MbY[Address];
  followRows(D, Y);
  MbDest To = destination(D, X, Y);
  bool Intra = Flags & MB_INTRA;
  bool InPlace = false;
  if (!Intra) {
    InPlace = predictsInPlace(D, Motion);
    if (InPlace)
      predictInPlace(D, X, Y, Motion, inPlace(To));
    else
      formPrediction(D, X, Y, Motion);
  }
  storeBlocks(D, To, Intra, Cbp, DctType, InPlace);
  if (To.Direct)
    outputMacroblock(D, X, Y);
}

void reconstructSkipped(DecoderInstance &D, int Address, const MotionState &Skip) {
  int X = D.MbX[Address], Y = D.MbY[Address];
  followRows(D, Y);
  MbDest To = destination(D, X, Y);
  if (predictsInPlace(D, Skip)) {
    predictInPlace(D, X, Y, Skip, inPlace(To));
  } else {
    formPrediction(D, X, Y, Skip);
    storeBlocks(D, To, false, 0, 0);
  }
  if (To.Direct)
    outputMacroblock(D, X, Y);
}

}  // namespace mvdec
