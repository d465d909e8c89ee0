// What every reference clock of the graph shares: its time never goes
// back, and its advises (a one-shot event at a time, a periodic semaphore
// from a time on) are kept by cookie and served by one thread per clock,
// which sleeps until the next one is due. A clock supplies only its time
// source, the one virtual: the suite's monotonic time for the system clock,
// the same steered after a sound device for the audio renderer's.
//
// Every clock runs TAVISK_CLOCK_RATE (a number, default 1) times faster
// than real time, taken when the clock is made, so tests of timed playback
// take a fraction of real time whichever clock a graph has.
//
// IUnknown is the derived clock's: a clock of its own identity, or a part
// of a filter that answers for it.
#pragma once

#include "platform/dshow/dshow.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace tavisk::dshow {

// The rate TAVISK_CLOCK_RATE asks for now (1 when unset or not a positive
// number).
double clockRateSetting();

class CAdviseClock : public IReferenceClock {
public:
  virtual ~CAdviseClock();
  CAdviseClock(const CAdviseClock &) = delete;
  CAdviseClock &operator=(const CAdviseClock &) = delete;

  // S_FALSE when the time did not move since the clock last read it.
  STDMETHODIMP GetTime(REFERENCE_TIME *Time) override;
  STDMETHODIMP AdviseTime(REFERENCE_TIME BaseTime, REFERENCE_TIME StreamTime, HEVENT Event,
                          DWORD_PTR *Cookie) override;
  STDMETHODIMP AdvisePeriodic(REFERENCE_TIME StartTime, REFERENCE_TIME Period, HSEMAPHORE Semaphore,
                              DWORD_PTR *Cookie) override;
  STDMETHODIMP Unadvise(DWORD_PTR Cookie) override;

protected:
  CAdviseClock();

  // The clock's time now, in 100 ns units, before the never-back rule. It
  // is read with the clock's lock held and must not call the clock.
  virtual REFERENCE_TIME sourceTime() const = 0;

  // The kernel family's monotonic time at the clock's rate: the one
  // monotonic clock of the suite, which tests may stop, step or scale.
  REFERENCE_TIME monotonicTime() const;
  // The time source moved on its own (a clock steered ahead): advises due
  // by now fire without waiting out the sleep guessed before.
  void timeChanged();
  // Ends the serving thread. A derived clock calls it first thing in its
  // destructor, so the thread never reads a time source being destroyed.
  void stopServing();

private:
  struct Advise {
    REFERENCE_TIME Due;
    REFERENCE_TIME Period; // 0: once
    HANDLE Handle;
  };
  REFERENCE_TIME nowLocked();
  // Takes a new advise under the lock, starting the thread on the first.
  DWORD_PTR addLocked(const Advise &A);
  void serve();

  const double Rate;
  std::mutex Lock;
  std::condition_variable Changed;
  std::map<DWORD_PTR, Advise> Advises;
  DWORD_PTR NextCookie = 1;
  REFERENCE_TIME LastTime = 0; // the time never goes back
  bool Ending = false;
  // Started by the first advise, when the derived clock is whole.
  std::thread Server;
};

} // namespace tavisk::dshow
