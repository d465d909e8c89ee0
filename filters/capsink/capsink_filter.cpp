/*
 * Brings stream samples from the graph to the CCapsink object, whose write thread does the
 * writing. Receive only queues a sample, so a slow write does not hold up the upstream thread
 * while free buffers remain. The pin and the filter are built on the same lock, so Receive, Pause
 * and Run exclude one another. Stop first waits for the writer's stop flag and takes that lock
 * afterwards.
 */
#include "filters/capsink/capsink_filter.h"

#include "filters/capsink/capsink_object.h"

#include "lookup/qualtab/qualtab.h"

namespace capsink {

static char InputName[] = "Input";
static const AMOVIESETUP_MEDIATYPE InputTypes[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_None}};
static const AMOVIESETUP_PIN InputPins[] = {
    {InputName, FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, "Output", 1, InputTypes},
};
// The merit 0x200000 is MERIT_DO_NOT_USE: Intelligent Connect passes the filter over, so a client
// has to add it to the graph itself.
const AMOVIESETUP_FILTER CapsinkSetup = {&CLSID_Capsink, "Capsule Writer", 0x200000, 1, InputPins};

// The stream kinds the pin offers, in order of preference.
static const GUID *const OfferedSubtypes[] = {&MEDIASUBTYPE_MPEG1VideoCD, &MEDIASUBTYPE_MPEG1System,
                                              &MEDIASUBTYPE_MPEG2_PROGRAM};

// Models whose capture path makes larger samples.
static bool wantsLargeBuffers() {
  int Code = QualtabGetHardwareNameCodeFromModel();
  return Code == 6 || Code == 7;
}

CCapsinkInputPin::CCapsinkInputPin(CCapsinkFilter *Filter, CCritSec *Lock, HRESULT *Result)
    : CBaseInputPin("CCapsinkInputPin", Filter, Lock, Result, "Input"), Owner(Filter) {}

// Only the major type is compared, so a stream with a subtype that GetMediaType does not offer is
// accepted too.
HRESULT CCapsinkInputPin::CheckMediaType(const CMediaType *Type) {
  return *Type->Type() == MEDIATYPE_Stream ? S_OK : E_FAIL;
}

HRESULT CCapsinkInputPin::GetMediaType(int Position, CMediaType *Type) {
  if (Position < 0)
    return E_INVALIDARG;
  // With three offered subtypes, positions 0 to 2 give a type and 3 ends the enumeration.
  if (Position >= int(std::size(OfferedSubtypes)))
    return VFW_S_NO_MORE_ITEMS;
  Type->InitMediaType();
  Type->SetType(&MEDIATYPE_Stream);
  Type->SetSubtype(OfferedSubtypes[Position]);
  return S_OK;
}

STDMETHODIMP CCapsinkInputPin::Receive(IMediaSample *Sample) {
  CAutoLock Hold(m_pLock);
  HRESULT Checked = CBaseInputPin::Receive(Sample);
  if (Checked != S_OK)
    return Checked;
  // The sample stays queued after this call returns, so it needs a reference of its own; without
  // one the allocator could reuse the buffer before the write thread has read it.
  Sample->AddRef();
  Owner->writer()->queueSample(Sample);
  return S_OK;
}

STDMETHODIMP CCapsinkInputPin::NotifyAllocator(IMemAllocator *Allocator, BOOL ReadOnly) {
  HRESULT Result = CBaseInputPin::NotifyAllocator(Allocator, ReadOnly);
  if (FAILED(Result))
    return Result;
  ALLOCATOR_PROPERTIES Wanted{}, Actual{};
  if (FAILED(Allocator->GetProperties(&Wanted)))
    return S_OK;
  Wanted.cBuffers = 50;
  if (wantsLargeBuffers())
    Wanted.cbBuffer = 65540;
  // The answer is not checked: an allocator that refuses these properties does not fail the
  // connection.
  Allocator->SetProperties(&Wanted, &Actual);
  return S_OK;
}

STDMETHODIMP CCapsinkInputPin::BeginFlush() {
  Owner->writer()->releaseQueue();
  return CBaseInputPin::BeginFlush();
}

CCapsinkFilter::CCapsinkFilter(CCapsink *Writer, LPUNKNOWN Outer, CCritSec *Lock, HRESULT *Result)
    : CBaseFilter("CCapsinkFilter", Outer, Lock, CLSID_Capsink, Result), Writer(Writer) {
  Input = new CCapsinkInputPin(this, Lock, Result);
}

CCapsinkFilter::~CCapsinkFilter() { delete Input; }

CBasePin *CCapsinkFilter::GetPin(int Index) { return Index == 0 ? Input : nullptr; }

const AMOVIESETUP_FILTER *CCapsinkFilter::GetSetupData() { return &CapsinkSetup; }

STDMETHODIMP CCapsinkFilter::Stop() {
  Writer->trace().line("CCapsinkFilter::Stop()");
  // Give the write thread up to 5 s to reach the stream's end code, unless
  // writing has already failed. The wait holds no lock, so the last samples
  // can still arrive.
  DWORD Error = 0;
  Writer->get_LastError(&Error);
  if (Error == 0) {
    // A stop flag seen after three rounds ends the wait at about 300 ms.
    for (int Round = 0; Round < 50 && !Writer->stopFlag(); ++Round)
      Sleep(100);
  }
  CAutoLock Hold(m_pLock);
  return CBaseFilter::Stop();
}

STDMETHODIMP CCapsinkFilter::Pause() {
  CAutoLock Hold(m_pLock);
  Writer->trace().line("CCapsinkFilter::Pause()");
  return CBaseFilter::Pause();
}

STDMETHODIMP CCapsinkFilter::Run(REFERENCE_TIME Start) {
  CAutoLock Hold(m_pLock);
  Writer->trace().line("CCapsinkFilter::Run()");
  return CBaseFilter::Run(Start);
}

} // namespace capsink
