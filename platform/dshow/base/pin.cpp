/*
 * Connects two pins, settles a media type and an allocator between them, and then passes samples
 * and stream events from the output pin to the input pin. Connect goes through AgreeMediaType and
 * TryMediaTypes to AttemptConnection, which calls the other pin's ReceiveConnection and then its
 * own CompleteConnect, where an output pin chooses the allocator. A connection is held in
 * m_Connected and m_mt, and a failed attempt is undone through BreakConnect. Connecting and
 * disconnecting need a stopped filter and run under m_pLock. An output pin's Active commits the
 * allocator so that buffers can be had, and Inactive decommits it.
 */
#include "platform/dshow/base/pin.h"

#include "platform/dshow/base/enumerators.h"

#include <algorithm>
#include <cstring>
#include <new>

// --- CBasePin ----------------------------------------------------------------

CBasePin::CBasePin(LPCSTR ObjectName, CBaseFilter *Filter, CCritSec *Lock, HRESULT *Result, LPCOLESTR PinName,
                   PIN_DIRECTION Direction)
    : CUnknown(ObjectName, nullptr, Result), m_pName(PinName ? PinName : ""), m_dir(Direction), m_pLock(Lock),
      m_pFilter(Filter) {}

// Drops only the reference on the other pin. Derived parts are already destroyed here, so a
// derived pin has to free its connection resources in its own destructor.
CBasePin::~CBasePin() {
  if (m_Connected)
    m_Connected->Release();
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  if (!Object)
    return E_POINTER;
  if (Iid == IID_IPin || Iid == IID_IUnknown)
    return GetInterface(static_cast<IPin *>(this), Object);
  if (Iid == IID_IQualityControl)
    return GetInterface(static_cast<IQualityControl *>(this), Object);
  *Object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP CBasePin::Connect(IPin *Receive, const AM_MEDIA_TYPE *Type) {
  if (!Receive)
    return E_POINTER;
  CAutoLock Guard(m_pLock);
  if (m_Connected)
    return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped())
    return VFW_E_NOT_STOPPED;
  CMediaType Wanted;
  if (Type)
    Wanted = *Type;
  // A missing type is passed on as null, which tells TryMediaTypes to skip the match and try
  // whatever is offered.
  return AgreeMediaType(Receive, Type ? &Wanted : nullptr);
}

// With a partial or missing type, the types offered by both pins are tried, one pin a round. A pin
// that gives no enumerator just loses its round.
HRESULT CBasePin::AgreeMediaType(IPin *Receive, const CMediaType *Type) {
  // A fully specified type is tried as it is and nothing else.
  if (Type && !Type->IsPartiallySpecified())
    return AttemptConnection(Receive, Type);
  HRESULT Last = VFW_E_NO_ACCEPTABLE_TYPES;
  for (int Round = 0; Round < 2; ++Round) {
    // With m_bTryMyTypesFirst false, round 0 compares true with false, so the receiving pin's
    // types go first; round 1 compares false with false, so this pin's follow. With the flag true
    // the order is reversed.
    bool Mine = (Round == 0) == m_bTryMyTypesFirst;
    IEnumMediaTypes *Enum = nullptr;
    HRESULT Result = Mine ? EnumMediaTypes(&Enum) : Receive->EnumMediaTypes(&Enum);
    if (FAILED(Result) || !Enum)
      continue;
    Result = TryMediaTypes(Receive, Type, Enum);
    Enum->Release();
    if (SUCCEEDED(Result))
      return S_OK;
    // Keep the more telling failure of the two rounds.
    if (Result != E_FAIL && Result != VFW_E_NO_ACCEPTABLE_TYPES && Result != VFW_E_TYPE_NOT_ACCEPTED)
      Last = Result;
  }
  return Last;
}

HRESULT CBasePin::TryMediaTypes(IPin *Receive, const CMediaType *Type, IEnumMediaTypes *Enum) {
  HRESULT Last = VFW_E_NO_ACCEPTABLE_TYPES;
  for (;;) {
    AM_MEDIA_TYPE *Offered = nullptr;
    ULONG Got = 0;
    // The end of the list and a failing enumerator are treated alike: the search stops with the
    // last failure, or with the initial value if no candidate was tried.
    if (Enum->Next(1, &Offered, &Got) != S_OK || Got != 1)
      return Last;
    // Candidate holds its own copy of the format block, so the offered type can be freed at once,
    // before the branches below leave this pass.
    CMediaType Candidate(*Offered);
    DeleteMediaType(Offered);
    if (Type && !Type->MatchesPartial(&Candidate))
      continue;
    HRESULT Result = AttemptConnection(Receive, &Candidate);
    if (SUCCEEDED(Result))
      return S_OK;
    Last = Result;
  }
}

