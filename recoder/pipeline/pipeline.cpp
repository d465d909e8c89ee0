// What one SystemTranscodeOutput call does: open the stages, or run one
// normal, draining or flushing step of decode, encode and multiplex.
#include <algorithm>
#include <cmath>

#include "recoder/pipeline/transcode_handle.h"

namespace {

constexpr int32_t kDrainAudioFrames = 300;

bool holdsData(uint16_t State) { return State == DATA_HELD || State == DATA_LAST_INPUT; }

// Seconds per picture by frame_rate_code 1-8.
double pictureSeconds(int32_t Code) {
  static const double Seconds[9] = {1001.0 / 30000, 1001.0 / 24000, 1.0 / 24, 1.0 / 25, 1001.0 / 30000,
                                    1.0 / 30,       1.0 / 50,       1001.0 / 60000, 1.0 / 60};
  return Seconds[Code >= 1 && Code <= 8 ? Code : 0];
}

bool openStages(TranscodeHandle &H) {
  VideoSide &V = *H.Video;
  AudioSide &A = *H.Audio;
  if (H.MuxState == MUX_NONE && H.InputState == INPUT_GIVEN) {
    if (VcdMultiplexer::open(H.MuxSetup, &A.BackEnd, H.Mux) != VCDMUX_OK)
      return false;
    H.MuxState = MUX_OPEN;
    H.Output.pStart = const_cast<uint8_t *>(H.Mux->output());
  }
  if (V.EncoderState == STAGE_CLOSED && holdsData(V.DataState) && V.pTarget && !openVideoEncoder(V))
    return false;
  if (holdsData(A.DataState) && A.pSource) {
    if (A.DecoderState == STAGE_CLOSED && !openAudioDecoder(A))
      return false;
    // The resampler's rings are sized from the encoder's frame ring.
    if (A.EncoderState == STAGE_CLOSED && V.EncoderState == STAGE_OPEN &&
        !openAudioEncoder(A, V.Param.iNumOfFrames))
      return false;
  }
  if (H.MuxState == MUX_OPEN && A.EncoderState == STAGE_OPEN) {
    H.Output.nBytes = static_cast<uint32_t>(H.Mux->writeHeaders());
    H.MuxState = MUX_HEADERS;
  }
  if (H.MuxState == MUX_HEADERS && V.EncoderState == STAGE_OPEN && A.DecoderState == STAGE_OPEN)
    H.RunState = RUN_OPEN;
  return true;
}

// Audio frames to decode in this step: as many as keep the audio clock from
// falling behind the video clock. Both clocks run from their stream's first
// time stamp; with no frame decoded yet, one frame while the video is ahead.
int64_t audioFramesDue(const TranscodeHandle &H) {
  const AudioSide &A = *H.Audio;
  const VideoSide &V = *H.Video;
  if (A.StartOffset > 0)
    return 0;
  const double Rate = A.sourceRate();
  const double Ahead = V.PictureNumber * pictureSeconds(V.pSource ? V.pSource->nFrameRateCode : 4) -
                       double(A.SamplesDecoded) / Rate - A.ClockSkew;
  if (A.LastFrameBytes == 0)
    return Ahead > 0 ? 1 : 0;
  const double FrameSeconds = A.LastFrameBytes / 2.0 / A.channels() / Rate;
  const double N = std::trunc(Ahead / FrameSeconds);
  return N > 0 ? static_cast<int64_t>(std::min(N, double(kDrainAudioFrames))) : 0;
}

// Aligns the audio's start with the video's (silence before late audio,
// early audio dropped) and hands the decoded PCM to the resampler.
void feedAudio(AudioSide &A, int64_t FramesDecoded) {
  const double Rate = A.sourceRate();
  if (A.StartOffset > 0) {
    const int64_t Room = int64_t(A.Silence.size()) / (2 * A.channels());
    const int64_t S = std::min<int64_t>(static_cast<int64_t>(A.StartOffset * Rate), Room);
    feedSilence(A, S);
    A.StartOffset -= S / Rate;
    if (A.StartOffset < 0.01)
      A.StartOffset = 0;
  }
  if (FramesDecoded == 0)
    return;
  int64_t Drop = 0;
  if (A.StartOffset < 0) {
    const int64_t Held = int64_t(A.Pcm.held()) / (2 * A.channels());
    Drop = std::min<int64_t>(static_cast<int64_t>(-A.StartOffset * Rate), Held);
    A.StartOffset += Drop / Rate;
    if (A.StartOffset > -0.01)
      A.StartOffset = 0;
  }
  feedPcm(A, Drop);
}

// Runs the multiplexer on the encoded video waiting, until it hands out a
// run of packs or the video is all packed.
void multiplex(TranscodeHandle &H, int64_t &Progress) {
  VideoSide &V = *H.Video;
  while (V.EncodedBytes > 0) {
    if (!H.MuxBatchSet) {
      H.Mux->setBatch(V.EncodedPictures.data(), V.EncodedPictures.size(), V.Encoded.data(), V.EncodedBytes);
      H.MuxBatchSet = true;
    }
    const size_t Run = H.Mux->packVideo();
    if (H.Mux->batchDone()) {
      V.EncodedBytes = 0;
      H.MuxBatchSet = false;
    }
    if (Run) {
      H.Output.nBytes = static_cast<uint32_t>(Run);
      break;
    }
  }
  if (V.EncodedBytes > 0)
    ++Progress;
}

bool decodeAudio(TranscodeHandle &H, int64_t Due, int32_t Keep, int64_t &Frames) {
  for (Frames = 0; Frames < Due; ++Frames) {
    const FrameResult R = decodeAudioFrame(*H.Audio, Keep);
    if (R == FrameResult::Failed) {
      H.PendingError = H.Video->Decoded;
      return false;
    }
    if (R == FrameResult::NotReady)
      break;
  }
  return true;
}

bool normalStep(TranscodeHandle &H, int64_t &Progress) {
  VideoSide &V = *H.Video;
  AudioSide &A = *H.Audio;
  Progress = 0;
  if (V.EncodedBytes == 0 && H.MuxState >= MUX_HEADERS) {
    int64_t Frames = 0;
    if (!decodeAudio(H, audioFramesDue(H), 1, Frames))
      return false;
    if (decodePicture(V, 1))
      ++Progress;
    // A picture is encoded once the next one is decoded (see VideoSide).
    if (V.Decoded - V.PictureNumber >= 2 && !encodePicture(V, false))
      return false;
    if (V.ErrorPosition >= 0)
      H.PendingError = V.ErrorPosition;
    feedAudio(A, Frames);
    Progress += Frames;
  }
  multiplex(H, Progress);
  return true;
}

bool drainStep(TranscodeHandle &H, int64_t &Progress) {
  VideoSide &V = *H.Video;
  AudioSide &A = *H.Audio;
  Progress = 0;
  if (V.EncodedBytes == 0 && H.MuxState >= MUX_HEADERS) {
    int64_t Frames = 0;
    if (!decodeAudio(H, kDrainAudioFrames, 0, Frames))
      return false;
    const bool Got = decodePicture(V, 0);
    if (Got)
      ++Progress;
    const bool MoreToCome = Got || V.heldPictures() > 0 || V.Repeats > 0;
    if (V.Decoded - V.PictureNumber >= 2) {
      if (!encodePicture(V, false))
        return false;
    } else if (!MoreToCome && V.Decoded > V.PictureNumber && V.EncoderState != ENCODER_LAST_SENT) {
      if (!encodePicture(V, true))
        return false;
      V.EncoderState = ENCODER_LAST_SENT;
      ++Progress;
    }
    if (V.ErrorPosition >= 0)
      H.PendingError = V.ErrorPosition;
    feedAudio(A, Frames);
    Progress += Frames;
  }
  multiplex(H, Progress);
  return true;
}

bool flushStep(TranscodeHandle &H, int64_t &Progress) {
  Progress = 1;
  if (!H.VideoFlushed) {
    H.VideoFlushed = true;
    H.Output.nBytes = static_cast<uint32_t>(H.Mux->flushVideo());
    if (H.Output.nBytes)
      return true;
  }
  bool Finished = false;
  H.Output.nBytes = static_cast<uint32_t>(H.Mux->flushAudio(Finished));
  if (Finished)
    H.MuxState = MUX_FINISHED;
  return true;
}

// Nothing is left to decode, encode or pack: the multiplexer may end.
bool drained(const TranscodeHandle &H) {
  const VideoSide &V = *H.Video;
  const AudioSide &A = *H.Audio;
  return H.Output.nBytes == 0 && V.EncodedBytes == 0 && V.heldPictures() <= 1 && V.Repeats == 0 &&
         V.Decoded == V.PictureNumber && A.DecoderInput.held() == A.InputRead && A.Elementary.held() == 0;
}

}  // namespace

