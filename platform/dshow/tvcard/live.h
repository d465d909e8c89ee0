// Live capture: the filter and pin machinery both capture devices share.
// A live source sends nothing while paused (it says VFW_S_CANT_CUE); once
// running, on a clock, the sample that begins at stream time T leaves at T,
// so a renderer downstream never waits; without a clock it runs as fast as
// downstream takes its samples.
#pragma once

#include "platform/dshow/tvcard/device.h"

#include <functional>

namespace tavisk::tvcard {

class LiveCaptureFilter : public Device<CSource> {
public:
  LiveCaptureFilter(LPCSTR Name, LPUNKNOWN Outer, REFCLSID Clsid);

  STDMETHODIMP GetState(DWORD Timeout, FILTER_STATE *State) override;
  STDMETHODIMP Run(REFERENCE_TIME Start) override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Stop() override;

  // Blocks until the graph runs and the stream time reaches Time (at once
  // without a clock). False when the filter stops meanwhile.
  bool waitForStreamTime(REFERENCE_TIME Time);

private:
  CAMEvent Running{TRUE};
  CAMEvent Halted{TRUE};
  CAMEvent Alarm{FALSE};
};

// Answers AMPROPSETID_Pin's category for a pin; its references are the pin's.
class PinCategory : public IKsPropertySet {
public:
  PinCategory(IUnknown *Owner, const GUID &Category) : Owner(Owner), Category(Category) {}
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override { return Owner->QueryInterface(Iid, Object); }
  STDMETHODIMP_(ULONG) AddRef() override { return Owner->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return Owner->Release(); }
  STDMETHODIMP Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_PROP_ID_UNSUPPORTED; }
  STDMETHODIMP Get(REFGUID Set, DWORD Id, LPVOID, DWORD, LPVOID Data, DWORD Length, DWORD *Returned) override;
  STDMETHODIMP QuerySupported(REFGUID Set, DWORD Id, DWORD *Support) override;

private:
  IUnknown *Owner;
  GUID Category;
};

// An output pin of a live capture filter: the loop waits for each sample's
// time before it takes a buffer, and a stop ends it quietly.
class LivePin : public CSourceStream {
public:
  LivePin(LPCSTR ObjectName, HRESULT *Result, LiveCaptureFilter *Filter, LPCOLESTR Name, const GUID &Category);
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;

protected:
  // A new format from IAMStreamConfig SetFormat: refused unless stopped; a
  // connected pin keeps its peer only when the peer takes Wanted, then
  // reconnects with it. Commit records the choice (under the pin's lock).
  HRESULT changeFormat(const CMediaType &Wanted, const std::function<void()> &Commit);
  // IAMStreamConfig GetFormat: the connection's type, or the one offered.
  HRESULT currentFormat(AM_MEDIA_TYPE **Type);
  // The start time of the next sample, or -1 when there is none to wait for.
  virtual REFERENCE_TIME nextSampleTime() = 0;
  HRESULT DoBufferProcessingLoop() override;
  LiveCaptureFilter *live() const { return static_cast<LiveCaptureFilter *>(m_pFilter); }

private:
  PinCategory CategoryProperty;
};

} // namespace tavisk::tvcard
