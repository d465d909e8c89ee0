// CCapsinkFilter and its one pin, "Input": a renderer-type filter that only
// queues what arrives for the writer object's write thread.
#pragma once

#include "platform/dshow/base/base.h"

namespace capsink {

class CCapsink;
class CCapsinkFilter;

class CCapsinkInputPin : public CBaseInputPin {
public:
  CCapsinkInputPin(CCapsinkFilter *Filter, CCritSec *Lock, HRESULT *Result);

  HRESULT CheckMediaType(const CMediaType *Type) override;
  HRESULT GetMediaType(int Position, CMediaType *Type) override;
  STDMETHODIMP Receive(IMediaSample *Sample) override;
  // Asks for 50 buffers, so up to 50 samples can wait while a write is slow.
  STDMETHODIMP NotifyAllocator(IMemAllocator *Allocator, BOOL ReadOnly) override;
  STDMETHODIMP BeginFlush() override;

private:
  CCapsinkFilter *Owner;
};

class CCapsinkFilter : public CBaseFilter {
public:
  CCapsinkFilter(CCapsink *Writer, LPUNKNOWN Outer, CCritSec *Lock, HRESULT *Result);
  ~CCapsinkFilter() override;

  int GetPinCount() override { return 1; }
  CBasePin *GetPin(int Index) override;
  const AMOVIESETUP_FILTER *GetSetupData() override;

  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME Start) override;

  CCapsink *writer() { return Writer; }
  CCapsinkInputPin *inputPin() { return Input; }

private:
  CCapsink *Writer;
  CCapsinkInputPin *Input = nullptr;
};

extern const AMOVIESETUP_FILTER CapsinkSetup;

} // namespace capsink
