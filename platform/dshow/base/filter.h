// CBaseFilter: state, clock, graph membership and the pin enumeration every
// filter shares. A derived filter says how many pins it has and hands them
// out by index; the pins' lifetimes are the filter's.
#pragma once

#include "platform/dshow/base/locks.h"
#include "platform/dshow/base/media_type.h"
#include "platform/dshow/base/unknown.h"

#include <string>

class CBasePin;

// A reference time with the arithmetic filters do on it.
class CRefTime {
public:
  REFERENCE_TIME m_time = 0;
  CRefTime() = default;
  CRefTime(REFERENCE_TIME Time) : m_time(Time) {}
  operator REFERENCE_TIME() const { return m_time; }
  CRefTime &operator=(REFERENCE_TIME Time) {
    m_time = Time;
    return *this;
  }
  LONG Millisecs() const { return LONG(m_time / MILLISECONDS); }
};

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
public:
  CBaseFilter(LPCSTR Name, LPUNKNOWN Outer, CCritSec *Lock, REFCLSID Clsid, HRESULT *Result = nullptr);
  ~CBaseFilter() override;
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;

  STDMETHODIMP GetClassID(CLSID *Clsid) override;
  // Stop makes every connected pin inactive; Pause from stopped makes them
  // active; Run pauses first when stopped and records the start time.
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME Start) override;
  STDMETHODIMP GetState(DWORD Timeout, FILTER_STATE *State) override;
  STDMETHODIMP SetSyncSource(IReferenceClock *Clock) override;
  STDMETHODIMP GetSyncSource(IReferenceClock **Clock) override;
  STDMETHODIMP EnumPins(IEnumPins **Enum) override;
  STDMETHODIMP FindPin(LPCOLESTR Id, IPin **Pin) override;
  STDMETHODIMP QueryFilterInfo(FILTER_INFO *Info) override;
  // The graph is not referenced (it holds the filter); nor is its event sink.
  STDMETHODIMP JoinFilterGraph(IFilterGraph *Graph, LPCOLESTR Name) override;
  STDMETHODIMP QueryVendorInfo(LPOLESTR *Info) override;
  STDMETHODIMP Register() override;
  STDMETHODIMP Unregister() override;

  virtual int GetPinCount() = 0;
  virtual CBasePin *GetPin(int Index) = 0;
  // What registration writes for this filter, or null.
  virtual const AMOVIESETUP_FILTER *GetSetupData() { return nullptr; }

  // Sends an event to the graph's sink; EC_COMPLETE names this filter.
  HRESULT NotifyEvent(LONG EventCode, LONG_PTR Param1, LONG_PTR Param2);
  // The clock's time minus the start time (VFW_E_NO_CLOCK without one).
  HRESULT StreamTime(CRefTime &Time);
  BOOL IsActive();
  BOOL IsStopped() { return m_State == State_Stopped; }
  IFilterGraph *GetFilterGraph() { return m_pGraph; }
  LONG GetPinVersion() { return m_PinVersion; }
  void IncrementPinVersion() { ++m_PinVersion; }
  CCritSec *Lock() { return m_pLock; }

protected:
  FILTER_STATE m_State = State_Stopped;
  IReferenceClock *m_pClock = nullptr;
  CRefTime m_tStart;
  CLSID m_clsid;
  CCritSec *m_pLock;
  std::string m_pName;
  IFilterGraph *m_pGraph = nullptr;
  IMediaEventSink *m_pSink = nullptr;
  LONG m_PinVersion = 1;
};
