/*
 * Media samples and the pool that lends them out. Commit has the derived allocator carve one block
 * into samples on a free list; GetBuffer takes one from the list, waiting if it is empty, and the
 * sample's last Release brings it back through ReleaseBuffer. Properties must be set before the
 * first commit. A decommit while samples are out puts off freeing the memory until the last one
 * returns. Where both locks are needed, m_cs is taken before FreeLock, which guards the list and
 * the counters.
 */
#include "platform/dshow/base/allocator.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

// --- CMediaSample ------------------------------------------------------------

CMediaSample::CMediaSample(LPCSTR, CBaseAllocator *Owner, HRESULT *Result, BYTE *Data, LONG Length)
    : Buffer(Data), Size(Length), Allocator(Owner) {
  if (Result && !Owner)
    *Result = E_OUTOFMEMORY;
}

CMediaSample::~CMediaSample() {
  if (MediaType)
    DeleteMediaType(MediaType);
}

STDMETHODIMP CMediaSample::QueryInterface(REFIID Iid, void **Object) {
  if (!Object)
    return E_POINTER;
  // All three interfaces share one pointer, which keeps the object's COM identity the same
  // whichever is asked for.
  if (Iid == IID_IUnknown || Iid == IID_IMediaSample || Iid == IID_IMediaSample2)
    return GetInterface(static_cast<IMediaSample2 *>(this), Object);
  *Object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CMediaSample::AddRef() { return ++References; }

STDMETHODIMP_(ULONG) CMediaSample::Release() {
  // The count is kept in a local because the sample may be gone or in use again by the time it is
  // returned.
  LONG Left = --References;
  if (Left == 0) {
    ResetForReuse();
    // Back to the allocator, which may free or reuse it from here on.
    if (Allocator)
      Allocator->ReleaseBuffer(this);
    else
      delete this;
  }
  return ULONG(Left);
}

// Clearing the flags is enough to make the old times unreadable through GetTime. The actual data
// length is not reset, so it carries over to the next user of the buffer.
void CMediaSample::ResetForReuse() {
  Flags = 0;
  TypeSpecificFlags = 0;
  StreamId = AM_STREAM_MEDIA;
  MediaTimeValid = false;
  if (MediaType) {
    DeleteMediaType(MediaType);
    MediaType = nullptr;
  }
}

// The memory stays the caller's: the sample's destructor frees only the media type. The actual
// length becomes the full size given.
HRESULT CMediaSample::SetPointer(BYTE *Data, LONG Length) {
  if (Length < 0)
    return VFW_E_BUFFER_OVERFLOW;
  Buffer = Data;
  Size = Length;
  Actual = Length;
  return S_OK;
}

STDMETHODIMP CMediaSample::GetPointer(BYTE **Data) {
  if (!Data)
    return E_POINTER;
  *Data = Buffer;
  return S_OK;
}

STDMETHODIMP CMediaSample::GetTime(REFERENCE_TIME *TimeStart, REFERENCE_TIME *TimeEnd) {
  if (!(Flags & AM_SAMPLE_TIMEVALID))
    return VFW_E_SAMPLE_TIME_NOT_SET;
  if (!TimeStart || !TimeEnd)
    return E_POINTER;
  *TimeStart = Start;
  // Without a stop time the end is made up: a start of 500 yields 501 with VFW_S_NO_STOP_TIME,
  // which is a success code.
  if (Flags & AM_SAMPLE_STOPVALID) {
    *TimeEnd = End;
    return S_OK;
  }
  *TimeEnd = Start + 1;
  return VFW_S_NO_STOP_TIME;
}

STDMETHODIMP CMediaSample::SetTime(REFERENCE_TIME *TimeStart, REFERENCE_TIME *TimeEnd) {
  // No start means no times at all, so an end passed alone is ignored.
  if (!TimeStart) {
    Flags &= ~(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
    return S_OK;
  }
  Start = *TimeStart;
  Flags |= AM_SAMPLE_TIMEVALID;
  if (TimeEnd) {
    End = *TimeEnd;
    Flags |= AM_SAMPLE_STOPVALID;
  } else {
    Flags &= ~AM_SAMPLE_STOPVALID;
  }
  return S_OK;
}

STDMETHODIMP CMediaSample::IsSyncPoint() { return (Flags & AM_SAMPLE_SPLICEPOINT) ? S_OK : S_FALSE; }
STDMETHODIMP CMediaSample::SetSyncPoint(BOOL On) {
  Flags = On ? Flags | AM_SAMPLE_SPLICEPOINT : Flags & ~AM_SAMPLE_SPLICEPOINT;
  return S_OK;
}
STDMETHODIMP CMediaSample::IsPreroll() { return (Flags & AM_SAMPLE_PREROLL) ? S_OK : S_FALSE; }
STDMETHODIMP CMediaSample::SetPreroll(BOOL On) {
  Flags = On ? Flags | AM_SAMPLE_PREROLL : Flags & ~AM_SAMPLE_PREROLL;
  return S_OK;
}
STDMETHODIMP CMediaSample::IsDiscontinuity() { return (Flags & AM_SAMPLE_DATADISCONTINUITY) ? S_OK : S_FALSE; }
STDMETHODIMP CMediaSample::SetDiscontinuity(BOOL On) {
  Flags = On ? Flags | AM_SAMPLE_DATADISCONTINUITY : Flags & ~AM_SAMPLE_DATADISCONTINUITY;
  return S_OK;
}

STDMETHODIMP CMediaSample::SetActualDataLength(LONG Length) {
  if (Length < 0 || Length > Size)
    return VFW_E_BUFFER_OVERFLOW;
  Actual = Length;
  return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaType(AM_MEDIA_TYPE **Type) {
  if (!Type)
    return E_POINTER;
  *Type = nullptr;
  // The caller gets its own copy and must free it. Without a type change it gets null and S_FALSE,
  // which also passes SUCCEEDED.
  if (!(Flags & AM_SAMPLE_TYPECHANGED) || !MediaType)
    return S_FALSE;
  *Type = CreateMediaType(MediaType);
  return *Type ? S_OK : E_OUTOFMEMORY;
}

// Keeps AM_SAMPLE_TYPECHANGED set exactly while a type is held. That is why a failed copy clears
// the flag: the old type is already gone by then.
STDMETHODIMP CMediaSample::SetMediaType(AM_MEDIA_TYPE *Type) {
  if (MediaType) {
    DeleteMediaType(MediaType);
    MediaType = nullptr;
  }
  if (!Type) {
    Flags &= ~AM_SAMPLE_TYPECHANGED;
    return S_OK;
  }
  MediaType = CreateMediaType(Type);
  if (!MediaType) {
    Flags &= ~AM_SAMPLE_TYPECHANGED;
    return E_OUTOFMEMORY;
  }
  Flags |= AM_SAMPLE_TYPECHANGED;
  return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaTime(LONGLONG *TimeStart, LONGLONG *TimeEnd) {
  if (!MediaTimeValid)
    return VFW_E_MEDIA_TIME_NOT_SET;
  if (!TimeStart || !TimeEnd)
    return E_POINTER;
  *TimeStart = MediaStart;
  *TimeEnd = MediaEnd;
  return S_OK;
}

STDMETHODIMP CMediaSample::SetMediaTime(LONGLONG *TimeStart, LONGLONG *TimeEnd) {
  if (!TimeStart) {
    MediaTimeValid = false;
    return S_OK;
  }
  // Unlike SetTime, a start needs an end here, and the old media times survive the refusal.
  if (!TimeEnd)
    return E_POINTER;
  MediaStart = *TimeStart;
  MediaEnd = *TimeEnd;
  MediaTimeValid = true;
  return S_OK;
}

STDMETHODIMP CMediaSample::GetProperties(DWORD PropertiesSize, BYTE *Properties) {
  if (!Properties && PropertiesSize)
    return E_POINTER;
  AM_SAMPLE2_PROPERTIES P{};
  // Only as many bytes as the caller has room for are written, and cbData says how many: a size of
  // 16 gets the first 16 bytes and cbData 16.
  P.cbData = DWORD(std::min<size_t>(PropertiesSize, sizeof P));
  P.dwTypeSpecificFlags = TypeSpecificFlags;
  P.dwSampleFlags = Flags & ~AM_SAMPLE_TYPECHANGED & ~AM_SAMPLE_ENDOFSTREAM;
  if (Flags & AM_SAMPLE_TYPECHANGED)
    P.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
  P.lActual = Actual;
  // The times are copied whether or not they are set, so the caller has to look at the flags
  // before using them.
  P.tStart = Start;
  P.tStop = End;
  P.dwStreamId = StreamId;
  // This is the sample's own type, not a copy. The caller must not free it, and it ends with the
  // next type change or reset.
  P.pMediaType = (Flags & AM_SAMPLE_TYPECHANGED) ? MediaType : nullptr;
  P.pbBuffer = Buffer;
  P.cbBuffer = Size;
  std::memcpy(Properties, &P, P.cbData);
  return S_OK;
}

// The fields up to and including the stream ID can be set; the buffer and
// its size belong to the allocator.
STDMETHODIMP CMediaSample::SetProperties(DWORD PropertiesSize, const BYTE *Properties) {
  if (!Properties)
    return E_POINTER;
  AM_SAMPLE2_PROPERTIES P{};
  if (PropertiesSize < offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer) || PropertiesSize > sizeof P)
    return E_INVALIDARG;
  std::memcpy(&P, Properties, PropertiesSize);
  if (P.lActual < 0 || P.lActual > Size)
    return VFW_E_BUFFER_OVERFLOW;
  // The type goes first because copying it can fail; the times, length and stream ID are then
  // still untouched.
  if (P.dwSampleFlags & AM_SAMPLE_TYPECHANGED) {
    HRESULT Result = SetMediaType(P.pMediaType);
    if (FAILED(Result))
      return Result;
  } else if (MediaType) {
    SetMediaType(nullptr);
  }
  TypeSpecificFlags = P.dwTypeSpecificFlags;
  // The type bit comes from what SetMediaType left, not from the caller: the bit sent with a null
  // type ends up clear.
  Flags = (P.dwSampleFlags & ~AM_SAMPLE_TYPECHANGED) | (Flags & AM_SAMPLE_TYPECHANGED);
  Actual = P.lActual;
  Start = P.tStart;
  End = P.tStop;
  StreamId = P.dwStreamId;
  return S_OK;
}

// --- CBaseAllocator ------------------------------------------------------------

CBaseAllocator::CBaseAllocator(LPCSTR Name, LPUNKNOWN Outer, HRESULT *Result, BOOL) : CUnknown(Name, Outer, Result) {}

CBaseAllocator::~CBaseAllocator() = default;

STDMETHODIMP CBaseAllocator::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  if (Iid == IID_IMemAllocator)
    return GetInterface(static_cast<IMemAllocator *>(this), Object);
  return CUnknown::NonDelegatingQueryInterface(Iid, Object);
}

STDMETHODIMP CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES *Request, ALLOCATOR_PROPERTIES *Actual) {
  if (!Request || !Actual)
    return E_POINTER;
  // Both locks are held so that no commit and no GetBuffer can come between the checks and the new
  // values.
  CAutoLock Guard(&m_cs);
  std::lock_guard<std::mutex> Lock(FreeLock);
  if (Committed)
    return VFW_E_ALREADY_COMMITTED;
  if (Outstanding > 0)
    return VFW_E_BUFFERS_OUTSTANDING;
  // The alignment is a power of two; zero or anything else is refused.
  if (Request->cbAlign <= 0 || (Request->cbAlign & (Request->cbAlign - 1)) != 0)
    return VFW_E_BADALIGN;
  if (Request->cBuffers < 0 || Request->cbBuffer < 0 || Request->cbPrefix < 0)
    return E_INVALIDARG;
  m_lCount = Request->cBuffers;
  m_lSize = Request->cbBuffer;
  m_lAlignment = Request->cbAlign;
  m_lPrefix = Request->cbPrefix;
  Changed = true;
  *Actual = *Request;
  return S_OK;
}

STDMETHODIMP CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES *Properties) {
  if (!Properties)
    return E_POINTER;
  CAutoLock Guard(&m_cs);
  Properties->cBuffers = m_lCount;
  Properties->cbBuffer = m_lSize;
  Properties->cbAlign = m_lAlignment;
  Properties->cbPrefix = m_lPrefix;
  return S_OK;
}

