#include "platform/kernel/internal/clock.h"

#include <atomic>
#include <ctime>

namespace tavisk::kernel {

namespace {
enum class ClockMode : int { Host, Offset, Fixed };
std::atomic<int> Mode{static_cast<int>(ClockMode::Host)};
std::atomic<int64_t> Setting{0};
} // namespace

static int64_t hostFileTime() {
  struct timespec Ts;
  ::clock_gettime(CLOCK_REALTIME, &Ts);
  return FileTimeUnixEpoch + static_cast<int64_t>(Ts.tv_sec) * 10000000 + Ts.tv_nsec / 100;
}

int64_t currentFileTime() {
  switch (static_cast<ClockMode>(Mode.load(std::memory_order_acquire))) {
  case ClockMode::Host:
    return hostFileTime();
  case ClockMode::Offset:
    return hostFileTime() + Setting.load(std::memory_order_relaxed);
  case ClockMode::Fixed:
    return Setting.load(std::memory_order_relaxed);
  }
  return hostFileTime();
}

int64_t monotonicNs() {
  struct timespec Ts;
  ::clock_gettime(CLOCK_MONOTONIC, &Ts);
  return static_cast<int64_t>(Ts.tv_sec) * 1000000000 + Ts.tv_nsec;
}

void setTestClockOffset(int64_t Offset100ns) {
  Setting.store(Offset100ns, std::memory_order_relaxed);
  Mode.store(static_cast<int>(ClockMode::Offset), std::memory_order_release);
}

void setTestClockFixed(int64_t FileTime) {
  Setting.store(FileTime, std::memory_order_relaxed);
  Mode.store(static_cast<int>(ClockMode::Fixed), std::memory_order_release);
}

void clearTestClock() { Mode.store(static_cast<int>(ClockMode::Host), std::memory_order_release); }

} // namespace tavisk::kernel
