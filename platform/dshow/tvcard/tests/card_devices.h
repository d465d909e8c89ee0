// Finding the card's devices and their pins, as a program would: the tests,
// their peer program and the benchmark share these.
#pragma once

#include "platform/dshow/base/base.h"
#include "platform/dshow/tv_interfaces.h"

namespace tavisk::tvcard::test {

// The Index-th device of Category bound to its filter (a new reference), or
// null.
inline IBaseFilter *findCardDevice(const GUID &Category, int Index = 0) {
  ICreateDevEnum *Devices = nullptr;
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                              reinterpret_cast<void **>(&Devices))))
    return nullptr;
  IEnumMoniker *Monikers = nullptr;
  IMoniker *Moniker = nullptr;
  IBaseFilter *Filter = nullptr;
  if (Devices->CreateClassEnumerator(Category, &Monikers, 0) == S_OK && Monikers->Skip(ULONG(Index)) == S_OK &&
      Monikers->Next(1, &Moniker, nullptr) == S_OK)
    Moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void **>(&Filter));
  if (Moniker)
    Moniker->Release();
  if (Monikers)
    Monikers->Release();
  Devices->Release();
  return Filter;
}

// The pin counted Index among Filter's pins of Direction (a new reference),
// or null.
inline IPin *nthPin(IBaseFilter *Filter, PIN_DIRECTION Direction, int Index) {
  IEnumPins *Pins = nullptr;
  if (!Filter || FAILED(Filter->EnumPins(&Pins)))
    return nullptr;
  IPin *Pin = nullptr;
  int Counted = 0;
  while (Pins->Next(1, &Pin, nullptr) == S_OK) {
    PIN_DIRECTION D;
    Pin->QueryDirection(&D);
    if (D == Direction && Counted++ == Index)
      break;
    Pin->Release();
    Pin = nullptr;
  }
  Pins->Release();
  return Pin;
}

} // namespace tavisk::tvcard::test
