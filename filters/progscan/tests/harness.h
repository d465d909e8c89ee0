// A source that delivers the pictures a test hands it and a sink that keeps
// what reaches it, connected straight to a filter under test, without a graph.
#pragma once

#include "platform/dshow/base/base.h"

#include <functional>
#include <vector>

namespace progscan::test {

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

  // Delivers Data in one sample, with Carried as the sample's type when
  // given and StreamId in its properties. Returns what Receive answered.
  HRESULT push(const Bytes &Data, const AM_MEDIA_TYPE *Carried = nullptr, DWORD StreamId = AM_STREAM_MEDIA);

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
};

class CaptureSink : public CBaseFilter {
public:
  // Accept answers for each type offered in a connection; by default any video.
  explicit CaptureSink(std::function<bool(const CMediaType &)> Accept = nullptr);
  ~CaptureSink() override;
  int GetPinCount() override { return 1; }
  CBasePin *GetPin(int Index) override;
  IPin *pin();
  CMediaType connectedType();

  std::vector<Received> Samples;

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

}  // namespace progscan::test
