// A renderer for tests that keeps what every sample carried. It takes every
// type of one major type, or only the subtypes it is given.
#pragma once

#include "platform/dshow/base/renderer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace tavisk::dshow::mpegsplit::test {

constexpr REFERENCE_TIME kUntimed = -0x7FFFFFFFFFFFFFFFLL;

struct Kept {
  REFERENCE_TIME Start = kUntimed;
  bool Discontinuity = false;
  bool SyncPoint = false;
  std::vector<uint8_t> Bytes;
};

// Takes every type of one major type and keeps what each sample carried.
// A flush forgets what came before it, so a test sees what followed a seek.
class KeepingRenderer final : public CBaseRenderer {
public:
  explicit KeepingRenderer(const GUID &Major, std::vector<GUID> Subtypes = {})
      : CBaseRenderer(GUID_NULL, "Keeping renderer", nullptr, nullptr), Major(Major), Subtypes(std::move(Subtypes)) {}
  HRESULT CheckMediaType(const CMediaType *Type) override {
    if (*Type->Type() != Major)
      return E_FAIL;
    if (Subtypes.empty())
      return S_OK;
    for (const GUID &Sub : Subtypes)
      if (*Type->Subtype() == Sub)
        return S_OK;
    return E_FAIL;
  }
  HRESULT DoRenderSample(IMediaSample *Sample) override {
    keep(Sample, true);
    return S_OK;
  }
  // Paused, the renderer holds the first sample without rendering it.
  void OnReceiveFirstSample(IMediaSample *Sample) override { keep(Sample, false); }
  void keep(IMediaSample *Sample, bool Rendered) {
    Kept K;
    REFERENCE_TIME Start = 0, Stop = 0;
    if (SUCCEEDED(Sample->GetTime(&Start, &Stop)))
      K.Start = Start;
    K.Discontinuity = Sample->IsDiscontinuity() == S_OK;
    K.SyncPoint = Sample->IsSyncPoint() == S_OK;
    BYTE *Data = nullptr;
    Sample->GetPointer(&Data);
    K.Bytes.assign(Data, Data + Sample->GetActualDataLength());
    std::lock_guard<std::mutex> Guard(Lock);
    if (!HaveFirst) {
      First = K;
      HaveFirst = true;
    }
    if (Rendered)
      Samples.push_back(std::move(K));
    Arrived.notify_all();
  }
  HRESULT BeginFlush() override {
    HRESULT Result = CBaseRenderer::BeginFlush();
    std::lock_guard<std::mutex> Guard(Lock);
    Samples.clear();
    HaveFirst = false;
    return Result;
  }
  std::vector<Kept> samples() {
    std::lock_guard<std::mutex> Guard(Lock);
    return Samples;
  }
  // Waits for Count samples (a test's bound, not a pace).
  bool waitFor(size_t Count) {
    std::unique_lock<std::mutex> Guard(Lock);
    return Arrived.wait_for(Guard, std::chrono::seconds(30), [&] { return Samples.size() >= Count; });
  }
  // The first sample since the last flush, rendered or held.
  bool waitForFirst(Kept &Out) {
    std::unique_lock<std::mutex> Guard(Lock);
    if (!Arrived.wait_for(Guard, std::chrono::seconds(30), [&] { return HaveFirst; }))
      return false;
    Out = First;
    return true;
  }
  const CMediaType &type() { return m_pInputPin->CurrentMediaType(); }
  bool connected() { return m_pInputPin && m_pInputPin->IsConnected(); }
  REFERENCE_TIME segmentStart() { return m_pInputPin->CurrentStartTime(); }
  double segmentRate() { return m_pInputPin->CurrentRate(); }

private:
  GUID Major;
  std::vector<GUID> Subtypes;
  std::mutex Lock;
  std::condition_variable Arrived;
  std::vector<Kept> Samples;
  Kept First;
  bool HaveFirst = false;
};

} // namespace tavisk::dshow::mpegsplit::test
