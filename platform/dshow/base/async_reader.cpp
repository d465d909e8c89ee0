/*
 * Serves positioned reads of a byte stream to a downstream filter that pulls. The pin turns a
 * sample's times into a byte range and queues it; the request normally goes from Waiting through a
 * read to Done, and WaitForNext hands it back with its sample. The queue's thread reads, or the
 * waiting caller itself when the stream's reads never wait. One lock guards the queues, InFlight
 * and Flushing, and is let go during a read. Synchronous reads bypass the queue.
 */
#include "platform/dshow/base/async_reader.h"

#include <algorithm>
#include <new>

// --- CAsyncIo ------------------------------------------------------------------------

CAsyncIo::CAsyncIo(CAsyncStream *Stream) : m_pStream(Stream) {
  // Started in the body, once the lock, the conditions and the queues the thread uses exist.
  Worker = std::thread([this] { serve(); });
}

CAsyncIo::~CAsyncIo() {
  {
    std::lock_guard<std::mutex> Guard(Lock);
    // Set under the lock, so the thread cannot test its condition, miss the change and sleep
    // through the wake-up. Requests still waiting are dropped unread, as serve looks at Ending
    // first.
    Ending = true;
  }
  WorkAdded.notify_all();
  Worker.join();
}

// Cuts the request to the stream's end and reports a short read as S_FALSE. With 1000 bytes in the
// stream, 512 asked for at 900 become a Length of 100; at 1000 or beyond nothing is read and
// Actual is 0.
HRESULT CAsyncIo::readNow(Work &W) {
  LONGLONG Total = m_pStream->Size();
  if (W.Position >= Total) {
    W.Actual = 0;
    return W.Result = S_FALSE;
  }
  LONG Length = LONG(std::min<LONGLONG>(W.Length, Total - W.Position));
  // Moving the pointer and reading are two calls. Without the lock around both, a synchronous read
  // on another thread could move the pointer in between.
  m_pStream->Lock();
  HRESULT Result = m_pStream->SetPointer(W.Position);
  DWORD Got = 0;
  if (SUCCEEDED(Result))
    Result = m_pStream->Read(W.Buffer, DWORD(Length), W.Aligned, &Got);
  m_pStream->Unlock();
  W.Actual = LONG(Got);
  if (SUCCEEDED(Result) && W.Actual < W.Length)
    Result = S_FALSE;
  return W.Result = Result;
}

CAsyncIo::Work CAsyncIo::serveHere(std::unique_lock<std::mutex> &Guard) {
  Work W = Waiting.front();
  Waiting.pop_front();
  // Tells WaitForNext that a result is still to come while the request is in neither queue.
  ++InFlight;
  Guard.unlock();
  readNow(W);
  Guard.lock();
  --InFlight;
  // A flush that began meanwhile fails what finished too.
  if (Flushing)
    W.Result = VFW_E_WRONG_STATE;
  return W;
}

void CAsyncIo::serve() {
  std::unique_lock<std::mutex> Guard(Lock);
  for (;;) {
    WorkAdded.wait(Guard, [this] { return Ending || (!Waiting.empty() && !Flushing); });
    if (Ending)
      return;
    // The lock stays held from the InFlight decrement to this push, so no waiter finds a finished
    // request missing from both.
    Done.push_back(serveHere(Guard));
    Changed.notify_all();
  }
}

HRESULT CAsyncIo::Request(LONGLONG Position, LONG Length, BOOL Aligned, BYTE *Buffer, LPVOID Context, DWORD_PTR User) {
  if (!Buffer || Length < 0 || Position < 0)
    return E_INVALIDARG;
  // The test is a bit mask, so it holds for powers of two: at 512, position 1024 passes and 1000
  // fails.
  if (Aligned && (!IsAligned(Position) || !IsAligned(Length) ||
                  !IsAligned(LONGLONG(reinterpret_cast<uintptr_t>(Buffer)))))
    return VFW_E_BADALIGN;
  std::lock_guard<std::mutex> Guard(Lock);
  if (Flushing)
    return VFW_E_WRONG_STATE;
  Waiting.push_back({Position, Length, Aligned, Buffer, Context, User});
  // A stream whose reads never wait is read by the caller of WaitForNext:
  // waking the queue's thread would only cost two switches.
  if (!m_pStream->ReadsNeverWait())
    WorkAdded.notify_one();
  return S_OK;
}