STDMETHODIMP CBaseAllocator::Commit() {
  CAutoLock Guard(&m_cs);
  {
    // The scope ends before Alloc, which takes FreeLock itself; a std::mutex locked twice by one
    // thread would hang.
    std::lock_guard<std::mutex> Lock(FreeLock);
    if (Committed)
      return S_OK;
    // Committing again before the samples of the last commit came back
    // keeps those buffers.
    if (DecommitPending) {
      DecommitPending = false;
      Committed = true;
      return S_OK;
    }
    if (m_lSize <= 0 || m_lCount <= 0)
      return VFW_E_SIZENOTSET;
  }
  HRESULT Result = Alloc();
  if (FAILED(Result))
    return Result;
  // Only now can GetBuffer succeed. Until Alloc has filled the list it answers
  // VFW_E_NOT_COMMITTED.
  std::lock_guard<std::mutex> Lock(FreeLock);
  Committed = true;
  Changed = false;
  return S_OK;
}

STDMETHODIMP CBaseAllocator::Decommit() {
  CAutoLock Guard(&m_cs);
  bool FreeNow = false;
  {
    std::lock_guard<std::mutex> Lock(FreeLock);
    if (!Committed)
      return S_OK;
    Committed = false;
    // Samples still out point into the block. With one of three buffers lent, freeing waits for
    // the ReleaseBuffer that brings Outstanding to 0.
    if (Outstanding == 0)
      FreeNow = true;
    else
      DecommitPending = true;
  }
  // Every caller blocked in GetBuffer learns of the decommit.
  FreeChanged.notify_all();
  // Done outside the scope above, as Free locks FreeLock again.
  if (FreeNow)
    Free();
  return S_OK;
}

