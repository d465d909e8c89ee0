// The pin and media type enumerators the base classes hand out. Each takes a
// snapshot position and notices when the filter's pins change underneath it.
#pragma once

#include "platform/dshow/base/pin.h"

// Pins are looked up in the filter on each call; Version tells whether Position still refers to
// the same list.
class CEnumPins final : public IEnumPins {
public:
  CEnumPins(CBaseFilter *Filter, const CEnumPins *Copy);
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++References; }
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP Next(ULONG Count, IPin **Pins, ULONG *Fetched) override;
  STDMETHODIMP Skip(ULONG Count) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumPins **Enum) override;

private:
  // Private, so the object can only live on the heap and end through Release.
  ~CEnumPins();
  CBaseFilter *Filter;
  int Position = 0;
  LONG Version;
  // Starts at 1: whoever creates the enumerator owns that reference.
  std::atomic<ULONG> References{1};
};

// Keeps no version: it relies on the pin giving its types in a steady order between calls.
class CEnumMediaTypes final : public IEnumMediaTypes {
public:
  CEnumMediaTypes(CBasePin *Pin, const CEnumMediaTypes *Copy);
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++References; }
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP Next(ULONG Count, AM_MEDIA_TYPE **Types, ULONG *Fetched) override;
  STDMETHODIMP Skip(ULONG Count) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumMediaTypes **Enum) override;

private:
  ~CEnumMediaTypes();
  CBasePin *Pin;
  // The index passed to the pin's GetMediaType next.
  int Position = 0;
  std::atomic<ULONG> References{1};
};
