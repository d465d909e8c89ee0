// The audio half of the pipeline: the outside decoder, the resampler and the
// outside Layer II encoder that the multiplexer draws its packets from.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/outside/maenca/maenca.h"
#include "recoder/pipeline/transcode_handle.h"

namespace {

constexpr int32_t kTargetRate = 44100;
constexpr int32_t kResamplerMaxFrames = 192000;
constexpr size_t kFrameSamples = 1152;
// 1152 sample frames of two 16-bit channels: 4608 bytes.
constexpr size_t kMaxFramePcmBytes = kFrameSamples * 2 * 2;
// The resampler's rings hold at least this exponent's bytes: decoded audio
// can run several seconds ahead of what the multiplexer has taken (the
// opening silence alone may be a second), and a ring that overflows would
// drop samples.
constexpr int32_t kMinRingExponent = 22;

int32_t rateOfIndex(int32_t Index) { return Index == 1 ? 48000 : Index == 2 ? 32000 : 44100; }

}  // namespace

// Without a source the index is taken as 1, which gives 48000.
int32_t AudioSide::sourceRate() const { return rateOfIndex(pSource ? pSource->nFrequencyIndex : 1); }

// Once the back end is open its own count wins, so that feedSilence and feedPcm cut frames the way
// the resampler was opened. Before that, source mode 3 means one channel and any other mode, or no
// source, means two.
int32_t AudioSide::channels() const {
  if (BackEnd.isOpen())
    return BackEnd.channels();
  return pSource && pSource->nMode == 3 ? 1 : 2;
}

// Keeps pointers to Source and Target, so both must outlive their use through A. The processor is
// probed only while the level is negative, which reset() brings about again.
void setAudioMethod(AudioSide &A, AudioStreamInfo &Source, AudioStreamInfo &Target) {
  if (A.ProcessorLevel < 0)
    A.ProcessorLevel = probeProcessorLevel();
  A.pSource = &Source;
  A.pTarget = &Target;
  // The method is fixed: Layer II, 44100 Hz, 224000 bit/s.
  A.EncoderParams = AudioStreamInfo{};
  A.EncoderParams.nStreamId = 0xC0;
  A.EncoderParams.nLayer = 2;
  A.EncoderParams.nFrequencyIndex = 0;
  A.EncoderParams.nMode = 2;
  A.EncoderParams.dBitRate = 224000.0;
}

bool openAudioDecoder(AudioSide &A) {
  A.Decoder = std::make_unique<Madec2DecoderState>();
  std::memset(A.Decoder.get(), 0, sizeof *A.Decoder);
  A.Stream = Madec2StreamBlock{};
  A.Call = Madec2Call{};
  A.InputRead = 0;
  CorvaneMPEGAudioDecode2Init(A.Decoder.get(), &A.Stream);
  A.DecoderState = STAGE_OPEN;
  return true;
}

// The ring exponent grows with FrameRingSize: 1000 gives log2(6000000) = 22.5, cut to 22, plus 1 =
// 23, while 100 gives 20 and is raised to 22. The inner max keeps the logarithm away from zero.
bool openAudioEncoder(AudioSide &A, int32_t FrameRingSize) {
  const int32_t Exponent =
      std::max(kMinRingExponent, static_cast<int32_t>(std::log2(double(std::max(FrameRingSize, 1)) * 6000)) + 1);
  // The source's own rate: a 44.1 or 32 kHz source keeps its speed and pitch.
  if (A.BackEnd.open(A.sourceRate(), A.channels(), Exponent, A.EncoderParams) != 0)
    return false;
  A.EncoderState = STAGE_OPEN;
  return true;
}