STDMETHODIMP CBaseAllocator::GetBuffer(IMediaSample **Sample, REFERENCE_TIME *, REFERENCE_TIME *, DWORD GetFlags) {
  if (!Sample)
    return E_POINTER;
  *Sample = nullptr;
  CMediaSample *Taken = nullptr;
  {
    std::unique_lock<std::mutex> Lock(FreeLock);
    // Every wakeup tests again from the top, since it may mean a decommit, a buffer another caller
    // took first, or nothing at all. Without AM_GBF_NOWAIT the wait has no time limit.
    for (;;) {
      if (!Committed)
        return VFW_E_NOT_COMMITTED;
      if (!FreeList.empty())
        break;
      if (GetFlags & AM_GBF_NOWAIT)
        return VFW_E_TIMEOUT;
      FreeChanged.wait(Lock);
    }
    Taken = FreeList.front();
    FreeList.pop_front();
    ++Outstanding;
  }
  // An outstanding sample keeps its allocator alive.
  NonDelegatingAddRef();
  // A listed sample has a count of 0, so this sets the caller's single reference directly.
  Taken->References = 1;
  *Sample = Taken;
  return S_OK;
}

STDMETHODIMP CBaseAllocator::ReleaseBuffer(IMediaSample *Sample) {
  if (!Sample)
    return E_POINTER;
  bool FreeNow = false;
  {
    std::lock_guard<std::mutex> Lock(FreeLock);
    // Returned samples join the back while GetBuffer takes from the front, so the buffers are used
    // in turn.
    FreeList.push_back(static_cast<CMediaSample *>(Sample));
    --Outstanding;
    if (DecommitPending && Outstanding == 0) {
      DecommitPending = false;
      FreeNow = true;
    }
  }
  // One buffer came back, so one waiter is enough.
  FreeChanged.notify_one();
  if (FreeNow)
    Free();
  // Gives up the reference GetBuffer took. It comes last because it may destroy the allocator,
  // after which no member may be touched.
  NonDelegatingRelease();
  return S_OK;
}

