/*
 * Sleeps on 32-bit futex words and wakes their sleepers. wakeAll moves the word before it wakes,
 * and a sleeper hands the kernel the value it saw earlier, so a change made in between is not
 * slept through. One word takes the plain futex call, several take futex_waitv, and a host without
 * that call sleeps on the first word in short slices.
 */
#include "platform/kernel/internal/wake.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavisk::kernel {

static std::atomic_ref<uint32_t> atomicOf(WakeRef Ref) { return std::atomic_ref<uint32_t>(*Ref.Word); }

uint32_t wakeValue(WakeRef Ref) { return atomicOf(Ref).load(std::memory_order_acquire); }

void wakeAll(WakeRef Ref) {
  atomicOf(Ref).fetch_add(1, std::memory_order_acq_rel);
  ::syscall(SYS_futex, Ref.Word, Ref.Shared ? FUTEX_WAKE : FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
            nullptr, 0);
}

static struct timespec timespecOf(int64_t Ns) {
  struct timespec Ts;
  Ts.tv_sec = static_cast<time_t>(Ns / 1000000000);
  Ts.tv_nsec = static_cast<long>(Ns % 1000000000);
  return Ts;
}

static int64_t hostMonotonicNs() {
  struct timespec Ts;
  ::clock_gettime(CLOCK_MONOTONIC, &Ts);
  return static_cast<int64_t>(Ts.tv_sec) * 1000000000 + Ts.tv_nsec;
}

// One word: the plain futex wait, with a relative time-out.
static void sleepOnOne(WakeRef Ref, uint32_t Seen, int64_t DeadlineNs) {
  struct timespec Ts;
  struct timespec *Timeout = nullptr;
  if (DeadlineNs >= 0) {
    int64_t Left = DeadlineNs - hostMonotonicNs();
    if (Left <= 0)
      return;
    Ts = timespecOf(Left);
    Timeout = &Ts;
  }
  ::syscall(SYS_futex, Ref.Word, Ref.Shared ? FUTEX_WAIT : FUTEX_WAIT_PRIVATE, Seen, Timeout,
            nullptr, 0);
}

#ifndef FUTEX_32
#define FUTEX_32 2
#endif

// Several words: futex_waitv (Linux 5.16). Older hosts fall back to short
// sleeps on the first word, which only costs promptness.
static std::atomic<bool> WaitvMissing{false};

void sleepOnWords(const WakeRef *Refs, const uint32_t *Seen, size_t Count, int64_t DeadlineNs) {
  if (Count == 0) {
    if (DeadlineNs >= 0) {
      int64_t Left = DeadlineNs - hostMonotonicNs();
      if (Left > 0) {
        struct timespec Ts = timespecOf(Left);
        ::nanosleep(&Ts, nullptr);
      }
    }
    return;
  }
  if (Count == 1) {
    sleepOnOne(Refs[0], Seen[0], DeadlineNs);
    return;
  }
  constexpr size_t MaxWords = 128; // FUTEX_WAITV_MAX
  if (Count <= MaxWords && !WaitvMissing.load(std::memory_order_relaxed)) {
    struct futex_waitv Waits[MaxWords] = {};
    for (size_t I = 0; I < Count; ++I) {
      Waits[I].val = Seen[I];
      Waits[I].uaddr = reinterpret_cast<uintptr_t>(Refs[I].Word);
      // The private flag must match the one wakeAll uses for the word: private and shared futexes
      // are looked up differently, so a mismatched wake would miss the sleeper.
      Waits[I].flags = FUTEX_32 | (Refs[I].Shared ? 0 : FUTEX_PRIVATE_FLAG);
    }
    struct timespec Ts;
    struct timespec *Timeout = nullptr;
    if (DeadlineNs >= 0) {
      // Unlike the plain wait, futex_waitv takes an absolute time, so the deadline goes in
      // unchanged.
      Ts = timespecOf(DeadlineNs);
      Timeout = &Ts;
    }
    long Rc = ::syscall(SYS_futex_waitv, Waits, static_cast<unsigned>(Count), 0u, Timeout,
                        CLOCK_MONOTONIC);
    // A moved word, a passed deadline or a signal also ends here; the caller checks its objects
    // again.
    if (Rc >= 0 || errno != ENOSYS)
      return;
    WaitvMissing.store(true, std::memory_order_relaxed);
  }
  constexpr int64_t SliceNs = 2'000'000;
  int64_t Slice = hostMonotonicNs() + SliceNs;
  // Changes of the other words go unnoticed until the slice ends. A deadline 10 ms away sleeps 2
  // ms at most, one 1 ms away sleeps 1.
  sleepOnOne(Refs[0], Seen[0], DeadlineNs >= 0 && DeadlineNs < Slice ? DeadlineNs : Slice);
}

} // namespace tavisk::kernel
