// The audio renderer's reference clock. It runs on the suite's monotonic
// time, as the system clock does (TAVISK_CLOCK_RATE included), and while
// the renderer plays on a device that keeps real time and is the graph's
// clock, it is steered after the device's position: the stream time at
// which the device plays a sample is the sample's time stamp.
#pragma once

#include "platform/dshow/base/base.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace tavisk::dshow::render {

class AudioClock final : public IReferenceClock {
public:
  // Outer answers for the clock's identity and lifetime (the renderer).
  explicit AudioClock(IUnknown *Outer);
  ~AudioClock();

  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override { return Outer->QueryInterface(Iid, Object); }
  STDMETHODIMP_(ULONG) AddRef() override { return Outer->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return Outer->Release(); }
  STDMETHODIMP GetTime(REFERENCE_TIME *Time) override;
  STDMETHODIMP AdviseTime(REFERENCE_TIME BaseTime, REFERENCE_TIME StreamTime, HEVENT Event,
                          DWORD_PTR *Cookie) override;
  STDMETHODIMP AdvisePeriodic(REFERENCE_TIME StartTime, REFERENCE_TIME Period, HSEMAPHORE Semaphore,
                              DWORD_PTR *Cookie) override;
  STDMETHODIMP Unadvise(DWORD_PTR Cookie) override;

  // The device says it is now playing the sound of clock time Playing:
  // the clock moves a fraction of the way towards it, never backwards.
  void steer(REFERENCE_TIME Playing);
  // The steering so far (clock time minus monotonic time), for the tests.
  REFERENCE_TIME offset() const;

private:
  struct Advise {
    REFERENCE_TIME Due;
    REFERENCE_TIME Period; // 0: once
    HANDLE Handle;
  };
  REFERENCE_TIME monotonic() const;
  REFERENCE_TIME nowLocked() const;
  void serve();

  IUnknown *Outer;
  const double Rate;
  mutable std::mutex Lock;
  std::condition_variable Changed;
  std::map<DWORD_PTR, Advise> Advises;
  DWORD_PTR NextCookie = 1;
  REFERENCE_TIME Offset = 0;
  mutable REFERENCE_TIME LastTime = 0; // the time never goes back
  bool Ending = false;
  std::thread Server;
};

} // namespace tavisk::dshow::render
