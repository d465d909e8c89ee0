/*
 * Keeps timed notifications against a clock that never runs backwards. Callers register advises
 * under a cookie, and one thread, started by the first of them, signals those that are due and
 * sleeps until the next. The advise table and the last time given out are shared with that thread
 * under one lock, and a condition variable wakes it when either the table or the time source
 * changes.
 */
#include "platform/dshow/base/advise_clock.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace tavisk::dshow {

// Text that is no number parses as 0 and so falls back to 1, as do zero and negative values.
double clockRateSetting() {
  const char *Text = std::getenv("TAVISK_CLOCK_RATE");
  const double Value = Text ? std::strtod(Text, nullptr) : 1.0;
  return Value > 0 ? Value : 1.0;
}

CAdviseClock::CAdviseClock() : Rate(clockRateSetting()) {}

CAdviseClock::~CAdviseClock() { stopServing(); }

void CAdviseClock::stopServing() {
  {
    // Ending changes under the lock so serve() cannot miss it between its test and its wait. A
    // second call finds nothing to join.
    std::lock_guard<std::mutex> Guard(Lock);
    Ending = true;
  }
  Changed.notify_all();
  if (Server.joinable())
    Server.join();
}

REFERENCE_TIME CAdviseClock::monotonicTime() const {
  LARGE_INTEGER Count{}, Frequency{};
  QueryPerformanceCounter(&Count);
  QueryPerformanceFrequency(&Frequency);
  // Floating point keeps the product from overflowing 64 bits. A count of 3,000,000 at 1,000,000
  // per second gives 30,000,000 units, or 60,000,000 at rate 2.
  const long double Units = (long double)Count.QuadPart * UNITS / (long double)Frequency.QuadPart;
  return REFERENCE_TIME(Units * Rate);
}

void CAdviseClock::timeChanged() { Changed.notify_all(); }

REFERENCE_TIME CAdviseClock::nowLocked() {
  LastTime = std::max(sourceTime(), LastTime);
  return LastTime;
}

STDMETHODIMP CAdviseClock::GetTime(REFERENCE_TIME *Time) {
  if (!Time)
    return E_POINTER;
  std::lock_guard<std::mutex> Guard(Lock);
  // Read first, because nowLocked() overwrites it.
  const REFERENCE_TIME Before = LastTime;
  *Time = nowLocked();
  return *Time == Before ? S_FALSE : S_OK;
}

DWORD_PTR CAdviseClock::addLocked(const Advise &A) {
  const DWORD_PTR Cookie = NextCookie++;
  Advises[Cookie] = A;
  // The new thread blocks on the lock until the caller has stored its cookie.
  if (!Server.joinable() && !Ending)
    Server = std::thread([this] { serve(); });
  Changed.notify_all();
  return Cookie;
}

STDMETHODIMP CAdviseClock::AdviseTime(REFERENCE_TIME BaseTime, REFERENCE_TIME StreamTime, HEVENT Event,
                                      DWORD_PTR *Cookie) {
  if (!Event || !Cookie)
    return E_POINTER;
  const REFERENCE_TIME Due = BaseTime + StreamTime;
  if (StreamTime < 0 || Due <= 0)
    return E_INVALIDARG;
  std::lock_guard<std::mutex> Guard(Lock);
  *Cookie = addLocked({Due, 0, Event});
  return S_OK;
}

STDMETHODIMP CAdviseClock::AdvisePeriodic(REFERENCE_TIME StartTime, REFERENCE_TIME Period, HSEMAPHORE Semaphore,
                                          DWORD_PTR *Cookie) {
  if (!Semaphore || !Cookie)
    return E_POINTER;
  if (StartTime < 0 || Period <= 0)
    return E_INVALIDARG;
  std::lock_guard<std::mutex> Guard(Lock);
  *Cookie = addLocked({StartTime, Period, Semaphore});
  return S_OK;
}

STDMETHODIMP CAdviseClock::Unadvise(DWORD_PTR Cookie) {
  std::lock_guard<std::mutex> Guard(Lock);
  // S_FALSE also for a one-shot that has fired, since serve() erases it.
  return Advises.erase(Cookie) ? S_OK : S_FALSE;
}

void CAdviseClock::serve() {
  std::unique_lock<std::mutex> Guard(Lock);
  while (!Ending) {
    const REFERENCE_TIME Now = nowLocked();
    REFERENCE_TIME Next = MAX_TIME;
    for (auto It = Advises.begin(); It != Advises.end();) {
      Advise &A = It->second;
      if (A.Due <= Now) {
        if (!A.Period) {
          SetEvent(A.Handle);
          It = Advises.erase(It);
          continue;
        }
        // One release however many periods passed unseen; the next is
        // the first period still ahead.
        ReleaseSemaphore(A.Handle, 1, nullptr);
        // With Due 100, Period 30 and Now 175 this adds 3 periods, giving 190.
        A.Due += A.Period * std::max<REFERENCE_TIME>(1, (Now - A.Due) / A.Period + 1);
      }
      Next = std::min(Next, A.Due);
      ++It;
    }
    if (Next == MAX_TIME) {
      Changed.wait(Guard);
      continue;
    }
    // Clock units to real time at the clock's rate; the monotonic time of
    // a test may run at another pace, and a steered clock moves on its
    // own, so the wait is only a first guess.
    Changed.wait_for(Guard, std::chrono::nanoseconds(int64_t(double(Next - Now) * 100.0 / Rate)));
  }
}

} // namespace tavisk::dshow
