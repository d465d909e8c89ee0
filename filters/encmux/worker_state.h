// EncmuxState and the requests that move it; the worker changes it only
// through these, under its lock.
#pragma once

#include <cstdint>

namespace encmux {

enum class EncmuxState : uint32_t {
  StartRequested = 1,
  Encoding = 2,
  Lagging = 3, // encoding with the sound behind
  Idle = 4,    // also: stop requested
  Overflowed = 6,
  Failed = 255,
};

enum class WorkerRequest { Start, Encoding, Lagging, Stop, Overflow, Fail };

// Every state counts as running but the two ends.
inline bool isRunning(EncmuxState State) {
  return State != EncmuxState::Overflowed && State != EncmuxState::Failed;
}

EncmuxState nextState(EncmuxState State, WorkerRequest Request);

} // namespace encmux
