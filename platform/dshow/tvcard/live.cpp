/*
 * Paces live samples by the graph's state and clock. The filter's Run, Pause and Stop set and
 * reset two events, Running and Halted, and each pin's loop blocks on them in waitForStreamTime
 * before it fills and delivers a sample. Stop must raise Halted before the base class stops the
 * streams, or a waiting loop would never return. The pins also report their category and change
 * format only while stopped.
 */
#include "platform/dshow/tvcard/live.h"

#include <cstring>

namespace tavisk::tvcard {

STDMETHODIMP PinCategory::Get(REFGUID Set, DWORD Id, LPVOID, DWORD, LPVOID Data, DWORD Length, DWORD *Returned) {
  if (Set != AMPROPSETID_Pin)
    return E_PROP_SET_UNSUPPORTED;
  if (Id != AMPROPERTY_PIN_CATEGORY)
    return E_PROP_ID_UNSUPPORTED;
  if (!Data)
    return E_POINTER;
  if (Length < sizeof(GUID))
    return E_UNEXPECTED;
  memcpy(Data, &Category, sizeof(GUID));
  if (Returned)
    *Returned = sizeof(GUID);
  return S_OK;
}

// Support may be null when the caller only wants to know whether the property exists.
STDMETHODIMP PinCategory::QuerySupported(REFGUID Set, DWORD Id, DWORD *Support) {
  if (Set != AMPROPSETID_Pin)
    return E_PROP_SET_UNSUPPORTED;
  if (Id != AMPROPERTY_PIN_CATEGORY)
    return E_PROP_ID_UNSUPPORTED;
  if (Support)
    *Support = KSPROPERTY_SUPPORT_GET;
  return S_OK;
}

LiveCaptureFilter::LiveCaptureFilter(LPCSTR Name, LPUNKNOWN Outer, REFCLSID Clsid)
    : Device<CSource>(Name, Outer, Clsid) {}

// Tells the graph not to wait for a first sample, since none comes while paused.
STDMETHODIMP LiveCaptureFilter::GetState(DWORD Timeout, FILTER_STATE *State) {
  HRESULT Result = Device<CSource>::GetState(Timeout, State);
  return SUCCEEDED(Result) && *State == State_Paused ? VFW_S_CANT_CUE : Result;
}

STDMETHODIMP LiveCaptureFilter::Run(REFERENCE_TIME Start) {
  HRESULT Result = Device<CSource>::Run(Start);
  // Set only after the base class has taken Start, so a woken stream computes its time from the
  // new m_tStart.
  if (SUCCEEDED(Result))
    Running.Set();
  return Result;
}

STDMETHODIMP LiveCaptureFilter::Pause() {
  Running.Reset();
  // From stopped, the streams start now: they must not see the last stop.
  if (IsStopped())
    Halted.Reset();
  return Device<CSource>::Pause();
}

STDMETHODIMP LiveCaptureFilter::Stop() {
  // Wakes every stream that waits for a time, before they are joined.
  Halted.Set();
  Running.Reset();
  return Device<CSource>::Stop();
}

bool LiveCaptureFilter::waitForStreamTime(REFERENCE_TIME Time) {
  // Halted comes first because the wait reports the lowest signalled index: when both are set, the
  // stop wins.
  HANDLE RunOrHalt[2] = {Halted, Running};
  if (WaitForMultipleObjects(2, RunOrHalt, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
    return false;
  IReferenceClock *Clock = nullptr;
  REFERENCE_TIME Base = 0;
  {
    CAutoLock Guard(m_pLock);
    Clock = m_pClock;
    Base = m_tStart;
    // Keeps the clock alive during the wait, even if the filter is given another one.
    if (Clock)
      Clock->AddRef();
  }
  if (!Clock)
    return true;
  DWORD_PTR Cookie = 0;
  bool Reached = false;
  // The alarm is due at Base + Time in 100 ns units: a base of 50,000,000 and a time of 400,000
  // give 50,400,000. If the clock refuses, Reached stays false and the caller's loop ends.
  if (SUCCEEDED(Clock->AdviseTime(Base, Time, static_cast<HEVENT>(static_cast<HANDLE>(Alarm)), &Cookie))) {
    HANDLE AlarmOrHalt[2] = {Halted, Alarm};
    Reached = WaitForMultipleObjects(2, AlarmOrHalt, FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
    // Cancels the request if a stop ended the wait before the alarm.
    Clock->Unadvise(Cookie);
  }
  Clock->Release();
  // A pause meanwhile holds the sample until the graph runs again.
  return Reached && WaitForMultipleObjects(2, RunOrHalt, FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
}

LivePin::LivePin(LPCSTR ObjectName, HRESULT *Result, LiveCaptureFilter *Filter, LPCOLESTR Name,
                 const GUID &Category)
    : CSourceStream(ObjectName, Result, Filter, Name), CategoryProperty(static_cast<IPin *>(this), Category) {}

// The property set is a member that passes its reference calls to the pin, so it lives exactly as
// long as the pin.
STDMETHODIMP LivePin::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  if (Iid == IID_IKsPropertySet)
    return GetInterface(static_cast<IKsPropertySet *>(&CategoryProperty), Object);
  return CSourceStream::NonDelegatingQueryInterface(Iid, Object);
}

HRESULT LivePin::changeFormat(const CMediaType &Wanted, const std::function<void()> &Commit) {
  if (!IsStopped())
    return VFW_E_NOT_STOPPED;
  // Setting the type already in use still runs Commit but leaves the connection alone.
  bool Reconnect = IsConnected() && Wanted != m_mt;
  if (Reconnect && GetConnected()->QueryAccept(&Wanted) != S_OK)
    return VFW_E_INVALIDMEDIATYPE;
  {
    CAutoLock Guard(m_pLock);
    // The choice is recorded before reconnecting, which negotiates the type again.
    Commit();
  }
  if (Reconnect && m_pFilter->GetFilterGraph())
    return m_pFilter->GetFilterGraph()->Reconnect(static_cast<IPin *>(this));
  return S_OK;
}

// The caller owns the returned copy, format block included.
HRESULT LivePin::currentFormat(AM_MEDIA_TYPE **Type) {
  if (!Type)
    return E_POINTER;
  CMediaType Current;
  if (IsConnected())
    Current = m_mt;
  else
    GetMediaType(0, &Current);
  *Type = CreateMediaType(&Current);
  return *Type ? S_OK : E_OUTOFMEMORY;
}

HRESULT LivePin::DoBufferProcessingLoop() {
  while (!StopRequested()) {
    REFERENCE_TIME Time = nextSampleTime();
    if (Time < 0 || !live()->waitForStreamTime(Time))
      return S_OK;
    IMediaSample *Sample = nullptr;
    if (FAILED(GetDeliveryBuffer(&Sample, nullptr, nullptr, 0)))
      return S_OK; // decommitted: we are stopping
    HRESULT Result = FillBuffer(Sample);
    if (FAILED(Result)) {
      Sample->Release();
      m_pFilter->NotifyEvent(EC_ERRORABORT, Result, 0);
      DeliverEndOfStream();
      return Result;
    }
    // A success other than S_OK from FillBuffer, such as S_FALSE, skips this sample and goes on
    // with the next; it doesn't end the stream.
    Result = Result == S_OK ? Deliver(Sample) : S_OK;
    Sample->Release();
    // Downstream wants no more, or is stopping: a live source just stops
    // sending.
    if (Result != S_OK)
      return S_OK;
  }
  return S_OK;
}

} // namespace tavisk::tvcard
