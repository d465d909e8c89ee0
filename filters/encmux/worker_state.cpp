/*
 * Maps a state and a request to the next state as a pure function; it changes nothing itself, and
 * requests that do not fit mostly keep the state or fail.
 */
#include "filters/encmux/worker_state.h"

namespace encmux {

EncmuxState nextState(EncmuxState State, WorkerRequest Request) {
  using S = EncmuxState;
  switch (Request) {
  case WorkerRequest::Start:
    return State == S::Idle ? S::StartRequested : S::Failed;
  case WorkerRequest::Encoding:
    if (State == S::StartRequested)
      return S::Encoding;
    // Overflowed and Failed are kept; Idle, Encoding and Lagging become Failed.
    return State == S::Overflowed || State == S::Failed ? State : S::Failed;
  case WorkerRequest::Lagging:
    if (State == S::Encoding)
      return S::Lagging;
    return State == S::StartRequested ? S::Failed : State;
  case WorkerRequest::Stop:
    // A stop while StartRequested leaves the state unchanged.
    return State == S::Encoding || State == S::Lagging ? S::Idle : State;
  case WorkerRequest::Overflow:
    return State == S::StartRequested || State == S::Encoding || State == S::Lagging ? S::Overflowed : State;
  case WorkerRequest::Fail:
    return S::Failed;
  }
  return S::Failed;
}

} // namespace encmux
