/*
 * Passes samples from one input pin through a transform to one output pin. The pins hold little
 * logic of their own: they check the connection, then hand types, samples, end of stream and
 * flushes to the filter. A sample goes from the input pin's Receive to the filter's Receive, which
 * gets an output buffer from InitializeOutputSample, calls Transform and delivers the result.
 * m_csFilter guards state changes and flushes, m_csReceive the stream of data; where both are
 * needed, m_csFilter is taken first. The input must be connected before the output, whose types
 * are derived from it.
 */
#include "platform/dshow/base/transform.h"

#include <new>

// --- CTransformInputPin --------------------------------------------------------------

CTransformInputPin::CTransformInputPin(LPCSTR ObjectName, CTransformFilter *Filter, HRESULT *Result, LPCOLESTR Name)
    : CBaseInputPin(ObjectName, Filter, &Filter->m_csFilter, Result, Name), m_pTransformFilter(Filter) {}

HRESULT CTransformInputPin::CheckConnect(IPin *Pin) {
  HRESULT Result = m_pTransformFilter->CheckConnect(PINDIR_INPUT, Pin);
  return FAILED(Result) ? Result : CBaseInputPin::CheckConnect(Pin);
}

// The filter hears of the break before the base class carries it out.
HRESULT CTransformInputPin::BreakConnect() {
  m_pTransformFilter->BreakConnect(PINDIR_INPUT);
  return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin *Receive) {
  HRESULT Result = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, Receive);
  return FAILED(Result) ? Result : CBaseInputPin::CompleteConnect(Receive);
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType *Type) {
  HRESULT Result = m_pTransformFilter->CheckInputType(Type);
  // S_FALSE also means refusal here, and a FAILED test would let it through.
  if (Result != S_OK)
    return Result;
  // With the output connected, the new input must still suit it.
  if (m_pTransformFilter->m_pOutput && m_pTransformFilter->m_pOutput->IsConnected())
    return m_pTransformFilter->CheckTransform(Type, &m_pTransformFilter->m_pOutput->CurrentMediaType());
  return S_OK;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType *Type) {
  HRESULT Result = CBasePin::SetMediaType(Type);
  return FAILED(Result) ? Result : m_pTransformFilter->SetMediaType(PINDIR_INPUT, Type);
}

// m_csReceive stays held through the transform and the delivery downstream, so samples pass one at
// a time and Stop can wait for the one in flight. Anything but S_OK from the base class, S_FALSE
// included, goes back upstream without reaching the filter.
STDMETHODIMP CTransformInputPin::Receive(IMediaSample *Sample) {
  CAutoLock Guard(&m_pTransformFilter->m_csReceive);
  HRESULT Result = CBaseInputPin::Receive(Sample);
  if (Result != S_OK)
    return Result;
  return m_pTransformFilter->Receive(Sample);
}

// Takes the same lock as Receive, so the end of the stream cannot overtake a sample still being
// transformed.
STDMETHODIMP CTransformInputPin::EndOfStream() {
  CAutoLock Guard(&m_pTransformFilter->m_csReceive);
  HRESULT Result = CheckStreaming();
  if (Result != S_OK)
    return Result;
  return m_pTransformFilter->EndOfStream();
}

// Takes m_csFilter but not m_csReceive: a Receive blocked downstream holds that one, and the flush
// is what should release it. This pin starts flushing before downstream is told.
STDMETHODIMP CTransformInputPin::BeginFlush() {
  CAutoLock Guard(&m_pTransformFilter->m_csFilter);
  if (!IsConnected() || !m_pTransformFilter->m_pOutput->IsConnected())
    return VFW_E_NOT_CONNECTED;
  HRESULT Result = CBaseInputPin::BeginFlush();
  return FAILED(Result) ? Result : m_pTransformFilter->BeginFlush();
}

// The reverse order of BeginFlush: downstream leaves its flush first, so it is ready again by the
// time this pin lets new samples in.
STDMETHODIMP CTransformInputPin::EndFlush() {
  CAutoLock Guard(&m_pTransformFilter->m_csFilter);
  if (!IsConnected() || !m_pTransformFilter->m_pOutput->IsConnected())
    return VFW_E_NOT_CONNECTED;
  HRESULT Result = m_pTransformFilter->EndFlush();
  return FAILED(Result) ? Result : CBaseInputPin::EndFlush();
}

STDMETHODIMP CTransformInputPin::NewSegment(REFERENCE_TIME Start, REFERENCE_TIME Stop, double Rate) {
  CBasePin::NewSegment(Start, Stop, Rate);
  return m_pTransformFilter->NewSegment(Start, Stop, Rate);
}

