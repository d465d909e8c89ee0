// The output stage: post-processing parameters, the private hint record,
// conversion of a finished picture into the caller's buffer through the
// routine table, its conversion in bands while it decodes or while the next
// picture decodes (band_output.h), and the direct per-macroblock output of
// B pictures.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "recoder/decoder/instance.h"

namespace mvdec {

void parsePostprocRecord(DecoderInstance &D, BitCursor &C) {
  C.skip(32);  // the tag
  // Meeting the tag invalidates any earlier record until this one closes.
  D.Hint.Valid = false;
  PostprocHintRecord Rec;
  Rec.Deinterlace = static_cast<int32_t>(C.get(1));
  PostParams &P = Rec.Params;
  P.On = static_cast<int32_t>(C.get(1));
  if (P.On) {
    P.TemporalIIR = static_cast<int32_t>(C.get(1));
    P.IIRMode = P.TemporalIIR ? static_cast<int32_t>(C.get(2)) : 1;
    P.HorizontalDeblock = static_cast<int32_t>(C.get(1));
    P.VerticalDeblock = static_cast<int32_t>(C.get(1));
    if (P.HorizontalDeblock || P.VerticalDeblock) {
      P.DBmode = static_cast<int32_t>(C.get(2));
      P.Divisor = static_cast<int32_t>(C.get(8));
      P.Threshold = (P.DBmode == 1 || P.DBmode == 2) ? static_cast<int32_t>(C.get(8)) : 0;
    } else {
      P.DBmode = 1;
    }
  }
  if (C.get(8) != 0x50 || C.Overrun)
    return;
  Rec.Valid = true;
  D.Hint = Rec;
}

static PostParams paramsInEffect(const DecoderInstance &D) {
  if (D.Hint.Valid)
    return D.Hint.Params;
  const DecodeFrameDesc &Desc = *D.Desc;
  PostParams P;
  P.On = D.Mpeg2 ? Desc.MPEGpostSwitch2 : Desc.MPEGpostSwitch;
  P.TemporalIIR = Desc.TemporalIIR;
  P.IIRMode = Desc.IIRMode;
  P.HorizontalDeblock = Desc.HorizontalDeblock;
  P.VerticalDeblock = Desc.VerticalDeblock;
  P.DBmode = Desc.DBmode;
  switch (Desc.DBmode) {
  case 1: P.Divisor = Desc.StrongDiv; P.Threshold = Desc.EdgeThr; break;
  case 2: P.Divisor = Desc.MediumDiv; P.Threshold = Desc.CorrThr; break;
  case 3: P.Divisor = Desc.WeakDiv; P.Threshold = 0; break;
  default: break;
  }
  return P;
}

bool outputSizeFits(const DecoderInstance &D) {
  const DecodeFrameDesc &Desc = *D.Desc;
  if (Desc.outputWidth == 0 && Desc.outputHeight == 0)
    return true;
  return D.HSize == Desc.outputWidth && D.VSize == Desc.outputHeight;
}

bool decideDirectOutput(const DecoderInstance &D) {
  const DecodeFrameDesc &Desc = *D.Desc;
  int PostSwitch = D.Mpeg2 ? Desc.MPEGpostSwitch2 : Desc.MPEGpostSwitch;
  // The macroblock routines write whole macroblock rows, so the picture's
  // height must be whole macroblock rows too, or they would write past the
  // rows of the caller's buffer.
  return Desc.outputFormat == DOC_YUY2 && !PostSwitch && Desc.outputBuffer && !Desc.noOutput && outputSizeFits(D) &&
         Desc.outputPitch >= 2 * D.HSize &&
         D.HSize % 16 == 0 && D.VSize == D.MbRows * 16 && !(D.Hint.Valid && D.Hint.Params.On) &&
         D.PictureStructure == PS_FRAME;
}

void outputMacroblock(DecoderInstance &D, int X, int Y) {
  const DecodeFrameDesc &Desc = *D.Desc;
  const RoutineTable &T = *D.Routines;
  uint8_t *Dst = Desc.outputBuffer + ptrdiff_t(Y) * Desc.outputPitch + 2 * X;
  const FrameStore &S = D.Scratch;
  if (D.ProgressiveFrame)
    T.yuy2Progressive16x16(Dst, S.Y, S.Cb, S.Cr, Desc.outputPitch);
  else if (D.Deinterlace)
    T.yuy2DeInterlaced16x16(Dst, S.Y, S.Cb, S.Cr, Desc.outputPitch, X, Y, D.LineBuffer, D.MbRows * 16 - 16);
  else
    T.yuy2Interlaced16x16(Dst, S.Y, S.Cb, S.Cr, Desc.outputPitch, X, Y, D.LineBuffer, D.MbRows * 16 - 16);
}

// Rows of planar output advance by their length rounded up to the caller's
// granularity (a power of two; below 1 packs them).
static ptrdiff_t planarAdvance(int Length, int Granularity) {
  if (Granularity < 1)
    return Length;
  return ptrdiff_t((Length + Granularity - 1) / Granularity) * Granularity;
}

namespace {
struct Planes {
  const uint8_t *Y, *Cb, *Cr;
  ptrdiff_t YStride;  // chroma: half
};
}  // namespace

// Planar outputs 13, 19, 20, 21: luma rows, then Cb rows, then Cr rows.
static void outputPlanar(const DecoderInstance &D, const Planes &P, int W, int H, uint8_t *Out) {
  const DecodeFrameDesc &Desc = *D.Desc;
  const RoutineTable &T = *D.Routines;
  const int G = Desc.outputPitch;
  const ptrdiff_t CStride = P.YStride / 2;
  const int Format = Desc.outputFormat;
  auto plane = [&](const uint8_t *Src, ptrdiff_t Stride, int Rows, int Step, int Length, auto Convert) {
    ptrdiff_t Advance = planarAdvance(Length, G);
    for (int R = 0; R < Rows; R += Step, Out += Advance)
      Convert(Out, Src + R * Stride, Length);
  };
  auto copy = [](uint8_t *Dst, const uint8_t *Src, int N) { std::memcpy(Dst, Src, size_t(N)); };
  switch (Format) {
  case DOC_PLANAR:
    plane(P.Y, P.YStride, H, 1, W, copy);
    plane(P.Cb, CStride, H / 2, 1, W / 2, copy);
    plane(P.Cr, CStride, H / 2, 1, W / 2, copy);
    return;
  case DOC_PLANAR_HALF: {
    int Luma = (W / 2) & ~15, Chroma = (W / 32) * 8;
    plane(P.Y, P.YStride, H, 2, Luma, T.scaleRow2to1);
    plane(P.Cb, CStride, H / 2, 2, Chroma, T.scaleRow2to1);
    plane(P.Cr, CStride, H / 2, 2, Chroma, T.scaleRow2to1);
    return;
  }
  case DOC_PLANAR_3Q: {
    int Luma = (3 * W / 4) & ~15, Chroma = ((3 * W / 4) / 16) * 8;
    plane(P.Y, P.YStride, H, 2, Luma, T.scaleRow4to3);
    plane(P.Cb, CStride, H / 2, 2, Chroma, T.scaleRow4to3);
    plane(P.Cr, CStride, H / 2, 2, Chroma, T.scaleRow4to3);
    return;
  }
  case DOC_PLANAR_FULLW:
    plane(P.Y, P.YStride, H, 2, W, copy);
    plane(P.Cb, CStride, H / 2, 2, W / 2, copy);
    plane(P.Cr, CStride, H / 2, 2, W / 2, copy);
    return;
  default:
    return;
  }
}

namespace {
// How a converted format goes out: its frame routine (null: the interlaced
// packed-YUV one, which takes a scratch row), the kind and mode its tail and
// band routines take, and whether the rows run top-down.
struct Conversion {
  FrameRoutine Frame = nullptr;
  OutputKind Kind = OutputKind::Yuy2;
  ScanMode Mode = ScanMode::Progressive;  // the mode of the tail and band routines
  bool TopDown = false;
};
}  // namespace

// The conversion of the descriptor's format, or false for a format that is
// not converted through the routine table.
static bool conversionOf(const DecoderInstance &D, Conversion &C) {
  const RoutineTable &T = *D.Routines;
  const ScanMode M = D.ProgressiveFrame ? ScanMode::Progressive
                     : D.Deinterlace    ? ScanMode::DeInterlaced
                                        : ScanMode::Interlaced;
  const bool Prog = M == ScanMode::Progressive, Deint = M == ScanMode::DeInterlaced;
  C.Mode = M;
  switch (D.Desc->outputFormat) {
  case DOC_YUY2:
    C.Kind = OutputKind::Yuy2;
    C.Frame = Prog ? T.yuy2Progressive : Deint ? T.yuy2DeInterlaced : nullptr;
    return true;
  case DOC_RGB24_TOPDOWN: C.TopDown = true; [[fallthrough]];
  case DOC_RGB24:
  case DOC_RGB24_ALT:
    C.Kind = OutputKind::Rgb24;
    C.Frame = Prog ? T.rgb24ProgressiveExact : Deint ? T.rgb24DeInterlaced : T.rgb24InterlacedExact;
    return true;
  case DOC_RGB565_TOPDOWN: C.TopDown = true; [[fallthrough]];
  case DOC_RGB565:
  case DOC_RGB565_ALT:
    C.Kind = OutputKind::Rgb565;
    C.Frame = Prog ? T.rgb565Progressive : Deint ? T.rgb565DeInterlaced : T.rgb565Interlaced;
    return true;
  case DOC_RGB555_TOPDOWN: C.TopDown = true; [[fallthrough]];
  case DOC_RGB555:
  case DOC_RGB555_ALT:
    C.Kind = OutputKind::Rgb555;
    C.Frame = Prog ? T.rgb555Progressive : Deint ? T.rgb555DeInterlaced : T.rgb555Interlaced;
    return true;
  // The 32-bit formats convert every picture as progressive.
  case DOC_RGB32:
    C.Kind = OutputKind::Rgb32;
    C.Frame = T.rgb32ProgressiveExact;
    C.Mode = ScanMode::Progressive;
    C.TopDown = true;
    return true;
  case DOC_RGB32R:
    C.Kind = OutputKind::Rgb32R;
    C.Frame = T.rgb32rProgressiveExact;
    C.Mode = ScanMode::Progressive;
    C.TopDown = true;
    return true;
  default:
    return false;
  }
}

// Where the frame routine starts and how it steps: top-down formats start
// at the buffer's last row with the pitch negated.
static void destinationOf(const DecodeFrameDesc &Desc, const Conversion &C, int H, uint8_t *&Dst, ptrdiff_t &Pitch) {
  Dst = Desc.outputBuffer;
  Pitch = Desc.outputPitch;
  if (C.TopDown) {
    Dst += ptrdiff_t(H - 1) * Pitch;
    Pitch = -Pitch;
  }
}

// Converts through one of a format's three routines, then writes the rows
// the routine leaves after its last whole group of rows.
static void outputConverted(DecoderInstance &D, const Planes &P, int W, int H) {
  const RoutineTable &T = *D.Routines;
  Conversion C;
  if (!conversionOf(D, C))
    return;
  uint8_t *Dst;
  ptrdiff_t Pitch;
  destinationOf(*D.Desc, C, H, Dst, Pitch);
  if (C.Frame)
    C.Frame(P.Y, P.Cb, P.Cr, Dst, W, H, Pitch, P.YStride);
  else
    T.yuy2Interlaced(P.Y, P.Cb, P.Cr, Dst, W, H, Pitch, P.YStride, D.LineBuffer);
  T.convertTail(C.Kind, C.Mode, P.Y, P.Cb, P.Cr, Dst, W, H, Pitch, P.YStride);
}

// ---------------------------------------------------------------------------
// Conversion in bands.

// A picture being decoded converts its rows a margin behind the macroblock
// row in progress: an output row reads luma and chroma at most five luma
// rows below its own (the interlaced exact rule's chroma row of the same
// field), all complete once the decoding has moved past them.
constexpr int kBandMargin = 8;

static void convertBandTo(DecoderInstance &D, int Rows) {
  BandOutput &B = D.Band;
  Rows = std::min(Rows, B.Height);
  if (Rows <= B.Done)
    return;
  const FrameStore &S = *B.Store;
  B.Convert(B.Kind, B.Mode, S.Y, S.Cb, S.Cr, B.Dst, B.Width, B.Height, B.Pitch, S.LumaPitch, B.Done, Rows);
  B.Done = Rows;
}

static std::atomic<bool> AtOnce{false};

void convertOutputAtOnce(bool Value) { AtOnce.store(Value, std::memory_order_relaxed); }

void beginBandOutput(DecoderInstance &D, const FrameStore *Due, bool Decoding) {
  BandOutput &B = D.Band;
  B = BandOutput{};
  if (!Due || Due->empty() || !D.Desc || !D.Routines || AtOnce.load(std::memory_order_relaxed))
    return;
  const DecodeFrameDesc &Desc = *D.Desc;
  // Post-processing filters the whole picture first, and field pictures
  // complete a frame in two passes over its rows.
  if (!Desc.outputBuffer || Desc.noOutput || !outputSizeFits(D) || paramsInEffect(D).On ||
      D.PictureStructure != PS_FRAME)
    return;
  Conversion C;
  if (!conversionOf(D, C))
    return;
  B.Convert = bandRoutine(*D.Routines);
  B.Width = std::min(D.HSize, Due->LumaPitch);
  B.Height = std::min(D.VSize, Due->LumaLines);
  if (!B.Convert || B.Width <= 0 || B.Height <= 0)
    return;
  B.Kind = C.Kind;
  B.Mode = C.Mode;
  destinationOf(Desc, C, B.Height, B.Dst, B.Pitch);
  B.Decoding = Decoding;
  B.Desc = D.Desc;
  B.PictureCount = Desc.pictureCount;
  B.Store = Due;
}

void advanceBandOutput(DecoderInstance &D, int Y) {
  BandOutput &B = D.Band;
  if (!B.Decoding) {
    // The held picture is complete: its rows around those the decoding
    // has just predicted from go out.
    B.Row = Y;
    convertBandTo(D, Y);
    return;
  }
  // A macroblock row above one already begun may overwrite rows that went
  // out: the picture is then converted again at once at the end.
  if (Y < B.Row)
    B.Disordered = true;
  B.Row = Y;
  if (!B.Disordered)
    convertBandTo(D, Y - kBandMargin);
}

// Finishes the bands of Store when it is the picture this step converts in
// bands; false when it is not.
static bool finishBands(DecoderInstance &D, const FrameStore &Store) {
  BandOutput &B = D.Band;
  const bool Mine = B.Store == &Store && B.Desc == D.Desc && B.PictureCount == D.Desc->pictureCount;
  const bool Whole = Mine && !B.Disordered;
  if (Whole)
    convertBandTo(D, B.Height);
  B = BandOutput{};
  return Whole;
}

void outputPicture(DecoderInstance &D, FrameStore &Store) {
  if (!D.Desc || !D.Desc->outputBuffer || Store.empty())
    return;
  const DecodeFrameDesc &Desc = *D.Desc;
  PostParams Params = paramsInEffect(D);
  if (!(Params == D.PostInForce))
    D.PostInForce = Params;

  Planes P{Store.Y, Store.Cb, Store.Cr, Store.LumaPitch};
  if (Params.On) {
    if (D.PostStore.LumaPitch != Store.LumaPitch || D.PostStore.LumaLines != Store.LumaLines) {
      if (D.PostStore.allocate(Store.LumaPitch, Store.LumaLines)) {
        for (int R = 0; R < Store.LumaLines; ++R)
          std::memcpy(D.PostStore.Y + ptrdiff_t(R) * D.PostStore.LumaPitch,
                      Store.Y + ptrdiff_t(R) * Store.LumaPitch, size_t(Store.LumaPitch));
      }
    }
    // Without a post-processing store the picture goes out unfiltered.
    if (!D.PostStore.empty()) {
      postprocessLuma(Params, Store, D.PostStore, D.PostWork);
      P.Y = D.PostStore.Y;
    }
  }
  // A buffer made for another size would be written past its end, or only
  // partly: such a picture is not converted at all.
  if (Desc.noOutput || !outputSizeFits(D))
    return;
  if (finishBands(D, Store))
    return;

  // The picture is cropped to the sequence's size by converting only its
  // first HSize columns and VSize rows.
  int W = std::min(D.HSize, Store.LumaPitch);
  int H = std::min(D.VSize, Store.LumaLines);
  switch (Desc.outputFormat) {
  case DOC_PLANAR:
  case DOC_PLANAR_HALF:
  case DOC_PLANAR_3Q:
  case DOC_PLANAR_FULLW:
    outputPlanar(D, P, W, H, Desc.outputBuffer);
    return;
  default:
    outputConverted(D, P, W, H);
    return;
  }
}

}  // namespace mvdec
