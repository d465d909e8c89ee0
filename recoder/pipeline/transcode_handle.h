// The state of one conversion: the audio and video sides, the demultiplexer,
// the multiplexer and the state words that order the calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/outside/madec2/madec2.h"
#include "platform/outside/maenca/maenc_context.h"
#include "platform/outside/mvencx/mvencx.h"
#include "recoder/decoder/mpeg3dec.h"
#include "recoder/decoder/decoder_wrapper.h"
#include "recoder/pipeline/recoder.h"
#include "recoder/transcoder/audio_resampler.h"
#include "recoder/transcoder/byte_queue.h"
#include "recoder/transcoder/demuxer.h"
#include "recoder/transcoder/vcd_mux.h"

// State words of a stage and of the handle.
enum : uint16_t {
  STAGE_CLOSED = 16,
  STAGE_OPEN = 32,
  ENCODER_LAST_SENT = 49,  // the last picture went through the last-encode call
};
enum : uint16_t { RUN_OPEN = 16, RUN_OPENING = 32 };
enum : uint16_t { INPUT_NONE = 48, INPUT_LAST = 64, INPUT_GIVEN = 80 };
enum : uint16_t { MUX_NONE = 16, MUX_OPEN = 17, MUX_HEADERS = 32, MUX_FLUSHING = 64, MUX_FINISHED = 80 };

// The audio encoder behind the multiplexer: takes 1152 samples a channel
// from the resampler's rings, encodes them and stages the frames until the
// multiplexer asks for a packet's worth.
class AudioBackEnd final : public AudioPacketSource {
public:
  static constexpr size_t kStagingBytes = 8192;
  static constexpr size_t kFrameOutBytes = 1760;

  int32_t open(int32_t SourceRate, int32_t Channels, int32_t RingExponent, const AudioStreamInfo &Params);
  void close();
  bool isOpen() const { return Open; }
  // At the end of the source: pushes the resampler's last samples out and
  // completes the last frame with silence, so no decoded sound is lost.
  void finish();
  AudioResampler &resampler() { return *Resampler; }
  int32_t channels() const { return Resampler ? Resampler->channels() : 0; }

  size_t take(uint8_t *Out, size_t Want) override;
  uint64_t framesEncoded() const override { return Frames; }

private:
  bool encodeFrame();

  bool Open = false;
  std::unique_ptr<AudioResampler> Resampler;
  std::vector<uint8_t> Context;  // the audio encoder's
  std::vector<uint8_t> Staging;
  size_t Staged = 0;
  std::vector<int16_t> Left, Right;
  std::vector<uint8_t> FrameOut;
  uint64_t Frames = 0;
};

struct AudioSide {
  static constexpr size_t kQueueBytes = 131072;
  static constexpr size_t kSilenceBytes = 192000;
  // The smallest frame the decoder is asked for, in bits.
  static constexpr uint32_t kMinFrameBits = 1736;

  AudioStreamInfo *pSource = nullptr;
  AudioStreamInfo *pTarget = nullptr;
  AudioStreamInfo EncoderParams{};
  ByteQueue Elementary{kQueueBytes};
  ByteQueue DecoderInput{kQueueBytes};
  ByteQueue Pcm{kQueueBytes};
  std::vector<uint8_t> Silence = std::vector<uint8_t>(kSilenceBytes, 0);
  uint16_t DataState = DATA_RESET;
  uint16_t DecoderState = STAGE_CLOSED;
  uint16_t EncoderState = STAGE_CLOSED;
  int32_t ProcessorLevel = -1;
  int32_t ErrorMark = 0;  // -1 after a decode failure
  // Seconds by which the audio starts after the video; silence inserted or
  // audio dropped brings it to 0.
  double StartOffset = 0;
  // The same difference of the first time stamps, fixed: the two clocks' origin.
  double ClockSkew = 0;
  std::unique_ptr<Madec2DecoderState> Decoder;
  Madec2StreamBlock Stream{};
  Madec2Call Call{};
  size_t InputRead = 0;  // bytes of DecoderInput the decoder has consumed
  uint64_t SamplesDecoded = 0;
  uint32_t LastFrameBytes = 0;
  AudioBackEnd BackEnd;

  ~AudioSide();
  void reset();
  int32_t channels() const;
  int32_t sourceRate() const;
};