// --- CTransformOutputPin -------------------------------------------------------------

CTransformOutputPin::CTransformOutputPin(LPCSTR ObjectName, CTransformFilter *Filter, HRESULT *Result,
                                         LPCOLESTR Name)
    : CBaseOutputPin(ObjectName, Filter, &Filter->m_csFilter, Result, Name), m_pTransformFilter(Filter) {}

// Gives back the one reference NonDelegatingQueryInterface took when it made the position object.
CTransformOutputPin::~CTransformOutputPin() {
  if (m_pPosition)
    m_pPosition->NonDelegatingRelease();
}

// Seeking requests on the output are answered by a CPosPassThru made on first request and kept for
// the pin's lifetime. It is given the input pin, since the filter to ask is upstream of that one.
STDMETHODIMP CTransformOutputPin::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  if (Iid == IID_IMediaSeeking || Iid == IID_IMediaPosition) {
    if (!m_pPosition) {
      HRESULT Result = S_OK;
      // Aggregated by the pin: its interfaces answer for the pin.
      m_pPosition = new (std::nothrow) CPosPassThru("Transform position", static_cast<IPin *>(this), &Result,
                                                    m_pTransformFilter->m_pInput);
      if (!m_pPosition)
        return E_OUTOFMEMORY;
      // The pin's own reference must be non-delegating: a delegating AddRef would count on the pin
      // itself, which would then keep itself alive.
      m_pPosition->NonDelegatingAddRef();
    }
    // The delegating QueryInterface would come back to the pin and so to this method again.
    return m_pPosition->NonDelegatingQueryInterface(Iid, Object);
  }
  return CBaseOutputPin::NonDelegatingQueryInterface(Iid, Object);
}

// Quality messages travel against the data. AlterQuality returns S_FALSE to leave the message
// unhandled; it then goes to the output pin connected to our input, with this filter named as the
// sender. Any other result ends it here with S_OK.
STDMETHODIMP CTransformOutputPin::Notify(IBaseFilter *, Quality Q) {
  if (m_pTransformFilter->AlterQuality(Q) != S_FALSE)
    return S_OK;
  IPin *Peer = m_pTransformFilter->m_pInput->GetConnected();
  if (!Peer)
    return VFW_E_NOT_FOUND;
  IQualityControl *Upstream = nullptr;
  if (FAILED(Peer->QueryInterface(IID_IQualityControl, reinterpret_cast<void **>(&Upstream))))
    return VFW_E_NOT_FOUND;
  HRESULT Result = Upstream->Notify(static_cast<IBaseFilter *>(m_pTransformFilter), Q);
  Upstream->Release();
  return Result;
}

HRESULT CTransformOutputPin::CheckConnect(IPin *Pin) {
  // The output type depends on the input: connect the input first.
  if (!m_pTransformFilter->m_pInput->IsConnected())
    return E_UNEXPECTED;
  HRESULT Result = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, Pin);
  return FAILED(Result) ? Result : CBaseOutputPin::CheckConnect(Pin);
}

HRESULT CTransformOutputPin::BreakConnect() {
  m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
  return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin *Receive) {
  HRESULT Result = m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, Receive);
  return FAILED(Result) ? Result : CBaseOutputPin::CompleteConnect(Receive);
}

// Checks the proposed type against the input's current one, the mirror of the input pin's check,
// so a type change on either side is tested as a pair.
HRESULT CTransformOutputPin::CheckMediaType(const CMediaType *Type) {
  if (!m_pTransformFilter->m_pInput->IsConnected())
    return E_INVALIDARG;
  return m_pTransformFilter->CheckTransform(&m_pTransformFilter->m_pInput->CurrentMediaType(), Type);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType *Type) {
  HRESULT Result = CBasePin::SetMediaType(Type);
  return FAILED(Result) ? Result : m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, Type);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) {
  return m_pTransformFilter->DecideBufferSize(Allocator, Request);
}

HRESULT CTransformOutputPin::GetMediaType(int Position, CMediaType *Type) {
  if (!m_pTransformFilter->m_pInput->IsConnected())
    return E_UNEXPECTED;
  return m_pTransformFilter->GetMediaType(Position, Type);
}

// --- CTransformFilter ------------------------------------------------------------------

CTransformFilter::CTransformFilter(LPCSTR Name, LPUNKNOWN Outer, REFCLSID Clsid)
    : CBaseFilter(Name, Outer, &m_csFilter, Clsid) {}

