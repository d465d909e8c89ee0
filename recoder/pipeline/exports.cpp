// The exported calls of the transcoder library, in the order callers make them.
#include <new>

#include "recoder/pipeline/recoder.h"
#include "recoder/pipeline/transcode_handle.h"
#include "recoder/transcoder/stream_headers.h"

namespace {

template <typename Entry, size_t N>
Entry *selected(Entry *const (&Table)[N], int32_t Index) {
  return Index >= 0 && size_t(Index) < N ? Table[Index] : nullptr;
}

// The demultiplexer's view of what the sides hold becomes theirs.
int32_t demultiplex(TranscodeHandle &H, SystemStreamInfo &Info, TranscodeInBuffer &Block) {
  H.pCurrentInput = &Block;
  const int32_t R = H.Demux.demultiplex(Info, Block);
  if (H.Demux.videoState() != DATA_RESET)
    H.Video->DataState = H.Demux.videoState();
  if (H.Demux.audioState() != DATA_RESET)
    H.Audio->DataState = H.Demux.audioState();
  return R;
}

// Binds the selected source video and opens the decoder in front of the
// frame ring. A picture that does not scale to the ring's slots is refused
// here, before anything is decoded.
int32_t openVideoInput(TranscodeHandle &H, SystemStreamInfo &Info) {
  VideoSide &V = *H.Video;
  if (V.DecoderState == STAGE_OPEN)
    return 0;
  VideoStreamInfo *Source = selected(Info.pVideo, Info.nSelectedVideo);
  if (!Source || !V.pTarget)
    return -1;
  V.pSource = Source;
  const RingPicture Ring = ringPictureFor(Source->nCodedWidth, Source->nCodedHeight);
  if (Ring.nOutputCode == 0 || Ring.nWidth != V.pTarget->nCodedWidth || Ring.nHeight != V.pTarget->nCodedHeight)
    return DEMUX_PARSE_FAILURE;
  return openVideoDecoder(V) ? 0 : -1;
}

}  // namespace

TAVISK_EXPORT int32_t TranscoderGetVersion(int32_t *Version) {
  if (!Version)
    return -1;
  *Version = kTranscoderVersion;
  return 1;
}

TAVISK_EXPORT int32_t SystemTranscodeInit(TranscodeHandle **Out) {
  if (!Out)
    return -1;
  TranscodeHandle *H = nullptr;
  try {
    H = new TranscodeHandle;
  } catch (const std::bad_alloc &) {
    return -1;  // the out pointer is left alone
  }
  SystemTranscodeInitVal(H);
  *Out = H;
  return 0;
}

TAVISK_EXPORT int32_t SystemTranscodeInitVal(TranscodeHandle *H) {
  if (!H)
    return -1;
  H->Demux.rearm();
  H->Video->reset();
  H->Audio->reset();
  return 0;
}

TAVISK_EXPORT int32_t SystemGetInfo(SystemStreamInfo *Info, TranscodeInBuffer *Block, TranscodeHandle *H) {
  if (!Info || !Block || !H)
    return -1;
  return demultiplex(*H, *Info, *Block);
}

TAVISK_EXPORT int32_t SystemSetTranscodeMethod(SystemStreamInfo *Source, TranscodeTarget *Target,
                                               TranscodeOptions *Options, TranscodeHandle *H) {
  if (!Source || !Target || !H)
    return -1;
  VideoStreamInfo *VideoSource = selected(Source->pVideo, Source->nSelectedVideo);
  VideoStreamInfo *VideoTarget = selected(Target->pVideo, Target->nSelectedVideo);
  AudioStreamInfo *AudioSource = selected(Source->pAudio, Source->nSelectedAudio);
  AudioStreamInfo *AudioTarget = selected(Target->pAudio, Target->nSelectedAudio);
  if (!VideoSource || !VideoTarget || !AudioSource || !AudioTarget)
    return -1;
  setVideoMethod(*H->Video, *VideoSource, *VideoTarget);
  H->MuxSetup = VcdMultiplexer::Setup{};
  H->MuxSetup.nFrameRateCode = H->Video->Param.iFrameRateCode;
  setAudioMethod(*H->Audio, *AudioSource, *AudioTarget);
  H->MuxSetup.dAudioRate = H->Audio->EncoderParams.dBitRate;
  H->MuxSetup.nAudioLayer = H->Audio->EncoderParams.nLayer;
  H->MuxSetup.nFrequencyIndex = H->Audio->EncoderParams.nFrequencyIndex;
  // A first time stamp never seen counts as starting with the other stream.
  H->Audio->StartOffset = H->Audio->ClockSkew = audioStartOffsetSeconds(*VideoSource, *AudioSource);
  return 0;
}