HRESULT CAsyncIo::WaitForNext(DWORD Timeout, LPVOID *Context, DWORD_PTR *User, LONG *Actual) {
  if (!Context || !User || !Actual)
    return E_POINTER;
  *Context = nullptr;
  *User = 0;
  *Actual = 0;
  std::unique_lock<std::mutex> Guard(Lock);
  // With nothing finished and nothing being read, the oldest request is the
  // next to finish: read here, it comes back in the order it was made.
  if (Done.empty() && InFlight == 0 && !Flushing && !Waiting.empty() && m_pStream->ReadsNeverWait()) {
    // The result goes straight to this caller and never enters Done. Timeout does not apply to the
    // read, hence the limit to streams whose reads end on their own.
    Work W = serveHere(Guard);
    Changed.notify_all(); // a flush waiting for what is being read
    *Context = W.Context;
    *User = W.User;
    *Actual = W.Actual;
    return W.Result;
  }
  // Requests made while the stream's reads never waited were not handed to
  // the queue's thread; while this caller waits, the thread reads them.
  if (Done.empty() && !Waiting.empty() && !Flushing)
    WorkAdded.notify_one();
  // While flushing, every request comes back at once, and once none is
  // left (nor being read) the answer is that nothing will come.
  auto Ready = [this] { return !Done.empty() || (Flushing && (!Waiting.empty() || InFlight == 0)); };
  // INFINITE taken as milliseconds would end after about 49 days, so it gets a wait without a
  // limit.
  if (Timeout == INFINITE) {
    Changed.wait(Guard, Ready);
  } else {
    Changed.wait_for(Guard, std::chrono::milliseconds(Timeout), Ready);
  }
  if (!Done.empty()) {
    Work W = Done.front();
    Done.pop_front();
    *Context = W.Context;
    *User = W.User;
    *Actual = W.Actual;
    return W.Result;
  }
  // One request per call: with two waiting and nothing being read, two calls return their contexts
  // and a third returns a null context with the same code.
  if (Flushing && !Waiting.empty()) {
    // Requests not yet served come back unread.
    Work W = Waiting.front();
    Waiting.pop_front();
    *Context = W.Context;
    *User = W.User;
    return VFW_E_WRONG_STATE;
  }
  return Flushing ? VFW_E_WRONG_STATE : VFW_E_TIMEOUT;
}

HRESULT CAsyncIo::SyncReadAligned(LONGLONG Position, LONG Length, BYTE *Buffer, LONG *Actual) {
  if (!Buffer || !Actual)
    return E_POINTER;
  if (!IsAligned(Position) || !IsAligned(Length) || !IsAligned(LONGLONG(reinterpret_cast<uintptr_t>(Buffer))))
    return VFW_E_BADALIGN;
  Work W{Position, Length, TRUE, Buffer, nullptr, 0};
  // Runs on the caller's thread, unseen by Waiting, Done and InFlight; a flush reaches it only
  // through the stream's Cancel.
  HRESULT Result = readNow(W);
  *Actual = W.Actual;
  return Result;
}

HRESULT CAsyncIo::SyncRead(LONGLONG Position, LONG Length, BYTE *Buffer) {
  if (!Buffer)
    return E_POINTER;
  if (Position < 0 || Length < 0)
    return E_INVALIDARG;
  Work W{Position, Length, FALSE, Buffer, nullptr, 0};
  return readNow(W);
}

HRESULT CAsyncIo::Length(LONGLONG *Total, LONGLONG *Available) {
  if (!Total || !Available)
    return E_POINTER;
  *Total = m_pStream->Size(Available);
  return S_OK;
}

HRESULT CAsyncIo::Alignment(LONG *Align) {
  if (!Align)
    return E_POINTER;
  *Align = m_lAlign;
  return S_OK;
}

HRESULT CAsyncIo::BeginFlush() {
  // Called without the queue's lock, so a read that is waiting for data can end and its request
  // can finish.
  m_pStream->Cancel(true);
  {
    std::lock_guard<std::mutex> Guard(Lock);
    Flushing = true;
    // Only finished results are changed here; serveHere fails the ones being read, WaitForNext the
    // ones still waiting.
    for (Work &W : Done)
      W.Result = VFW_E_WRONG_STATE;
  }
  Changed.notify_all();
  return S_OK;
}

HRESULT CAsyncIo::EndFlush() {
  {
    std::lock_guard<std::mutex> Guard(Lock);
    Flushing = false;
  }
  m_pStream->Cancel(false);
  // Requests nobody collected during the flush are still in Waiting, and the thread may read them
  // now.
  WorkAdded.notify_all();
  Changed.notify_all();
  return S_OK;
}

// --- CAsyncOutputPin -------------------------------------------------------------------