// --- CMemAllocator -------------------------------------------------------------

CMemAllocator::CMemAllocator(LPCSTR Name, LPUNKNOWN Outer, HRESULT *Result)
    : CBaseAllocator(Name, Outer, Result, TRUE) {}

CMemAllocator::~CMemAllocator() {
  // This must happen here and not in the base destructor, where Free of this class can no longer
  // be reached. The second call also clears what a failed Alloc left, which Decommit skips because
  // nothing was committed.
  Decommit();
  Free();
}

CUnknown *CMemAllocator::CreateInstance(LPUNKNOWN Outer, HRESULT *Result) {
  return new (std::nothrow) CMemAllocator("CMemAllocator", Outer, Result);
}

STDMETHODIMP CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES *Request, ALLOCATOR_PROPERTIES *Actual) {
  if (!Request || !Actual)
    return E_POINTER;
  ALLOCATOR_PROPERTIES Adjusted = *Request;
  // A bad alignment passes through unchanged for the base class to refuse.
  if (Adjusted.cbAlign > 0 && (Adjusted.cbAlign & (Adjusted.cbAlign - 1)) == 0) {
    // The prefix and the buffer together fill whole alignment units.
    LONG Unit = Adjusted.cbAlign;
    // With alignment 16, buffer 100 and prefix 4 the total is 104, so the buffer grows by 8 to
    // 108. The caller sees the larger size in Actual.
    LONG Total = Adjusted.cbBuffer + Adjusted.cbPrefix;
    if (Total % Unit)
      Adjusted.cbBuffer += Unit - Total % Unit;
  }
  return CBaseAllocator::SetProperties(&Adjusted, Actual);
}

