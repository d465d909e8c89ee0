#include "platform/dshow/graph/system_clock.h"

#include <chrono>
#include <cstdlib>
#include <new>

namespace tavisk::dshow {

double systemClockRate() {
  const char *Text = std::getenv("TAVISK_CLOCK_RATE");
  double Value = Text ? std::strtod(Text, nullptr) : 1.0;
  return Value > 0 ? Value : 1.0;
}

REFERENCE_TIME SystemClock::now() const {
  // The kernel's performance counter: the one monotonic clock of the suite.
  LARGE_INTEGER Count{}, Frequency{};
  QueryPerformanceCounter(&Count);
  QueryPerformanceFrequency(&Frequency);
  long double Units = (long double)Count.QuadPart * UNITS / (long double)Frequency.QuadPart;
  return REFERENCE_TIME(Units * Rate);
}

SystemClock::SystemClock(LPUNKNOWN Outer, HRESULT *Result)
    : CUnknown("System clock", Outer, Result), Rate(systemClockRate()) {
  Server = std::thread([this] { serve(); });
}

SystemClock::~SystemClock() {
  {
    std::lock_guard<std::mutex> Guard(Lock);
    Ending = true;
  }
  Changed.notify_all();
  Server.join();
}

CUnknown *SystemClock::CreateInstance(LPUNKNOWN Outer, HRESULT *Result) {
  return new (std::nothrow) SystemClock(Outer, Result);
}

STDMETHODIMP SystemClock::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  if (Iid == IID_IReferenceClock)
    return GetInterface(static_cast<IReferenceClock *>(this), Object);
  return CUnknown::NonDelegatingQueryInterface(Iid, Object);
}

STDMETHODIMP SystemClock::GetTime(REFERENCE_TIME *Time) {
  if (!Time)
    return E_POINTER;
  std::lock_guard<std::mutex> Guard(Lock);
  REFERENCE_TIME Now = std::max(now(), LastTime);
  // Two reads in a row give S_FALSE when the time did not move.
  HRESULT Result = Now == LastTime ? S_FALSE : S_OK;
  LastTime = Now;
  *Time = Now;
  return Result;
}

STDMETHODIMP SystemClock::AdviseTime(REFERENCE_TIME BaseTime, REFERENCE_TIME StreamTime, HEVENT Event,
                                     DWORD_PTR *Cookie) {
  if (!Event || !Cookie)
    return E_POINTER;
  REFERENCE_TIME Due = BaseTime + StreamTime;
  if (StreamTime < 0 || Due <= 0)
    return E_INVALIDARG;
  std::lock_guard<std::mutex> Guard(Lock);
  *Cookie = NextCookie++;
  Advises[*Cookie] = {Due, 0, Event};
  Changed.notify_all();
  return S_OK;
}

STDMETHODIMP SystemClock::AdvisePeriodic(REFERENCE_TIME StartTime, REFERENCE_TIME Period, HSEMAPHORE Semaphore,
                                         DWORD_PTR *Cookie) {
  if (!Semaphore || !Cookie)
    return E_POINTER;
  if (StartTime < 0 || Period <= 0)
    return E_INVALIDARG;
  std::lock_guard<std::mutex> Guard(Lock);
  *Cookie = NextCookie++;
  Advises[*Cookie] = {StartTime, Period, Semaphore};
  Changed.notify_all();
  return S_OK;
}

STDMETHODIMP SystemClock::Unadvise(DWORD_PTR Cookie) {
  std::lock_guard<std::mutex> Guard(Lock);
  return Advises.erase(Cookie) ? S_OK : S_FALSE;
}

void SystemClock::serve() {
  std::unique_lock<std::mutex> Guard(Lock);
  while (!Ending) {
    REFERENCE_TIME Now = now();
    REFERENCE_TIME Next = MAX_TIME;
    for (auto It = Advises.begin(); It != Advises.end();) {
      Advise &A = It->second;
      if (A.Due <= Now) {
        if (A.Period) {
          ReleaseSemaphore(A.Handle, 1, nullptr);
          A.Due += A.Period * std::max<REFERENCE_TIME>(1, (Now - A.Due) / A.Period + 1);
        } else {
          SetEvent(A.Handle);
          It = Advises.erase(It);
          continue;
        }
      }
      Next = std::min(Next, A.Due);
      ++It;
    }
    if (Next == MAX_TIME) {
      Changed.wait(Guard);
      continue;
    }
    // Clock units to real time at the clock's rate.
    auto Wait = std::chrono::nanoseconds(int64_t(double(Next - Now) * 100.0 / Rate));
    Changed.wait_for(Guard, Wait);
  }
}

} // namespace tavisk::dshow