CAsyncOutputPin::CAsyncOutputPin(HRESULT *Result, CAsyncReader *Reader, CAsyncIo *Io, CCritSec *Lock)
    : CBasePin("Async output pin", Reader, Lock, Result, "Output", PINDIR_OUTPUT), m_pReader(Reader), m_pIo(Io) {}

STDMETHODIMP CAsyncOutputPin::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  if (Iid == IID_IAsyncReader) {
    m_bQueriedForAsyncReader = true;
    return GetInterface(static_cast<IAsyncReader *>(this), Object);
  }
  return CBasePin::NonDelegatingQueryInterface(Iid, Object);
}

// The reader does not push: a downstream pin asks it for its bytes.
STDMETHODIMP CAsyncOutputPin::Connect(IPin *Receive, const AM_MEDIA_TYPE *Type) {
  return CBasePin::Connect(Receive, Type);
}

HRESULT CAsyncOutputPin::CheckMediaType(const CMediaType *Type) { return m_pReader->CheckPinMediaType(Type); }

HRESULT CAsyncOutputPin::GetMediaType(int Position, CMediaType *Type) {
  return m_pReader->GetPinMediaType(Position, Type);
}

HRESULT CAsyncOutputPin::CheckConnect(IPin *Pin) {
  // Forgets an earlier attempt, so CompleteConnect judges this connection alone.
  m_bQueriedForAsyncReader = false;
  return CBasePin::CheckConnect(Pin);
}

// The puller asks for IAsyncReader while it connects; one that did not will
// never read, so the connection is refused.
HRESULT CAsyncOutputPin::CompleteConnect(IPin *) {
  return m_bQueriedForAsyncReader ? S_OK : VFW_E_NO_TRANSPORT;
}

HRESULT CAsyncOutputPin::BreakConnect() {
  m_bQueriedForAsyncReader = false;
  return S_OK;
}

STDMETHODIMP CAsyncOutputPin::BeginFlush() { return m_pIo->BeginFlush(); }
STDMETHODIMP CAsyncOutputPin::EndFlush() { return m_pIo->EndFlush(); }

STDMETHODIMP CAsyncOutputPin::RequestAllocator(IMemAllocator *Preferred, ALLOCATOR_PROPERTIES *Properties,
                                               IMemAllocator **Actual) {
  if (!Properties || !Actual)
    return E_POINTER;
  *Actual = nullptr;
  ALLOCATOR_PROPERTIES Want = *Properties;
  if (Want.cbAlign == 0)
    Want.cbAlign = 1;
  IMemAllocator *Allocator = Preferred;
  if (Allocator)
    Allocator->AddRef();
  // The first round tries the caller's allocator, if there is one, the second a new memory
  // allocator. The one reference held goes to the caller on success and is released on failure.
  for (int Try = 0; Try < 2; ++Try) {
    if (!Allocator && FAILED(CreateMemoryAllocator(&Allocator)))
      return E_OUTOFMEMORY;
    ALLOCATOR_PROPERTIES Got{};
    if (SUCCEEDED(Allocator->SetProperties(&Want, &Got)) && Got.cbAlign > 0) {
      // Requests must now keep to the alignment agreed here.
      m_pIo->SetAlignment(Got.cbAlign);
      *Actual = Allocator;
      return S_OK;
    }
    Allocator->Release();
    Allocator = nullptr;
  }
  return VFW_E_BADALIGN;
}

HRESULT CAsyncOutputPin::rangeOf(IMediaSample *Sample, LONGLONG *Position, LONG *Length) {
  REFERENCE_TIME Start = 0, End = 0;
  HRESULT Result = Sample->GetTime(&Start, &End);
  if (FAILED(Result))
    return Result;
  if (Start < 0 || End < Start)
    return E_INVALIDARG;
  *Position = Start / UNITS;
  // UNITS is 10,000,000, so times 5,120,000,000 to 10,240,000,000 name position 512 and 512 bytes.
  LONGLONG Bytes = End / UNITS - *Position;
  if (Bytes > Sample->GetSize())
    return VFW_E_BUFFER_OVERFLOW;
  // Near the end only what is there is read: the rest of an aligned request
  // is cut, and the cut length may be unaligned.
  LONGLONG Total = 0, Available = 0;
  m_pIo->Length(&Total, &Available);
  if (*Position + Bytes > Total) {
    LONGLONG Aligned = Total;
    LONG Align = 1;
    m_pIo->Alignment(&Align);
    // The end is rounded up, so an aligned position keeps an aligned length. With 1000 bytes in
    // all and alignment 512 the end becomes 1024; from 512 that leaves 512 bytes, which readNow
    // cuts to 488.
    Aligned = (Total + Align - 1) / Align * Align;
    Bytes = std::max<LONGLONG>(0, Aligned - *Position);
    // Rounding can also lengthen a request: 490 bytes at 512 become 512 in the example above, too
    // many for a 490-byte buffer.
    if (Bytes > Sample->GetSize())
      return VFW_E_BUFFER_OVERFLOW;
  }
  *Length = LONG(Bytes);
  return S_OK;
}

