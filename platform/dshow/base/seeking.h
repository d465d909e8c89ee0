// Seeking through a filter that does not seek itself: CPosPassThru answers
// IMediaSeeking and IMediaPosition by asking the filter upstream of its
// input pin; CRendererPosPassThru also knows the position the renderer
// reached. CSourceSeeking keeps a source's own positions and rate.
#pragma once

#include "platform/dshow/base/pin.h"

// The dispatch table of interfaces used only through their vtables.
const tavisk::com::DispatchTable &NoDispatchMembers();

// IMediaPosition in seconds, over an object's own IMediaSeeking.
class CMediaPositionOverSeeking : public tavisk::com::DispatchFromTable<IMediaPosition> {
public:
  STDMETHODIMP get_Duration(REFTIME *Length) override;
  STDMETHODIMP put_CurrentPosition(REFTIME Time) override;
  STDMETHODIMP get_CurrentPosition(REFTIME *Time) override;
  STDMETHODIMP get_StopTime(REFTIME *Time) override;
  STDMETHODIMP put_StopTime(REFTIME Time) override;
  STDMETHODIMP get_PrerollTime(REFTIME *Time) override;
  STDMETHODIMP put_PrerollTime(REFTIME) override { return E_NOTIMPL; }
  STDMETHODIMP put_Rate(double Rate) override { return PositionSeeking()->SetRate(Rate); }
  STDMETHODIMP get_Rate(double *Rate) override { return PositionSeeking()->GetRate(Rate); }
  STDMETHODIMP CanSeekForward(LONG *Can) override;
  STDMETHODIMP CanSeekBackward(LONG *Can) override;

protected:
  // The object's IMediaSeeking (no reference taken).
  virtual IMediaSeeking *PositionSeeking() = 0;
  const tavisk::com::DispatchTable &dispatchTable() const override { return NoDispatchMembers(); }

private:
  HRESULT canSeek(DWORD Capability, LONG *Can);
};

class CPosPassThru : public CUnknown, public IMediaSeeking, public CMediaPositionOverSeeking {
public:
  CPosPassThru(LPCSTR Name, LPUNKNOWN Outer, HRESULT *Result, IPin *Pin);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;

  STDMETHODIMP GetCapabilities(DWORD *Capabilities) override;
  STDMETHODIMP CheckCapabilities(DWORD *Capabilities) override;
  STDMETHODIMP IsFormatSupported(const GUID *Format) override;
  STDMETHODIMP QueryPreferredFormat(GUID *Format) override;
  STDMETHODIMP GetTimeFormat(GUID *Format) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID *Format) override;
  STDMETHODIMP SetTimeFormat(const GUID *Format) override;
  STDMETHODIMP GetDuration(LONGLONG *Duration) override;
  STDMETHODIMP GetStopPosition(LONGLONG *Stop) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG *Current) override;
  STDMETHODIMP ConvertTimeFormat(LONGLONG *Target, const GUID *TargetFormat, LONGLONG Source,
                                 const GUID *SourceFormat) override;
  STDMETHODIMP SetPositions(LONGLONG *Current, DWORD CurrentFlags, LONGLONG *Stop, DWORD StopFlags) override;
  STDMETHODIMP GetPositions(LONGLONG *Current, LONGLONG *Stop) override;
  STDMETHODIMP GetAvailable(LONGLONG *Earliest, LONGLONG *Latest) override;
  STDMETHODIMP SetRate(double Rate) override;
  STDMETHODIMP GetRate(double *Rate) override;
  STDMETHODIMP GetPreroll(LONGLONG *Preroll) override;

protected:
  IMediaSeeking *PositionSeeking() override { return this; }
  // The upstream filter's IMediaSeeking, with a reference, or null.
  HRESULT GetPeerSeeking(IMediaSeeking **Seeking);
  // Where media time stands now, when this object knows better than
  // upstream (a renderer); S_FALSE to ask upstream.
  virtual HRESULT GetMediaTime(LONGLONG *Start, LONGLONG *End) { return S_FALSE; }

private:
  IPin *m_pPin;
};

class CRendererPosPassThru : public CPosPassThru {
public:
  CRendererPosPassThru(LPCSTR Name, LPUNKNOWN Outer, HRESULT *Result, IPin *Pin);
  // The renderer reports each sample it renders, and the end of the stream.
  HRESULT RegisterMediaTime(IMediaSample *Sample);
  HRESULT RegisterMediaTime(LONGLONG Start, LONGLONG End);
  HRESULT ResetMediaTime();
  HRESULT EOS();

protected:
  HRESULT GetMediaTime(LONGLONG *Start, LONGLONG *End) override;

private:
  CCritSec m_PositionLock;
  LONGLONG m_StartMedia = 0;
  LONGLONG m_EndMedia = 0;
  bool m_bReset = true;
};

// A source's positions: duration, start, stop and rate, with the seeking
// capabilities it states. A derived source restarts its stream on change.
class CSourceSeeking : public IMediaSeeking, public CUnknown {
public:
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;

  STDMETHODIMP GetCapabilities(DWORD *Capabilities) override;
  STDMETHODIMP CheckCapabilities(DWORD *Capabilities) override;
  STDMETHODIMP IsFormatSupported(const GUID *Format) override;
  STDMETHODIMP QueryPreferredFormat(GUID *Format) override;
  STDMETHODIMP GetTimeFormat(GUID *Format) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID *Format) override;
  STDMETHODIMP SetTimeFormat(const GUID *Format) override;
  STDMETHODIMP GetDuration(LONGLONG *Duration) override;
  STDMETHODIMP GetStopPosition(LONGLONG *Stop) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG *Current) override;
  STDMETHODIMP ConvertTimeFormat(LONGLONG *Target, const GUID *TargetFormat, LONGLONG Source,
                                 const GUID *SourceFormat) override;
  STDMETHODIMP SetPositions(LONGLONG *Current, DWORD CurrentFlags, LONGLONG *Stop, DWORD StopFlags) override;
  STDMETHODIMP GetPositions(LONGLONG *Current, LONGLONG *Stop) override;
  STDMETHODIMP GetAvailable(LONGLONG *Earliest, LONGLONG *Latest) override;
  STDMETHODIMP SetRate(double Rate) override;
  STDMETHODIMP GetRate(double *Rate) override;
  STDMETHODIMP GetPreroll(LONGLONG *Preroll) override;

protected:
  CSourceSeeking(LPCSTR Name, LPUNKNOWN Outer, HRESULT *Result, CCritSec *Lock);
  virtual HRESULT ChangeStart() = 0;
  virtual HRESULT ChangeStop() = 0;
  virtual HRESULT ChangeRate() = 0;

  CRefTime m_rtDuration;
  CRefTime m_rtStart;
  CRefTime m_rtStop;
  double m_dRateSeeking = 1.0;
  DWORD m_dwSeekingCaps;
  CCritSec *m_pLock;
};
