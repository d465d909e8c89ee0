// Picture encode stage: headers of the picture, the macroblock loop (rate
// control, mode decision, prediction, transform, quantisation, coding and
// reconstruction) and the thumbnail of pictures that start something.
#include <algorithm>
#include <cstring>

#include "codec/mvenc/context.h"
#include "codec/mvenc/dct.h"
#include "codec/mvenc/predict.h"
#include "codec/mvenc/stages.h"

namespace mvenc {

namespace {

struct Planes {
  uint8_t *Y, *Cb, *Cr;
};

struct PictureFrames {
  Planes Source, Recon, Forward, Backward;
};

}  // namespace

static Planes planesOf(const Gv &G, uint8_t *Frame) {
  uint8_t *Cb = Frame + ptrdiff_t(G.LumaStride) * G.Height;
  return {Frame, Cb, Cb + ptrdiff_t(G.ChromaStride) * G.ChromaHeight};
}

static uint8_t *referenceFrame(Gv &G, int32_t Display) {
  int32_t Slot = Display < 0 ? 0 : Display % G.R;
  return G.LFrmIndex[G.Pic[Slot][kPwRecon]];
}

// Builds the prediction of one direction for the macroblock into Out (luma
// 16x16 pitch 16, then Cb and Cr 8x8 pitch 8). With InPlace, a plane whose
// frame vector is whole-sample is not copied: its view reads the reference.
static MacroblockView predictDirection(Gv &G, const Planes &Ref, int Col, int Row, const int32_t *Mv, int Motion,
                                       int SelTop, int SelBottom, bool InPlace, uint8_t Out[384]) {
  const int Ls = G.LumaStride, Cs = G.ChromaStride;
  const uint8_t *Y = Ref.Y + Row * 16 * Ls + Col * 16;
  const uint8_t *Cb = Ref.Cb + Row * 8 * Cs + Col * 8;
  const uint8_t *Cr = Ref.Cr + Row * 8 * Cs + Col * 8;
  auto Chroma = [](int V) { return V / 2; };  // truncation toward zero
  auto *const predictBlock = G.Dsp.PredictBlock;
  uint8_t *const Buffer[3] = {Out, Out + 256, Out + 320};
  MacroblockView View{{Buffer[0], Buffer[1], Buffer[2]}, {16, 8, 8}};
  if (Motion == 0) {
    auto Plane = [&](int Index, const uint8_t *At, int Stride, int Mx, int My, int Size) {
      if (InPlace && !(Mx & 1) && !(My & 1)) {
        View.Samples[Index] = At + (My >> 1) * Stride + (Mx >> 1);
        View.Pitch[Index] = Stride;
        return;
      }
      predictBlock(At, Stride, 1, Mx, My, Size, Size, Buffer[Index], Size);
    };
    Plane(0, Y, Ls, Mv[0], Mv[1], 16);
    Plane(1, Cb, Cs, Chroma(Mv[0]), Chroma(Mv[1]), 8);
    Plane(2, Cr, Cs, Chroma(Mv[0]), Chroma(Mv[1]), 8);
    return View;
  }
  // Field prediction: the top lines with the first vector, the bottom lines
  // with the second, each from the reference field its select bit names.
  for (int Field = 0; Field < 2; ++Field) {
    const int32_t *V = Mv + 2 * Field;
    int RefField = (Motion & (Field ? SelBottom : SelTop)) ? 0 : 1;
    predictBlock(Y + RefField * Ls, Ls, 2, V[0], V[1], 16, 8, Out + Field * 16, 32);
    predictBlock(Cb + RefField * Cs, Cs, 2, Chroma(V[0]), Chroma(V[1]), 8, 4, Out + 256 + Field * 8, 16);
    predictBlock(Cr + RefField * Cs, Cs, 2, Chroma(V[0]), Chroma(V[1]), 8, 4, Out + 320 + Field * 8, 16);
  }
  return View;
}

// Asks the caches for the lines the next macroblocks will read. A picture's
// macroblocks are visited long after the search stage last read them, so
// without this the first look at a macroblock (is the prediction equal to
// the source?) waits on memory. A group of four luminance (eight
// chrominance) macroblocks spans 64 bytes of each row: the line holding
// the next group's last byte is asked for, row by row, spread over the
// macroblocks of the group before (so they do not all wait for the memory
// at once). The line holding the next group's first byte is either that
// same line or the one holding this group's last byte, asked for a group
// earlier; the last group of a row asks for the first lines of the next.
// The references are asked for where a zero vector reads them, as most
// predictions that equal their source come from there. Hints only: nothing
// here changes what is computed. Inlined by force: a prefetch has no
// effect the compiler can see, so it would drop the call of a function
// doing nothing else.
[[gnu::always_inline]] static inline void prefetchAhead(const Gv &G, const PictureFrames &F, int Type, int Col,
                                                         int Row) {
  const int References = Type == kTypeI ? 0 : Type == kTypeP ? 1 : 2;
  auto plane = [&](int Size, ptrdiff_t Stride, uint8_t *Planes::*Plane) __attribute__((always_inline)) {
    const int Group = 64 / Size, Lines = Size / Group;
    const int Next = Col / Group * Group + Group, Part = Col % Group;
    const int RowBytes = G.MbCols * Size;
    int AtRow = Row, First = 0, Last = std::min(63, RowBytes - 1);
    if (Next < G.MbCols)
      First = Last = std::min(Next * Size + 63, RowBytes - 1);
    else if (++AtRow >= G.MbRows)
      return;
    const ptrdiff_t Offset = (ptrdiff_t(AtRow) * Size + Part * Lines) * Stride;
    const Planes *const From[3] = {&F.Source, &F.Forward, &F.Backward};
    for (int K = 0; K <= References; ++K) {
      const uint8_t *At = From[K]->*Plane + Offset;
      for (int Line = 0; Line < Lines; ++Line, At += Stride) {
        __builtin_prefetch(At + First);
        __builtin_prefetch(At + Last);
      }
    }
  };
  plane(16, G.LumaStride, &Planes::Y);
  plane(8, G.ChromaStride, &Planes::Cb);
  plane(8, G.ChromaStride, &Planes::Cr);
}

// Fills DiffFrame with the prediction error (or the intra samples) and
// PredStore with the prediction, and returns true; or, for a prediction
// equal to the source, returns false and fills neither (the error is zero).
static bool buildPredictionError(Gv &G, const PictureFrames &F, const MbParam &Mb, int Addr, int Col, int Row) {
  const int Ls = G.LumaStride, Cs = G.ChromaStride;
  const uint8_t *SrcY = F.Source.Y + Row * 16 * Ls + Col * 16;
  const uint8_t *SrcCb = F.Source.Cb + Row * 8 * Cs + Col * 8;
  const uint8_t *SrcCr = F.Source.Cr + Row * 8 * Cs + Col * 8;
  int Type = Mb.MbType[Addr];
  if (Type == kMbIntra) {
    auto *const predictionError = G.Dsp.PredictionError;
    predictionError(SrcY, Ls, nullptr, 0, 16, 16, G.DiffFrame, G.PredStore);
    predictionError(SrcCb, Cs, nullptr, 0, 8, 8, G.DiffFrame + 256, G.PredStore + 256);
    predictionError(SrcCr, Cs, nullptr, 0, 8, 8, G.DiffFrame + 320, G.PredStore + 320);
    return true;
  }
  uint8_t Pred[384];
  MacroblockView View;
  int Motion = Mb.MotionType[Addr];
  // One direction may read the reference in place; both are averaged in
  // the buffers.
  const bool OneWay = Type != kMbInterpolated;
  if (Type == kMbForward || Type == kMbInterpolated)
    View = predictDirection(G, F.Forward, Col, Row, Mb.MvFor + 4 * Addr, Motion, 0x80, 0x20, OneWay, Pred);
  if (Type == kMbBackward || Type == kMbInterpolated) {
    uint8_t Back[384];
    const MacroblockView Backward = predictDirection(G, F.Backward, Col, Row, Mb.MvBak + 4 * Addr, Motion, 0x08,
                                                     0x02, OneWay, Type == kMbBackward ? Pred : Back);
    if (Type == kMbInterpolated) {
      G.Dsp.AverageBlocks(Pred, Back, 16, 16, 16);
      G.Dsp.AverageBlocks(Pred + 256, Back + 256, 8, 16, 8);
    } else {
      View = Backward;
    }
  }
  const MacroblockView Source{{SrcY, SrcCb, SrcCr}, {Ls, Cs, Cs}};
  return G.Dsp.MacroblockError(Source, View, G.DiffFrame, G.PredStore);
}

// Stores Residual plus the prediction (or Residual alone for intra) into the
// reconstruction.
static void reconstructMacroblock(Gv &G, const PictureFrames &F, int Col, int Row, const int16_t *Residual,
                                  bool Intra) {
  const int Ls = G.LumaStride, Cs = G.ChromaStride;
  auto *const reconstructBlock = G.Dsp.ReconstructBlock;
  reconstructBlock(Residual, 16, G.PredStore, 16, Intra, F.Recon.Y + Row * 16 * Ls + Col * 16, Ls, 16, 16);
  reconstructBlock(Residual + 256, 8, G.PredStore + 256, 8, Intra, F.Recon.Cb + Row * 8 * Cs + Col * 8, Cs, 8, 8);
  reconstructBlock(Residual + 320, 8, G.PredStore + 320, 8, Intra, F.Recon.Cr + Row * 8 * Cs + Col * 8, Cs, 8, 8);
}

// Copies the macroblock at (Col, Row) of From into To.
static void copyMacroblock(const Gv &G, const Planes &From, const Planes &To, int Col, int Row) {
  const ptrdiff_t Ls = G.LumaStride, Cs = G.ChromaStride;
  const ptrdiff_t Y = Row * 16 * Ls + Col * 16, C = Row * 8 * Cs + Col * 8;
  for (int Line = 0; Line < 16; ++Line)
    std::memcpy(To.Y + Y + Line * Ls, From.Y + Y + Line * Ls, 16);
  for (int Line = 0; Line < 8; ++Line) {
    std::memcpy(To.Cb + C + Line * Cs, From.Cb + C + Line * Cs, 8);
    std::memcpy(To.Cr + C + Line * Cs, From.Cr + C + Line * Cs, 8);
  }
}

// Repeated pictures: every macroblock repeats a neighbour with a zero vector
// and no coded blocks. Returns true when the macroblock was forced.
static bool forceRepeat(const PicParam &P, const MbParam &Mb, int Addr) {
  int Type = P[kPwType];
  if (Type == kTypeI)
    return false;
  bool After = P[kPwRepeatAfter] != 0;
  bool Before = P[kPwRepeatBefore] != 0;
  uint8_t Kind;
  if (After || (Before && Type == kTypeP))
    Kind = kMbForward;  // a P-picture has no future reference to repeat
  else if (Before && Type == kTypeB)
    Kind = kMbBackward;
  else
    return false;
  Mb.MbType[Addr] = Kind;
  Mb.MotionType[Addr] = 0;
  int32_t *Mv = (Kind == kMbForward ? Mb.MvFor : Mb.MvBak) + 4 * Addr;
  Mv[0] = Mv[1] = 0;
  Mb.Cbp[Addr] = 0;
  Mb.DctType[Addr] = 0;
  return true;
}

void stageEncodePicture(Gv &G, int32_t Index) {
  const int32_t Slot = G.MoIndex[Index];
  PicParam &P = G.Pic[Slot];
  const MbParam &Mb = G.Mb[Slot];
  const int Type = P[kPwType];
  PictureFrames F;
  F.Source = planesOf(G, G.FrameIndex[P[kPwSlot]]);
  F.Recon = planesOf(G, G.LFrmIndex[P[kPwRecon]]);
  F.Forward = planesOf(G, referenceFrame(G, P[kPwPrevRef]));
  F.Backward = planesOf(G, referenceFrame(G, P[kPwNextRef]));
  G.Scan = scanTransposed(P[kPwAlternateScan] != 0);

  if (P[kPwGopHeader]) {
    putGopHeader(G, P);
    G.TemporalRefBase = P[kPwCodingNo];
    if (G.Captions) {
      G.CcRangeStart = P[kPwCcStart];
      G.CcRangeEnd = P[kPwCcEnd];
      G.CcField = P[kPwTopFieldFirst];
    }
    putExtensionAndUserData(G, 1);
  }
  if (G.mpeg1()) {
    putPictureHeaderMpeg1(G, P);
  } else {
    putPictureHeader(G, P);
    putPictureCodingExtension(G, P);
    putExtensionAndUserData(G, 2);
  }
  resetCoderForPicture(G);

  const bool Reconstruct = (Type != kTypeB && !G.IntraOnly) || G.ReconstructAll;
  const bool FieldDctPossible = (G.Format & (MVENC_FORMAT_PROGRESSIVE | MVENC_FORMAT_MPEG1)) == 0;
  for (int Row = 0; Row < G.MbRows; ++Row)
    for (int Col = 0; Col < G.MbCols; ++Col) {
      const int Addr = Row * G.MbCols + Col;
      prefetchAhead(G, F, Type, Col, Row);
      int QCode = macroblockQuantiser(G, Mb.MbType[Addr], G.Bits.Pending, Addr, P);
      if (G.SliceTbl[Addr] == 1) {
        G.Bits.alignBits();
        putSliceHeader(G, Row + 1, QCode);
      }
      G.Rc.PictureBits += G.Bits.Pending;
      G.Bits.Pending = 0;
      const int Scale = quantiserScale(QCode, P[kPwQScaleType]);

      const bool Forced = forceRepeat(P, Mb, Addr);
      const bool RepeatedB = Type == kTypeB && P.repeated();
      // False when the prediction equals the source: no error values were
      // written, and the prediction is the source itself.
      bool Error = true;
      if (!RepeatedB || G.ReconstructAll) {
        Error = buildPredictionError(G, F, Mb, Addr, Col, Row);
        if (Type == kTypeP && !Forced && Mb.MbType[Addr] == kMbForward) {
          int S = Error ? G.Dsp.SumAbsLumaError(G.DiffFrame) : 0;
          int M = Mb.Mad[Addr];
          if (!(S <= M || (S < 512 && S <= 3 * M))) {
            Mb.MbType[Addr] = kMbIntra;
            Error = buildPredictionError(G, F, Mb, Addr, Col, Row);
          }
        }
      }
      const bool Intra = Mb.MbType[Addr] == kMbIntra;
      if (!P.repeated() || Type == kTypeI) {
        uint8_t DctType = 0;
        // The DCT type is decided on the error values. Without error they
        // are all zeros, whose frame and field differences are equal (both
        // nothing), and equal differences choose the field type.
        if (FieldDctPossible)
          DctType = (!Intra && Mb.MotionType[Addr] != 0) || !Error ? 1 : uint8_t(G.Dsp.DecideDctType(G.DiffFrame));
        Mb.DctType[Addr] = DctType;
        if (Intra) {
          G.Dsp.ForwardDct(G, G.DiffFrame, G.DctFrame, DctType);
          G.Dsp.QuantIntra(G, G.DctFrame, Scale, QCode, P.W);
          Mb.Cbp[Addr] = 63;
        } else if (Error) {
          G.Dsp.ForwardDct(G, G.DiffFrame, G.DctFrame, DctType);
          Mb.Cbp[Addr] = uint8_t(G.Dsp.QuantNonIntra(G, G.DctFrame, Scale, QCode, P.W));
        } else {
          // A prediction without error: both transform classes map a zero
          // block to zeros and both quantisers keep zeros zero, so no block
          // has a level, and nothing reads the levels of a macroblock
          // without any.
          setDctAddressing(G, DctType);
          Mb.Cbp[Addr] = 0;
        }
      } else {
        std::memset(G.DctFrame, 0, sizeof G.DctFrame);
        // The inverse transform writes back where the last forward one read.
        setDctAddressing(G, 0);
      }
      codeMacroblock(G, P, Mb, Col, Row, QCode);
      if (Reconstruct) {
        if (Intra) {
          G.Dsp.InverseQuantIntra(G, G.DctFrame, Scale, P.W);
          G.Dsp.InverseDct(G, G.DctFrame, G.DiffFrame);
          reconstructMacroblock(G, F, Col, Row, G.DiffFrame, true);
        } else if (Mb.Cbp[Addr] == 0) {
          // No levels: both inverse quantisers keep zeros zero and the
          // inverse transforms map a zero block to zeros, so the macroblock
          // is its prediction, stored as it is (samples need no limiting).
          // Without error the prediction is the source itself, copied as
          // bytes.
          if (Error)
            reconstructMacroblock(G, F, Col, Row, G.PredStore, true);
          else
            copyMacroblock(G, F.Source, F.Recon, Col, Row);
        } else {
          G.Dsp.InverseQuantNonIntra(G, G.DctFrame, Scale, P.W);
          G.Dsp.InverseDct(G, G.DctFrame, G.DiffFrame);
          reconstructMacroblock(G, F, Col, Row, G.DiffFrame, false);
        }
      }
      if (Intra)
        G.QSumIntra += Scale;
      else
        G.QSumNonIntra += Scale;
    }

  G.Bits.alignBits();
  G.Bits.flushBits();
  G.Rc.PictureBits += G.Bits.Pending;
  G.Bits.Pending = 0;
  auto Average = [](int64_t Sum, int32_t Count) { return Count < 1 ? 0 : int32_t((Count / 2 + Sum) / Count); };
  P[kPwAvgQNonIntra] = Average(G.QSumNonIntra, G.Rc.MbNonIntra);
  P[kPwAvgQIntra] = Average(G.QSumIntra, G.Rc.MbIntra);

  if (G.ThumbKind && P[kPwStatus] != kStatusOrdinary && G.ThumbPtr) {
    makeThumbnail(G.ThumbKind, G.ThumbPtr, F.Source.Y, F.Source.Cb, F.Source.Cr, G.LumaStride, G.Height,
                  G.ChromaStride);
    G.ThumbPtr += G.ThumbBytes;
  }
  if (G.CodedHook)
    G.CodedHook(G.CodedHookUser, G, P);
}

int putSequenceEnd(Gv &G) {
  G.Bits.putBits(0x1B7, 32);
  G.Bits.flushBits();
  return 32;
}

}  // namespace mvenc
