/*
 * Turns PCM into Layer II frames that pile up in one linear buffer, which the channel exposes to
 * its reader. The calls build on each other: open creates the encoder context and converter,
 * setParameters fills the context and sets the rates, and makeBuffers sizes the output from the
 * bit rate. After that putSamples converts and codes, while giveBack removes what the report says
 * was sent. Both change the channel's byte count, which is also the write position of the next
 * frame.
 */
#include "codec/psmux/audio_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/outside/maenca/maenca.h"
#include "platform/outside/maencb/maencb.h"

namespace psmux {

static const uint32_t Frequencies[3] = {44100, 48000, 32000};
constexpr uint32_t FrameSamples = 1152;
constexpr uint32_t FrameBytesPerChannel = FrameSamples * 2;

DWORD AudioStream::open(uint32_t CpuFeatures) {
  MmxBuild = (CpuFeatures & CPU_FEATURE_MMX) != 0;
  if (!Context.allocate(MmxBuild ? MAENCA_CONTEXT_SIZE : MAENCB_CONTEXT_SIZE))
    return PSMUX_E_AUDIO_NO_MEMORY;
  if ((MmxBuild ? AENCEntry(Context.data()) : AENCEntry_C(Context.data())) == 0)
    return PSMUX_E_AUDIO_OPEN;
  // Set before the converter is allocated, so close() still shuts the encoder down if that
  // allocation fails.
  Opened = true;
  Converter.reset(new (std::nothrow) SampleRateConverter);
  return Converter ? 0u : DWORD(PSMUX_E_AUDIO_NO_MEMORY);
}

DWORD AudioStream::setParameters(const PsmuxAudioParam &A) {
  if (A.dwFrequencyIndex > 2 || A.dwModeIndex > 3)
    return PSMUX_E_AUDIO_PARAMETERS;
  Frequency = Frequencies[A.dwFrequencyIndex];
  BitRate = A.dwBitRate;
  // The parameter block is the start of the encoder's own context, so these writes configure the
  // encoder directly and need open() to have succeeded.
  MaencParams &P = *reinterpret_cast<MaencParams *>(Context.data());
  P.dwWord5 = 0;
  P.dwWord6 = 0;
  P.dwWord7 = 1;
  P.dwLayer = 2;
  P.dwBitRate = A.dwBitRate;
  P.dwFrequency = Frequency;
  P.dwWord11 = 0;
  P.dwMode = A.dwModeIndex;
  P.fGain = 1.0f;
  std::fill(std::begin(P.dwWord15), std::end(P.dwWord15), 0u);
  if ((MmxBuild ? AENCCheckParameters(Context.data()) : AENCCheckParameters_C(Context.data())) == 0)
    return PSMUX_E_AUDIO_PARAMETERS;
  if (Converter->setUp(MaxFrames, Frequency, 2, 0, 16, false, MmxBuild) != 0)
    return PSMUX_E_AUDIO_CONVERTER;
  return 0;
}

DWORD AudioStream::makeBuffers(uint32_t LatencyMs) {
  // Four times the latency's bytes plus four seconds of stream: 192000 bit/s and 500 ms give 12000
  // * 4 + 48000 * 2 = 144000. The 64-bit arithmetic keeps the products from wrapping.
  const uint64_t Bytes = (uint64_t(LatencyMs) * BitRate / 8000) * 4 + (uint64_t(BitRate) * 2 / 8) * 2;
  if (!LeftBlock.allocate(2368) || !RightBlock.allocate(2368) || !Coded.allocate(size_t(Bytes)))
    return PSMUX_E_AUDIO_NO_MEMORY;
  if (!MmxBuild && (!Left32.allocate(4608) || !Right32.allocate(4608)))
    return PSMUX_E_AUDIO_NO_MEMORY;
  Channel.pBuffer = Channel.pParserBuffer = Coded.data();
  return 0;
}

DWORD AudioStream::encodeFrame() {
  // The encoder writes up to one largest frame: refuse before, not after.
  if (Coded.size() - Channel.dwBytes < MAENC_MAX_FRAME_BYTES)
    return PSMUX_E_AUDIO_OVERFLOW;
  uint8_t *Out = Coded.data() + Channel.dwBytes;
  const int16_t *L = reinterpret_cast<const int16_t *>(LeftBlock.data());
  const int16_t *R = reinterpret_cast<const int16_t *>(RightBlock.data());
  int Written = 0;
  if (MmxBuild) {
    Written = AENCFrameEncode(Context.data(), L, R, 0, Out);
  } else {
    int32_t *L32 = reinterpret_cast<int32_t *>(Left32.data());
    int32_t *R32 = reinterpret_cast<int32_t *>(Right32.data());
    for (uint32_t I = 0; I < FrameSamples; ++I) {
      L32[I] = L[I];
      R32[I] = R[I];
    }
    Written = AENCFrameEncode_C(Context.data(), L32, R32, 0, Out);
  }
  // The return value only tells success. The length comes from the Layer II formula plus the
  // padding bit in the third header byte: 192000 bit/s at 44100 Hz gives 626 or 627 bytes.
  if (Written <= 0)
    return PSMUX_E_AUDIO_OVERFLOW;
  const uint32_t Length = 144 * BitRate / Frequency + ((Out[2] >> 1) & 1);
  Channel.dwBytes += Length;
  Channel.dwPending += Length;
  Channel.dwTotal += Length;
  return 0;
}

DWORD AudioStream::putSamples(const PsmuxAudioData &D) {
  // Only 16-bit PCM with one or two channels is taken; the converter
  // refuses other rates and channel counts and blocks above its maximum.
  if (D.dwSampleCount > MaxFrames || (D.dwSampleCount && !D.pSamples))
    return PSMUX_E_AUDIO_INPUT;
  int16_t *L = reinterpret_cast<int16_t *>(LeftBlock.data());
  int16_t *R = reinterpret_cast<int16_t *>(RightBlock.data());
  // In pieces, coding frames between them, so that the converter's rings
  // never have to drop what a long block up-sampled makes.
  const uint32_t Channels = D.dwChannels;
  uint32_t Done = 0;
  // The body runs once even for zero samples, so an empty last call still reaches the flush below.
  do {
    const uint32_t N = std::min(SampleRateConverter::PieceFrames, D.dwSampleCount - Done);
    if (Converter->put(D.pSamples + size_t(Done) * Channels, N, D.dwSampleRate, Channels) != 0)
      return PSMUX_E_AUDIO_INPUT;
    Done += N;
    // held() counts bytes per channel. The strict comparison keeps back exactly one full frame, so
    // the end of the stream normally still has something to code.
    while (Converter->held() > FrameBytesPerChannel) {
      Converter->read(FrameSamples, L, R);
      if (const DWORD E = encodeFrame())
        return E;
    }
  } while (Done < D.dwSampleCount);
  if (!D.dwLast)
    return 0;
  Converter->flush();
  while (Converter->held() > FrameBytesPerChannel) {
    Converter->read(FrameSamples, L, R);
    if (const DWORD E = encodeFrame())
      return E;
  }
  // At most one frame is left here. Clearing both blocks first replaces the previous frame's
  // samples with silence: 1000 bytes held become 500 samples and 652 zeros.
  if (Converter->held() > 0) {
    std::memset(L, 0, FrameBytesPerChannel);
    std::memset(R, 0, FrameBytesPerChannel);
    Converter->read(Converter->held() / 2, L, R);
    if (const DWORD E = encodeFrame())
      return E;
  }
  Channel.dwEnd = 1;
  Channel.dwFlagsEnd = 1;
  return 0;
}

DWORD AudioStream::giveBack() {
  EsConsumptionReport &R = *Report;
  if (R.dwBytesSent > Channel.dwBytes)
    return PSMUX_E_AUDIO_OVERFLOW;
  // Unsent bytes move to the front, so pBuffer stays fixed; the ranges may overlap, hence memmove.
  std::memmove(Channel.pBuffer, Channel.pBuffer + R.dwBytesSent, Channel.dwBytes - R.dwBytesSent);
  Channel.dwBytes -= R.dwBytesSent;
  // Clearing the report keeps a second call from removing the same bytes again.
  R = {};
  return 0;
}

void AudioStream::close() {
  // The flag makes repeated calls harmless, including the one from the destructor.
  if (Opened) {
    // What the encoder writes while closing is not part of the stream.
    uint8_t Scratch[MAENC_MAX_FRAME_BYTES * 2];
    int Bytes = 0;
    if (MmxBuild)
      AENCClose(Context.data(), Scratch, &Bytes);
    else
      AENCClose_C(Context.data(), Scratch, &Bytes);
    Opened = false;
  }
  Converter.reset();
}

} // namespace psmux