CTransformFilter::~CTransformFilter() {
  delete m_pInput;
  delete m_pOutput;
}

// Makes both pins on the first call, whichever index is asked for. Either both exist or neither
// does, which is why Stop and Pause test m_pInput alone before they use m_pOutput. Index 0 is the
// input, 1 the output, and others give null.
CBasePin *CTransformFilter::GetPin(int Index) {
  CAutoLock Guard(&m_csFilter);
  if (!m_pInput) {
    HRESULT Result = S_OK;
    m_pInput = new (std::nothrow) CTransformInputPin("Transform input pin", this, &Result, "XForm In");
    m_pOutput = new (std::nothrow) CTransformOutputPin("Transform output pin", this, &Result, "XForm Out");
    if (!m_pInput || !m_pOutput) {
      delete m_pInput;
      delete m_pOutput;
      m_pInput = nullptr;
      m_pOutput = nullptr;
    }
  }
  if (Index == 0)
    return m_pInput;
  if (Index == 1)
    return m_pOutput;
  return nullptr;
}

STDMETHODIMP CTransformFilter::FindPin(LPCOLESTR Id, IPin **Pin) {
  if (!Id || !Pin)
    return E_POINTER;
  // Called for its side effect: the pins may not have been made yet.
  GetPin(0);
  // The platform's transform pins also answer to "In" and "Out".
  if (std::string(Id) == "In")
    *Pin = m_pInput;
  else if (std::string(Id) == "Out")
    *Pin = m_pOutput;
  else
    return CBaseFilter::FindPin(Id, Pin);
  // Still null when GetPin could not allocate the pins. Otherwise the caller receives a reference
  // it must release.
  if (!*Pin)
    return VFW_E_NOT_FOUND;
  (*Pin)->AddRef();
  return S_OK;
}

STDMETHODIMP CTransformFilter::Stop() {
  CAutoLock Guard(&m_csFilter);
  if (m_State == State_Stopped)
    return S_OK;
  // Pause does not call StartStreaming while a pin is unconnected, so there is no streaming to end
  // and the state alone changes.
  if (!m_pInput || !m_pInput->IsConnected() || !m_pOutput->IsConnected()) {
    m_State = State_Stopped;
    m_bEOSDelivered = false;
    return S_OK;
  }
  // The input first, so no new sample starts; then wait for the one in
  // flight before the output decommits.
  m_pInput->Inactive();
  // Waits here with m_csFilter held. Code that runs under m_csReceive, such as Transform, must
  // therefore not wait for m_csFilter, or neither thread could go on.
  CAutoLock ReceiveGuard(&m_csReceive);
  m_pOutput->Inactive();
  HRESULT Result = StopStreaming();
  if (SUCCEEDED(Result)) {
    m_State = State_Stopped;
    m_bEOSDelivered = false;
  }
  return Result;
}

STDMETHODIMP CTransformFilter::Pause() {
  CAutoLock Guard(&m_csFilter);
  HRESULT Result = S_OK;
  if (m_State == State_Paused)
    return S_OK;
  if (!m_pInput || !m_pInput->IsConnected()) {
    // Nothing will come: tell downstream now.
    if (m_pOutput && !m_bEOSDelivered) {
      // The flag keeps this to one delivery per run: going from paused to running and back to
      // paused would otherwise send it again. Stop clears it.
      m_pOutput->DeliverEndOfStream();
      m_bEOSDelivered = true;
    }
    m_State = State_Paused;
    return S_OK;
  }
  // Without an output, streaming does not start; Receive accepts the samples and drops them.
  if (!m_pOutput->IsConnected()) {
    m_State = State_Paused;
    return S_OK;
  }
  // Coming back from running, streaming has already started. From stopped, StartStreaming comes
  // before CBaseFilter::Pause, so the transform is ready before the pins go active.
  if (m_State == State_Stopped) {
    CAutoLock ReceiveGuard(&m_csReceive);
    Result = StartStreaming();
  }
  if (SUCCEEDED(Result))
    Result = CBaseFilter::Pause();
  m_bSampleSkipped = false;
  m_bQualityChanged = false;
  return Result;
}