HRESULT CMemAllocator::Alloc() {
  CAutoLock Guard(&m_cs);
  // Drops samples and memory left by an earlier attempt. It has to run before FreeLock is taken
  // below.
  Free();
  // Each buffer starts at an aligned address with its prefix before it:
  // the first after the prefix rounded up, the others a whole number of
  // alignment units apart.
  size_t Align = size_t(std::max<LONG>(m_lAlignment, 1));
  // With alignment 16, prefix 4 and size 108, Lead is 16 and Stride 112: buffers start at 16, 128
  // and 240, each with its 4 prefix bytes just before it.
  size_t Lead = (size_t(m_lPrefix) + Align - 1) / Align * Align;
  size_t Stride = (size_t(m_lSize) + size_t(m_lPrefix) + Align - 1) / Align * Align;
  size_t Total = Lead + Stride * size_t(m_lCount);
  // The alignment is raised to at least that of the largest basic type, and the size rounded up to
  // a multiple of it, as aligned_alloc asks.
  Align = std::max<size_t>(Align, alignof(std::max_align_t));
  Block = static_cast<BYTE *>(std::aligned_alloc(Align, (Total + Align - 1) / Align * Align));
  if (!Block)
    return E_OUTOFMEMORY;
  std::lock_guard<std::mutex> Lock(FreeLock);
  for (LONG I = 0; I < m_lCount; ++I) {
    BYTE *Data = Block + Lead + size_t(I) * Stride;
    auto *Sample = new (std::nothrow) CMediaSample("sample", this, nullptr, Data, m_lSize);
    // The samples made so far stay in All, and the next Free deletes them with the block.
    if (!Sample)
      return E_OUTOFMEMORY;
    All.push_back(Sample);
    FreeList.push_back(Sample);
  }
  return S_OK;
}

// Deletes the samples directly, not through Release, so none may be in use. A repeated call does
// nothing, as the lists are empty and free accepts null.
void CMemAllocator::Free() {
  std::lock_guard<std::mutex> Lock(FreeLock);
  for (CMediaSample *Sample : All)
    delete Sample;
  All.clear();
  FreeList.clear();
  std::free(Block);
  Block = nullptr;
}

HRESULT CreateMemoryAllocator(IMemAllocator **Allocator) {
  if (!Allocator)
    return E_POINTER;
  *Allocator = nullptr;
  HRESULT Result = S_OK;
  CUnknown *Made = CMemAllocator::CreateInstance(nullptr, &Result);
  if (!Made)
    return E_OUTOFMEMORY;
  // A new object starts with a count of 0. This temporary reference holds it through the query,
  // and releasing it destroys the object if the query failed.
  Made->NonDelegatingAddRef();
  Result = Made->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void **>(Allocator));
  Made->NonDelegatingRelease();
  return Result;
}
