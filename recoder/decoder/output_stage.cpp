// The output stage: post-processing parameters, the private hint record,
// conversion of a finished picture into the caller's buffer through the
// routine table, and the direct per-macroblock output of B pictures.
#include <algorithm>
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

bool decideDirectOutput(const DecoderInstance &D) {
  const DecodeFrameDesc &Desc = *D.Desc;
  int PostSwitch = D.Mpeg2 ? Desc.MPEGpostSwitch2 : Desc.MPEGpostSwitch;
  // The macroblock routines write whole macroblock rows, so the picture's
  // height must be whole macroblock rows too, or they would write past the
  // rows of the caller's buffer.
  return Desc.outputFormat == DOC_YUY2 && !PostSwitch && Desc.outputBuffer && !Desc.noOutput &&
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

// Converts through one of a format's three routines, top-down formats
// starting at the buffer's last row with the pitch negated, then writes the
// rows the routine leaves after its last whole group of rows.
static void outputConverted(DecoderInstance &D, const Planes &P, int W, int H) {
  const DecodeFrameDesc &Desc = *D.Desc;
  const RoutineTable &T = *D.Routines;
  const ScanMode M = D.ProgressiveFrame ? ScanMode::Progressive
                     : D.Deinterlace    ? ScanMode::DeInterlaced
                                        : ScanMode::Interlaced;
  const bool Prog = M == ScanMode::Progressive, Deint = M == ScanMode::DeInterlaced;
  FrameRoutine R = nullptr;
  OutputKind Kind;
  bool TopDown = false;
  switch (Desc.outputFormat) {
  case DOC_YUY2:
    Kind = OutputKind::Yuy2;
    R = Prog ? T.yuy2Progressive : Deint ? T.yuy2DeInterlaced : nullptr;
    break;
  case DOC_RGB24_TOPDOWN: TopDown = true; [[fallthrough]];
  case DOC_RGB24:
  case DOC_RGB24_ALT:
    Kind = OutputKind::Rgb24;
    R = Prog ? T.rgb24ProgressiveExact : Deint ? T.rgb24DeInterlaced : T.rgb24InterlacedExact;
    break;
  case DOC_RGB565_TOPDOWN: TopDown = true; [[fallthrough]];
  case DOC_RGB565:
  case DOC_RGB565_ALT:
    Kind = OutputKind::Rgb565;
    R = Prog ? T.rgb565Progressive : Deint ? T.rgb565DeInterlaced : T.rgb565Interlaced;
    break;
  case DOC_RGB555_TOPDOWN: TopDown = true; [[fallthrough]];
  case DOC_RGB555:
  case DOC_RGB555_ALT:
    Kind = OutputKind::Rgb555;
    R = Prog ? T.rgb555Progressive : Deint ? T.rgb555DeInterlaced : T.rgb555Interlaced;
    break;
  case DOC_RGB32:
    Kind = OutputKind::Rgb32;
    R = T.rgb32ProgressiveExact;
    TopDown = true;
    break;
  case DOC_RGB32R:
    Kind = OutputKind::Rgb32R;
    R = T.rgb32rProgressiveExact;
    TopDown = true;
    break;
  default:
    return;
  }
  uint8_t *Dst = Desc.outputBuffer;
  ptrdiff_t Pitch = Desc.outputPitch;
  if (TopDown) {
    Dst += ptrdiff_t(H - 1) * Pitch;
    Pitch = -Pitch;
  }
  if (R)
    R(P.Y, P.Cb, P.Cr, Dst, W, H, Pitch, P.YStride);
  else
    T.yuy2Interlaced(P.Y, P.Cb, P.Cr, Dst, W, H, Pitch, P.YStride, D.LineBuffer);
  // The 32-bit formats convert every picture as progressive.
  const bool Only32 = Kind == OutputKind::Rgb32 || Kind == OutputKind::Rgb32R;
  T.convertTail(Kind, Only32 ? ScanMode::Progressive : M, P.Y, P.Cb, P.Cr, Dst, W, H, Pitch, P.YStride);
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
  if (Desc.noOutput)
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
