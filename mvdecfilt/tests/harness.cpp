/*
 * Pushes samples through one decoder filter on the caller's thread: send fills a buffer from the
 * feeding pin and delivers it, and the keeping pin's Receive copies what comes out into Kept for
 * the test to read. The keeping pin offers a two-layer allocator: a wrapper that can attach a type
 * change to a buffer, around one that notices writes past its buffers. Calls have an order:
 * makeFilter before connect, connect before anything that uses Feed or Keep, and pause again after
 * stop before the next send. The fixture holds one reference to each filter until TearDown.
 */
#include "mvdecfilt/tests/harness.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "mvdecfilt/output_types.h"
#include "mvdecfilt/tests/streams.h"

namespace mvdecfilt::test {

// {5E0C1A20-7B3D-4C55-9A61-2F4B8D0E6C11}
DEFINE_GUID(CLSID_FeedFilter, 0x5E0C1A20, 0x7B3D, 0x4C55, 0x9A, 0x61, 0x2F, 0x4B, 0x8D, 0x0E, 0x6C, 0x11);
// {5E0C1A20-7B3D-4C55-9A61-2F4B8D0E6C12}
DEFINE_GUID(CLSID_KeepFilter, 0x5E0C1A20, 0x7B3D, 0x4C55, 0x9A, 0x61, 0x2F, 0x4B, 0x8D, 0x0E, 0x6C, 0x12);

namespace {

// The format block ends with the header's last byte: its size is the offset of the trailing array
// plus the header length, not the size of the struct. Both layouts begin with a VIDEOINFOHEADER,
// so one cast sets the frame time for either.
CMediaType wrapHeader(const std::vector<uint8_t> &Header, bool Mpeg2Layout) {
  CMediaType T;
  T.majortype = MEDIATYPE_Video;
  T.subtype = Mpeg2Layout ? MEDIASUBTYPE_MPEG2_VIDEO : MEDIASUBTYPE_MPEG1Payload;
  T.formattype = Mpeg2Layout ? FORMAT_MPEG2Video : FORMAT_MPEGVideo;
  const size_t Offset = Mpeg2Layout ? offsetof(MPEG2VIDEOINFO, dwSequenceHeader) : offsetof(MPEG1VIDEOINFO, bSequenceHeader);
  BYTE *Format = T.AllocFormatBuffer(ULONG(Offset + Header.size()));
  // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
  if (Header.size())
    std::memcpy(Format + Offset, Header.data(), Header.size());
  // The test streams run at 25 frames a second.
  reinterpret_cast<VIDEOINFOHEADER *>(Format)->AvgTimePerFrame = 400000;
  if (Mpeg2Layout)
    reinterpret_cast<MPEG2VIDEOINFO *>(Format)->cbSequenceHeader = DWORD(Header.size());
  else
    reinterpret_cast<MPEG1VIDEOINFO *>(Format)->cbSequenceHeader = DWORD(Header.size());
  return T;
}

}  // namespace

CMediaType mpeg1Type(const std::vector<uint8_t> &Header) { return wrapHeader(Header, false); }
CMediaType mpeg2Type(const std::vector<uint8_t> &Header) { return wrapHeader(Header, true); }

// The subtype picks the wrapping and Mpeg2Extension picks the header's content, independently of
// each other. Any subtype other than MEDIASUBTYPE_MPEG2_VIDEO gives the MPEG-1 payload type.
CMediaType inputType(int Width, int Height, bool Mpeg2Extension, const GUID &Subtype) {
  TestStream S(Width, Height);
  S.sequence(Mpeg2Extension);
  CMediaType T = wrapHeader(S.Bytes, Subtype == MEDIASUBTYPE_MPEG2_VIDEO);
  return T;
}

// --- The feeding source ------------------------------------------------------------------

class FeedPin final : public CBaseOutputPin, public IMediaSeeking {
public:
  FeedPin(CBaseFilter *Filter, CCritSec *Lock, HRESULT *Result)
      : CBaseOutputPin("Feed pin", Filter, Lock, Result, "Out") {}

