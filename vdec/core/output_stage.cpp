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

// The size a picture is delivered at: the sequence's, halved each way at
// quarter size. The packed converters of vdecmmx work on pairs, so there
// odd sizes lose their last column or row; the plain ones take any size.
// False when nothing can be converted: rows that would overlap (or a pitch
// too small for one row) cannot be written without writing past a row.
static bool deliveredSize(const FrameStore &F, const DecodeFrameDesc &D, int Bytes, int &Width,
                          int &Rows) {
  const DecoderState &S = state();
  constexpr int Shift = KernelSet::kScaleShift;
  constexpr int Pairs = KernelSet::kOddSizes ? ~0 : ~1;
  Width = std::min(S.HorizontalSize >> Shift, F.P[0].Width) & Pairs;
  Rows = std::min(S.VerticalSize >> Shift, F.P[0].Height) & Pairs;
  return Width >= 2 && Rows >= 2 &&
         std::abs(static_cast<int64_t>(D.outputPitch)) >= int64_t{Width} * Bytes;
}

// The member of a converter row the current picture goes out through.
// Quarter-size pictures are too short for two fields of chroma each: they
// always go out through the progressive member.
template <class Row>
static auto memberOf(const Row &R, const DecodeFrameDesc &D) {
  const DecoderState &S = state();
  return S.Coding.ProgressiveFrame || KernelSet::kProgressiveOutputOnly ? R.Progressive
         : D.progscan                                                   ? R.DeInterlaced
                                                                        : R.Interlaced;
}

void outputPicture(int Slot) {
  DecoderState &S = state();
  // Rows of this picture already converted while it was being decoded.
  const OutputBand Band = S.Band;
  S.Band.Slot = -1;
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
  int Width, Rows;
  if (!Row || !deliveredSize(F, *D, Row->Bytes, Width, Rows))
    return;
  if (Band.Slot == Slot) {
    // beginBandOutput saw to it that the planes go out as they are.
    Band.Convert(Y, Cb, Cr, D->outputBuffer, Width, Rows, D->outputPitch, Band.Done, Rows);
    return;
  }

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
  memberOf(*Row, *D)(Y, Cb, Cr, D->outputBuffer, Width, Rows, D->outputPitch);
}

// The kernel set's band converters of an output format, or null where the
// set has none.
template <class Kernels>
static const BandConverterRow *bandConverters(int32_t Code) {
  if constexpr (requires { Kernels::bandConverters(Code); })
    return Kernels::bandConverters(Code);
  else
    return nullptr;
}

// Bands go out where the kernel set has band converters and the delivered
// picture is converted straight from its store: no post-processing, no
// compaction. The picture shown at the end of this call is then converted
// a band at a time as the slices advance: rows of the picture being decoded
// just after they were written, rows of an older reference (the forward
// reference of a P picture) while the prediction reads them.
void beginBandOutput() {
  DecoderState &S = state();
  S.Band.Slot = -1;
  const DecodeFrameDesc *D = S.Desc;
  const int Slot = shownSlot();
  if (!D || !D->outputBuffer || D->noOutput || Slot < 0 || Slot >= S.SlotCount)
    return;
#if VDEC_HAS_POST_PROCESSING
  if ((S.Mpeg2 ? D->MPEGpostSwitch2 : D->MPEGpostSwitch) != 0 && D->DBmode >= 1 && D->DBmode <= 3)
    return;
#endif
  const ConverterRow *Row = KernelSet::converters(D->outputFormat);
  const BandConverterRow *Bands = bandConverters<KernelSet>(D->outputFormat);
  const FrameStore &F = S.Stores[Slot];
  int Width, Rows;
  if (!Row || !Bands || !deliveredSize(F, *D, Row->Bytes, Width, Rows) || F.P[0].Width != Width)
    return;
  S.Band = OutputBand{Slot, 0, 0, Width, Rows, memberOf(*Bands, *D)};
}

void bandOutputReaches(int MbRow) {
  DecoderState &S = state();
  OutputBand &Band = S.Band;
  if (Band.Slot < 0)
    return;
  if (MbRow < Band.Reach) {
    // A slice goes back over rows that may be out already: the whole
    // picture is converted at its end instead.
    Band.Slot = -1;
    return;
  }
  Band.Reach = MbRow;
  // The rows above MbRow are final; row R needs luminance rows up to R + 1
  // and chroma rows up to R / 2 + 2 (see converter.h).
  const int Last = std::min(MbRow * (16 >> KernelSet::kScaleShift) - 4, Band.Rows);
  if (Last <= Band.Done)
    return;
  const FrameStore &F = S.Stores[Band.Slot];
  Band.Convert(F.P[0].Data, F.P[1].Data, F.P[2].Data, S.Desc->outputBuffer, Band.Width,
               Band.Rows, S.Desc->outputPitch, Band.Done, Last);
  Band.Done = Last;
}

}  // namespace vdec
