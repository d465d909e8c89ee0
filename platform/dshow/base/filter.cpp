/*
 * Carries a filter through its stopped, paused and running states and keeps its links to clock and
 * graph. State changes walk the derived class's pins by index, and only connected pins are told.
 * The state, start time, clock and graph pointers are shared under one recursive lock, which lets
 * Run call Pause while holding it. The clock is held by reference, while the graph and its event
 * sink are borrowed pointers that last until JoinFilterGraph replaces them.
 */
#include "platform/dshow/base/filter.h"

#include "platform/dshow/base/enumerators.h"
#include "platform/dshow/base/pin.h"

#include <algorithm>
#include <cstring>
#include <new>

// The lock is borrowed, not owned: the destructor leaves it alone, so it must stay valid for as
// long as methods can be called.
CBaseFilter::CBaseFilter(LPCSTR Name, LPUNKNOWN Outer, CCritSec *Lock, REFCLSID Clsid, HRESULT *Result)
    : CUnknown(Name, Outer, Result), m_clsid(Clsid), m_pLock(Lock) {}

CBaseFilter::~CBaseFilter() {
  if (m_pClock)
    m_pClock->Release();
}

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  // IBaseFilter derives from IMediaFilter, which derives from IPersist, so one pointer serves all
  // three. IAMovieSetup is a separate base with its own vtable and needs its own cast.
  if (Iid == IID_IBaseFilter || Iid == IID_IMediaFilter || Iid == IID_IPersist)
    return GetInterface(static_cast<IBaseFilter *>(this), Object);
  if (Iid == IID_IAMovieSetup)
    return GetInterface(static_cast<IAMovieSetup *>(this), Object);
  return CUnknown::NonDelegatingQueryInterface(Iid, Object);
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID *Clsid) {
  if (!Clsid)
    return E_POINTER;
  *Clsid = m_clsid;
  return S_OK;
}

STDMETHODIMP CBaseFilter::Stop() {
  CAutoLock Guard(m_pLock);
  HRESULT Result = S_OK;
  if (m_State != State_Stopped) {
    for (int I = 0; I < GetPinCount(); ++I) {
      CBasePin *Pin = GetPin(I);
      if (Pin && Pin->IsConnected()) {
        HRESULT Each = Pin->Inactive();
        // A failing pin does not end the loop, so the remaining pins are still made inactive. The
        // first failure is the one returned, and the state becomes stopped either way.
        if (FAILED(Each) && SUCCEEDED(Result))
          Result = Each;
      }
    }
  }
  m_State = State_Stopped;
  return Result;
}

STDMETHODIMP CBaseFilter::Pause() {
  CAutoLock Guard(m_pLock);
  // Pins are activated only when coming from stopped. Pausing a running filter just changes the
  // state.
  if (m_State == State_Stopped) {
    for (int I = 0; I < GetPinCount(); ++I) {
      CBasePin *Pin = GetPin(I);
      if (Pin && Pin->IsConnected()) {
        HRESULT Result = Pin->Active();
        if (FAILED(Result))
          return Result;
      }
    }
  }
  m_State = State_Paused;
  return S_OK;
}

STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME Start) {
  CAutoLock Guard(m_pLock);
  // Recorded before any pin runs, so a pin that asks for StreamTime from its Run already gets the
  // new start. On a filter that is already running, this is the only effect of the call.
  m_tStart = Start;
  if (m_State == State_Stopped) {
    HRESULT Result = Pause();
    if (FAILED(Result))
      return Result;
  }
  if (m_State != State_Running) {
    for (int I = 0; I < GetPinCount(); ++I) {
      CBasePin *Pin = GetPin(I);
      if (Pin && Pin->IsConnected()) {
        HRESULT Result = Pin->Run(Start);
        if (FAILED(Result))
          return Result;
      }
    }
  }
  m_State = State_Running;
  return S_OK;
}

