#include "netsrcfilt/live_timeline.h"

namespace netsrc {

void LiveTimeline::Reset() {
  m_ClockPosition = 0;
  m_ClockKnown = false;
  m_RestartPending = 0;
}

bool LiveTimeline::TakeClock(int64_t *Position) {
  if (!m_Wait([&] { return m_Ring.CanRead(2048); }, 1))
    return false;
  const int64_t Scanned = m_Ring.ScanPosition();
  if (Scanned < 0)
    return false;
  m_ClockPosition = Scanned;
  m_ClockKnown = true;
  *Position = Scanned;
  return true;
}

int LiveTimeline::SetPosition(int64_t P) {
  // After a restart the stream starts over at the mark, whatever was asked.
  if (m_RestartPending) {
    m_Ring.JumpToMark();
    m_ClockPosition = 0;
    m_RestartPending = 0;
    return 0;
  }
  if (P < m_ClockPosition)
    return 1;
  if (!m_ClockKnown)
    return 0;
  const int64_t Ahead = P - m_ClockPosition;
  if (Ahead >= m_Ring.Size() || !m_Wait([&] { return m_Ring.CanRead(int32_t(Ahead)); }, 10))
    return 1;
  if (!m_Ring.SkipTo(P))
    return 1;
  // The clock is used once; a clock that goes back from here restarts.
  m_ClockKnown = false;
  m_Ring.SetResetFlag(&m_RestartPending);
  return 0;
}

int LiveTimeline::Read(uint8_t *Buffer, uint32_t Length, uint32_t *Actual) {
  *Actual = 0;
  if (Length >= uint32_t(m_Ring.Size()))
    return 1;
  if (!m_Wait([&] { return m_Ring.CanRead(int32_t(Length)); }, 1))
    return 1;
  *Actual = uint32_t(m_Ring.Read(Buffer, int32_t(Length)));
  return *Actual > 0 ? 0 : 1;
}

} // namespace netsrc