// Decodes at most one frame from DecoderInput into Pcm. Keep is the number of minimum-size frames
// that must be there beyond the one to decode; with Keep 0 there is no such reserve, and input too
// short for a frame is thrown away.
FrameResult decodeAudioFrame(AudioSide &A, int32_t Keep) {
  // Elementary moves over whole or not at all; if it does not fit, it waits for a later call.
  if (A.Elementary.held() && A.Elementary.held() <= A.DecoderInput.room()) {
    A.DecoderInput.append(A.Elementary.data(), A.Elementary.held());
    A.Elementary.reset();
  }
  const size_t Unread = A.DecoderInput.held() - A.InputRead;
  // Drops the bytes already read, or with Keep 0 the unread tail as well. InputRead must return to
  // 0 with them, as it is an index into DecoderInput.
  auto notReady = [&] {
    if (Keep)
      A.DecoderInput.discardFront(A.InputRead);
    else
      A.DecoderInput.reset();
    A.InputRead = 0;
    return FrameResult::NotReady;
  };
  if (Unread * 8 < size_t(Keep + 1) * AudioSide::kMinFrameBits)
    return notReady();
  // The decoded queue is bounded: a frame is decoded only when its PCM fits.
  if (A.Pcm.room() < kMaxFramePcmBytes)
    return FrameResult::NotReady;

  int16_t Pcm[kMaxFramePcmBytes / 2];
  A.Call.pInput = A.DecoderInput.data() + A.InputRead;
  A.Call.pOutput = Pcm;
  A.Call.dwOutBytes = 0;
  A.Call.dwError = 0;
  A.Call.dwBitOffset = 0;
  A.Call.dwMinFrameBits = AudioSide::kMinFrameBits;
  // The byte count is capped before the multiplication so that the number of bits fits 32 bits.
  A.Call.dwInputBits = static_cast<uint32_t>(std::min<size_t>(Unread, UINT32_MAX / 8) * 8);
  CorvaneMPEGAudioDecode2(&A.Call, A.Decoder.get(), &A.Stream);
  if (A.Call.dwError) {
    A.ErrorMark = -1;
    return FrameResult::Failed;
  }
  // The decoder moves pInput forward; the distance from the buffer's start is the new read index.
  // After an error this line is not reached and InputRead keeps its value.
  A.InputRead = static_cast<size_t>(A.Call.pInput - A.DecoderInput.data());
  if (A.Call.dwOutBytes == 0)
    return notReady();
  const uint32_t Channels = std::max<uint32_t>(A.Decoder->dwChannels, 1);
  A.Pcm.append(reinterpret_cast<const uint8_t *>(Pcm), A.Call.dwOutBytes);
  A.LastFrameBytes = A.Call.dwOutBytes;
  // Counts samples per channel: 4608 bytes in stereo add 4608 / 2 / 2 = 1152.
  A.SamplesDecoded += A.Call.dwOutBytes / 2 / Channels;
  return FrameResult::Decoded;
}

// Sends Frames frames from the Silence block, reusing its start for every piece. The block must
// hold at least one frame, or the loop would make no progress.
void feedSilence(AudioSide &A, int64_t Frames) {
  const int64_t FrameBytes = 2 * A.channels();
  while (Frames > 0) {
    const int64_t N = std::min<int64_t>({Frames, int64_t(A.Silence.size()) / FrameBytes,
                                         AudioResampler::kMaxFramesPerCall});
    A.BackEnd.resampler().process(A.Silence.data(), static_cast<int32_t>(N));
    Frames -= N;
  }
}

// Hands the queued PCM to the resampler without its first Drop frames, then empties the queue.
// With 5000 frames held and a Drop of 1152, 3848 are fed; a Drop beyond what is held discards
// everything, and the excess is not carried over to the next call.
void feedPcm(AudioSide &A, int64_t Drop) {
  const int64_t FrameBytes = 2 * A.channels();
  const int64_t Frames = int64_t(A.Pcm.held()) / FrameBytes;
  for (int64_t At = std::min(Drop, Frames); At < Frames;) {
    const int64_t N = std::min<int64_t>(Frames - At, AudioResampler::kMaxFramesPerCall);
    A.BackEnd.resampler().process(A.Pcm.data() + At * FrameBytes, static_cast<int32_t>(N));
    At += N;
  }
  A.Pcm.reset();
}

// May be called repeatedly, as reset() and the destructor do: the back end checks its own Open
// flag, and the decoder's exit call runs only while its state exists, before that memory is freed.
void closeAudio(AudioSide &A) {
  A.BackEnd.close();
  A.EncoderState = STAGE_CLOSED;
  if (A.Decoder)
    CorvaneMPEGAudioDecode2Exit(A.Decoder.get());
  A.Decoder.reset();
  A.DecoderState = STAGE_CLOSED;
}

AudioSide::~AudioSide() { closeAudio(*this); }

void AudioSide::reset() {
  closeAudio(*this);
  Elementary.reset();
  DecoderInput.reset();
  Pcm.reset();
  InputRead = 0;
  DataState = DATA_RESET;
  ProcessorLevel = -1;
  SamplesDecoded = 0;
  LastFrameBytes = 0;
  ErrorMark = 0;
}

// --- The encoder behind the multiplexer ---