// Gets an output buffer and copies the input's times and flags to it, leaving the data to
// Transform. On success the caller owns the reference in Out.
HRESULT CTransformFilter::InitializeOutputSample(IMediaSample *In, IMediaSample **Out) {
  AM_SAMPLE2_PROPERTIES &Props = m_pInput->SampleProps();
  DWORD Flags = m_bSampleSkipped ? AM_GBF_PREVFRAMESKIPPED : 0;
  if (!(Props.dwSampleFlags & AM_SAMPLE_SPLICEPOINT))
    Flags |= AM_GBF_NOTASYNCPOINT;
  IMediaSample *Sample = nullptr;
  HRESULT Result = m_pOutput->GetDeliveryBuffer(&Sample, (Props.dwSampleFlags & AM_SAMPLE_TIMEVALID) ? &Props.tStart : nullptr,
                                                (Props.dwSampleFlags & AM_SAMPLE_STOPVALID) ? &Props.tStop : nullptr,
                                                Flags);
  if (FAILED(Result))
    return Result;
  IMediaSample2 *Sample2 = nullptr;
  if (SUCCEEDED(Sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void **>(&Sample2)))) {
    // Times and flags travel with the data; the type stays the output's.
    AM_SAMPLE2_PROPERTIES OutProps{};
    Sample2->GetProperties(sizeof OutProps, reinterpret_cast<BYTE *>(&OutProps));
    OutProps.dwTypeSpecificFlags = Props.dwTypeSpecificFlags;
    // The type-changed bit comes from the output buffer, the others from the input. With input
    // flags 0x19 (splice point, type changed, time valid) and output flags 0, the result is 0x11;
    // had the output carried 0x08, it would be 0x19.
    OutProps.dwSampleFlags = (OutProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED) |
                             (Props.dwSampleFlags & ~AM_SAMPLE_TYPECHANGED);
    OutProps.tStart = Props.tStart;
    OutProps.tStop = Props.tStop;
    // Writes back just the fields before dwStreamId. The media type and buffer pointers lie after
    // it and stay as the allocator set them; lActual lies before it and keeps the value read
    // above.
    OutProps.cbData = offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId);
    Sample2->SetProperties(offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId), reinterpret_cast<BYTE *>(&OutProps));
    Sample2->Release();
  } else {
    if (Props.dwSampleFlags & AM_SAMPLE_TIMEVALID)
      Sample->SetTime(&Props.tStart, (Props.dwSampleFlags & AM_SAMPLE_STOPVALID) ? &Props.tStop : nullptr);
    Sample->SetSyncPoint((Props.dwSampleFlags & AM_SAMPLE_SPLICEPOINT) != 0);
    Sample->SetDiscontinuity((Props.dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) != 0);
    Sample->SetPreroll((Props.dwSampleFlags & AM_SAMPLE_PREROLL) != 0);
  }
  LONGLONG MediaStart = 0, MediaEnd = 0;
  if (In->GetMediaTime(&MediaStart, &MediaEnd) == S_OK)
    Sample->SetMediaTime(&MediaStart, &MediaEnd);
  *Out = Sample;
  return S_OK;
}

// Runs under m_csReceive, taken by the input pin. Out is released on each path after it was
// obtained, delivered or not.
HRESULT CTransformFilter::Receive(IMediaSample *Sample) {
  if (!m_pOutput->IsConnected())
    return S_OK; // nowhere to go: take it and drop it
  IMediaSample *Out = nullptr;
  HRESULT Result = InitializeOutputSample(Sample, &Out);
  if (FAILED(Result))
    return Result;
  Result = Transform(Sample, Out);
  if (Result == S_OK) {
    // The result of the delivery goes back upstream, so a source learns when downstream wants no
    // more.
    Result = m_pOutput->Deliver(Out);
    m_bSampleSkipped = false;
  } else if (Result == S_FALSE) {
    // The transform chose to skip this one; the next says so.
    m_bSampleSkipped = true;
    // A skipped sample is no reason for upstream to stop, so S_FALSE is not passed on.
    Result = S_OK;
  } else {
    // Goes through the input pin, which takes m_csReceive again on this thread, so that lock has
    // to be recursive.
    m_pInput->EndOfStream();
    NotifyEvent(EC_ERRORABORT, Result, 0);
  }
  Out->Release();
  return Result;
}

HRESULT CTransformFilter::EndOfStream() { return m_pOutput->DeliverEndOfStream(); }
HRESULT CTransformFilter::BeginFlush() { return m_pOutput->DeliverBeginFlush(); }
HRESULT CTransformFilter::EndFlush() { return m_pOutput->DeliverEndFlush(); }
HRESULT CTransformFilter::NewSegment(REFERENCE_TIME Start, REFERENCE_TIME Stop, double Rate) {
  return m_pOutput->DeliverNewSegment(Start, Stop, Rate);
}
