#include "platform/dshow/render/audio_clock.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace tavisk::dshow::render {

namespace {

// The graph's system clock honours the same setting, so a graph runs at
// the same pace whichever of the two is its clock.
double clockRate() {
  const char *Text = std::getenv("TAVISK_CLOCK_RATE");
  const double Value = Text ? std::strtod(Text, nullptr) : 1.0;
  return Value > 0 ? Value : 1.0;
}

// A step of the steering moves the clock by at most this much, and only by
// a part of the distance: the picture's pace changes by a few per cent at
// most while the clock catches up with the device.
constexpr REFERENCE_TIME kMostStep = 2 * 10000; // 2 ms
constexpr REFERENCE_TIME kPart = 8;

} // namespace

AudioClock::AudioClock(IUnknown *Outer) : Outer(Outer), Rate(clockRate()) {
  Server = std::thread([this] { serve(); });
}

AudioClock::~AudioClock() {
  {
    std::lock_guard<std::mutex> Guard(Lock);
    Ending = true;
  }
  Changed.notify_all();
  Server.join();
}

REFERENCE_TIME AudioClock::monotonic() const {
  LARGE_INTEGER Count{}, Frequency{};
  QueryPerformanceCounter(&Count);
  QueryPerformanceFrequency(&Frequency);
  const long double Units = (long double)Count.QuadPart * UNITS / (long double)Frequency.QuadPart;
  return REFERENCE_TIME(Units * Rate);
}

REFERENCE_TIME AudioClock::nowLocked() const {
  LastTime = std::max(monotonic() + Offset, LastTime);
  return LastTime;
}

STDMETHODIMP AudioClock::GetTime(REFERENCE_TIME *Time) {
  if (!Time)
    return E_POINTER;
  std::lock_guard<std::mutex> Guard(Lock);
  const REFERENCE_TIME Before = LastTime;
  *Time = nowLocked();
  return *Time == Before ? S_FALSE : S_OK;
}

void AudioClock::steer(REFERENCE_TIME Playing) {
  {
    std::lock_guard<std::mutex> Guard(Lock);
    const REFERENCE_TIME Error = Playing - (monotonic() + Offset);
    Offset += std::clamp(Error / kPart, -kMostStep, kMostStep);
  }
  Changed.notify_all();
}

REFERENCE_TIME AudioClock::offset() const {
  std::lock_guard<std::mutex> Guard(Lock);
  return Offset;
}

STDMETHODIMP AudioClock::AdviseTime(REFERENCE_TIME BaseTime, REFERENCE_TIME StreamTime, HEVENT Event,
                                    DWORD_PTR *Cookie) {
  if (!Event || !Cookie)
    return E_POINTER;
  const REFERENCE_TIME Due = BaseTime + StreamTime;
  if (StreamTime < 0 || Due <= 0)
    return E_INVALIDARG;
  std::lock_guard<std::mutex> Guard(Lock);
  *Cookie = NextCookie++;
  Advises[*Cookie] = {Due, 0, Event};
  Changed.notify_all();
  return S_OK;
}

STDMETHODIMP AudioClock::AdvisePeriodic(REFERENCE_TIME StartTime, REFERENCE_TIME Period, HSEMAPHORE Semaphore,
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

STDMETHODIMP AudioClock::Unadvise(DWORD_PTR Cookie) {
  std::lock_guard<std::mutex> Guard(Lock);
  return Advises.erase(Cookie) ? S_OK : S_FALSE;
}

void AudioClock::serve() {
  std::unique_lock<std::mutex> Guard(Lock);
  while (!Ending) {
    const REFERENCE_TIME Now = nowLocked();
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
    // Clock units to real time at the clock's rate; the monotonic time of
    // a test may run at another pace, so the wait is only a first guess.
    Changed.wait_for(Guard, std::chrono::nanoseconds(int64_t(double(Next - Now) * 100.0 / Rate)));
  }
}

} // namespace tavisk::dshow::render