// Each candidate type goes through the whole sequence: direction and interfaces, this pin's
// approval, the other pin's approval, then completion. Every failure ends in BreakConnect, so the
// next candidate starts from an unconnected pin.
HRESULT CBasePin::AttemptConnection(IPin *Receive, const CMediaType *Type) {
  HRESULT Result = CheckConnect(Receive);
  if (FAILED(Result)) {
    BreakConnect();
    return Result;
  }
  // Only S_OK accepts a type. S_FALSE is a success code but counts as a refusal here.
  if (CheckMediaType(Type) != S_OK) {
    BreakConnect();
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  // Set before the hooks and the other pin are called, so that they already find this pin
  // connected.
  m_Connected = Receive;
  m_Connected->AddRef();
  Result = SetMediaType(Type);
  if (SUCCEEDED(Result)) {
    // The other pin finishes its half inside this call, so an input pin's CompleteConnect runs
    // before the output pin has chosen an allocator.
    Result = Receive->ReceiveConnection(static_cast<IPin *>(this), Type);
    if (SUCCEEDED(Result)) {
      Result = CompleteConnect(Receive);
      if (SUCCEEDED(Result))
        return S_OK;
      // The other pin already holds its half of the connection. Without this call it would stay
      // connected to a pin that has given up.
      Receive->Disconnect();
    }
  }
  m_Connected->Release();
  m_Connected = nullptr;
  BreakConnect();
  return FAILED(Result) ? Result : VFW_E_TYPE_NOT_ACCEPTED;
}

// The receiving half of AttemptConnection, with the same order of checks and hooks. It does not
// look for another type: the caller offers the next one after a refusal.
STDMETHODIMP CBasePin::ReceiveConnection(IPin *Connector, const AM_MEDIA_TYPE *Type) {
  if (!Connector || !Type)
    return E_POINTER;
  CAutoLock Guard(m_pLock);
  if (m_Connected)
    return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped())
    return VFW_E_NOT_STOPPED;
  HRESULT Result = CheckConnect(Connector);
  if (FAILED(Result)) {
    BreakConnect();
    return Result;
  }
  CMediaType Offered(*Type);
  if (CheckMediaType(&Offered) != S_OK) {
    BreakConnect();
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  m_Connected = Connector;
  m_Connected->AddRef();
  Result = SetMediaType(&Offered);
  if (SUCCEEDED(Result))
    Result = CompleteConnect(Connector);
  if (FAILED(Result)) {
    m_Connected->Release();
    m_Connected = nullptr;
    BreakConnect();
  }
  return Result;
}

STDMETHODIMP CBasePin::Disconnect() {
  CAutoLock Guard(m_pLock);
  if (!IsStopped())
    return VFW_E_NOT_STOPPED;
  if (!m_Connected)
    return S_FALSE;
  // BreakConnect runs while m_Connected is still set, so an override can still reach the other
  // pin. If it fails, the connection is kept.
  HRESULT Result = BreakConnect();
  if (FAILED(Result))
    return Result;
  m_Connected->Release();
  m_Connected = nullptr;
  return S_OK;
}

STDMETHODIMP CBasePin::ConnectedTo(IPin **Pin) {
  if (!Pin)
    return E_POINTER;
  CAutoLock Guard(m_pLock);
  *Pin = m_Connected;
  if (!m_Connected)
    return VFW_E_NOT_CONNECTED;
  m_Connected->AddRef();
  return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE *Type) {
  if (!Type)
    return E_POINTER;
  CAutoLock Guard(m_pLock);
  if (!m_Connected) {
    // A zeroed type has no format block, so a caller may free it the same way as a filled one.
    std::memset(Type, 0, sizeof *Type);
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(Type, &m_mt);
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO *Info) {
  if (!Info)
    return E_POINTER;
  // The structure carries a counted reference to the filter, which the caller has to release.
  Info->pFilter = m_pFilter;
  m_pFilter->AddRef();
  Info->dir = m_dir;
  size_t Length = std::min(m_pName.size(), sizeof Info->achName - 1);
  // Cuts a long name only between UTF-8 characters. If the first byte left out has the form
  // 10xxxxxx, it belongs to a character begun earlier, so the cut moves back. Say only the first
  // byte of E2 82 AC fits: the byte at Length is 82, and 82 & C0 is 80, so Length drops by one and
  // E2 is left out as well.
  while (Length > 0 && Length < m_pName.size() && (static_cast<unsigned char>(m_pName[Length]) & 0xC0) == 0x80)
    --Length;
  std::memcpy(Info->achName, m_pName.data(), Length);
  Info->achName[Length] = 0;
  return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION *Direction) {
  if (!Direction)
    return E_POINTER;
  *Direction = m_dir;
  return S_OK;
}

// The name doubles as the id. The string is the caller's to free with CoTaskMemFree.
STDMETHODIMP CBasePin::QueryId(LPOLESTR *Id) {
  if (!Id)
    return E_POINTER;
  *Id = static_cast<char *>(CoTaskMemAlloc(m_pName.size() + 1));
  if (!*Id)
    return E_OUTOFMEMORY;
  std::memcpy(*Id, m_pName.c_str(), m_pName.size() + 1);
  return S_OK;
}

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE *Type) {
  if (!Type)
    return E_POINTER;
  CMediaType Offered(*Type);
  // Any answer but S_OK, failures included, is reported as a plain S_FALSE.
  return CheckMediaType(&Offered) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes **Enum) {
  if (!Enum)
    return E_POINTER;
  *Enum = new (std::nothrow) CEnumMediaTypes(this, nullptr);
  return *Enum ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin **, ULONG *) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME Start, REFERENCE_TIME Stop, double Rate) {
  m_tStart = Start;
  m_tStop = Stop;
  m_dRate = Rate;
  return S_OK;
}