// The timeout is ignored because Stop, Pause and Run finish their transition before they return,
// so there is no pending state to wait for.
STDMETHODIMP CBaseFilter::GetState(DWORD, FILTER_STATE *State) {
  if (!State)
    return E_POINTER;
  *State = m_State;
  return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock *Clock) {
  CAutoLock Guard(m_pLock);
  // The new clock is referenced before the old one is released. Otherwise, setting the same clock
  // again could destroy it in between.
  if (Clock)
    Clock->AddRef();
  if (m_pClock)
    m_pClock->Release();
  m_pClock = Clock;
  return S_OK;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock **Clock) {
  if (!Clock)
    return E_POINTER;
  // Held across the copy and the AddRef, so SetSyncSource cannot release the clock between them.
  CAutoLock Guard(m_pLock);
  *Clock = m_pClock;
  if (m_pClock)
    m_pClock->AddRef();
  return S_OK;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins **Enum) {
  if (!Enum)
    return E_POINTER;
  *Enum = new (std::nothrow) CEnumPins(this, nullptr);
  return *Enum ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBaseFilter::FindPin(LPCOLESTR Id, IPin **Pin) {
  if (!Id || !Pin)
    return E_POINTER;
  CAutoLock Guard(m_pLock);
  for (int I = 0; I < GetPinCount(); ++I) {
    CBasePin *Each = GetPin(I);
    if (Each && Each->Name() == Id) {
      *Pin = Each;
      // The caller receives its own reference and must release it.
      Each->AddRef();
      return S_OK;
    }
  }
  *Pin = nullptr;
  return VFW_E_NOT_FOUND;
}

static void copyName(char *Target, size_t Size, const std::string &Name) {
  // Never cut a UTF-8 sequence in two.
  size_t Length = std::min(Name.size(), Size - 1);
  // Steps back while the first byte left out is a continuation byte. With Size 4 and "ab" plus a
  // three-byte character, Length starts at 3, Name[3] is a continuation byte, and Length drops to
  // 2, so only "ab" is copied. Size must be at least 1 to hold the terminator.
  while (Length > 0 && Length < Name.size() && (static_cast<unsigned char>(Name[Length]) & 0xC0) == 0x80)
    --Length;
  std::memcpy(Target, Name.data(), Length);
  Target[Length] = 0;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO *Info) {
  if (!Info)
    return E_POINTER;
  copyName(Info->achName, sizeof Info->achName, m_pName);
  Info->pGraph = m_pGraph;
  // The caller owns this reference and must release pGraph.
  if (m_pGraph)
    m_pGraph->AddRef();
  return S_OK;
}

STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph *Graph, LPCOLESTR Name) {
  CAutoLock Guard(m_pLock);
  m_pGraph = Graph;
  m_pSink = nullptr;
  if (Graph) {
    IMediaEventSink *Sink = nullptr;
    // The sink is part of the graph, which outlives our membership: keep no
    // reference, or the two would keep each other alive.
    if (SUCCEEDED(Graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void **>(&Sink)))) {
      m_pSink = Sink;
      Sink->Release();
    }
    m_pName = Name ? Name : "";
  } else {
    m_pName.clear();
  }
  return S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPOLESTR *Info) {
  if (Info)
    *Info = nullptr;
  return E_NOTIMPL;
}

HRESULT CBaseFilter::NotifyEvent(LONG EventCode, LONG_PTR Param1, LONG_PTR Param2) {
  IMediaEventSink *Sink = m_pSink;
  if (!Sink)
    return E_NOTIMPL;
  if (EventCode == EC_COMPLETE)
    Param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter *>(this));
  return Sink->Notify(EventCode, Param1, Param2);
}

HRESULT CBaseFilter::StreamTime(CRefTime &Time) {
  CAutoLock Guard(m_pLock);
  if (!m_pClock)
    return VFW_E_NO_CLOCK;
  REFERENCE_TIME Now = 0;
  HRESULT Result = m_pClock->GetTime(&Now);
  if (FAILED(Result))
    return Result;
  // Both values are in 100 ns units: a clock at 15,000,000 and a start of 10,000,000 give
  // 5,000,000, half a second into the stream.
  Time = Now - m_tStart;
  return S_OK;
}

BOOL CBaseFilter::IsActive() {
  CAutoLock Guard(m_pLock);
  return m_State != State_Stopped;
}

STDMETHODIMP CBaseFilter::Register() {
  // Registration goes through the module's AMovieDllRegisterServer2, which
  // knows the module's path.
  return GetSetupData() ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseFilter::Unregister() { return GetSetupData() ? S_OK : S_FALSE; }
