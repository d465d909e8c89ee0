/*
 * Keeps live stream bytes in a ring that one thread fills and another drains. Write sends its
 * bytes through watch, which stores them, follows pack headers and moves the newest-pack index;
 * CanRead takes that index as its limit, and Read asks CanRead first. ScanPosition turns a pack's
 * clock into a stream offset, from which SkipTo works out how far to move. Init must come before
 * the reset flag, window and pass mark are set, because it clears them; the stream kind outlasts
 * it.
 */
#include "netsrcfilt/mpg_buf.h"

#include <cstring>
#include <new>

namespace netsrc {

// Joins the pieces of the clock and drops the marker bits between them. MPEG-2 bytes 44 00 04 00
// 0C give 1: 0C >> 3 is 1, and the other set bits are fixed ones.
uint64_t packClockBase(const uint8_t *H, bool Mpeg2) {
  if (Mpeg2)
    return uint64_t((H[4] >> 3) & 7) << 30 | uint64_t(H[4] & 3) << 28 | uint64_t(H[5]) << 20 |
           uint64_t(H[6] >> 3) << 15 | uint64_t(H[6] & 3) << 13 | uint64_t(H[7]) << 5 | uint64_t(H[8] >> 3);
  return uint64_t((H[4] >> 1) & 7) << 30 | uint64_t(H[5]) << 22 | uint64_t(H[6] >> 1) << 15 |
         uint64_t(H[7]) << 7 | uint64_t(H[8] >> 1);
}

int32_t CMpgBuf::Init(int32_t Size) {
  Free();
  if (Size <= 0)
    return 0;
  m_Bytes.reset(new (std::nothrow) uint8_t[size_t(Size)]());
  if (!m_Bytes)
    return 0;
  m_Size = Size;
  m_Write = m_Read = m_NewestPack = 0;
  // Size + 1 lies outside the indices 0 to Size - 1, so it can stand for "no mark".
  m_Mark = Size + 1;
  m_PackByte = AfterHeader;
  m_Shift = m_Word1 = 0;
  m_LastClock = 0;
  m_pResetFlag = nullptr;
  m_Window = nullptr;
  m_PassMark = false;
  return Size;
}

void CMpgBuf::Free() {
  m_Bytes.reset();
  m_Size = 0;
}

void CMpgBuf::SetStreamKind(bool Mpeg2, uint32_t BitRate) {
  m_Mpeg2 = Mpeg2;
  if (Mpeg2) {
    m_Mask1 = 0x44000400;
    // The mux rate without its low six bits fills bytes 10 and 11 of the header: 8,000,000 bit/s
    // is 20,000 units of 50 bytes, and 20,000 >> 6 is 0x138.
    m_Mask2 = ((BitRate / 8) / 50) >> 6 | 0x04010000;
  } else {
    m_Mask1 = 0x21000100;
    // Bytes 80 1B 91 decode to a mux rate of 3528, which is 176,400 bytes per second or 75 sectors
    // of 2352.
    m_Mask2 = 0x01801B91;
  }
}

bool CMpgBuf::HasSpace(int32_t Count) const {
  const int32_t W = m_Write.load(std::memory_order_relaxed), R = m_Read.load(std::memory_order_acquire);
  // Strictly more room than asked for: a write index that caught up with
  // the read index would make a full buffer look empty.
  const int32_t Free = W == R ? m_Size : distance(W, R);
  return Free > Count;
}

void CMpgBuf::watch(uint8_t Byte) {
  const int32_t W = m_Write.load(std::memory_order_relaxed);
  m_Bytes[size_t(W)] = Byte;
  m_Shift = m_Shift << 8 | Byte;
  if (m_Shift == 0x000001BA) {
    // m_PackByte is the header index of the byte being stored; the increment at the end makes the
    // next one 4. At 7 m_Shift therefore holds bytes 4 to 7, and at 11 bytes 8 to 11.
    m_PackByte = 3;
  } else if (m_PackByte == 7) {
    m_Word1 = m_Shift;
  } else if (m_PackByte == 11 && matches(m_Word1, m_Shift)) {
    // The header may straddle the ring's end: W = 4 in a ring of 100 gives Start = 93.
    const int32_t Start = wrap(int64_t(W) - 11);
    uint8_t Header[9];
    for (int32_t I = 0; I < 9; ++I)
      Header[I] = at(Start + I);
    const uint32_t Clock = uint32_t(packClockBase(Header, m_Mpeg2));
    if (Clock < m_LastClock && m_Window && m_pResetFlag) {
      // The mark is stored before the newest pack's start, and CanRead loads them the other way
      // round. A reader that sees the new limit thus sees the mark as well and cannot run across
      // it.
      m_Mark.store(Start, std::memory_order_release);
      m_pResetFlag->store(1);
      PostMessage(m_Window, WM_LIVE_CLOCK_RESTART, 0, 0);
    }
    m_LastClock = Clock;
    m_NewestPack.store(Start, std::memory_order_release);
  }
  m_Write.store(wrap(int64_t(W) + 1), std::memory_order_release);
  // Past the header the count stays put: a long stream never overflows it.
  if (m_PackByte < AfterHeader)
    ++m_PackByte;
}

bool CMpgBuf::Write(int32_t Count, const uint8_t *Bytes) {
  if (!m_Bytes || Count < 0 || !HasSpace(Count))
    return false;
  for (int32_t I = 0; I < Count; ++I)
    watch(Bytes[I]);
  return true;
}

bool CMpgBuf::CanRead(int32_t Count) const {
  if (!m_Bytes || Count < 0)
    return false;
  const int32_t R = m_Read.load(std::memory_order_relaxed);
  const int32_t Newest = m_NewestPack.load(std::memory_order_acquire);
  // The distance must exceed Count: with 100 bytes before the newest pack, 99 can be read and 100
  // cannot.
  if (R == Newest || distance(R, Newest) <= Count)
    return false;
  const int32_t Mark = m_Mark.load(std::memory_order_acquire);
  if (Mark == m_Size + 1 || distance(R, Mark) > Count)
    return true;
  return m_PassMark;
}

int32_t CMpgBuf::Read(uint8_t *Buffer, int32_t Count) {
  // A read of nothing touches neither buffer (the caller's may be none).
  if (Count == 0 || !CanRead(Count))
    return 0;
  const int32_t R = m_Read.load(std::memory_order_relaxed);
  // A read across the ring's end takes two copies: size 100, R = 90 and Count = 30 give 10 and 20
  // bytes. The index moves only afterwards, as that frees the space for the writer.
  const int32_t First = std::min(Count, m_Size - R);
  std::memcpy(Buffer, m_Bytes.get() + R, size_t(First));
  std::memcpy(Buffer + First, m_Bytes.get(), size_t(Count - First));
  m_Read.store(wrap(int64_t(R) + Count), std::memory_order_release);
  return Count;
}

int64_t CMpgBuf::Buffered() const {
  if (!m_Bytes)
    return 0;
  return distance(m_Read.load(), m_Write.load());
}

uint32_t CMpgBuf::wordAt(int32_t Index) const {
  return uint32_t(at(Index)) << 24 | uint32_t(at(Index + 1)) << 16 | uint32_t(at(Index + 2)) << 8 | at(Index + 3);
}

int64_t CMpgBuf::ScanPosition() const {
  if (!m_Bytes)
    return -1;
  const int32_t R = m_Read.load(std::memory_order_relaxed);
  const int32_t Newest = m_NewestPack.load(std::memory_order_acquire);
  // Every counted pack up to the newest one lies whole in the buffer; the
  // walk ends at the newest one at the latest.
  const int32_t Reach = distance(R, Newest);
  for (int32_t Skipped = 0; Skipped <= Reach; ++Skipped) {
    const int32_t P = R + Skipped;
    if (wordAt(P) != 0x000001BA || !matches(wordAt(P + 4), wordAt(P + 8)))
      continue;
    uint8_t H[13];
    for (int32_t I = 0; I < 13; ++I)
      H[I] = at(P + I);
    int64_t Position;
    if (H[4] & 0x40) {
      const uint64_t Mux = uint64_t(H[10]) << 14 | uint64_t(H[11]) << 6 | H[12] >> 2;
      // Mux * 50 bytes per second times clock / 90,000 seconds is Mux * clock / 1800. A rate of
      // 20,000 at clock 90,000 gives 1,000,000, rounded up to the pack boundary 1,001,472.
      Position = int64_t(double(Mux) * double(packClockBase(H, true)) / 1800.0);
      Position = (Position + 2047) / 2048 * 2048;
    } else {
      const uint64_t Mux = uint64_t(H[9] & 0x7F) << 15 | uint64_t(H[10]) << 7 | H[11] >> 1;
      Position = int64_t(double(Mux) * double(packClockBase(H, false)) / 1800.0);
      const int64_t Sector = int64_t(Mux) * 50 / 75;
      // A mux rate of 0 or 1 makes Sector 0, which must not be divided by.
      if (Sector > 0)
        Position = (Position + Sector - 1) / Sector * Sector;
    }
    // The pack lies Skipped bytes ahead of the read index, so the index stands that much earlier
    // in the stream.
    return Position - Skipped;
  }
  return -1;
}

bool CMpgBuf::SkipTo(int64_t Position) {
  const int64_t Here = ScanPosition();
  if (Here < 0)
    return false;
  const int64_t Distance = Position - Here;
  // Never past the newest pack: those bytes are not readable yet.
  const int32_t R = m_Read.load(std::memory_order_relaxed);
  if (Distance < 0 || Distance >= m_Size || Distance > distance(R, m_NewestPack.load(std::memory_order_acquire)))
    return false;
  m_Read.store(wrap(int64_t(R) + Distance), std::memory_order_release);
  return true;
}

void CMpgBuf::JumpToMark() {
  const int32_t Mark = m_Mark.load(std::memory_order_acquire);
  if (Mark == m_Size + 1)
    return;
  // Unread bytes before the mark are dropped, and reading resumes at the first pack of the
  // restarted clock.
  m_Read.store(Mark, std::memory_order_release);
  m_Mark.store(m_Size + 1, std::memory_order_release);
}

} // namespace netsrc