STDMETHODIMP CBasePin::SetSink(IQualityControl *Sink) {
  CAutoLock Guard(m_pLock);
  m_pQSink = Sink; // not referenced: the sink is the graph or a filter of it
  return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType *Type) {
  m_mt = *Type;
  return S_OK;
}

HRESULT CBasePin::CheckConnect(IPin *Pin) {
  PIN_DIRECTION Other;
  HRESULT Result = Pin->QueryDirection(&Other);
  if (FAILED(Result))
    return Result;
  return Other == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::GetMediaType(int, CMediaType *) { return VFW_S_NO_MORE_ITEMS; }

// --- CBaseOutputPin ------------------------------------------------------------

CBaseOutputPin::CBaseOutputPin(LPCSTR ObjectName, CBaseFilter *Filter, CCritSec *Lock, HRESULT *Result,
                               LPCOLESTR PinName)
    : CBasePin(ObjectName, Filter, Lock, Result, PinName, PINDIR_OUTPUT) {}

// A virtual call in a destructor reaches this class's version, not an override further down. It
// runs before the base destructor lets go of the other pin.
CBaseOutputPin::~CBaseOutputPin() { BreakConnect(); }

HRESULT CBaseOutputPin::CheckConnect(IPin *Pin) {
  HRESULT Result = CBasePin::CheckConnect(Pin);
  if (FAILED(Result))
    return Result;
  // QueryInterface below overwrites the pointer, so a reference still held has to be given back
  // first.
  if (m_pInputPin) {
    m_pInputPin->Release();
    m_pInputPin = nullptr;
  }
  Result = Pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void **>(&m_pInputPin));
  return FAILED(Result) ? E_NOINTERFACE : S_OK;
}

// CheckConnect has already fetched m_pInputPin for this attempt.
HRESULT CBaseOutputPin::CompleteConnect(IPin *) { return DecideAllocator(m_pInputPin, &m_pAllocator); }

