// What the filter-graph benchmarks share: registering a module of the build,
// making filters, finding pins, and the spread of timed runs.
#pragma once

#include "platform/dshow/base/base.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace tavisk::bench {

// Loads Name from the build's program folder BinDir (a host path) and runs
// its DllRegisterServer.
inline bool registerModule(const std::string &BinDir, const std::string &Name) {
  HMODULE Module = LoadLibrary((std::string("Z:") + BinDir + "/" + Name).c_str());
  auto Register = Module ? reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void *>(GetProcAddress(Module, "DllRegisterServer")))
                         : nullptr;
  return Register && SUCCEEDED(Register());
}

// A new filter of Clsid, or null.
inline IBaseFilter *create(REFCLSID Clsid) {
  IBaseFilter *F = nullptr;
  CoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void **>(&F));
  return F;
}

// The Skip-th pin of Filter in Direction, referenced, or null.
inline IPin *pinOf(IBaseFilter *Filter, PIN_DIRECTION Direction, int Skip = 0) {
  IEnumPins *Pins = nullptr;
  if (FAILED(Filter->EnumPins(&Pins)))
    return nullptr;
  IPin *Pin = nullptr, *Found = nullptr;
  while (!Found && Pins->Next(1, &Pin, nullptr) == S_OK) {
    PIN_DIRECTION D;
    if (SUCCEEDED(Pin->QueryDirection(&D)) && D == Direction && Skip-- == 0)
      Found = Pin;
    else
      Pin->Release();
  }
  Pins->Release();
  return Found;
}

struct Spread {
  double Min, Median, Max;
};

inline Spread spread(std::vector<double> Times) {
  std::sort(Times.begin(), Times.end());
  return {Times.front(), Times[Times.size() / 2], Times.back()};
}

// Five runs of Run (each giving its time).
template <class Fn> Spread measure(Fn Run) {
  std::vector<double> Times;
  for (int I = 0; I < 5; ++I)
    Times.push_back(Run());
  return spread(std::move(Times));
}

} // namespace tavisk::bench
