// The system reference clock: the kernel family's monotonic time in 100 ns
// units. TAVISK_CLOCK_RATE (a number, default 1) makes it run that many
// times faster, so tests of timed playback take a fraction of real time.
// Advises are served by one thread per clock, which sleeps until the next
// one is due.
#pragma once

#include "platform/dshow/base/base.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace tavisk::dshow {

// The rate TAVISK_CLOCK_RATE asks for now (1 when unset or not a positive
// number); each clock takes it when it is made.
double systemClockRate();

class SystemClock final : public CUnknown, public IReferenceClock {
public:
  SystemClock(LPUNKNOWN Outer, HRESULT *Result);
  ~SystemClock() override;
  static CUnknown *CreateInstance(LPUNKNOWN Outer, HRESULT *Result);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;

  STDMETHODIMP GetTime(REFERENCE_TIME *Time) override;
  STDMETHODIMP AdviseTime(REFERENCE_TIME BaseTime, REFERENCE_TIME StreamTime, HEVENT Event,
                          DWORD_PTR *Cookie) override;
  STDMETHODIMP AdvisePeriodic(REFERENCE_TIME StartTime, REFERENCE_TIME Period, HSEMAPHORE Semaphore,
                              DWORD_PTR *Cookie) override;
  STDMETHODIMP Unadvise(DWORD_PTR Cookie) override;

private:
  struct Advise {
    REFERENCE_TIME Due;
    REFERENCE_TIME Period; // 0: once
    HANDLE Handle;
  };
  void serve();
  REFERENCE_TIME now() const;

  std::mutex Lock;
  std::condition_variable Changed;
  std::map<DWORD_PTR, Advise> Advises;
  DWORD_PTR NextCookie = 1;
  bool Ending = false;
  const double Rate;
  REFERENCE_TIME LastTime = 0; // the time never goes back
  std::thread Server;
};

} // namespace tavisk::dshow
