// The four calls of the decoder: instance life cycle and the start-code loop
// of one decoding step.
#include "recoder/decoder/mpeg3dec.h"

#include <new>

#include "recoder/decoder/cpu_features.h"
#include "recoder/decoder/instance.h"

using namespace mvdec;

namespace {

enum : int {
  kPictureCode = 0x100,
  kSequenceHeaderCode = 0x1B3,
  kSequenceErrorCode = 0x1B4,
  kSequenceEndCode = 0x1B7,
  kGroupCode = 0x1B8,
};

bool isPictureLevelStop(int Code) {
  return Code == kSequenceHeaderCode || Code == kGroupCode || Code == kPictureCode || Code == kSequenceEndCode ||
         Code == kSequenceErrorCode;
}

bool isSequenceStop(int Code) {
  return Code == kSequenceHeaderCode || Code == kSequenceEndCode || Code == kSequenceErrorCode;
}

// Finds the next start code that Stop accepts, stepping over all others.
template <class Pred>
int searchFor(BitCursor &C, Pred Stop) {
  for (;;) {
    int Code = C.nextStartCode();
    if (Code < 0 || Stop(Code))
      return Code;
    C.skipStartCode();
  }
}

// One decoding step; the cursor is written back by the caller.
int32_t decodeStep(DecoderInstance &D, BitCursor &C) {
  DecodeFrameDesc &Desc = *D.Desc;
  // Callers count one step per picture start code they handed over, so a
  // step goes on past stray start codes to the picture (or end) it is for.
  for (;;) {
    int Code = searchFor(C, isPictureLevelStop);
    if (Code < 0 || Code == kSequenceErrorCode)
      return MPEG3DEC_STOP;

    if (Code == kSequenceEndCode) {
      int Out = flushHeld(D);
      C.skipStartCode();
      ++D.PictureCounter;
      ++Desc.pictureCount;
      Desc.temporalReference = D.PictureCounter;
      Desc.pictureType = 0;
      Desc.skipped = Out ? 0 : 1;
      D.Discontinuity = true;
      return MPEG3DEC_OK;
    }

    if (Code == kSequenceHeaderCode) {
      parseSequenceHeader(D, C);
      Code = C.nextStartCode();
      if (Code < 0)
        return MPEG3DEC_STOP;
    }

    if (D.NeedSequence) {
      // Nothing can be decoded before a sequence header has sized the stores.
      if (!isSequenceStop(Code))
        C.skipStartCode();
      Desc.skipped = 1;
      return searchFor(C, isSequenceStop) < 0 ? MPEG3DEC_STOP : MPEG3DEC_OK;
    }

    if (Code == kGroupCode) {
      parseGopHeader(D, C);
      Code = C.nextStartCode();
      if (Code < 0)
        return MPEG3DEC_STOP;
    }

    if (Code == kPictureCode) {
      handlePicture(D, C);
      return C.nextStartCode() < 0 ? MPEG3DEC_STOP : MPEG3DEC_OK;
    }

    // Any other start code here (slices behind a sequence header that was not
    // taken, a stray code behind a group header): look on for the picture.
    if (!isPictureLevelStop(Code))
      C.skipStartCode();
  }
}

}  // namespace

TAVISK_EXPORT int32_t Mpeg3DecInit(DecoderInstance **Handle, const uint8_t **Current, const uint8_t **End,
                                   int32_t *BitOffset) {
  if (!Handle)
    return MPEG3DEC_STOP;
  *Handle = nullptr;
  uint32_t Flags = CpuFeatureFlags();
  SimdLevel Level = defaultSimdLevel();
  fillRoutineTable(Flags, Level);
  DecoderInstance *D = new (std::nothrow) DecoderInstance;
  if (!D)
    return MPEG3DEC_STOP;
  D->CurP = Current;
  D->EndP = End;
  D->BitP = BitOffset;
  D->Dsp = makePixelDsp(Level);
  D->Routines = routineTable();
  D->NeedSequence = true;
  D->Discontinuity = true;
  if (!D->Scratch.allocate(16, 16)) {
    delete D;
    return MPEG3DEC_STOP;
  }
  *Handle = D;
  return MPEG3DEC_OK;
}

TAVISK_EXPORT int32_t Mpeg3DecAFrame(DecoderInstance *Handle, DecodeFrameDesc *Desc) {
  if (!Handle || !Desc)
    return MPEG3DEC_STOP;
  DecoderInstance &D = *Handle;
  D.Desc = Desc;
  Desc->skipped = 1;
  if (!D.CurP || !D.EndP || !D.BitP || !*D.CurP || !*D.EndP || *D.CurP > *D.EndP)
    return MPEG3DEC_STOP;
  BitCursor C(*D.CurP, *D.EndP, *D.BitP);
  int32_t Result = decodeStep(D, C);
  *D.CurP = C.Cur;
  *D.BitP = C.Bit;
  return Result;
}

TAVISK_EXPORT int32_t Mpeg3DecDiscon(DecoderInstance *Handle) {
  if (!Handle)
    return MPEG3DEC_STOP;
  Handle->Discontinuity = true;
  Handle->RefStore[0].forget();
  Handle->RefStore[1].forget();
  Handle->BStore.forget();
  return MPEG3DEC_OK;
}

TAVISK_EXPORT int32_t Mpeg3DecExit(DecoderInstance *Handle) {
  if (!Handle)
    return MPEG3DEC_STOP;
  delete Handle;
  return MPEG3DEC_OK;
}
