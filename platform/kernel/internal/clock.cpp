/*
 * Answers what time it is, on a wall clock and a monotonic clock that tests can both override.
 * Wall readings combine the host's real-time clock, the machine root's offset and an in-process
 * setting held in two atomics. Monotonic readings pass straight through from the host until the
 * first change, and from then on come from a linear mapping guarded by a mutex. A change re-bases
 * that mapping at the present instant, then wakes the sleepers and runs the hooks, so that they
 * can work out their host deadlines again.
 */
#include "platform/kernel/internal/clock.h"

#include "platform/kernel/internal/root_clock.h"

#include <atomic>
#include <cmath>
#include <ctime>
#include <mutex>

namespace tavisk::kernel {

namespace {
enum class ClockMode : int { Host, Offset, Fixed };
std::atomic<int> Mode{static_cast<int>(ClockMode::Host)};
std::atomic<int64_t> Setting{0};

// The monotonic test clock: from host time HostBase on, it reads
// TestBase + (host - HostBase) * Rate. Untouched, it is the host clock.
struct MonotonicSetting {
  // A reading needs HostBase, TestBase and Rate from the same change, so they are read and written
  // together under this lock.
  std::mutex Lock;
  bool Taken = false;
  int64_t HostBase = 0;
  int64_t TestBase = 0;
  double Rate = 1.0;
};
// Mirrors Taken outside the lock, so that readers skip the mutex until the first change; nothing
// sets it back to false.
std::atomic<bool> MonotonicTaken{false};
uint32_t MonotonicWord = 0;

constexpr int MaxHooks = 8;
std::atomic<void (*)()> Hooks[MaxHooks];
std::atomic<int> HookCount{0};

MonotonicSetting &monotonicSetting() {
  // Never freed, so a thread that reads the clock during process exit does not meet a destroyed
  // mutex.
  static MonotonicSetting *S = new MonotonicSetting;
  return *S;
}
} // namespace

int64_t hostFileTime() {
  struct timespec Ts;
  ::clock_gettime(CLOCK_REALTIME, &Ts);
  return FileTimeUnixEpoch + static_cast<int64_t>(Ts.tv_sec) * 10000000 + Ts.tv_nsec / 100;
}

int64_t currentFileTime() {
  switch (static_cast<ClockMode>(Mode.load(std::memory_order_acquire))) {
  case ClockMode::Host:
    return hostFileTime() + rootClockOffset();
  case ClockMode::Offset:
    return hostFileTime() + rootClockOffset() + Setting.load(std::memory_order_relaxed);
  case ClockMode::Fixed:
    // A fixed time ignores the machine root's offset as well as the host clock.
    return Setting.load(std::memory_order_relaxed);
  }
  return hostFileTime() + rootClockOffset();
}

void setTestClockOffset(int64_t Offset100ns) {
  Setting.store(Offset100ns, std::memory_order_relaxed);
  // Stored after Setting with release order, so a reader that sees this mode also sees the offset.
  Mode.store(static_cast<int>(ClockMode::Offset), std::memory_order_release);
}

void setTestClockFixed(int64_t FileTime) {
  Setting.store(FileTime, std::memory_order_relaxed);
  Mode.store(static_cast<int>(ClockMode::Fixed), std::memory_order_release);
}

void clearTestClock() { Mode.store(static_cast<int>(ClockMode::Host), std::memory_order_release); }

int64_t hostMonotonicNs() {
  struct timespec Ts;
  ::clock_gettime(CLOCK_MONOTONIC, &Ts);
  return static_cast<int64_t>(Ts.tv_sec) * 1000000000 + Ts.tv_nsec;
}

static int64_t testTimeAt(const MonotonicSetting &S, int64_t Host) {
  return S.TestBase + static_cast<int64_t>(std::llround(static_cast<double>(Host - S.HostBase) * S.Rate));
}

int64_t monotonicNs() {
  if (!MonotonicTaken.load(std::memory_order_acquire))
    return hostMonotonicNs();
  MonotonicSetting &S = monotonicSetting();
  std::lock_guard<std::mutex> Guard(S.Lock);
  return testTimeAt(S, hostMonotonicNs());
}

// Re-bases the test clock at now, applies Change, and wakes timed sleepers.
template <class F> static void changeMonotonic(F &&Change) {
  MonotonicSetting &S = monotonicSetting();
  {
    std::lock_guard<std::mutex> Guard(S.Lock);
    int64_t Host = hostMonotonicNs();
    // Carries on from the old mapping's reading, so a new rate counts only from now: with TestBase
    // 100 and rate 2, a change 50 ns later starts at 200.
    S.TestBase = S.Taken ? testTimeAt(S, Host) : Host;
    S.HostBase = Host;
    S.Taken = true;
    Change(S);
    MonotonicTaken.store(S.Taken, std::memory_order_release);
  }
  // Comes after the lock is released, because a hook that reads the clock takes the same mutex.
  wakeAll({&MonotonicWord, false});
  for (int I = 0, N = HookCount.load(std::memory_order_acquire); I < N; ++I)
    if (void (*Hook)() = Hooks[I].load(std::memory_order_acquire))
      Hook();
}

void addMonotonicClockHook(void (*Hook)()) {
  int I = HookCount.fetch_add(1, std::memory_order_acq_rel);
  if (I < MaxHooks)
    Hooks[I].store(Hook, std::memory_order_release);
  else
    HookCount.store(MaxHooks, std::memory_order_release);
}

void setMonotonicClockRate(double Rate) {
  // A negative rate becomes 0, which stops the clock instead of running it backwards.
  changeMonotonic([Rate](MonotonicSetting &S) { S.Rate = Rate > 0 ? Rate : 0.0; });
}

void stepMonotonicClock(int64_t Ns) {
  changeMonotonic([Ns](MonotonicSetting &S) { S.TestBase += Ns > 0 ? Ns : 0; });
}

void clearTestMonotonicClock() {
  // Keeps the offset the test clock has gathered, so time never goes back.
  changeMonotonic([](MonotonicSetting &S) { S.Rate = 1.0; });
}

int64_t hostDeadlineFor(int64_t Deadline) {
  if (!MonotonicTaken.load(std::memory_order_acquire))
    return Deadline;
  MonotonicSetting &S = monotonicSetting();
  std::lock_guard<std::mutex> Guard(S.Lock);
  int64_t Host = hostMonotonicNs();
  int64_t Left = Deadline - testTimeAt(S, Host);
  // Tested before the rate, so a deadline already reached ends the wait even on a stopped clock.
  if (Left <= 0)
    return Host;
  if (S.Rate <= 0)
    return -1;
  // Rounded up so that no sleeper wakes early: 10 ns left at rate 3 gives 4 host ns, as 3 would
  // reach only 9.
  return Host + static_cast<int64_t>(std::ceil(static_cast<double>(Left) / S.Rate));
}

WakeRef monotonicClockWord() { return {&MonotonicWord, false}; }

} // namespace tavisk::kernel
