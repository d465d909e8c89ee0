// The seven exports. Each checks the state word, runs the engine and turns an
// engine error into its result word; no exception leaves the library.
#include <cstring>
#include <new>

#include "codec/mvenc/context.h"
#include "codec/mvenc/dct.h"
#include "codec/mvenc/mvenc.h"
#include "codec/mvenc/stages.h"

namespace mvenc {

// Drives an encoder handle through a state word: 1 after init, 2 after set-param, 3 after an
// encode call, 4 after the last one and 1 again after finalise. Both encode exports share encode,
// which feeds a frame slot and its repeated copies one picture at a time and ticks the engine
// after each, while afterTick turns byte positions into picture entries. The last call goes on
// ticking until the final picture is out. Exit accepts state 1 only, so finalise must come between
// set-param and exit.
static constexpr uint32_t errorWord(uint32_t Code) { return Code | MVENC_SEVERITY_ERROR; }

// Runs Body and maps what it throws to a result word.
template <typename Fn> static uint32_t guarded(Fn &&Body) {
  try {
    return Body();
  } catch (const EngineError &E) {
    return errorWord(E.Code);
  } catch (const std::bad_alloc &) {
    return errorWord(MVENC_E_ALLOC);
  } catch (...) {
    return errorWord(MVENC_E_ALLOC);
  }
}

// Closes the row of the picture that the last tick finished, if any.
static void afterTick(Gv &G, int32_t *Bytes) {
  checkOutputLimit(G);
  const int32_t Count = G.Bits.byteCount();
  *Bytes = Count;
  if (G.PictureFinished) {
    // A position of -1 means no such header was written and is passed on as it is. With ByteMark
    // 1000, Count 1500 and a picture header at 1020, the entry gets iBytes 500 and picture header
    // offset 20.
    auto Offset = [&](int32_t Pos) { return Pos < 0 ? -1 : Pos - G.ByteMark; };
    MvencPictureEntry &E = G.Entries[size_t(G.DoneCount - 1) % G.Entries.size()];
    E.iPictureType = G.DoneType;
    E.iBytes = Count - G.ByteMark;
    E.iDisplayIndex = G.DoneDisplay;
    E.iStatus = G.DoneStatus;
    E.iSeqHeaderOffset = Offset(G.SeqHeaderPos);
    E.iGopHeaderOffset = Offset(G.GopHeaderPos);
    E.iPictureHeaderOffset = Offset(G.PictureHeaderPos);
  }
  G.ByteMark = Count;
  G.SeqHeaderPos = G.GopHeaderPos = G.PictureHeaderPos = -1;
}

static uint32_t encode(Gv &G, uint8_t *Out, int32_t FrameNo, int32_t *Bytes, bool Last) {
  // After a failed set-param only finalise leads on: nothing is there to
  // encode with.
  if ((G.State != 2 && G.State != 3) || !G.ParamsSet)
    return errorWord(MVENC_E_STATE);
  if (!Out || !Bytes)
    return errorWord(MVENC_E_STATE);
  // The second modulo brings negative frame numbers into range: with R = 8, -1 maps to slot 7.
  const int32_t S = ((FrameNo % G.R) + G.R) % G.R;
  const MvencFrameSlot &Slot = G.Slots[S];
  int32_t B = Slot.iCopiesBefore, A = Slot.iCopiesAfter;
  if (B < 0 || A < 0 || int64_t(B) + A > 3LL * G.M)
    return errorWord(MVENC_E_COPIES);

  G.Warning = 0;
  G.Bits.bind(Out);
  // A last call moves to state 4 before any work is done, so no encode call is accepted after it
  // even if it fails.
  G.State = Last ? 4 : 3;
  G.CurrentLevel = G.RepeatDecision ? Slot.iLevel : 0;
  G.DoneCount = 0;
  G.ByteMark = 0;
  G.SeqHeaderPos = G.GopHeaderPos = G.PictureHeaderPos = -1;
  *Bytes = 0;
  // Worked out before the loop counts B and A down: with InputCount 10, two copies before and one
  // after, the last index is 13.
  if (Last)
    G.LastIndex = G.InputCount + B + A;

  static const uint8_t NoCaption[6] = {};
  do {
    feedPicture(G, S);
    PicParam &P = G.Pic[G.InputCount % G.R];
    // B counts down over the leading copies, 0 selects the picture itself and -1 hands over to the
    // trailing copies. B = 2 and A = 1 feed four pictures: before 2, before 1, the picture, after
    // 1.
    if (B > 0) {
      P[kPwRepeatBefore] = B--;
    } else if (B < 0) {
      P[kPwRepeatAfter] = A--;
    } else {
      // Only the picture itself stores caption bytes. Without any it stores six zeros, so the ring
      // still advances once per picture.
      if (G.Captions &&
          storeCaptionData(G, Slot.pucCcData ? Slot.pucCcData : NoCaption, G.InputCount) < 0)
        return errorWord(MVENC_E_CC_OVERFLOW);
      B = -1;
    }
    if (P.repeated())
      for (int I = 0; I < 4; ++I)
        P[kPwFCode + I] = 1;
    tick(G);
    afterTick(G, Bytes);
  } while (B >= 0 || A > 0);

  if (Last) {
    while (G.LastStageIndex < G.LastIndex) {
      tick(G);
      afterTick(G, Bytes);
    }
    // The end code follows the last afterTick, so it counts in iTotalBytes but in no picture's
    // iBytes.
    if (G.EndCode)
      putSequenceEnd(G);
    *Bytes = G.Bits.byteCount();
  }
  G.PictureInfo.iVbvBufferSize = G.VbvBufferSize;
  G.PictureInfo.iNumOfPictures = G.DoneCount;
  G.PictureInfo.iTotalBytes = *Bytes;
  G.PictureInfo.prEntries = G.Entries.data();
  return G.Warning;
}

}  // namespace mvenc

