// The splitter's output pins, their delivery threads and their seeking.
#include "platform/dshow/mpegsplit/output_pin.h"

#include "platform/dshow/mpegsplit/splitter.h"

#include <algorithm>
#include <cstring>

namespace tavisk::dshow::mpegsplit {

namespace {

// A PES payload is at most 65535 bytes less its header.
constexpr LONG kBufferBytes = 65536;
constexpr LONG kBuffers = 16;
// Enough for several seconds of a broadcast-rate stream.
constexpr size_t kQueueLimitBytes = size_t(8) << 20;
// A stream played alone keeps nothing else ahead: two seconds of a
// broadcast-rate stream decouple reading from decoding, and the bytes are
// still in the cache when they are delivered.
constexpr size_t kSoleQueueLimitBytes = size_t(2) << 20;
// A full queue takes units again once a quarter of it (at most two
// mebibytes) has gone: the pull thread then refills that in one run instead
// of waking for every unit the delivery thread takes. The step is small
// beside the queue, so the other streams, which the same thread feeds, stay
// well ahead.
size_t resumeMarkOf(size_t Limit) { return Limit - std::min(Limit / 4, size_t(2) << 20); }

constexpr DWORD kCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;

} // namespace

// --- PinSeeking ----------------------------------------------------------------------

STDMETHODIMP PinSeeking::QueryInterface(REFIID Iid, void **Object) { return Pin->QueryInterface(Iid, Object); }
STDMETHODIMP_(ULONG) PinSeeking::AddRef() { return Pin->AddRef(); }
STDMETHODIMP_(ULONG) PinSeeking::Release() { return Pin->Release(); }

STDMETHODIMP PinSeeking::GetCapabilities(DWORD *Capabilities) {
  if (!Capabilities)
    return E_POINTER;
  *Capabilities = kCapabilities;
  return S_OK;
}

STDMETHODIMP PinSeeking::CheckCapabilities(DWORD *Capabilities) {
  if (!Capabilities)
    return E_POINTER;
  const DWORD Asked = *Capabilities;
  *Capabilities &= kCapabilities;
  if (*Capabilities == Asked)
    return S_OK;
  return *Capabilities ? S_FALSE : E_FAIL;
}

STDMETHODIMP PinSeeking::IsFormatSupported(const GUID *Format) {
  if (!Format)
    return E_POINTER;
  return *Format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

STDMETHODIMP PinSeeking::QueryPreferredFormat(GUID *Format) {
  if (!Format)
    return E_POINTER;
  *Format = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

STDMETHODIMP PinSeeking::GetTimeFormat(GUID *Format) { return QueryPreferredFormat(Format); }
STDMETHODIMP PinSeeking::IsUsingTimeFormat(const GUID *Format) { return IsFormatSupported(Format); }

STDMETHODIMP PinSeeking::SetTimeFormat(const GUID *Format) {
  if (!Format)
    return E_POINTER;
  return *Format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

STDMETHODIMP PinSeeking::GetDuration(LONGLONG *Duration) {
  if (!Duration)
    return E_POINTER;
  return Splitter->duration(Duration);
}

STDMETHODIMP PinSeeking::GetStopPosition(LONGLONG *Stop) {
  if (!Stop)
    return E_POINTER;
  Splitter->positions(nullptr, Stop);
  return S_OK;
}

// Where the segment began: a renderer that has rendered nothing yet asks
// here, and the renderer knows better once it has.
STDMETHODIMP PinSeeking::GetCurrentPosition(LONGLONG *Current) {
  if (!Current)
    return E_POINTER;
  Splitter->positions(Current, nullptr);
  return S_OK;
}

STDMETHODIMP PinSeeking::ConvertTimeFormat(LONGLONG *Target, const GUID *TargetFormat, LONGLONG Source,
                                           const GUID *SourceFormat) {
  if (!Target)
    return E_POINTER;
  if ((TargetFormat && *TargetFormat != TIME_FORMAT_MEDIA_TIME) ||
      (SourceFormat && *SourceFormat != TIME_FORMAT_MEDIA_TIME))
    return E_INVALIDARG;
  *Target = Source;
  return S_OK;
}

STDMETHODIMP PinSeeking::SetPositions(LONGLONG *Current, DWORD CurrentFlags, LONGLONG *Stop, DWORD StopFlags) {
  // Every renderer passes the same seek up its own branch; one pin acts.
  if (!Splitter->isSeekingPin(Pin))
    return S_OK;
  return Splitter->setPositions(Current, CurrentFlags, Stop, StopFlags);
}

STDMETHODIMP PinSeeking::GetPositions(LONGLONG *Current, LONGLONG *Stop) {
  Splitter->positions(Current, Stop);
  return S_OK;
}

STDMETHODIMP PinSeeking::GetAvailable(LONGLONG *Earliest, LONGLONG *Latest) {
  if (Earliest)
    *Earliest = 0;
  if (Latest)
    return Splitter->duration(Latest);
  return S_OK;
}

// The rate is the filter's, whichever renderer passes it up.
STDMETHODIMP PinSeeking::SetRate(double Rate) { return Splitter->setRate(Rate); }

STDMETHODIMP PinSeeking::GetRate(double *Rate) {
  if (!Rate)
    return E_POINTER;
  *Rate = Splitter->rate();
  return S_OK;
}

STDMETHODIMP PinSeeking::GetPreroll(LONGLONG *Preroll) {
  if (!Preroll)
    return E_POINTER;
  *Preroll = 0;
  return S_OK;
}

// --- SplitterOutputPin -------------------------------------------------------------

SplitterOutputPin::SplitterOutputPin(MpegSplitter *Filter, CCritSec *Lock, HRESULT *Result, LPCOLESTR Name,
                                     const CMediaType &Type)
    : CBaseOutputPin("Splitter output", Filter, Lock, Result, Name), Offered(Type), Seeking(this, Filter),
      QueueLimit(kQueueLimitBytes) {}

SplitterOutputPin::~SplitterOutputPin() { stopThread(); }

STDMETHODIMP SplitterOutputPin::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  if (Iid == IID_IMediaSeeking)
    return GetInterface(static_cast<IMediaSeeking *>(&Seeking), Object);
  return CBaseOutputPin::NonDelegatingQueryInterface(Iid, Object);
}

HRESULT SplitterOutputPin::CheckMediaType(const CMediaType *Type) {
  if (!Type)
    return E_POINTER;
  return *Type->Type() == *Offered.Type() && *Type->Subtype() == *Offered.Subtype() ? S_OK : S_FALSE;
}

HRESULT SplitterOutputPin::GetMediaType(int Position, CMediaType *Type) {
  if (Position < 0)
    return E_INVALIDARG;
  if (Position > 0)
    return VFW_S_NO_MORE_ITEMS;
  *Type = Offered;
  return S_OK;
}

HRESULT SplitterOutputPin::DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) {
  ALLOCATOR_PROPERTIES Want = *Request, Got{};
  Want.cBuffers = std::max(Want.cBuffers, kBuffers);
  Want.cbBuffer = std::max(Want.cbBuffer, kBufferBytes);
  Want.cbAlign = std::max<LONG>(Want.cbAlign, 1);
  HRESULT Result = Allocator->SetProperties(&Want, &Got);
  if (FAILED(Result))
    return Result;
  return Got.cbBuffer >= kBufferBytes ? S_OK : E_FAIL;
}

HRESULT SplitterOutputPin::Active() {
  HRESULT Result = CBaseOutputPin::Active();
  if (FAILED(Result))
    return Result;
  {
    std::lock_guard<std::mutex> Guard(QueueLock);
    Queue.clear();
    QueuedBytes = 0;
    Ending = Flushing = Failed = Busy = Full = false;
  }
  Worker = std::thread([this] { deliverLoop(); });
  return S_OK;
}

HRESULT SplitterOutputPin::Inactive() {
  {
    std::lock_guard<std::mutex> Guard(QueueLock);
    Ending = true;
  }
  Room.notify_all();
  Arrived.notify_all();
  // Decommitting wakes a thread that waits for a buffer.
  HRESULT Result = CBaseOutputPin::Inactive();
  stopThread();
  return Result;
}

void SplitterOutputPin::stopThread() {
  {
    std::lock_guard<std::mutex> Guard(QueueLock);
    Ending = true;
  }
  Room.notify_all();
  Arrived.notify_all();
  if (Worker.joinable())
    Worker.join();
  std::lock_guard<std::mutex> Guard(QueueLock);
  Queue.clear();
  QueuedBytes = 0;
  Full = false;
}

void SplitterOutputPin::setSoleStream(bool Sole) {
  std::lock_guard<std::mutex> Guard(QueueLock);
  QueueLimit = Sole ? kSoleQueueLimitBytes : kQueueLimitBytes;
  Full = QueuedBytes >= QueueLimit;
}

bool SplitterOutputPin::push(QueuedUnit &&Unit) {
  std::unique_lock<std::mutex> Guard(QueueLock);
  Room.wait(Guard, [this] { return Ending || Flushing || !Full; });
  if (Ending || Flushing)
    return false;
  const bool WasEmpty = Queue.empty();
  QueuedBytes += Unit.Size;
  Queue.push_back(std::move(Unit));
  if (QueuedBytes >= QueueLimit)
    Full = true;
  Guard.unlock();
  // The delivery thread waits only for an empty queue; woken outside the
  // lock, it does not block on it at once.
  if (WasEmpty)
    Arrived.notify_one();
  return true;
}

void SplitterOutputPin::beginFlush() {
  {
    std::lock_guard<std::mutex> Guard(QueueLock);
    Flushing = true;
    Queue.clear();
    QueuedBytes = 0;
    Full = false;
  }
  Room.notify_all();
  // Downstream lets go of a sample it holds, so a delivery in progress
  // returns.
  DeliverBeginFlush();
  std::unique_lock<std::mutex> Guard(QueueLock);
  Idle.wait(Guard, [this] { return !Busy; });
}

void SplitterOutputPin::endFlush() {
  DeliverEndFlush();
  std::lock_guard<std::mutex> Guard(QueueLock);
  Flushing = false;
  Failed = false;
}

void SplitterOutputPin::deliverLoop() {
  std::unique_lock<std::mutex> Guard(QueueLock);
  for (;;) {
    Arrived.wait(Guard, [this] { return Ending || !Queue.empty(); });
    if (Ending)
      return;
    QueuedUnit Unit = std::move(Queue.front());
    Queue.pop_front();
    QueuedBytes -= Unit.Size;
    Busy = true;
    const bool Skip = Flushing || (Failed && Unit.What == QueuedUnit::Data);
    const bool Resume = Full && QueuedBytes <= resumeMarkOf(QueueLimit);
    if (Resume)
      Full = false;
    Guard.unlock();
    if (Resume)
      Room.notify_one();
    HRESULT Result = Skip ? S_OK : deliver(Unit);
    Guard.lock();
    Busy = false;
    if (FAILED(Result) && !Flushing && !Ending)
      Failed = true;
    Idle.notify_all();
  }
}

HRESULT SplitterOutputPin::deliver(const QueuedUnit &Unit) {
  if (Unit.What == QueuedUnit::Segment)
    return DeliverNewSegment(Unit.Start, Unit.Stop, Unit.Rate);
  if (Unit.What == QueuedUnit::EndOfStream)
    return DeliverEndOfStream();
  IMediaSample *Sample = nullptr;
  HRESULT Result = GetDeliveryBuffer(&Sample, nullptr, nullptr, 0);
  if (FAILED(Result))
    return Result;
  BYTE *Data = nullptr;
  Sample->GetPointer(&Data);
  const LONG Bytes = LONG(std::min<size_t>(Unit.Size, size_t(Sample->GetSize())));
  if (Bytes > 0)
    std::memcpy(Data, Unit.Bytes, size_t(Bytes));
  Sample->SetActualDataLength(Bytes);
  REFERENCE_TIME Start = Unit.Start, Stop = Unit.Stop;
  Sample->SetTime(Unit.Timed ? &Start : nullptr, Unit.Timed ? &Stop : nullptr);
  Sample->SetSyncPoint(Unit.SyncPoint);
  Sample->SetDiscontinuity(Unit.Discontinuity);
  Result = Deliver(Sample);
  Sample->Release();
  return Result;
}

} // namespace tavisk::dshow::mpegsplit
