// The audio renderer's reference clock. It runs on the suite's monotonic
// time, as the system clock does (TAVISK_CLOCK_RATE included), and while
// the renderer plays on a device that keeps real time and is the graph's
// clock, it is steered after the device's position: the stream time at
// which the device plays a sample is the sample's time stamp. Its advises
// are served as every clock's are (CAdviseClock).
#pragma once

#include "platform/dshow/base/advise_clock.h"
#include "platform/dshow/base/base.h"

#include <atomic>

namespace tavisk::dshow::render {

class AudioClock final : public CAdviseClock {
public:
  // Outer answers for the clock's identity and lifetime (the renderer).
  explicit AudioClock(IUnknown *Outer) : Outer(Outer) {}
  ~AudioClock() override;

  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override { return Outer->QueryInterface(Iid, Object); }
  STDMETHODIMP_(ULONG) AddRef() override { return Outer->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return Outer->Release(); }

  // The device says it is now playing the sound of clock time Playing:
  // the clock moves a fraction of the way towards it, never backwards.
  void steer(REFERENCE_TIME Playing);
  // The steering so far (clock time minus monotonic time), for the tests.
  REFERENCE_TIME offset() const { return Offset.load(); }

private:
  REFERENCE_TIME sourceTime() const override { return monotonicTime() + Offset.load(); }

  IUnknown *Outer;
  // Written by the renderer's thread only, read by any.
  std::atomic<REFERENCE_TIME> Offset{0};
};

} // namespace tavisk::dshow::render