struct VideoSide final : VideoPayloadSink {
  static constexpr size_t kEncodedBytes = 1048576;

  VideoStreamInfo *pSource = nullptr;
  VideoStreamInfo *pTarget = nullptr;
  std::vector<uint8_t> Encoded = std::vector<uint8_t>(kEncodedBytes);
  size_t EncodedBytes = 0;  // waiting for the multiplexer
  std::vector<MuxPicture> EncodedPictures;
  uint16_t DataState = DATA_RESET;
  uint16_t DecoderState = STAGE_CLOSED;
  uint16_t EncoderState = STAGE_CLOSED;
  int32_t ProcessorLevel = -1;
  std::unique_ptr<DecoderWrapper> Wrapper;
  DecodeFrameDesc Desc{};
  MvencxParam Param{};  // the encoder's parameter record
  HMVENC Encoder = nullptr;
  // Pictures encoded, and pictures decoded into the frame ring. One decoded
  // picture waits for the next before it is encoded: only then is it known
  // whether it is the last, which must go through the last-encode call to
  // bring out the pictures the encoder holds back.
  int32_t PictureNumber = 0;
  int32_t Decoded = 0;
  int32_t ErrorPosition = -1;  // output picture of the last decode error, -1 none
  // Decode-error hiding: pictures still to be replaced by the remembered one.
  int32_t Repeats = 0;
  int32_t RememberedSlot = -1;
  bool AfterError = false;

  ~VideoSide() override;
  bool append(const uint8_t *Bytes, size_t N) override { return Wrapper && Wrapper->append(Bytes, N); }
  void reset();
  int32_t heldPictures() const { return Wrapper ? Wrapper->held() : 0; }
};

struct TranscodeHandle {
  std::unique_ptr<AudioSide> Audio = std::make_unique<AudioSide>();
  std::unique_ptr<VideoSide> Video = std::make_unique<VideoSide>();
  ProgramStreamDemuxer Demux{Video.get(), &Audio->Elementary};
  TranscodeInBuffer *pCurrentInput = nullptr;
  uint16_t RunState = RUN_OPENING;
  uint16_t InputState = INPUT_NONE;
  uint16_t MuxState = MUX_NONE;
  TranscodeOutBuffer Output{};
  VcdMultiplexer::Setup MuxSetup;
  std::unique_ptr<VcdMultiplexer> Mux;
  bool MuxBatchSet = false;
  bool VideoFlushed = false;
  bool Failed = false;       // a stage failed: the handle can only be closed
  int32_t PendingError = -1; // output picture of a decode error not yet reported, -1 none
};

// Processor level of a side from the feature word: 3 with the integer SSE
// instructions, 1 with MMX, else 0.
int32_t probeProcessorLevel();

// Video side (video_side.cpp).
void setVideoMethod(VideoSide &V, VideoStreamInfo &Source, VideoStreamInfo &Target);
bool openVideoDecoder(VideoSide &V);
bool openVideoEncoder(VideoSide &V);
// One picture into the frame ring slot after the last decoded one; Keep is
// the number of complete pictures to leave waiting. True when one came.
bool decodePicture(VideoSide &V, int32_t Keep);
// Encodes the oldest decoded picture not yet encoded (Last: through the
// last-encode call) into the encoded buffer. False on an encoder error.
bool encodePicture(VideoSide &V, bool Last);
void closeVideo(VideoSide &V);

// Audio side (audio_side.cpp).
void setAudioMethod(AudioSide &A, AudioStreamInfo &Source, AudioStreamInfo &Target);
bool openAudioDecoder(AudioSide &A);
bool openAudioEncoder(AudioSide &A, int32_t FrameRingSize);
enum class FrameResult { Decoded, NotReady, Failed };
FrameResult decodeAudioFrame(AudioSide &A, int32_t Keep);
// Feeds Frames of zero samples to the resampler.
void feedSilence(AudioSide &A, int64_t Frames);
// Feeds the decoded PCM, less Drop frames from its start, and empties it.
void feedPcm(AudioSide &A, int64_t Drop);
void closeAudio(AudioSide &A);

// Pipeline (pipeline.cpp).
int32_t transcodeOutput(TranscodeHandle &H, TranscodeOutBuffer &Out);
