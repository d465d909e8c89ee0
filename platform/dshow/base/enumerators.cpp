/*
 * Walks a filter's pins and a pin's media types for callers that hold only the enumerator. Both
 * enumerators keep a counted reference to their owner and an index into its list, and ask the
 * owner afresh on each Next. The pin enumerator also compares the filter's pin version and refuses
 * to go on after a change until Reset; the media type enumerator has no such check.
 */
#include "platform/dshow/base/enumerators.h"

#include <new>

// A clone takes over the version along with the position, so a clone of an outdated enumerator is
// outdated too.
CEnumPins::CEnumPins(CBaseFilter *Owner, const CEnumPins *Copy)
    : Filter(Owner), Position(Copy ? Copy->Position : 0),
      Version(Copy ? Copy->Version : Owner->GetPinVersion()) {
  Filter->AddRef();
  tavisk::com::noteObjectCreated();
}

CEnumPins::~CEnumPins() {
  Filter->Release();
  tavisk::com::noteObjectDestroyed();
}

STDMETHODIMP CEnumPins::QueryInterface(REFIID Iid, void **Object) {
  if (!Object)
    return E_POINTER;
  if (Iid == IID_IUnknown || Iid == IID_IEnumPins)
    return GetInterface(this, Object);
  *Object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumPins::Release() {
  // The count is kept in a local because the members are gone after the delete.
  ULONG Left = --References;
  if (Left == 0)
    delete this;
  return Left;
}

STDMETHODIMP CEnumPins::Next(ULONG Count, IPin **Pins, ULONG *Fetched) {
  if (!Pins || (Count > 1 && !Fetched))
    return E_POINTER;
  if (Fetched)
    *Fetched = 0;
  if (Version != Filter->GetPinVersion())
    return VFW_E_ENUM_OUT_OF_SYNC;
  ULONG Got = 0;
  // Empty slots are passed over without being counted. With two pins left, a Count of 3 fetches 2
  // and returns S_FALSE.
  while (Got < Count && Position < Filter->GetPinCount()) {
    CBasePin *Pin = Filter->GetPin(Position++);
    if (!Pin)
      continue;
    Pins[Got] = Pin;
    Pin->AddRef();
    ++Got;
  }
  if (Fetched)
    *Fetched = Got;
  return Got == Count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG Count) {
  if (Version != Filter->GetPinVersion())
    return VFW_E_ENUM_OUT_OF_SYNC;
  int Left = Filter->GetPinCount() - Position;
  // Too large a skip moves nothing: with 3 pins at position 1, Skip(3) returns S_FALSE and the
  // position stays 1.
  if (LONG(Count) > Left)
    return S_FALSE;
  Position += int(Count);
  return S_OK;
}

STDMETHODIMP CEnumPins::Reset() {
  Position = 0;
  // Taking the current version is what makes an outdated enumerator usable again.
  Version = Filter->GetPinVersion();
  return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins **Enum) {
  if (!Enum)
    return E_POINTER;
  *Enum = new (std::nothrow) CEnumPins(Filter, this);
  return *Enum ? S_OK : E_OUTOFMEMORY;
}

CEnumMediaTypes::CEnumMediaTypes(CBasePin *Owner, const CEnumMediaTypes *Copy)
    : Pin(Owner), Position(Copy ? Copy->Position : 0) {
  Pin->AddRef();
  tavisk::com::noteObjectCreated();
}

CEnumMediaTypes::~CEnumMediaTypes() {
  Pin->Release();
  tavisk::com::noteObjectDestroyed();
}

STDMETHODIMP CEnumMediaTypes::QueryInterface(REFIID Iid, void **Object) {
  if (!Object)
    return E_POINTER;
  if (Iid == IID_IUnknown || Iid == IID_IEnumMediaTypes)
    return GetInterface(this, Object);
  *Object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumMediaTypes::Release() {
  ULONG Left = --References;
  if (Left == 0)
    delete this;
  return Left;
}

STDMETHODIMP CEnumMediaTypes::Next(ULONG Count, AM_MEDIA_TYPE **Types, ULONG *Fetched) {
  if (!Types || (Count > 1 && !Fetched))
    return E_POINTER;
  ULONG Got = 0;
  while (Got < Count) {
    CMediaType Type;
    // Compared with S_OK, not tested for success, since the end of the list is itself a success
    // code.
    if (Pin->GetMediaType(Position, &Type) != S_OK)
      break;
    ++Position;
    // The caller gets its own allocated copy and must free it; Type is cleaned up on each round.
    Types[Got] = CreateMediaType(&Type);
    if (!Types[Got])
      break;
    ++Got;
  }
  if (Fetched)
    *Fetched = Got;
  return Got == Count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG Count) {
  CMediaType Type;
  // A pin gives no count of its types, so each is asked for. With two types, Skip(5) from 0 stops
  // at position 2 with S_FALSE.
  for (ULONG I = 0; I < Count; ++I, ++Position)
    if (Pin->GetMediaType(Position, &Type) != S_OK)
      return S_FALSE;
  return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Reset() {
  Position = 0;
  return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Clone(IEnumMediaTypes **Enum) {
  if (!Enum)
    return E_POINTER;
  *Enum = new (std::nothrow) CEnumMediaTypes(Pin, this);
  return *Enum ? S_OK : E_OUTOFMEMORY;
}
