// MpegAudioDecoderFilter: MPEG-1 audio Layers I and II, as PES packets or as
// bare frames, decoded to 16-bit PCM, one output sample per frame.
#pragma once

#include <atomic>
#include <memory>

#include "codec/madec/madec_core.h"
#include "filters/madecfilt/madecfilt.h"
#include "mvdecfilt/mvdecfilt.h"
#include "platform/dshow/base/base.h"

namespace madecfilt {

extern const AMOVIESETUP_FILTER g_MadecSetup;

// The work buffer the frames are gathered in.
inline constexpr size_t kWorkBytes = 8192;
// The frame-size estimate before a frame has been decoded.
inline constexpr uint32_t kUnknownFrameEstimate = 1750;
// Room the decoder core is given for one frame's PCM (a Layer II stereo
// frame makes 4608 bytes).
inline constexpr LONG kFramePcmRoom = 6400;
inline constexpr LONG kOutputBuffers = 8;

class MpegAudioDecoderFilter final : public CTransformFilter,
                                     public IMadecChannel,
                                     public IDecoderTimeScale,
                                     public ISpecifyPropertyPages {
public:
  static CUnknown *CreateInstance(LPUNKNOWN Outer, HRESULT *Result);
  ~MpegAudioDecoderFilter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;

  // IMadecChannel
  STDMETHODIMP GetChannelMode(int *Mode) override;
  STDMETHODIMP SetChannelMode(int Mode) override;
  STDMETHODIMP GetOutputChannels(int *Count) override;
  // IDecoderTimeScale
  STDMETHODIMP SetTimeScale(int On) override;
  STDMETHODIMP GetTimeScale(int *On) override;
  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID *Pages) override;

  HRESULT CheckInputType(const CMediaType *In) override;
  HRESULT CheckTransform(const CMediaType *In, const CMediaType *Out) override;
  HRESULT GetMediaType(int Position, CMediaType *Type) override;
  HRESULT SetMediaType(PIN_DIRECTION Direction, const CMediaType *Type) override;
  HRESULT DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT EndOfStream() override;
  HRESULT EndFlush() override;
  HRESULT Receive(IMediaSample *Sample) override;
  HRESULT Transform(IMediaSample *, IMediaSample *) override { return E_UNEXPECTED; }

  const AMOVIESETUP_FILTER *GetSetupData() override { return &g_MadecSetup; }

  // What tests look at.
  REFERENCE_TIME frameDuration() const { return m_FrameDuration; }
  bool hasInputFormat() const { return m_HaveFormat; }

private:
  explicit MpegAudioDecoderFilter(LPUNKNOWN Outer);

  // Streaming steps (madec_receive.cpp).
  void emptyWorkBuffer();
  HRESULT takeFrameBytes(IMediaSample *Sample, const BYTE *&Data, size_t &Size);
  bool takeTimestamps(IMediaSample *Sample, const BYTE *Data, size_t Size);
  HRESULT decodeHeldFrames(bool &Aborted);
  HRESULT deliverFrame(IMediaSample *Out, const AudioFrameDesc &Desc);
  void applyChannelMode(BYTE *Pcm, size_t Bytes);
  REFERENCE_TIME scaled(REFERENCE_TIME Time);
  void abortStream();

  // The input's wave format, kept from the connection that brought one.
  bool m_HaveFormat = false;
  MPEG1WAVEFORMAT m_Format{};
  bool m_Payload = true;  // samples hold bare frames (else PES packets)
  bool m_Mpeg2 = false;   // connected as MPEG-2 audio

  // Output form, set when the output connects.
  REFERENCE_TIME m_FrameDuration = 0;
  uint32_t m_PcmBytesPerFrame = 0;
  std::atomic<int> m_OutputChannels{0};

  // Streaming state: used only under the receive lock, or with both locks
  // held (start, stop, flush).
  uint8_t m_Work[kWorkBytes];
  size_t m_WorkStart = 0, m_WorkEnd = 0;
  uint32_t m_Estimate = kUnknownFrameEstimate;
  REFERENCE_TIME m_Base = 0, m_Offset = 0;
  bool m_Resync = true;
  bool m_HeaderCheck = false;
  std::unique_ptr<AudioDecoderState> m_Decoder;
  AudioHeader m_Header{};
  int m_StartCount = 0;

  // The channel mode and time-scale flag: the application's thread sets
  // them while frames flow; each frame reads them once.
  CCritSec m_csChannel;
  int m_ChannelMode = 0;
  int m_TimeScale = 0;
};

}  // namespace madecfilt
