// The output stage: optional luminance post-processing, then conversion of
// the delivered picture into the caller's buffer.
#include "vdec/core/decoder_state.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vdec {

namespace {
struct ConverterRow {
  int Bytes;  // per pixel
  Converter Progressive, DeInterlaced, Interlaced;
};
}  // namespace

static const ConverterRow *converterFor(int32_t Code) {
  static const ConverterRow Yuy2{2, yuv420_yuy2_frame_progressive, yuv420_yuy2_frame_de_interlaced,
                                 yuv420_yuy2_frame_interlaced};
  static const ConverterRow Rgb24{3, yuv420_rgb24_frame_progressive_exact,
                                  yuv420_rgb24_frame_de_interlaced,
                                  yuv420_rgb24_frame_interlaced_exact};
  static const ConverterRow Rgb565{2, yuv420_rgb565_frame_progressive,
                                   yuv420_rgb565_frame_de_interlaced,
                                   yuv420_rgb565_frame_interlaced};
  static const ConverterRow Rgb555{2, yuv420_rgb555_frame_progressive,
                                   yuv420_rgb555_frame_de_interlaced,
                                   yuv420_rgb555_frame_interlaced};
  switch (Code) {
  case 1: return &Yuy2;
  case 3: case 4: return &Rgb24;
  case 5: case 6: return &Rgb565;
  case 7: case 8: return &Rgb555;
  default: return nullptr;
  }
}

// Refreshes the cached post-processing values and the parameter block when
// the descriptor's values changed.
static void refreshPostParams(const DecodeFrameDesc &D) {
  DecoderState &S = state();
  int32_t Switch = S.Mpeg2 ? D.MPEGpostSwitch2 : D.MPEGpostSwitch;
  const int32_t Values[10] = {D.VerticalDeblock, D.HorizontalDeblock, D.TemporalIIR, D.StrongDiv,
                              D.MediumDiv,       D.WeakDiv,           D.EdgeThr,     D.CorrThr,
                              D.IIRMode,         D.DBmode};
  if (Switch == S.Post.Switch && std::memcmp(Values, S.Post.Values, sizeof Values) == 0)
    return;
  S.Post.Switch = Switch;
  std::memcpy(S.Post.Values, Values, sizeof Values);
  int Divisor = D.DBmode == 1 ? D.StrongDiv : (D.DBmode == 2 ? D.MediumDiv : D.WeakDiv);
  SetPostParams(S.Params, D.IIRMode, D.DBmode, Divisor, D.EdgeThr, D.CorrThr);
}

// Runs the luminance filters into the post-processing store; answers its
// luminance plane, or null when nothing was filtered.
static const uint8_t *postProcess(const FrameStore &F) {
  DecoderState &S = state();
  const DecodeFrameDesc &D = *S.Desc;
  // A strength outside 1-3 has no filter: the picture goes out unfiltered
  // instead of showing the store's stale luminance.
  if (!S.Post.Switch || D.DBmode < 1 || D.DBmode > 3)
    return nullptr;
  if (S.PostSlot > S.SlotCount - 1) {
    int Slot = S.SlotCount;
    if (Slot > 3 || !allocateStore(Slot))
      return nullptr;
    S.SlotCount = Slot + 1;
    S.PostSlot = Slot;
    const Plane &Src = F.P[0];
    std::memcpy(S.Stores[Slot].P[0].Data, Src.Data, static_cast<size_t>(Src.Width) * Src.Height);
  }
  Plane &Dst = S.Stores[S.PostSlot].P[0];
  // IIRMode outside 0-3 is clamped so that it never selects a missing row.
  PostFilterPlane(F.P[0].Data, Dst.Data, Dst.Width, Dst.Height, S.Params, D.DBmode,
                  std::clamp<int>(D.IIRMode, 0, 3), D.VerticalDeblock != 0,
                  D.HorizontalDeblock != 0, D.TemporalIIR != 0);
  return Dst.Data;
}

void outputPicture(int Slot) {
  DecoderState &S = state();
  DecodeFrameDesc *D = S.Desc;
  if (!D || !D->outputBuffer || Slot < 0 || Slot >= S.SlotCount)
    return;
  const FrameStore &F = S.Stores[Slot];
  refreshPostParams(*D);
  const uint8_t *Y = F.P[0].Data;
  const uint8_t *Cb = F.P[1].Data, *Cr = F.P[2].Data;
  if (const uint8_t *Filtered = postProcess(F))
    Y = Filtered;
  if (D->noOutput)
    return;
  const ConverterRow *Row = converterFor(D->outputFormat);
  if (!Row)
    return;

  // Odd sizes lose their last column or row: the converters work on pairs.
  int Width = std::min(S.HorizontalSize, F.P[0].Width) & ~1;
  int Rows = std::min(S.VerticalSize, F.P[0].Height) & ~1;
  // Rows that would overlap (or a pitch too small for one row) cannot be
  // written without writing past a row: nothing is converted then.
  if (Width < 2 || Rows < 2 || std::abs(static_cast<int64_t>(D->outputPitch)) < int64_t{Width} * Row->Bytes)
    return;

  if (F.P[0].Width != Width) {
    // Compact into the B store with row strides equal to the width. The
    // rows only ever move towards the start, so the copy is safe in place.
    FrameStore &B = S.Stores[S.BStore];
    int LumaW = F.P[0].Width, ChromaW = F.P[1].Width;
    for (int R = 0; R < Rows; ++R)
      std::memmove(B.P[0].Data + static_cast<ptrdiff_t>(R) * Width,
                   Y + static_cast<ptrdiff_t>(R) * LumaW, static_cast<size_t>(Width));
    for (int C = 1; C < 3; ++C) {
      const uint8_t *Src = C == 1 ? Cb : Cr;
      for (int R = 0; R < Rows / 2; ++R)
        std::memmove(B.P[C].Data + static_cast<ptrdiff_t>(R) * (Width / 2),
                     Src + static_cast<ptrdiff_t>(R) * ChromaW, static_cast<size_t>(Width / 2));
    }
    Y = B.P[0].Data;
    Cb = B.P[1].Data;
    Cr = B.P[2].Data;
  }

  Converter Convert = S.Coding.ProgressiveFrame ? Row->Progressive
                      : D->progscan           ? Row->DeInterlaced
                                              : Row->Interlaced;
  Convert(Y, Cb, Cr, D->outputBuffer, Width, Rows, D->outputPitch);
}

}  // namespace vdec
