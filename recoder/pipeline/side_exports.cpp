// The per-side exports: the audio and the video half of a conversion set up,
// re-armed, ended and freed one at a time, over the same steps the System
// calls use.
#include <memory>
#include <new>

#include "recoder/pipeline/recoder.h"
#include "recoder/pipeline/transcode_handle.h"

namespace {

bool holdsData(uint16_t State) { return State == DATA_HELD || State == DATA_LAST_INPUT; }

}  // namespace

TAVISK_EXPORT int32_t AudioTranscodeInit(TranscodeHandle *H) {
  if (!H)
    return -1;
  // The multiplexer takes its packets from the side's encoder: that side
  // stays for the rest of the conversion.
  if (H->Mux)
    return -1;
  std::unique_ptr<AudioSide> Side;
  try {
    Side = std::make_unique<AudioSide>();
  } catch (const std::bad_alloc &) {
    return -1;
  }
  Side->reset();
  H->Audio = std::move(Side);
  H->Demux.bindAudio(&H->Audio->Elementary);
  return 0;
}

TAVISK_EXPORT int32_t AudioTranscodeInitVal(AudioSide *A) {
  if (!A)
    return -1;
  A->reset();
  return 0;
}

TAVISK_EXPORT int32_t AudioSetTranscodeMethod(AudioStreamInfo *Source, AudioStreamInfo *Target, void *,
                                              AudioSide *A) {
  if (!Source || !Target || !A)
    return -1;
  setAudioMethod(*A, *Source, *Target);
  return 0;
}

TAVISK_EXPORT int32_t AudioTranscodeLastInput(void *, AudioSide *A) {
  if (!A)
    return -1;
  A->DataState = DATA_LAST_INPUT;
  return 0;
}

TAVISK_EXPORT int32_t AudioTranscodeFine(AudioSide *A) {
  if (!A)
    return -1;
  delete A;
  return 0;
}

TAVISK_EXPORT int32_t VideoTranscodeInit(VideoSide **Out) {
  if (!Out)
    return -1;
  VideoSide *V = nullptr;
  try {
    V = new VideoSide;
  } catch (const std::bad_alloc &) {
    return -1;  // the out pointer is left alone
  }
  V->reset();
  *Out = V;
  return 0;
}

TAVISK_EXPORT int32_t VideoTranscodeInitVal(VideoSide *V) {
  if (!V)
    return -1;
  V->reset();
  return 0;
}

TAVISK_EXPORT int32_t VideoSetTranscodeMethod(VideoStreamInfo *Source, VideoStreamInfo *Target, void *,
                                              VideoSide *V) {
  if (!Source || !Target || !V)
    return -1;
  setVideoMethod(*V, *Source, *Target);
  return 0;
}

TAVISK_EXPORT int32_t VideoTranscodeOutput(void *, VideoSide *V) {
  if (!V)
    return -1;
  if (!holdsData(V->DataState))
    return 0;
  // The decoder is sized from the source entry the method bound.
  if (V->DecoderState == STAGE_CLOSED && (!V->pSource || !openVideoDecoder(*V)))
    return -1;
  if (V->EncoderState == STAGE_CLOSED)
    V->EncoderState = STAGE_OPEN;
  return 0;
}

TAVISK_EXPORT int32_t VideoTranscodeLastInput(void *, VideoSide *V) {
  if (!V)
    return -1;
  V->DataState = DATA_LAST_INPUT;
  return 0;
}

TAVISK_EXPORT int32_t VideoTranscodeFine(VideoSide *V) {
  if (!V)
    return -1;
  delete V;
  return 0;
}