HRESULT CBaseOutputPin::BreakConnect() {
  if (m_pAllocator) {
    // The input pin may hold the allocator too, so the release alone need not free the buffers;
    // decommitting comes first.
    m_pAllocator->Decommit();
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  if (m_pInputPin) {
    m_pInputPin->Release();
    m_pInputPin = nullptr;
  }
  return S_OK;
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin *Pin, IMemAllocator **Allocator) {
  if (!Pin)
    return E_POINTER;
  *Allocator = nullptr;
  ALLOCATOR_PROPERTIES Request{};
  // The result is ignored on purpose of the default: an input pin may answer E_NOTIMPL, as
  // CBaseInputPin does. The request then stays zeroed, and the alignment is raised to 1 because 0
  // is not a valid one.
  Pin->GetAllocatorRequirements(&Request);
  if (Request.cbAlign == 0)
    Request.cbAlign = 1;
  HRESULT Result = Pin->GetAllocator(Allocator);
  if (SUCCEEDED(Result)) {
    Result = DecideBufferSize(*Allocator, &Request);
    if (SUCCEEDED(Result)) {
      Result = Pin->NotifyAllocator(*Allocator, FALSE);
      if (SUCCEEDED(Result))
        return S_OK;
    }
  }
  // The input pin may have given an allocator that a later step refused. It is released before the
  // same steps are repeated with an allocator of this pin's own.
  if (*Allocator) {
    (*Allocator)->Release();
    *Allocator = nullptr;
  }
  Result = InitAllocator(Allocator);
  if (FAILED(Result))
    return Result;
  Result = DecideBufferSize(*Allocator, &Request);
  if (SUCCEEDED(Result))
    Result = Pin->NotifyAllocator(*Allocator, FALSE);
  if (FAILED(Result)) {
    (*Allocator)->Release();
    *Allocator = nullptr;
  }
  return Result;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator **Allocator) { return CreateMemoryAllocator(Allocator); }

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample **Sample, REFERENCE_TIME *Start, REFERENCE_TIME *End,
                                          DWORD Flags) {
  if (!m_pAllocator)
    return E_NOINTERFACE;
  return m_pAllocator->GetBuffer(Sample, Start, End, Flags);
}

