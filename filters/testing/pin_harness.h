// A source that delivers the samples a test hands it and a sink that keeps
// what reaches it, connected straight to a filter under test: the filters'
// tests drive a transform from the test's own thread, sample by sample.
#pragma once

#include "platform/dshow/base/base.h"

#include <functional>
#include <vector>

namespace filters::test {

using Bytes = std::vector<uint8_t>;

// A YUY2 video info type of Width x Height (Height < 0: top-down), or of
// another subtype with its bit count.
CMediaType videoType(const GUID &Subtype, LONG Width, LONG Height, WORD BitCount = 16, bool FixedSize = true);

class PushSource : public CBaseFilter {
public:
  PushSource(const CMediaType &Type, LONG BufferBytes);
  ~PushSource() override;
  int GetPinCount() override { return 1; }
  CBasePin *GetPin(int Index) override;
  IPin *pin();

  struct Options {
    const AM_MEDIA_TYPE *Carried = nullptr;  // the sample's own type
    DWORD StreamId = AM_STREAM_MEDIA;
    bool HasTime = true;
    REFERENCE_TIME Start = 1000, Stop = 2000;
    bool SyncPoint = true;
    bool Discontinuity = false;
  };
  // Delivers Data in one sample. Returns what Receive answered.
  HRESULT push(const Bytes &Data, const Options &With);
  HRESULT push(const Bytes &Data) { return push(Data, Options{}); }

private:
  CCritSec Lock;
  class Pin;
  Pin *Output;
};

struct Received {
  Bytes Data;
  DWORD StreamId;
  REFERENCE_TIME Start, Stop;
  bool TimeValid;
  // The sample size of the type the sample came under: the connection's,
  // or the one it or an earlier sample carried.
  ULONG TypeSampleSize;
};

class CaptureSink : public CBaseFilter {
public:
  // Accept answers for each type offered in a connection; by default any.
  explicit CaptureSink(std::function<bool(const CMediaType &)> Accept = nullptr);
  ~CaptureSink() override;
  int GetPinCount() override { return 1; }
  CBasePin *GetPin(int Index) override;
  IPin *pin();
  CMediaType connectedType();

  std::vector<Received> Samples;
  // False: samples are only counted, their bytes not kept (benchmarks).
  bool KeepData = true;
  size_t Count = 0;

private:
  CCritSec Lock;
  class Pin;
  Pin *Input;
};

// Holds a new filter as IBaseFilter (one reference) for the test's life.
template <class T> IBaseFilter *held(T *Filter) {
  IBaseFilter *Result = nullptr;
  Filter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void **>(&Result));
  return Result;
}

// The pin of Filter in Direction (referenced), or null.
IPin *pinOf(IBaseFilter *Filter, PIN_DIRECTION Direction);

}  // namespace filters::test