using namespace mvenc;

TAVISK_EXPORT uint32_t iInitCorvaneMpegEncoderQvxo(int32_t iCodePath, HMVENC *phEncoder) {
  if (!phEncoder)
    return MVENC_E_ALLOC | MVENC_SEVERITY_ERROR;
  Gv *G = new (std::nothrow) Gv();
  *phEncoder = G;
  if (!G)
    return MVENC_E_ALLOC | MVENC_SEVERITY_ERROR;
  G->InitCodePath = iCodePath < 0 ? pathFromFeatures(detectFeatures()) : iCodePath;
  for (int32_t &P : G->FamilyPath)
    P = G->InitCodePath;
  G->ForcePlain = forcePlainSetting();
  G->Dsp = makeKernels(G->FamilyPath, G->ForcePlain);
  initDctMatrix();
  G->State = 1;
  return 0;
}

TAVISK_EXPORT uint32_t iSetParamCorvaneMpegEncoderQvxo(MvencParam *prParam, HMVENC hEncoder) {
  if (!hEncoder || hEncoder->State != 1 || !prParam)
    return MVENC_E_STATE | MVENC_SEVERITY_ERROR;
  Gv &G = *hEncoder;
  // Set before setParam can throw, so that after a failure finalise is still accepted and can
  // release the work areas.
  G.State = 2;
  G.Warning = 0;
  return guarded([&] {
    setParam(G, *prParam);
    G.ParamsSet = true;
    return G.Warning;
  });
}

TAVISK_EXPORT uint32_t iEncodeCorvaneMpegEncoderQvxo(uint8_t *pucOut, int32_t iFrameNo, int32_t *piBytes,
                                                     HMVENC hEncoder) {
  if (!hEncoder)
    return MVENC_E_STATE | MVENC_SEVERITY_ERROR;
  return guarded([&] { return encode(*hEncoder, pucOut, iFrameNo, piBytes, false); });
}

TAVISK_EXPORT uint32_t iLastEncodeCorvaneMpegEncoderQvxo(uint8_t *pucOut, int32_t iFrameNo, int32_t *piBytes,
                                                         HMVENC hEncoder) {
  if (!hEncoder)
    return MVENC_E_STATE | MVENC_SEVERITY_ERROR;
  return guarded([&] { return encode(*hEncoder, pucOut, iFrameNo, piBytes, true); });
}

TAVISK_EXPORT uint32_t iFinalizeCorvaneMpegEncoderQvxo(HMVENC hEncoder) {
  if (!hEncoder)
    return MVENC_E_ALLOC | MVENC_SEVERITY_ERROR;
  Gv &G = *hEncoder;
  if (G.State < 2 || G.State > 4)
    return MVENC_E_STATE | MVENC_SEVERITY_ERROR;
  releaseWorkAreas(G);
  G.ParamsSet = false;
  G.State = 1;
  return 0;
}

TAVISK_EXPORT uint32_t iExitCorvaneMpegEncoderQvxo(HMVENC *phEncoder) {
  if (!phEncoder || !*phEncoder)
    return 0;
  if ((*phEncoder)->State != 1)
    return MVENC_E_STATE | MVENC_SEVERITY_ERROR;
  delete *phEncoder;
  *phEncoder = nullptr;
  return 0;
}

TAVISK_EXPORT uint32_t iSetThumbnailBufferQvxo(uint8_t *pucBuffer, HMVENC hEncoder) {
  if (!hEncoder || (hEncoder->State != 2 && hEncoder->State != 3))
    return MVENC_E_STATE | MVENC_SEVERITY_ERROR;
  // Only the pointer is kept, so the buffer must stay valid while the engine may use it.
  hEncoder->ThumbPtr = pucBuffer;
  return hEncoder->Warning;
}