int32_t AudioBackEnd::open(int32_t SourceRate, int32_t Channels, int32_t RingExponent,
                           const AudioStreamInfo &Params) {
  // Releases an encoder left from an earlier open before its context is overwritten.
  close();
  const int32_t Status =
      AudioResampler::open(kResamplerMaxFrames, SourceRate, kTargetRate, Channels, 16, RingExponent, Resampler);
  if (Status != RESAMPLE_OK)
    return Status;
  Context.assign(MAENCA_CONTEXT_SIZE, 0);
  if (!AENCEntry(Context.data()))
    return 65539;
  MaencParams P{};
  // Starts from what AENCEntry left in the context, so fields not assigned below keep those
  // values. The block must be copied back before AENCCheckParameters looks at the context.
  std::memcpy(&P, Context.data(), sizeof P);
  P.dwWord5 = P.dwWord6 = P.dwWord7 = 0;
  P.dwLayer = Params.nLayer == 3 ? 1 : 2;
  P.dwBitRate = static_cast<uint32_t>(Params.dBitRate);
  P.dwFrequency = static_cast<uint32_t>(rateOfIndex(Params.nFrequencyIndex));
  P.dwWord11 = 0;
  P.dwMode = static_cast<uint32_t>(Params.nMode);
  P.fGain = 1.0f;
  std::memset(P.dwWord15, 0, sizeof P.dwWord15);
  std::memcpy(Context.data(), &P, sizeof P);
  Open = true;  // from here on close() releases the encoder
  if (!AENCCheckParameters(Context.data()))
    return 65539;
  Staging.assign(kStagingBytes, 0);
  Staged = 0;
  Left.assign(kFrameSamples, 0);
  Right.assign(kFrameSamples, 0);
  FrameOut.assign(kFrameOutBytes, 0);
  Frames = 0;
  return 0;
}

// Whatever AENCClose writes goes into Discard and never reaches Staging. The resampler is released
// even when Open is false, which covers an open() that failed halfway.
void AudioBackEnd::close() {
  if (Open) {
    int Bytes = 0;
    std::vector<uint8_t> Discard(kFrameOutBytes * 4);
    AENCClose(Context.data(), Discard.data(), &Bytes);
  }
  Open = false;
  Resampler.reset();
}

// Pushes the resampler's tail out with zeros, then fills the last frame with silence so that
// encodeFrame() can use it. With 5000 bytes held per ring, 5000 % 2304 = 392, so 1912 are added to
// make three frames. Both rings get the same padding, so they must be equally full. Encoding is
// left to later take() calls.
void AudioBackEnd::finish() {
  if (!Open)
    return;
  const std::vector<int16_t> Zeros(size_t(std::max(Resampler->tailFrames(), 1)) * 2, 0);
  Resampler->process(Zeros.data(), Resampler->tailFrames());
  const size_t FrameBytes = kFrameSamples * 2;
  const size_t Partial = Resampler->left().held() % FrameBytes;
  if (Partial == 0)
    return;
  const std::vector<uint8_t> Pad(FrameBytes - Partial, 0);
  Resampler->left().write(Pad.data(), Pad.size());
  Resampler->right().write(Pad.data(), Pad.size());
}

// Moves one frame of 1152 samples per channel through the encoder into Staging. False means that
// nothing was staged.
bool AudioBackEnd::encodeFrame() {
  const size_t Bytes = kFrameSamples * 2;
  if (!Open || Resampler->left().held() < Bytes || Resampler->right().held() < Bytes)
    return false;
  Resampler->left().read(Left.data(), Bytes);
  Resampler->right().read(Right.data(), Bytes);
  const int N = AENCFrameEncode(Context.data(), Left.data(), Right.data(), 0, FrameOut.data());
  if (N <= 0 || size_t(N) > FrameOut.size() || Staged + size_t(N) > Staging.size())
    return false;
  std::memcpy(Staging.data() + Staged, FrameOut.data(), size_t(N));
  Staged += size_t(N);
  ++Frames;  // counted as encoded once staged: the multiplexer's time stamps rely on it
  return true;
}

// Encodes on demand until Want bytes are staged. If no further frame can be staged, it returns the
// shorter remainder and empties Staging. Otherwise the surplus moves to the front: with 700-byte
// frames and a Want of 2000, three frames make 2100 and 100 stay for the next call.
size_t AudioBackEnd::take(uint8_t *Out, size_t Want) {
  while (Staged < Want)
    if (!encodeFrame()) {
      const size_t N = Staged;
      std::memcpy(Out, Staging.data(), N);
      Staged = 0;
      return N;
    }
  std::memcpy(Out, Staging.data(), Want);
  std::memmove(Staging.data(), Staging.data() + Want, Staged - Want);
  Staged -= Want;
  return Want;
}
