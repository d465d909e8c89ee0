// The library's four exports and the frame driver that one decode call runs.
#include "vdec/vdec.h"

#include "vdec/core/decoder_state.h"

namespace vdec {

namespace {
enum class Step { Progress, NoProgress };
}  // namespace

// Steps 5 onwards of a frame call, from a start code at the cursor.
static Step afterSequence(int Code) {
  DecoderState &S = state();
  DecodeFrameDesc *D = S.Desc;
  if (S.SequenceWait) {
    D->skipped = 1;
    Code = findStartCode(true);
    if (Code < 0)
      return Step::NoProgress;
    // The cursor rests on the sequence header (or end code) that was found:
    // the next call begins there.
    return Code == 0x1B4 ? Step::NoProgress : Step::Progress;
  }
  if (Code == 0x1B8) {
    parseGroupHeader();
    Code = nextStartCode();
    if (Code < 0)
      return Step::NoProgress;
  }
  if (Code == 0x100) {
    parsePictureHeader();
    return nextStartCode() < 0 ? Step::NoProgress : Step::Progress;
  }
  D->skipped = 1;
  Code = findStartCode(false);
  return Code < 0 || Code == 0x1B4 ? Step::NoProgress : Step::Progress;
}

static Step frameDriver(DecodeFrameDesc *D) {
  DecoderState &S = state();
  S.Desc = D;
  D->skipped = 0;
  int Code = findStartCode(false);
  if (Code < 0 || Code == 0x1B4) {
    D->skipped = 1;  // nothing was delivered by this call
    return Step::NoProgress;
  }
  if (Code == 0x1B7) {
    int Flushed = flushNewestReference();
    S.OpenField = 0;
    skipBytes(4);
    ++D->pictureCount;
    D->pictureType = 0;
    D->temporalReference = ++S.RunningCounter;
    D->frameGap = 1;
    D->skipped = Flushed ? 0 : 1;
    S.Discontinuity = true;
    return Step::Progress;
  }
  if (Code == 0x1B3) {
    parseSequenceHeader();
    if (S.SequenceRefused) {
      // A sequence this build cannot decode (too large or small, or not
      // 4:2:0) ends the call with the error result and no picture size;
      // its pictures are passed over until the next sequence header.
      D->skipped = 1;
      D->pictureType = 0;
      D->width = D->height = 0;
      return Step::NoProgress;
    }
    Code = nextStartCode();
    if (Code < 0)
      return Step::NoProgress;
  }
  return afterSequence(Code);
}

}  // namespace vdec

using namespace vdec;

int32_t VDEC_EXPORT_NAME(MpegDecInit)(const uint8_t **Current, const uint8_t **End,
                                      int32_t *BitOffset) {
  DecoderState &S = state();
  S.CurrentP = Current;
  S.EndP = End;
  S.BitOffsetP = BitOffset;
  S.SequenceWait = true;
  S.Discontinuity = true;
  S.OpenField = 0;
  buildDefaultMatrices();
  return 0;
}

int32_t VDEC_EXPORT_NAME(MpegDecAFrame)(DecodeFrameDesc *Desc) {
  DecoderState &S = state();
  if (!Desc || !S.CurrentP || !S.EndP || !S.BitOffsetP || !*S.CurrentP || !*S.EndP)
    return 2;
  // A bit offset outside 0-7 or a cursor past the end would make every
  // read start outside the data.
  if (*S.BitOffsetP < 0 || *S.BitOffsetP > 7)
    *S.BitOffsetP = 0;
  if (*S.CurrentP > *S.EndP)
    return 2;
  return frameDriver(Desc) == Step::Progress ? 0 : 2;
}

int32_t VDEC_EXPORT_NAME(MpegDecDiscon)() {
  DecoderState &S = state();
  S.Discontinuity = true;
  forgetPending();
  return 0;
}

int32_t VDEC_EXPORT_NAME(MpegDecExit)() {
  releaseAllStores();
  return 0;
}