  // IUnknown arrives through both base classes, so one set of overrides serves both and forwards
  // to the non-delegating versions, where the IMediaSeeking answer is decided.
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override { return NonDelegatingQueryInterface(Iid, Object); }
  STDMETHODIMP_(ULONG) AddRef() override { return NonDelegatingAddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return NonDelegatingRelease(); }
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override {
    // The interface is offered only while positions are set. The two position getters rely on this
    // and read Positions without a check, so positions must not be cleared while someone still
    // uses the interface.
    if (Iid == IID_IMediaSeeking && Positions)
      return GetInterface(static_cast<IMediaSeeking *>(this), Object);
    return CBaseOutputPin::NonDelegatingQueryInterface(Iid, Object);
  }

  HRESULT CheckMediaType(const CMediaType *) override { return S_OK; }
  // Overwrites the count and size already in the request with two buffers of 2 MiB (1 << 21 =
  // 2097152 bytes). A test sample has to fit in one of them, or send cuts it.
  HRESULT DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) override {
    Request->cBuffers = 2;
    Request->cbBuffer = 1 << 21;
    ALLOCATOR_PROPERTIES Actual{};
    return Allocator->SetProperties(Request, &Actual);
  }

  // IMediaSeeking: only the positions.
  STDMETHODIMP GetCapabilities(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP CheckCapabilities(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP IsFormatSupported(const GUID *) override { return E_NOTIMPL; }
  STDMETHODIMP QueryPreferredFormat(GUID *) override { return E_NOTIMPL; }
  STDMETHODIMP GetTimeFormat(GUID *) override { return E_NOTIMPL; }
  STDMETHODIMP IsUsingTimeFormat(const GUID *) override { return E_NOTIMPL; }
  STDMETHODIMP SetTimeFormat(const GUID *) override { return E_NOTIMPL; }
  STDMETHODIMP GetDuration(LONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP GetStopPosition(LONGLONG *Stop) override {
    *Stop = Positions->second;
    return S_OK;
  }
  STDMETHODIMP GetCurrentPosition(LONGLONG *Current) override {
    *Current = Positions->first;
    return S_OK;
  }
  STDMETHODIMP ConvertTimeFormat(LONGLONG *, const GUID *, LONGLONG, const GUID *) override { return E_NOTIMPL; }
  STDMETHODIMP SetPositions(LONGLONG *, DWORD, LONGLONG *, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetPositions(LONGLONG *, LONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP GetAvailable(LONGLONG *, LONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP SetRate(double) override { return E_NOTIMPL; }
  STDMETHODIMP GetRate(double *) override { return E_NOTIMPL; }
  STDMETHODIMP GetPreroll(LONGLONG *) override { return E_NOTIMPL; }

  std::optional<std::pair<LONGLONG, LONGLONG>> Positions;
};

class FeedFilter final : public CBaseFilter {
public:
  FeedFilter() : CBaseFilter("Feed", nullptr, &Lock, CLSID_FeedFilter) {
    HRESULT Result = S_OK;
    Pin = new FeedPin(this, &Lock, &Result);
  }
  // The pin was given the address of Lock, so it is deleted here, while that member still exists.
  ~FeedFilter() override { delete Pin; }
  int GetPinCount() override { return 1; }
  CBasePin *GetPin(int Index) override { return Index == 0 ? Pin : nullptr; }

  CCritSec Lock;
  FeedPin *Pin;
};

// --- The keeping renderer ----------------------------------------------------------------

// Buffers each followed by a guard band of a known pattern, so a write past
// a sample's end shows in any build, not only under a sanitizer.
class GuardedAllocator final : public CBaseAllocator {
public:
  GuardedAllocator(HRESULT *Result) : CBaseAllocator("Guarded", nullptr, Result) {}
  // Done here and not left to the base destructor, from which a virtual call would no longer reach
  // this class's Free and its last look at the guards.
  ~GuardedAllocator() override {
    Decommit();
    Free();
  }
  // Joins what Free recorded about buffers already gone with a fresh look at the live ones. Once
  // set, the flag stays set for the allocator's life.
  bool overrun() {
    std::lock_guard<std::mutex> Lock(FreeLock);
    for (const Buffer &B : Buffers)
      if (!intact(B))
        Overrun = true;
    return Overrun;
  }

protected:
  HRESULT Alloc() override {
    CAutoLock Guard(&m_cs);
    // Free takes FreeLock itself, and a std::mutex must not be locked twice by one thread, so this
    // call has to come before the lock below.
    Free();
    std::lock_guard<std::mutex> Lock(FreeLock);
    for (LONG I = 0; I < m_lCount; ++I) {
      Buffer B;
      B.Size = size_t(m_lSize);
      // aligned_alloc wants a size that is a multiple of the alignment, so data plus guard is
      // rounded up to 64. For 1000 bytes: 1000 + 4096 + 63 = 5159, divided by 64 is 80, times 64
      // is 5120.
      B.Data = static_cast<BYTE *>(std::aligned_alloc(64, (B.Size + kGuard + 63) / 64 * 64));
      // Buffers made before the failure stay in the list, where the next Free finds and releases
      // them.
      if (!B.Data)
        return E_OUTOFMEMORY;
      // The guard begins directly after the stated size, so even one byte too many changes it.
      std::memset(B.Data + B.Size, kPattern, kGuard);
      B.Sample = new CMediaSample("guarded sample", this, nullptr, B.Data, m_lSize);
      Buffers.push_back(B);
      FreeList.push_back(B.Sample);
    }
    return S_OK;
  }
  void Free() override {
    std::lock_guard<std::mutex> Lock(FreeLock);
    for (Buffer &B : Buffers) {
      // Checked before the memory goes, so an overrun still shows after a stop or a new commit.
      // The sample is then deleted ahead of the memory it points to.
      if (!intact(B))
        Overrun = true;
      delete B.Sample;
      std::free(B.Data);
    }
    Buffers.clear();
    FreeList.clear();
  }

private:
  static constexpr size_t kGuard = 4096;
  static constexpr BYTE kPattern = 0xA7;
  struct Buffer {
    BYTE *Data = nullptr;
    size_t Size = 0;
    CMediaSample *Sample = nullptr;
  };
  static bool intact(const Buffer &B) {
    for (size_t I = 0; I < kGuard; ++I)
      if (B.Data[B.Size + I] != kPattern)
        return false;
    return true;
  }
  std::vector<Buffer> Buffers;
  bool Overrun = false;
};

// Hands out the inner allocator's samples; the next one carries a type when
// a type change is waiting.
class TypeChangeAllocator final : public IMemAllocator {
public:
  // Takes over one reference to Inner, which the last Release gives back. The count starts at 1,
  // for the creator.
  explicit TypeChangeAllocator(IMemAllocator *Inner) : Inner(Inner) {}
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override {
    if (Iid == IID_IUnknown || Iid == IID_IMemAllocator) {
      *Object = static_cast<IMemAllocator *>(this);
      AddRef();
      return S_OK;
    }
    *Object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++References; }
  STDMETHODIMP_(ULONG) Release() override {
    // Kept in a local because the object may be gone by the time the count is returned.
    ULONG Left = --References;
    if (Left == 0) {
      Inner->Release();
      delete this;
    }
    return Left;
  }
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES *Request, ALLOCATOR_PROPERTIES *Actual) override {
    return Inner->SetProperties(Request, Actual);
  }
  STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES *Properties) override { return Inner->GetProperties(Properties); }
  STDMETHODIMP Commit() override { return Inner->Commit(); }
  STDMETHODIMP Decommit() override { return Inner->Decommit(); }
  STDMETHODIMP GetBuffer(IMediaSample **Sample, REFERENCE_TIME *Start, REFERENCE_TIME *End, DWORD Flags) override {
    HRESULT Result = Inner->GetBuffer(Sample, Start, End, Flags);
    // Locked after the inner call, so offer does not have to wait while that call waits for a free
    // buffer. If the inner call fails, the pending type stays for the next buffer.
    std::lock_guard<std::mutex> Guard(Lock);
    if (SUCCEEDED(Result) && Pending) {
      (*Sample)->SetMediaType(Pending.get());
      Pending.reset();
    }
    return Result;
  }
  // Samples are built with the guarded allocator as their owner, so one that is released goes back
  // there without passing through this wrapper.
  STDMETHODIMP ReleaseBuffer(IMediaSample *Sample) override { return Inner->ReleaseBuffer(Sample); }

  // Stores a copy. A second offer before the next buffer replaces the first, so at most one type
  // waits.
  void offer(const CMediaType &Type) {
    std::lock_guard<std::mutex> Guard(Lock);
    Pending = std::make_unique<CMediaType>(Type);
  }

private:
  IMemAllocator *Inner;
  std::atomic<ULONG> References{1};
  std::mutex Lock;
  std::unique_ptr<CMediaType> Pending;
};

class KeepPin final : public CBaseInputPin {
public:
  KeepPin(CBaseFilter *Filter, CCritSec *Lock, HRESULT *Result) : CBaseInputPin("Keep pin", Filter, Lock, Result, "In") {}
  // Letting go of the wrapper may release its reference to the guarded allocator, which survives
  // that through the pin's own reference, dropped last.
  ~KeepPin() override {
    if (Wrapper)
      Wrapper->Release();
    if (Guarded)
      Guarded->NonDelegatingRelease();
  }

  HRESULT CheckMediaType(const CMediaType *Type) override {
    if (Type->majortype != MEDIATYPE_Video)
      return VFW_E_TYPE_NOT_ACCEPTED;
    // Before connection any video type passes. Afterwards the signed heights are compared, so with
    // 480 connected, a top-down -480 is refused too, as is a type without a bitmap header.
    if (OnlyConnectedSize && IsConnected()) {
      const BITMAPINFOHEADER *Now = bitmapOf(m_mt), *Offered = bitmapOf(*Type);
      if (!Now || !Offered || Now->biWidth != Offered->biWidth || Now->biHeight != Offered->biHeight)
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
  }
  STDMETHODIMP GetAllocator(IMemAllocator **Allocator) override {
    // Made on the first request and reused for the pin's life, so offers and guard checks concern
    // the same allocator the filter was given. Until then both pointers are null.
    if (!Wrapper) {
      HRESULT Result = S_OK;
      Guarded = new GuardedAllocator(&Result);
      Guarded->NonDelegatingAddRef();
      // One reference for the wrapper, one kept here to look at the guards.
      Guarded->NonDelegatingAddRef();
      Wrapper = new TypeChangeAllocator(Guarded);
    }
    *Allocator = Wrapper;
    Wrapper->AddRef();
    return S_OK;
  }
  STDMETHODIMP Receive(IMediaSample *Sample) override {
    HRESULT Result = CBaseInputPin::Receive(Sample);
    // Anything but S_OK, such as S_FALSE during a flush, goes back to the filter and nothing is
    // kept.
    if (Result != S_OK)
      return Result;
    KeptSample K;
    BYTE *Data = nullptr;
    Sample->GetPointer(&Data);
    const LONG Length = Sample->GetActualDataLength();
    // Copied because the buffer returns to the allocator and will be overwritten. A negative
    // length would make a reversed range, so it counts as 0.
    K.Bytes.assign(Data, Data + std::max<LONG>(0, Length));
    // A sample with a start but no stop answers with a different success code, so it is kept as
    // not timed.
    K.Timed = Sample->GetTime(&K.Start, &K.Stop) == S_OK;
    K.Sync = Sample->IsSyncPoint() == S_OK;
    AM_MEDIA_TYPE *Carried = nullptr;
    // GetMediaType hands out an allocated copy that the caller must delete. The bitmap header is
    // read from Type's own copy, and its height keeps its sign.
    if (Sample->GetMediaType(&Carried) == S_OK && Carried) {
      CMediaType Type(*Carried);
      DeleteMediaType(Carried);
      if (const BITMAPINFOHEADER *B = bitmapOf(Type)) {
        K.TypeWidth = B->biWidth;
        K.TypeHeight = B->biHeight;
      }
    }
    Kept.push_back(std::move(K));
    return S_OK;
  }
  // Counted apart from Kept, so clearKept does not reset it.
  STDMETHODIMP EndOfStream() override {
    ++Ends;
    return S_OK;
  }

  TypeChangeAllocator *Wrapper = nullptr;
  GuardedAllocator *Guarded = nullptr;
  bool OnlyConnectedSize = false;
  std::vector<KeptSample> Kept;
  int Ends = 0;
};

class KeepFilter final : public CBaseFilter {
public:
  KeepFilter() : CBaseFilter("Keep", nullptr, &Lock, CLSID_KeepFilter) {
    HRESULT Result = S_OK;
    Pin = new KeepPin(this, &Lock, &Result);
  }
  ~KeepFilter() override { delete Pin; }
  int GetPinCount() override { return 1; }
  CBasePin *GetPin(int Index) override { return Index == 0 ? Pin : nullptr; }

  CCritSec Lock;
  KeepPin *Pin;
};

// --- The fixture ---------------------------------------------------------------------------

void FilterTest::SetUp() {
  // Root is created before COM and the filter, and TearDown drops it after both are gone.
  // CoInitialize must give S_OK, since S_FALSE would mean the thread was already initialized.
  Root = std::make_unique<tavisk::kernel::test::TempRoot>("mvdecfilt-test");
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  makeFilter();
}

void FilterTest::makeFilter() {
  // Once connected, the other filters' pins refer to this filter, so it can no longer be swapped.
  // The assertion leaves this function only, and the test itself runs on.
  ASSERT_FALSE(Feed) << "make the filter before connecting";
  if (Filter)
    Filter->NonDelegatingRelease();
  HRESULT Result = S_OK;
  Filter = static_cast<CMpegVideoDecoder *>(CMpegVideoDecoder::CreateInstance(nullptr, &Result));
  ASSERT_NE(Filter, nullptr);
  // The new object starts with no references; this one is the fixture's, released in TearDown or
  // by the next makeFilter.
  Filter->NonDelegatingAddRef();
}

void FilterTest::TearDown() {
  // Tests that never connected have neither Feed nor Keep, and skip the stop and the disconnects.
  if (Feed || Keep)
    stop();
  if (Feed) {
    // Each end of a connection holds its own link to the other, so both are disconnected, and this
    // happens before any filter is released.
    Feed->Pin->Disconnect();
    Filter->GetPin(0)->Disconnect();
  }
  if (Keep) {
    Filter->GetPin(1)->Disconnect();
    Keep->Pin->Disconnect();
  }
  if (Feed)
    Feed->NonDelegatingRelease();
  if (Keep)
    Keep->NonDelegatingRelease();
  if (Filter)
    Filter->NonDelegatingRelease();
  Feed = nullptr;
  Keep = nullptr;
  Filter = nullptr;
  CoUninitialize();
  Root.reset();
}

void FilterTest::connect(const CMediaType &Input, const GUID &OutputSubtype, bool TopDown) {
  // Both helpers are stored before the first assertion, so TearDown also cleans up after a
  // connection that failed halfway.
  Feed = new FeedFilter;
  Feed->NonDelegatingAddRef();
  Keep = new KeepFilter;
  Keep->NonDelegatingAddRef();
  // The input goes first, because the output types offered below are built from the picture size
  // in its header.
  ASSERT_EQ(Feed->Pin->Connect(Filter->GetPin(0), &Input), S_OK);
  CMediaType Output;
  bool Found = false;
  // The end of the list is VFW_S_NO_MORE_ITEMS, itself a success code, so the loop must compare
  // with S_OK and not use SUCCEEDED.
  for (int Position = 0; Filter->GetMediaType(Position, &Output) == S_OK; ++Position) {
    if (Output.subtype == OutputSubtype) {
      Found = true;
      break;
    }
  }
  ASSERT_TRUE(Found);
  // A negative height marks a top-down picture, so 480 becomes -480.
  if (TopDown) {
    auto *Info = reinterpret_cast<VIDEOINFOHEADER *>(Output.pbFormat);
    Info->bmiHeader.biHeight = -Info->bmiHeader.biHeight;
  }
  ASSERT_EQ(Filter->GetPin(1)->Connect(Keep->Pin, &Output), S_OK);
  pause();
}

// Runs from the renderer up to the source, so a receiver is ready before its sender starts. stop
// goes the other way.
void FilterTest::pause() {
  ASSERT_EQ(Keep->Pause(), S_OK);
  ASSERT_EQ(Filter->Pause(), S_OK);
  ASSERT_EQ(Feed->Pause(), S_OK);
}

void FilterTest::clearKept() { Keep->Pin->Kept.clear(); }

HRESULT FilterTest::send(const uint8_t *Bytes, size_t Length, std::optional<REFERENCE_TIME> Time, bool Sync,
                         bool Discontinuity) {
  IMediaSample *Sample = nullptr;
  HRESULT Result = Feed->Pin->GetDeliveryBuffer(&Sample, nullptr, nullptr, 0);
  if (FAILED(Result))
    return Result;
  BYTE *Data = nullptr;
  Sample->GetPointer(&Data);
  // Longer input is cut to the buffer without a sign to the caller.
  if (Length > size_t(Sample->GetSize()))
    Length = size_t(Sample->GetSize());
  if (Length)
    std::memcpy(Data, Bytes, Length);
  Sample->SetActualDataLength(LONG(Length));
  if (Time) {
    REFERENCE_TIME Start = *Time, Stop = *Time + 1;
    Sample->SetTime(&Start, &Stop);
  } else {
    // Buffers are reused, so stamps are cleared explicitly and not left from an earlier sample.
    Sample->SetTime(nullptr, nullptr);
  }
  Sample->SetSyncPoint(Sync);
  Sample->SetDiscontinuity(Discontinuity);
  Result = Feed->Pin->Deliver(Sample);
  // With two buffers requested, a sample not released here would soon leave GetDeliveryBuffer
  // waiting.
  Sample->Release();
  return Result;
}

// Goes straight to the filter's input pin, past the feeding pin, as flush and newSegment do.
HRESULT FilterTest::endOfStream() { return Filter->GetPin(0)->EndOfStream(); }

HRESULT FilterTest::flush() {
  IPin *In = Filter->GetPin(0);
  HRESULT Result = In->BeginFlush();
  if (FAILED(Result))
    return Result;
  return In->EndFlush();
}

void FilterTest::stop() {
  if (Feed)
    Feed->Stop();
  Filter->Stop();
  if (Keep)
    Keep->Stop();
}

const std::vector<KeptSample> &FilterTest::kept() const { return Keep->Pin->Kept; }
int FilterTest::endsOfStream() const { return Keep->Pin->Ends; }

void FilterTest::setUpstreamPositions(std::optional<std::pair<LONGLONG, LONGLONG>> CurrentAndStop) {
  Feed->Pin->Positions = CurrentAndStop;
}

void FilterTest::newSegment(double Rate) { Filter->GetPin(0)->NewSegment(0, MAX_TIME, Rate); }

void FilterTest::keepOnlyConnectedSize() { Keep->Pin->OnlyConnectedSize = true; }

// Without an allocator request there are no guarded buffers, and the answer is false.
bool FilterTest::outputOverrun() const { return Keep->Pin->Guarded && Keep->Pin->Guarded->overrun(); }

// Needs a connected output, since the wrapper exists only after the filter has asked for an
// allocator.
void FilterTest::offerTypeChange(const CMediaType &Type) { Keep->Pin->Wrapper->offer(Type); }

}  // namespace mvdecfilt::test