// The input pin's answer is returned unchanged. S_FALSE, its answer while flushing, is a success
// code, so a sender must compare with S_OK to know when to stop.
HRESULT CBaseOutputPin::Deliver(IMediaSample *Sample) {
  if (!m_pInputPin)
    return VFW_E_NOT_CONNECTED;
  return m_pInputPin->Receive(Sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
  if (!m_Connected)
    return VFW_E_NOT_CONNECTED;
  return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
  if (!m_Connected)
    return VFW_E_NOT_CONNECTED;
  return m_Connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
  if (!m_Connected)
    return VFW_E_NOT_CONNECTED;
  return m_Connected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME Start, REFERENCE_TIME Stop, double Rate) {
  if (!m_Connected)
    return VFW_E_NOT_CONNECTED;
  return m_Connected->NewSegment(Start, Stop, Rate);
}

HRESULT CBaseOutputPin::Active() {
  if (!m_pAllocator)
    return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
  m_bRunTimeError = false;
  if (!m_pAllocator)
    return VFW_E_NO_ALLOCATOR;
  // Decommitting also wakes a thread waiting in GetBuffer, which then gets an error instead of a
  // sample.
  return m_pAllocator->Decommit();
}

// --- CBaseInputPin -------------------------------------------------------------

CBaseInputPin::CBaseInputPin(LPCSTR ObjectName, CBaseFilter *Filter, CCritSec *Lock, HRESULT *Result,
                             LPCOLESTR PinName)
    : CBasePin(ObjectName, Filter, Lock, Result, PinName, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() {
  if (m_pAllocator)
    m_pAllocator->Release();
}

STDMETHODIMP CBaseInputPin::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  if (Iid == IID_IMemInputPin)
    return GetInterface(static_cast<IMemInputPin *>(this), Object);
  return CBasePin::NonDelegatingQueryInterface(Iid, Object);
}

// The allocator is made on first request and kept, so repeated calls give the same one, each with
// a new reference for the caller.
STDMETHODIMP CBaseInputPin::GetAllocator(IMemAllocator **Allocator) {
  if (!Allocator)
    return E_POINTER;
  CAutoLock Guard(m_pLock);
  if (!m_pAllocator) {
    HRESULT Result = CreateMemoryAllocator(&m_pAllocator);
    if (FAILED(Result))
      return Result;
  }
  *Allocator = m_pAllocator;
  m_pAllocator->AddRef();
  return S_OK;
}

STDMETHODIMP CBaseInputPin::NotifyAllocator(IMemAllocator *Allocator, BOOL ReadOnly) {
  if (!Allocator)
    return E_POINTER;
  CAutoLock Guard(m_pLock);
  // The new allocator is often the one already held, handed out by GetAllocator. Releasing first
  // could destroy it before it is stored again.
  Allocator->AddRef();
  if (m_pAllocator)
    m_pAllocator->Release();
  m_pAllocator = Allocator;
  m_bReadOnly = ReadOnly;
  return S_OK;
}

// The order decides the answer when several states hold: a flush in progress gives S_FALSE even
// after a run-time error.
HRESULT CBaseInputPin::CheckStreaming() {
  if (!IsConnected())
    return VFW_E_NOT_CONNECTED;
  if (IsStopped())
    return VFW_E_WRONG_STATE;
  if (m_bFlushing)
    return S_FALSE;
  if (m_bRunTimeError)
    return VFW_E_RUNTIME_ERROR;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::Receive(IMediaSample *Sample) {
  if (!Sample)
    return E_POINTER;
  HRESULT Result = CheckStreaming();
  if (Result != S_OK)
    return Result;
  IMediaSample2 *Sample2 = nullptr;
  if (SUCCEEDED(Sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void **>(&Sample2)))) {
    Result = Sample2->GetProperties(sizeof m_SampleProps, reinterpret_cast<BYTE *>(&m_SampleProps));
    Sample2->Release();
    if (FAILED(Result))
      return Result;
  } else {
    // Without IMediaSample2 the properties are gathered from single calls. Clearing them first
    // keeps values of the previous sample from showing through.
    std::memset(&m_SampleProps, 0, sizeof m_SampleProps);
    m_SampleProps.cbData = sizeof m_SampleProps;
    if (Sample->GetTime(&m_SampleProps.tStart, &m_SampleProps.tStop) != VFW_E_SAMPLE_TIME_NOT_SET)
      m_SampleProps.dwSampleFlags |= AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
    AM_MEDIA_TYPE *Type = nullptr;
    if (Sample->GetMediaType(&Type) == S_OK) {
      m_SampleProps.pMediaType = Type; // checked below, then freed
      m_SampleProps.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
    }
    Sample->GetPointer(&m_SampleProps.pbBuffer);
    m_SampleProps.lActual = Sample->GetActualDataLength();
    m_SampleProps.cbBuffer = Sample->GetSize();
  }
  // A sample that changes the type must carry one this pin takes.
  if (m_SampleProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED) {
    CMediaType NewType;
    if (m_SampleProps.pMediaType)
      NewType = *m_SampleProps.pMediaType;
    // A sample flagged as a type change but carrying no type is refused as well.
    bool Accepted = m_SampleProps.pMediaType && CheckMediaType(&NewType) == S_OK;
    if (!Accepted) {
      // From here on CheckStreaming refuses samples with VFW_E_RUNTIME_ERROR, until EndFlush or
      // Inactive clears the flag.
      m_bRunTimeError = true;
      EndOfStream();
      m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
      return VFW_E_INVALIDMEDIATYPE;
    }
  }
  return S_OK;
}

// Stops at the first sample not answered with S_OK and leaves it uncounted. If the second of three
// is refused, Processed is 1 and the result is that sample's. A Count of zero or less gives S_OK.
STDMETHODIMP CBaseInputPin::ReceiveMultiple(IMediaSample **Samples, LONG Count, LONG *Processed) {
  if (!Samples || !Processed)
    return E_POINTER;
  HRESULT Result = S_OK;
  *Processed = 0;
  while (Count-- > 0) {
    Result = Receive(Samples[*Processed]);
    if (Result != S_OK)
      break;
    ++*Processed;
  }
  return Result;
}

STDMETHODIMP CBaseInputPin::BeginFlush() {
  CAutoLock Guard(m_pLock);
  m_bFlushing = TRUE;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::EndFlush() {
  CAutoLock Guard(m_pLock);
  m_bFlushing = FALSE;
  // A flush gives the stream a fresh start, so an earlier run-time error no longer blocks samples.
  m_bRunTimeError = false;
  return S_OK;
}

// Forgets the allocator so that the next connection settles on one anew. It is also called after
// failed attempts, when there may be none.
HRESULT CBaseInputPin::BreakConnect() {
  if (m_pAllocator) {
    m_pAllocator->Decommit();
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
  m_bRunTimeError = false;
  m_bFlushing = FALSE;
  if (!m_pAllocator)
    return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Decommit();
}
