// CMpgBuf: the byte ring between the live source's receiving thread and the
// splitter's reads. While bytes go in it watches the pack headers passing
// through, so that it knows where the newest whole pack begins and its
// clock: readers never read past that pack's start. From the clock of the
// first pack at the read position it derives a stream position (the clock
// times the byte rate), which places live data on the splitter's time line.
// A clock that goes backwards (the encoder restarted) leaves a mark and
// tells the owner's window.
//
// One writer and one reader thread; the owner serialises writes. The
// writer publishes the newest pack's start only after its bytes are stored.
#pragma once

#include "platform/user/user.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace netsrc {

// Posted to the notify window (both parameters 0) when the clock restarts.
constexpr UINT WM_LIVE_CLOCK_RESTART = 0x04C8;

class CMpgBuf {
public:
  // Allocates and zeroes Size bytes and forgets everything else; Size, or 0
  // when the storage cannot be had.
  int32_t Init(int32_t Size);
  void Free();
  int32_t Size() const { return m_Size; }
  // The pack headers that count: MPEG-2 with the expected mux rate's upper
  // 16 bits (BitRate in bit/s), or MPEG-1 at the compact-disc rate.
  void SetStreamKind(bool Mpeg2, uint32_t BitRate);

  bool HasSpace(int32_t Count) const;
  // False (nothing written) without room for all Count bytes.
  bool Write(int32_t Count, const uint8_t *Bytes);
  // Count bytes lie before the newest pack (and before the restart mark,
  // unless the pass mark is set).
  bool CanRead(int32_t Count) const;
  // Count bytes, or 0 (nothing moved) when they cannot be read yet.
  int32_t Read(uint8_t *Buffer, int32_t Count);
  int64_t Buffered() const;
  // The stream position of the read index; -1 when no counted pack lies
  // ahead of it.
  int64_t ScanPosition() const;
  // Moves the read index forward to stream position Position; false (nothing
  // moved) for a position behind it or a whole buffer ahead.
  bool SkipTo(int64_t Position);
  void JumpToMark();
  bool HasMark() const { return m_Mark.load(std::memory_order_acquire) != m_Size + 1; }

  void SetResetFlag(std::atomic<int32_t> *Flag) { m_pResetFlag = Flag; }
  void SetNotifyWindow(HWND Window) { m_Window = Window; }
  void SetPassMark(bool On) { m_PassMark = On; }

private:
  int32_t wrap(int64_t Index) const { return int32_t(((Index % m_Size) + m_Size) % m_Size); }
  int32_t distance(int32_t From, int32_t To) const { return To >= From ? To - From : To - From + m_Size; }
  uint8_t at(int32_t Index) const { return m_Bytes[size_t(wrap(Index))]; }
  bool matches(uint32_t Word1, uint32_t Word2) const {
    return (Word1 & m_Mask1) == m_Mask1 && (Word2 & m_Mask2) == m_Mask2;
  }
  uint32_t wordAt(int32_t Index) const;
  void watch(uint8_t Byte);

  // The pack byte count outside a header: only bytes that follow a pack
  // start code are taken for header words.
  static constexpr int32_t AfterHeader = 12;

  std::unique_ptr<uint8_t[]> m_Bytes;
  int32_t m_Size = 0;
  std::atomic<int32_t> m_Write{0};
  std::atomic<int32_t> m_Read{0};
  std::atomic<int32_t> m_NewestPack{0};
  std::atomic<int32_t> m_Mark{1};
  int32_t m_PackByte = AfterHeader;
  uint32_t m_Shift = 0;
  uint32_t m_Word1 = 0;
  uint32_t m_Mask1 = 0x44000400;
  uint32_t m_Mask2 = 0x04010000;
  bool m_Mpeg2 = true;
  uint32_t m_LastClock = 0;
  std::atomic<int32_t> *m_pResetFlag = nullptr;
  HWND m_Window = nullptr;
  std::atomic<bool> m_PassMark{false};
};

// The 33-bit clock base of a pack header's bytes 4 to 8, MPEG-2 or MPEG-1.
uint64_t packClockBase(const uint8_t *Header, bool Mpeg2);

} // namespace netsrc