int32_t transcodeOutput(TranscodeHandle &H, TranscodeOutBuffer &Out) {
  if (H.Failed)
    return TRANSCODE_FAILED;
  H.Output.nBytes = 0;
  if (H.RunState == RUN_OPENING) {
    // A source whose last input came before every stage could open (no
    // audio, say) can never be converted.
    if (!openStages(H) || (H.RunState == RUN_OPENING && H.InputState == INPUT_LAST)) {
      H.Failed = true;
      return TRANSCODE_FAILED;
    }
    H.Output.pWrite = H.Output.pStart ? H.Output.pStart + H.Output.nBytes : nullptr;
    Out = H.Output;
    return TRANSCODE_CALL_AGAIN;
  }

  int64_t Progress = 0;
  bool Ok;
  if (H.MuxState == MUX_FLUSHING) {
    Ok = flushStep(H, Progress);
  } else if (H.InputState == INPUT_LAST && H.Video->heldPictures() < 2) {
    Ok = drainStep(H, Progress);
    if (Ok && Progress == 0 && drained(H)) {
      H.MuxState = MUX_FLUSHING;
      H.Audio->BackEnd.finish();
      Ok = flushStep(H, Progress);
    }
  } else {
    Ok = normalStep(H, Progress);
  }
  if (!Ok) {
    H.Failed = true;
    return TRANSCODE_FAILED;
  }
  Out.nBytes = H.Output.nBytes;
  if (H.MuxState == MUX_FINISHED)
    return TRANSCODE_FINISHED;
  if (H.PendingError >= 0)
    return TRANSCODE_DECODE_ERROR;
  if (H.Output.nBytes)
    return TRANSCODE_BYTES;
  if (Progress == 0)
    return H.Video->heldPictures() < 2 ? TRANSCODE_GIVE_INPUT : TRANSCODE_CALL_AGAIN;
  return TRANSCODE_CALL_AGAIN;
}
