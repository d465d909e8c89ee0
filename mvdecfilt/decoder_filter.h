// CMpegVideoDecoder: MPEG-1 and MPEG-2 elementary video in, YUY2 or RGB
// pictures out. A transform filter whose Receive drives the decoder core
// itself: the input is a byte stream without picture boundaries, so one
// input sample can give no picture or several, and each picture is
// converted straight into a sample of the output pin's allocator.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "mvdecfilt/core_wrapper.h"
#include "mvdecfilt/mvdecfilt.h"
#include "mvdecfilt/output_types.h"
#include "mvdecfilt/sequence_header.h"
#include "mvdecfilt/stamps.h"
#include "platform/dshow/base/base.h"

namespace mvdecfilt {

// Whether a sequence header that starts a sequence comes in [P, End) before
// the next picture start code; its size in W and H (the last, if several).
bool sequenceSizeBeforePicture(const uint8_t *P, const uint8_t *End, int32_t &W, int32_t &H);

// A time long before 0: where the stamps start after a reset.
constexpr int64_t kLongBefore = -36028797018963967LL;
// The remaining play time when the upstream cannot tell it.
constexpr int64_t kUnknownRemaining = 0x7FFFFFFFFFFFFFFFLL;

class CMpegVideoDecoder final : public CTransformFilter,
                                public IMpegProp,
                                public ISpecifyPropertyPages,
                                public IDecoderTimeScale {
public:
  static CUnknown *CreateInstance(LPUNKNOWN Outer, HRESULT *Result);
  explicit CMpegVideoDecoder(LPUNKNOWN Outer);
  ~CMpegVideoDecoder() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;

  // Negotiation.
  HRESULT CheckInputType(const CMediaType *In) override;
  HRESULT CheckTransform(const CMediaType *In, const CMediaType *Out) override;
  HRESULT DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) override;
  HRESULT GetMediaType(int Position, CMediaType *Type) override;
  HRESULT SetMediaType(PIN_DIRECTION Direction, const CMediaType *Type) override;
  // Never called: Receive delivers its own samples.
  HRESULT Transform(IMediaSample *, IMediaSample *) override { return E_UNEXPECTED; }

  // Streaming.
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT AlterQuality(Quality Q) override;
  HRESULT Receive(IMediaSample *Sample) override;
  HRESULT EndOfStream() override;
  HRESULT EndFlush() override;

  // IMpegProp
  STDMETHODIMP getProperty(int Id, int *Value) override;
  STDMETHODIMP putProperty(int Id, int Value) override;
  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID *Pages) override;
  // IDecoderTimeScale
  STDMETHODIMP SetTimeScale(int On) override;
  STDMETHODIMP GetTimeScale(int *On) override;

  // What tests look at.
  const SequenceHeaderInfo &sequenceInfo() const { return Sequence; }
  bool isMpeg2() const { return IsMpeg2; }
  const DecodeFrameDesc &frameDesc() const { return Desc; }
  uint32_t bufferCapacity() { return Core.buffer().capacity(); }
  uint32_t latenessBudget() const { return Lateness; }
  int64_t remainingPlayTime() const { return Remaining; }

  // The most decode calls one Receive makes before it gives up with 2.
  static constexpr int kMaxDecodesPerReceive = 65536;

private:
  void setOutputFormat(const CMediaType &Type);
  PictureFormat picture() const;

  // The streaming path (streaming.cpp).
  HRESULT appendInput(IMediaSample *Sample);
  HRESULT decodeAndDeliver();
  void resetDecodeState();
  void endBufferedStream();
  void drainPictures();
  BYTE *getOutputBuffer();
  void captureRemainingPlayTime();
  // A change of the stream's picture size (size_change.cpp).
  void followStreamSize();
  bool renegotiate(LONG W, LONG H);

  // Negotiation state.
  SequenceHeaderInfo Sequence;
  bool IsMpeg2 = false;
  int32_t MmxPresent = 0;
  LONG Width = 0, Height = 0;
  bool GreyScale = false;

  // The core and the descriptor every decode call uses.
  CoreWrapper Core;
  DecodeFrameDesc Desc{};
  // The parameters as IMpegProp holds them, under ParamLock; the streaming
  // thread copies them into Desc before each decode call.
  DecodeFrameDesc Params{};
  CCritSec ParamLock;
  CCritSec TimeScaleLock;

  // Streaming state, under the receive lock.
  IMediaSample *OutSample = nullptr;
  // The output type the next delivered sample carries after a size change.
  std::unique_ptr<CMediaType> PendingType;
  // The last size the downstream refused.
  LONG RefusedWidth = 0, RefusedHeight = 0;
  int64_t StampBase = kLongBefore;
  int64_t StampOffset = 0;
  int64_t LastStop = kLongBefore;
  // LastStop belongs to a picture shown since the last reset; before that
  // nothing tells when the next picture starts.
  bool LastStopKnown = false;
  int64_t Remaining = kUnknownRemaining;
  bool StampLocked = false;
  StampRing Stamps;
  // Written by the renderer's quality thread, read by the streaming thread.
  std::atomic<uint32_t> Lateness{0};
  std::atomic<int32_t> TimeScale{0};
  std::atomic<int32_t> DecodeMask{7};
};

}  // namespace mvdecfilt
