// "Video Input" and "Audio Input": they only queue what the capture filters
// send, so capture never waits for encoding. The video input turns lateness
// into repeats of the last queued picture and drops pictures that come too
// fast; the audio input notes the TV audio mode of each block and tells the
// worker when the sound queue grows too long. StopEncode stops them in turn:
// the audio input after its next block, then the video input after its
// next picture, which makes the worker's stop request.
#pragma once

#include "filters/encmux/sample_queue.h"

#include "platform/dshow/base/base.h"
#include "platform/dshow/tv_interfaces.h"

#include <atomic>

namespace encmux {

class EncmuxFilter;

enum StopState : int { PIN_RUNNING = 0, PIN_STOP_AFTER_NEXT = 1, PIN_STOPPED = 2 };

// The lateness rule of the video input, apart from the pin.
struct VideoLateness {
  uint64_t Received = 0;      // samples counted since the time base
  REFERENCE_TIME Base = 0;
  int32_t NetRepeats = 0;
  bool HaveBase = false;
  bool SkippedFirst = false;

  void reset() { *this = {}; }
  // Frames this picture comes late (positive) or early (negative).
  int64_t framesLate(REFERENCE_TIME Stop, uint32_t FrameRateCode) const;
};

// Reads the bitmap header of a video format block, wherever its format type
// keeps it, only when the block is long enough to hold it.
const BITMAPINFOHEADER *bitmapHeaderOf(const AM_MEDIA_TYPE &Type);

class EncmuxInputPin : public CBaseInputPin {
public:
  EncmuxInputPin(LPCSTR ObjectName, EncmuxFilter *Filter, HRESULT *Result, LPCOLESTR Name);

  // Keeps the upstream allocator's size and asks for the pin's count.
  STDMETHODIMP NotifyAllocator(IMemAllocator *Allocator, BOOL ReadOnly) override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME Start, REFERENCE_TIME Stop, double Rate) override;

  SampleQueue &queue() { return Queue; }
  std::atomic<int> Stop{PIN_STOPPED};
  std::atomic<DWORD> MaxBuffers{0};
  std::atomic<DWORD> GiveupBuffers{0};

protected:
  // The queue is past the point where samples are dropped.
  bool queueOverLimit() { return Queue.size() > (MaxBuffers + GiveupBuffers) / 2; }

  EncmuxFilter *Owner;
  CCritSec ReceiveLock;
  CCritSec PinLock;
  SampleQueue Queue;
};

class VideoInputPin : public EncmuxInputPin {
public:
  VideoInputPin(EncmuxFilter *Filter, HRESULT *Result);
  HRESULT CheckMediaType(const CMediaType *Type) override;
  HRESULT SetMediaType(const CMediaType *Type) override;
  HRESULT GetMediaType(int Position, CMediaType *Type) override;
  STDMETHODIMP Receive(IMediaSample *Sample) override;
  void startRun(DWORD Giveup);

  VideoLateness Timing;
};

class AudioInputPin : public EncmuxInputPin {
public:
  AudioInputPin(EncmuxFilter *Filter, HRESULT *Result);
  ~AudioInputPin() override;
  HRESULT CheckMediaType(const CMediaType *Type) override;
  HRESULT SetMediaType(const CMediaType *Type) override;
  HRESULT GetMediaType(int Position, CMediaType *Type) override;
  STDMETHODIMP Receive(IMediaSample *Sample) override;
  void startRun(DWORD Giveup, IAMTVAudio *TvAudio);
  void releaseTvAudio();

private:
  // Asked for the mode of every sound block; held from StartEncode until
  // the run's last sound block.
  IAMTVAudio *TvAudio = nullptr;
};

} // namespace encmux
