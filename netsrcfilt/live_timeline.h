// The live source's place on the splitter's time line, over the ring the
// receiving thread fills: the live clock (the stream position of the first
// counted pack ahead of the read index), positions that skip the ring
// forward to it, a clock restart that sends the next position to the
// mark, and reads that wait until whole packs hold the bytes. The waits
// are the owner's (they end on hold, close, a flush or the data wait), so
// this part runs without a socket and is fuzzed on its own.
#pragma once

#include "netsrcfilt/mpg_buf.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace netsrc {

class LiveTimeline {
public:
  // Polls Ready every StepMs until it holds; false when the wait ended first.
  using WaitFn = std::function<bool(const std::function<bool()> &Ready, DWORD StepMs)>;

  LiveTimeline(CMpgBuf &Ring, WaitFn Wait) : m_Ring(Ring), m_Wait(std::move(Wait)) {}

  // A new stream: no clock, no restart pending.
  void Reset();
  // Waits for a pack's worth of bytes and takes the clock there; false when
  // none came or no counted pack lies ahead.
  bool TakeClock(int64_t *Position);
  // 0 when the next read starts at Position; 1 for a position behind the
  // clock, a ring or more ahead, or bytes that did not come.
  int SetPosition(int64_t Position);
  // Exactly Length bytes once they lie before the newest pack; 1 otherwise.
  int Read(uint8_t *Buffer, uint32_t Length, uint32_t *Actual);

private:
  CMpgBuf &m_Ring;
  WaitFn m_Wait;
  int64_t m_ClockPosition = 0;
  std::atomic<bool> m_ClockKnown{false};
  std::atomic<int32_t> m_RestartPending{0};
};

} // namespace netsrc