STDMETHODIMP CAsyncOutputPin::Request(IMediaSample *Sample, DWORD_PTR User) {
  if (!Sample)
    return E_POINTER;
  LONGLONG Position = 0;
  LONG Length = 0;
  HRESULT Result = rangeOf(Sample, &Position, &Length);
  if (FAILED(Result))
    return Result;
  BYTE *Buffer = nullptr;
  Sample->GetPointer(&Buffer);
  // The sample travels as the context without a reference being added, so the puller must keep it
  // alive until WaitForNext returns it. A null buffer is refused by the queue.
  return m_pIo->Request(Position, Length, TRUE, Buffer, Sample, User);
}

STDMETHODIMP CAsyncOutputPin::WaitForNext(DWORD Timeout, IMediaSample **Sample, DWORD_PTR *User) {
  if (!Sample || !User)
    return E_POINTER;
  LPVOID Context = nullptr;
  LONG Actual = 0;
  HRESULT Result = m_pIo->WaitForNext(Timeout, &Context, User, &Actual);
  *Sample = static_cast<IMediaSample *>(Context);
  // S_FALSE counts as success, so a short read gets its length and end time too. A failed request
  // keeps its times but still comes back.
  if (*Sample && SUCCEEDED(Result)) {
    (*Sample)->SetActualDataLength(Actual);
    // The times say what was read.
    REFERENCE_TIME Start = 0, End = 0;
    if (SUCCEEDED((*Sample)->GetTime(&Start, &End))) {
      // 488 bytes read from 512 give an End of 10,000,000,000, which is byte 1000.
      End = Start + REFERENCE_TIME(Actual) * UNITS;
      (*Sample)->SetTime(&Start, &End);
    }
  }
  return Result;
}

STDMETHODIMP CAsyncOutputPin::SyncReadAligned(IMediaSample *Sample) {
  if (!Sample)
    return E_POINTER;
  LONGLONG Position = 0;
  LONG Length = 0;
  HRESULT Result = rangeOf(Sample, &Position, &Length);
  if (FAILED(Result))
    return Result;
  BYTE *Buffer = nullptr;
  Sample->GetPointer(&Buffer);
  LONG Actual = 0;
  Result = m_pIo->SyncReadAligned(Position, Length, Buffer, &Actual);
  // Set on failure too; Actual is 0 when the alignment was refused.
  Sample->SetActualDataLength(Actual);
  return Result;
}

STDMETHODIMP CAsyncOutputPin::SyncRead(LONGLONG Position, LONG Length, BYTE *Buffer) {
  return m_pIo->SyncRead(Position, Length, Buffer);
}

STDMETHODIMP CAsyncOutputPin::Length(LONGLONG *Total, LONGLONG *Available) { return m_pIo->Length(Total, Available); }

// --- CAsyncReader ----------------------------------------------------------------------

CAsyncReader::CAsyncReader(LPCSTR Name, LPUNKNOWN Outer, CAsyncStream *Stream, HRESULT *Result, REFCLSID Clsid)
    : CBaseFilter(Name, Outer, &m_csFilter, Clsid, Result), m_Io(Stream), m_OutputPin(Result, this, &m_Io, &m_csFilter) {}

// Destroying m_Io joins the queue's thread, which may still be reading, so the stream must still
// exist at this point.
CAsyncReader::~CAsyncReader() = default;

HRESULT CAsyncReader::CheckPinMediaType(const CMediaType *Type) {
  if (*Type->Type() != *m_mt.Type())
    return S_FALSE;
  // A stream of unknown subtype goes to whoever asks for a stream.
  return *m_mt.Subtype() == GUID_NULL || *Type->Subtype() == *m_mt.Subtype() ? S_OK : S_FALSE;
}

HRESULT CAsyncReader::GetPinMediaType(int Position, CMediaType *Type) {
  if (Position < 0)
    return E_INVALIDARG;
  // A success code but not S_OK, which is what ends the loop in CEnumMediaTypes::Next.
  if (Position > 0)
    return VFW_S_NO_MORE_ITEMS;
  *Type = m_mt;
  return S_OK;
}

int CAsyncReader::GetPinCount() { return m_bLoaded ? 1 : 0; }

CBasePin *CAsyncReader::GetPin(int Index) { return m_bLoaded && Index == 0 ? &m_OutputPin : nullptr; }
