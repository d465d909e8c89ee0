// Wake words: the futex words waits sleep on. Every waitable object has one
// (a named object's lives in its shared slot, an unnamed one's in the
// process), so a change wakes only the threads waiting for that object, and a
// wait on several objects sleeps on all their words at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavisk::kernel {

struct WakeRef {
  uint32_t *Word = nullptr;
  // The word lies in memory shared between processes (a slot of the machine
  // root's table); otherwise the kernel's cheaper private futexes serve.
  bool Shared = false;
};

// The word's present value, read before checking the objects: a change made
// after the check moves the word, so the sleep that follows returns at once.
uint32_t wakeValue(WakeRef Ref);

// Moves the word and wakes every thread sleeping on it.
void wakeAll(WakeRef Ref);

// Sleeps until one of the words is woken or no longer holds its seen value,
// or until DeadlineNs of the host's CLOCK_MONOTONIC (negative: no limit).
// Spurious returns are allowed: the caller checks its objects again.
void sleepOnWords(const WakeRef *Refs, const uint32_t *Seen, size_t Count, int64_t DeadlineNs);

} // namespace tavisk::kernel
