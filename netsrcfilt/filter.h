// CNetSourceFilter: the source filter the network player builds its
// playback graph on. The player sets a source mode, loads a name whose form
// the mode fixes, and renders the one output pin into an MPEG splitter that
// pulls the stream.
#pragma once

#include "netsrcfilt/netsrcfilt.h"
#include "netsrcfilt/output_pin.h"
#include "netsrcfilt/request_queue.h"
#include "netsrcfilt/source_switch.h"

#include <memory>
#include <string>

// What registration writes for the filter.
extern const AMOVIESETUP_FILTER NetSourceSetup;

class CNetSourceFilter : public CBaseFilter,
                         public IFileSourceFilter,
                         public ISourceControl2,
                         public ISpecifyPropertyPages {
public:
  static CUnknown *CreateInstance(LPUNKNOWN Outer, HRESULT *Result);
  CNetSourceFilter(LPUNKNOWN Outer, HRESULT *Result);
  ~CNetSourceFilter() override;
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;

  int GetPinCount() override { return 1; }
  CBasePin *GetPin(int Index) override;
  const AMOVIESETUP_FILTER *GetSetupData() override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME Start) override;

  // IFileSourceFilter
  STDMETHODIMP Load(LPCOLESTR Name, const AM_MEDIA_TYPE *Type) override;
  STDMETHODIMP GetCurFile(LPOLESTR *Name, AM_MEDIA_TYPE *Type) override;

  // ISourceControl and ISourceControl2
  STDMETHODIMP SetSourceMode(LONG Mode) override;
  STDMETHODIMP AddFile(LPCOLESTR Path) override;
  STDMETHODIMP SetHold(LONG Hold) override;
  STDMETHODIMP SetGrowing(LONG Growing) override;
  STDMETHODIMP GetLength(LONGLONG *Bytes, double *Seconds) override;
  STDMETHODIMP SetLength(LONG Low, LONG High) override;
  STDMETHODIMP GetLiveClock(LONGLONG *Bytes, double *Seconds) override;
  STDMETHODIMP SetLiveStreamType(LONG Type) override;
  STDMETHODIMP GetLiveBuffered(LONGLONG *Bytes, double *Seconds) override;
  STDMETHODIMP SetReencodeNotifyWindow(LONG Window) override;

  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID *Pages) override;

private:
  CCritSec m_csFilter;
  CMediaType m_mt;
  // Made in this order, undone in the reverse: the queue reads the switch,
  // the pin serves the queue.
  std::unique_ptr<CSourceSwitch> m_pSwitch;
  std::unique_ptr<CAsyncRequestQueue> m_pQueue;
  std::unique_ptr<CNetSourcePin> m_pPin;
  std::unique_ptr<std::string> m_pFileName;
};
