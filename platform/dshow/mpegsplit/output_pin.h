// A splitter output pin: one elementary stream, delivered from the pin's
// own thread out of a queue the pull thread fills. The queue is bounded by
// bytes, so a stalled stream holds the puller back instead of taking memory
// without end, yet deep enough that the other stream reaches its renderer
// while this one's renderer holds its first sample.
#pragma once

#include "platform/dshow/base/pin.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tavisk::dshow::mpegsplit {

class MpegSplitter;

// A payload's Size bytes at Bytes lie in Block, which the unit keeps alive:
// the block the pull thread read them into, or one of their own.
struct QueuedUnit {
  enum Kind { Data, Segment, EndOfStream } What = Data;
  std::shared_ptr<const std::vector<uint8_t>> Block;
  const uint8_t *Bytes = nullptr;
  size_t Size = 0;
  bool Timed = false;
  REFERENCE_TIME Start = 0, Stop = 0;
  double Rate = 1.0;
  bool SyncPoint = false;
  bool Discontinuity = false;
};

class SplitterOutputPin;

// IMediaSeeking on an output pin, answered from the filter's positions.
class PinSeeking final : public IMediaSeeking {
public:
  PinSeeking(SplitterOutputPin *Pin, MpegSplitter *Splitter) : Pin(Pin), Splitter(Splitter) {}
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetCapabilities(DWORD *Capabilities) override;
  STDMETHODIMP CheckCapabilities(DWORD *Capabilities) override;
  STDMETHODIMP IsFormatSupported(const GUID *Format) override;
  STDMETHODIMP QueryPreferredFormat(GUID *Format) override;
  STDMETHODIMP GetTimeFormat(GUID *Format) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID *Format) override;
  STDMETHODIMP SetTimeFormat(const GUID *Format) override;
  STDMETHODIMP GetDuration(LONGLONG *Duration) override;
  STDMETHODIMP GetStopPosition(LONGLONG *Stop) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG *Current) override;
  STDMETHODIMP ConvertTimeFormat(LONGLONG *Target, const GUID *TargetFormat, LONGLONG Source,
                                 const GUID *SourceFormat) override;
  STDMETHODIMP SetPositions(LONGLONG *Current, DWORD CurrentFlags, LONGLONG *Stop, DWORD StopFlags) override;
  STDMETHODIMP GetPositions(LONGLONG *Current, LONGLONG *Stop) override;
  STDMETHODIMP GetAvailable(LONGLONG *Earliest, LONGLONG *Latest) override;
  STDMETHODIMP SetRate(double Rate) override;
  STDMETHODIMP GetRate(double *Rate) override;
  STDMETHODIMP GetPreroll(LONGLONG *Preroll) override;

private:
  SplitterOutputPin *Pin;
  MpegSplitter *Splitter;
};

class SplitterOutputPin final : public CBaseOutputPin {
public:
  SplitterOutputPin(MpegSplitter *Filter, CCritSec *Lock, HRESULT *Result, LPCOLESTR Name, const CMediaType &Type);
  ~SplitterOutputPin() override;
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;

  HRESULT CheckMediaType(const CMediaType *Type) override;
  HRESULT GetMediaType(int Position, CMediaType *Type) override;
  HRESULT DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) override;
  HRESULT Active() override;
  HRESULT Inactive() override;

  // From the pull thread before it queues a stream's first unit: with no
  // other stream to feed, the queue need not run far ahead.
  void setSoleStream(bool Sole);
  // From the pull thread. Waits while the queue is full (once full, until
  // it has drained by a quarter, at most two mebibytes); false when the
  // unit was dropped (flushing or stopping).
  bool push(QueuedUnit &&Unit);
  // Drops what is queued and flushes downstream; the delivery thread is
  // idle when it returns.
  void beginFlush();
  void endFlush();

private:
  void deliverLoop();
  HRESULT deliver(const QueuedUnit &Unit);
  void stopThread();

  CMediaType Offered;
  PinSeeking Seeking;

  std::mutex QueueLock;
  // Three waits on the queue, each woken only by what it waits for: the
  // pull thread for room, the delivery thread for a unit, a flush for the
  // delivery in progress. One shared condition would wake each thread for
  // the other's changes, a switch of threads per unit.
  std::condition_variable Room;
  std::condition_variable Arrived;
  std::condition_variable Idle;
  std::deque<QueuedUnit> Queue;
  size_t QueuedBytes = 0;
  size_t QueueLimit;
  // The queue reached its limit and has not yet drained enough to resume.
  bool Full = false;
  bool Flushing = false;
  bool Ending = false;
  bool Busy = false;    // the thread is delivering a unit taken off the queue
  bool Failed = false;  // downstream refused a sample: deliver nothing more
  std::thread Worker;
};

} // namespace tavisk::dshow::mpegsplit
