// Who holds a piece of shared state: a process by its id and start time (so
// a reused pid is never taken for the process that died), and a thread.
#pragma once

#include <cstdint>

namespace tavisk::user {

struct Holder {
  int64_t Pid = 0;
  int64_t Start = 0; // the process's start time, in clock ticks since boot
  int64_t Tid = 0;
};

Holder currentHolder();
// True while the holder's process runs.
bool holderAlive(const Holder &H);

} // namespace tavisk::user