TAVISK_EXPORT int32_t SystemTranscodeInput(TranscodeInBuffer *Block, SystemStreamInfo *Info, TranscodeHandle *H) {
  if (!Block || !Info || !H)
    return -1;
  if (const int32_t R = openVideoInput(*H, *Info))
    return R;
  const uint32_t Given = Block->nBytesLeft;
  if (Given) {
    // Set before the result is known: bytes were taken either way, and the
    // pipeline opens only once input was given.
    H->InputState = INPUT_GIVEN;
    if (const int32_t R = demultiplex(*H, *Info, *Block))
      return R;
  }
  DecoderWrapper &W = *H->Video->Wrapper;
  W.compact();
  return W.room() < Given ? 1 : 0;
}

TAVISK_EXPORT int32_t SystemTranscodeLastInput(TranscodeInBuffer *Block, SystemStreamInfo *Info,
                                               TranscodeHandle *H) {
  if (!H)
    return -1;
  H->InputState = INPUT_LAST;
  if (Block && Info && Block->nBytesLeft && openVideoInput(*H, *Info) == 0)
    demultiplex(*H, *Info, *Block);
  // Program streams often stop without a sequence end code; without one the
  // decoder would keep the last reference picture to itself.
  if (H->Video->Wrapper)
    H->Video->Wrapper->endStream();
  H->Video->DataState = H->Audio->DataState = DATA_LAST_INPUT;
  return 0;
}

TAVISK_EXPORT int32_t SystemTranscodeOutput(TranscodeOutBuffer *Out, TranscodeHandle *H) {
  if (!Out || !H)
    return -1;
  return transcodeOutput(*H, *Out);
}

TAVISK_EXPORT int32_t SystemSceneChangeInfo(uint32_t **Entries, uint32_t *PackBytes, TranscodeHandle *H) {
  if (!H || !H->Mux)
    return 0;
  const std::vector<uint32_t> &Scenes = H->Mux->sceneChanges();
  if (!Scenes.empty()) {
    if (Entries)
      *Entries = const_cast<uint32_t *>(Scenes.data());
    if (PackBytes)
      *PackBytes = kTranscodePackBytes;
  }
  return static_cast<int32_t>(Scenes.size());
}

TAVISK_EXPORT int32_t SystemGetErrorInfo(int32_t *Category, int32_t *Position, TranscodeHandle *H) {
  if (!H)
    return -1;
  int32_t Written = 0;
  if (H->PendingError >= 0) {
    const int32_t Which = H->Video->ErrorPosition >= 0 ? TEC_VIDEO_DECODE
                          : H->Audio->ErrorMark != 0   ? TEC_AUDIO_DECODE
                                                       : 0;
    if (Position)
      *Position = H->PendingError;
    if (Which && Category) {
      *Category = Which;
      Written = 1;
    }
  }
  H->PendingError = -1;
  H->Video->ErrorPosition = -1;
  H->Audio->ErrorMark = 0;
  return Written;
}

TAVISK_EXPORT int32_t SystemTranscodeExit(TranscodeHandle *H) {
  if (!H)
    return -1;
  closeVideo(*H->Video);
  closeAudio(*H->Audio);
  delete H;
  return 0;
}

TAVISK_EXPORT int32_t SystemTranscodeFine() { return 0; }

// Calls of the maker's interface that have nothing to do here.
TAVISK_EXPORT int32_t AudioGetInfo() { return 0; }
TAVISK_EXPORT int32_t AudioTranscodeExit() { return 0; }
TAVISK_EXPORT int32_t AudioTranscodeInput() { return 0; }
TAVISK_EXPORT int32_t AudioTranscodeOutput() { return 0; }
TAVISK_EXPORT int32_t VideoGetInfo() { return 0; }
TAVISK_EXPORT int32_t VideoSceneChangeInfo() { return 0; }
TAVISK_EXPORT int32_t VideoTranscodeExit() { return 0; }
TAVISK_EXPORT int32_t VideoTranscodeInput() { return 0; }
