// Readers of the caller's bitstream. Both are bounded by the caller's end
// pointer: bits past it read as zeros and are never loaded from memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mvdec {

// The header reader over the caller's cursor (current byte, end, bit offset
// 0-7 counted from the most significant bit).
class BitCursor {
public:
  BitCursor(const uint8_t *Cur, const uint8_t *End, int Bit) : Cur(Cur), End(End), Bit(Bit & 7) {}

  // The next N bits (0-32), big-endian; bits past the end read as 0.
  uint32_t peek(int N) const {
    if (N <= 0)
      return 0;
    uint64_t W = 0;
    for (int I = 0; I < 5; ++I)
      W = (W << 8) | (Cur + I < End ? Cur[I] : 0u);
    W <<= 24 + Bit;
    return static_cast<uint32_t>(W >> (64 - N));
  }

  void skip(int N) {
    size_t Total = static_cast<size_t>(Bit) + static_cast<size_t>(N);
    size_t Left = static_cast<size_t>(End - Cur);
    if (Total / 8 >= Left) {
      Overrun = Overrun || Total > Left * 8;
      Cur = End;
      Bit = 0;
      return;
    }
    Cur += Total / 8;
    Bit = static_cast<int>(Total % 8);
  }

  uint32_t get(int N) {
    uint32_t V = peek(N);
    skip(N);
    return V;
  }

  void align() {
    if (Bit)
      skip(8 - Bit);
  }

  bool atEnd() const { return Cur >= End; }

  // Byte-aligns, then looks for the next 00 00 01 xx whose four bytes all lie
  // before the end. Found: leaves the cursor on the first 00 and answers
  // 0x100 + xx. Not found: answers -1 and leaves the cursor on a trailing
  // partial prefix (00, 00 00 or 00 00 01), else where it was, so that a
  // retry after more data has been appended finds the code.
  int nextStartCode() {
    align();
    const uint8_t *P = Cur;
    while (P < End) {
      const void *Zero = std::memchr(P, 0, static_cast<size_t>(End - P));
      if (!Zero)
        return -1;
      P = static_cast<const uint8_t *>(Zero);
      ptrdiff_t Left = End - P;
      if (Left >= 4) {
        if (P[1] == 0 && P[2] == 1) {
          Cur = P;
          return 0x100 + P[3];
        }
        ++P;
        continue;
      }
      if (isPartialPrefix(P, Left)) {
        Cur = P;
        return -1;
      }
      ++P;
    }
    return -1;
  }

  // Steps over the 32 bits of the start code at the cursor.
  void skipStartCode() { skip(32); }

  const uint8_t *Cur;
  const uint8_t *End;
  int Bit;
  bool Overrun = false;

private:
  static bool isPartialPrefix(const uint8_t *P, ptrdiff_t Left) {
    static const uint8_t Prefix[3] = {0, 0, 1};
    return std::memcmp(P, Prefix, static_cast<size_t>(Left)) == 0;
  }
};

// The slice reader: a 64-bit bit buffer, left aligned, refilled to at least
// 57 bits from the next unread byte (32 bits at a time near the end). Past
// the end it supplies zeros (which end every slice: 23 zero bits precede a
// start code), so a picture cut short ends cleanly. The loops that use it
// keep a copy in registers, so its fast path holds four values: the bits,
// their count, the next byte and the end.
class SliceReader {
public:
  void load(const uint8_t *Begin, const uint8_t *End, int Bit) {
    Base = Begin;
    Next = Begin;
    Limit = End;
    Zeros = 0;
    Buf = 0;
    Count = 0;
    refill();
    skip(Bit);
  }

  void refill() {
    if (Count > 32)
      return;
    fill();
  }
  // A refill only when fewer than N bits (N at most 32) are left: for loops
  // whose reads are short, so that most of their steps take none.
  void refillBelow(int N) {
    if (Count < N)
      fill();
  }
  // Tops the buffer up to at least kFullBits bits, whatever it holds. A
  // loop of short reads can then refill after a fixed number of them, a
  // branch the processor predicts, where one on the bits left would follow
  // the data.
  static constexpr int kFullBits = 57;
  void refillFull() {
    if (Count >= kFullBits) [[unlikely]]
      return;
    if (Limit - Next >= 8) [[likely]] {
      fill8();
      return;
    }
    // Byte by byte near the end, zeros past it.
    while (Count < kFullBits) {
      uint64_t B = 0;
      if (Next < Limit)
        B = *Next++;
      else
        ++Zeros;
      Buf |= B << (56 - Count);
      Count += 8;
    }
  }

  // Callers refill before a group of reads of at most 32 bits.
  uint32_t peek(int N) const { return static_cast<uint32_t>(Buf >> (64 - N)); }
  int32_t peekSigned(int N) const { return static_cast<int32_t>(static_cast<int64_t>(Buf) >> (64 - N)); }
  void skip(int N) {
    Buf <<= N;
    Count -= N;
  }
  uint32_t get(int N) {
    uint32_t V = peek(N);
    skip(N);
    return V;
  }
  // A read that may need a refill first.
  uint32_t getFresh(int N) {
    refill();
    return get(N);
  }

  // Bits consumed since load, and whether they ran past the data.
  size_t bitPosition() const {
    return (static_cast<size_t>(Next - Base) + Zeros) * 8 - static_cast<size_t>(Count);
  }
  bool pastEnd() const { return bitPosition() > size() * 8; }

  // Writes the position back as a cursor (clamped to the end).
  void store(const uint8_t *&Cur, int &Bit) const {
    size_t P = bitPosition();
    if (P >= size() * 8) {
      Cur = Limit;
      Bit = 0;
      return;
    }
    Cur = Base + P / 8;
    Bit = static_cast<int>(P % 8);
  }

private:
  // Tops the buffer up (Count at most 32): to at least 57 bits, or by 32
  // near the end.
  void fill() {
    if (Limit - Next >= 8) {
      fill8();
      return;
    }
    // Four bytes, those past the end read as zeros.
    uint32_t W = 0;
    for (int I = 0; I < 4; ++I) {
      W <<= 8;
      if (Next < Limit)
        W |= *Next++;
      else
        ++Zeros;
    }
    Buf |= uint64_t(W) << (32 - Count);
    Count += 32;
  }

  // Eight bytes at once (Count below 64, eight bytes left), of which the
  // whole bytes that fit count. The bits of a byte that does not fit land
  // where that byte's own bits go, so the next refill ORs the same bits in
  // again.
  void fill8() {
    uint64_t W;
    std::memcpy(&W, Next, 8);
    W = __builtin_bswap64(W);
    const int Take = (64 - Count) >> 3;
    Buf |= W >> Count;
    Count += 8 * Take;
    Next += Take;
  }

  size_t size() const { return static_cast<size_t>(Limit - Base); }

  const uint8_t *Base = nullptr;
  const uint8_t *Next = nullptr;   // next byte to load
  const uint8_t *Limit = nullptr;  // the end of the data
  size_t Zeros = 0;                // zero bytes supplied past the end
  uint64_t Buf = 0;
  int Count = 0;                   // valid bits in Buf
};

}  // namespace mvdec
