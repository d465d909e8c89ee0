// The output stage: luminance post-processing (vdecmmx only), then
// conversion of the delivered picture into the caller's buffer.
#include "vdec/core/decoder_state.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vdec {

#if VDEC_HAS_POST_PROCESSING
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
#endif

void outputPicture(int Slot) {
  DecoderState &S = state();
  DecodeFrameDesc *D = S.Desc;
  if (!D || !D->outputBuffer || Slot < 0 || Slot >= S.SlotCount)
    return;
  const FrameStore &F = S.Stores[Slot];
  const uint8_t *Y = F.P[0].Data;
  const uint8_t *Cb = F.P[1].Data, *Cr = F.P[2].Data;
#if VDEC_HAS_POST_PROCESSING
  refreshPostParams(*D);
  if (const uint8_t *Filtered = postProcess(F))
    Y = Filtered;
#endif
  if (D->noOutput)
    return;
  const ConverterRow *Row = KernelSet::converters(D->outputFormat);
  if (!Row)
    return;

  // The delivered size: the sequence's, halved each way at quarter size.
  // The packed converters of vdecmmx work on pairs, so there odd sizes
  // lose their last column or row; the plain ones take any size.
  constexpr int Shift = KernelSet::kScaleShift;
  constexpr int Pairs = KernelSet::kOddSizes ? ~0 : ~1;
  int Width = std::min(S.HorizontalSize >> Shift, F.P[0].Width) & Pairs;
  int Rows = std::min(S.VerticalSize >> Shift, F.P[0].Height) & Pairs;
  // Rows that would overlap (or a pitch too small for one row) cannot be
  // written without writing past a row: nothing is converted then.
  if (Width < 2 || Rows < 2 || std::abs(static_cast<int64_t>(D->outputPitch)) < int64_t{Width} * Row->Bytes)
    return;

  if (F.P[0].Width != Width) {
    // Compact into the B store with row strides equal to the width (chroma
    // (width + 1) / 2, as many rows as the luma rows need). The rows only
    // ever move towards the start, so the copy is safe in place.
    FrameStore &B = S.Stores[S.BStore];
    const int LumaW = F.P[0].Width, ChromaW = F.P[1].Width;
    const int CompactW = (Width + 1) / 2, CompactRows = (Rows + 1) / 2;
    for (int R = 0; R < Rows; ++R)
      std::memmove(B.P[0].Data + static_cast<ptrdiff_t>(R) * Width,
                   Y + static_cast<ptrdiff_t>(R) * LumaW, static_cast<size_t>(Width));
    for (int C = 1; C < 3; ++C) {
      const uint8_t *Src = C == 1 ? Cb : Cr;
      for (int R = 0; R < CompactRows; ++R)
        std::memmove(B.P[C].Data + static_cast<ptrdiff_t>(R) * CompactW,
                     Src + static_cast<ptrdiff_t>(R) * ChromaW, static_cast<size_t>(CompactW));
    }
    Y = B.P[0].Data;
    Cb = B.P[1].Data;
    Cr = B.P[2].Data;
  }

  // Quarter-size pictures are too short for two fields of chroma each: they
  // always go out through the progressive member.
  Converter Convert = S.Coding.ProgressiveFrame || KernelSet::kProgressiveOutputOnly
                          ? Row->Progressive
                      : D->progscan ? Row->DeInterlaced
                                    : Row->Interlaced;
  Convert(Y, Cb, Cr, D->outputBuffer, Width, Rows, D->outputPitch);
}

}  // namespace vdec
