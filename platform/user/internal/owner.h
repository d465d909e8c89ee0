// Who owns a window or a queue: a process named by its pid and its start
// time (clock ticks after boot, from /proc), so a pid reused by an unrelated
// process is never taken for the window's owner.
#pragma once

#include <cstdint>
#include <string>

namespace tavisk::user {

struct OwnerKey {
  int32_t Pid = 0;
  uint64_t Start = 0;
  bool operator==(const OwnerKey &) const = default;
  auto operator<=>(const OwnerKey &) const = default;
};

// This process: cached per thread and read again in the child of a fork.
OwnerKey selfOwner();

// The calling thread's id (the host's thread id, as GetCurrentThreadId gives).
int32_t currentTid();

// True while the process the key names runs (a zombie counts as gone).
bool ownerAlive(const OwnerKey &Key);

// The process that thread Tid belongs to; Pid 0 when there is no such thread.
OwnerKey ownerOfThread(int32_t Tid);

// run/windows under the machine root, created on first use.
const std::string &windowsRunDir();

// The router socket of the process the key names.
std::string socketPathOf(const OwnerKey &Key);

// Milliseconds of CLOCK_MONOTONIC: queue times, timers and hang detection.
uint64_t tickMs();

} // namespace tavisk::user
