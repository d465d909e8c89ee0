// The slice-level bit reader: loaded from the caller's cursor before the
// first slice of a picture and written back after the last.
//
// Bytes at or past the end pointer read as zero bits and are never touched,
// so data that ends inside a slice simply ends it (a run of zeros is the end
// of the macroblocks, and the start-code scan stops at the end).
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>

namespace vdec {

// The eight bytes at P as one word, first bit highest.
inline uint64_t bigEndian64(const uint8_t *P) {
  uint64_t W;
  std::memcpy(&W, P, 8);
  return __builtin_bswap64(W);
}

class BitWindow {
public:
  void load(const uint8_t *Current, const uint8_t *End, int BitOffset) {
    Base = Current;
    Size = End > Current ? static_cast<uint64_t>(End - Current) : 0;
    Pos = static_cast<uint64_t>(BitOffset & 7);
  }

  // Writes the position back, never beyond the end.
  void store(const uint8_t *&Current, int32_t &BitOffset) const {
    uint64_t Byte = Pos >> 3;
    if (Byte >= Size) {
      Current = Base + Size;
      BitOffset = 0;
      return;
    }
    Current = Base + Byte;
    BitOffset = static_cast<int32_t>(Pos & 7);
  }

  // The next N bits (1-32), right-aligned.
  uint32_t peek(int N) const {
    uint64_t Byte = Pos >> 3;
    uint64_t W;
    if (Byte + 8 <= Size) {
      W = bigEndian64(Base + Byte);
    } else {
      W = 0;
      for (uint64_t I = 0; I < 8; ++I)
        W = (W << 8) | (Byte + I < Size ? Base[Byte + I] : 0);
    }
    W <<= (Pos & 7);
    return static_cast<uint32_t>(W >> (64 - N));
  }
  void skip(int N) { Pos += static_cast<uint64_t>(N); }
  uint32_t get(int N) {
    uint32_t V = peek(N);
    skip(N);
    return V;
  }
  bool atEnd() const { return (Pos >> 3) >= Size; }

  // True when at least Bytes bytes lie between the reader and the end: a
  // stretch the caller may read through a NearBits without end checks.
  bool hasAhead(uint64_t Bytes) const { return (Pos >> 3) < Size && Size - (Pos >> 3) >= Bytes; }
  const uint8_t *base() const { return Base; }
  uint64_t position() const { return Pos; }
  void seek(uint64_t BitPosition) { Pos = BitPosition; }

  // Aligns to a byte and scans for the next start code, leaving the reader
  // on its prefix. Returns 0x100 plus its value byte, or -1 at the end.
  int nextStartCode() {
    uint64_t Start = (Pos + 7) >> 3;
    if (Start >= Size) {
      Pos = Size << 3;
      return -1;
    }
    for (uint64_t Byte = Start; Byte + 2 < Size; ++Byte) {
      if (Base[Byte] != 0 || Base[Byte + 1] != 0 || Base[Byte + 2] != 1)
        continue;
      Pos = Byte << 3;
      return Byte + 3 < Size ? 0x100 + Base[Byte + 3] : -1;
    }
    // Park before a possible partial prefix at the end, as the header
    // search does, so that appended data completes it.
    uint64_t Park = Size;
    for (int Zeros = 0; Park > Start && Zeros < 2 && Base[Park - 1] == 0; ++Zeros)
      --Park;
    Pos = Park << 3;
    return -1;
  }

private:
  const uint8_t *Base = nullptr;
  uint64_t Size = 0;
  uint64_t Pos = 0;  // bit position from Base
};

// The reader above over a stretch its caller has checked with hasAhead: the
// same bits, without the end checks.
//
// A code's length decides where the next code starts, so reading each code
// from the data at the new position would put a load between one code and
// the next. Instead each skip loads the bytes at the position it starts
// from, which does not wait for the length, and the next look takes its
// bits from them by shifts once the length is known.
class NearBits {
public:
  explicit NearBits(const BitWindow &W) : Base(W.base()), Pos(W.position()) {
    Bytes = bytesAt(Pos);
    Offset = static_cast<unsigned>(Pos & 7);
  }
  void writeBack(BitWindow &W) const { W.seek(Pos); }

  // At least 32 of Bytes' bits follow the reader: Offset is at most 7 plus
  // the last skip.
  uint32_t peek(int N) const { return static_cast<uint32_t>((Bytes << Offset) >> (64 - N)); }
  // N is at most kLongestSkip: every code and field read here is (the
  // longest, a motion code with its sign and residual, is 20 bits).
  void skip(int N) {
    assert(N >= 0 && N <= kLongestSkip);
    Bytes = bytesAt(Pos);
    Offset = static_cast<unsigned>(Pos & 7) + static_cast<unsigned>(N);
    Pos += static_cast<uint64_t>(N);
  }
  uint32_t get(int N) {
    uint32_t V = peek(N);
    skip(N);
    return V;
  }
  static constexpr bool atEnd() { return false; }

private:
  static constexpr int kLongestSkip = 64 - 7 - 32;

  // The 64 bits from the byte that holds bit Bit.
  uint64_t bytesAt(uint64_t Bit) const { return bigEndian64(Base + (Bit >> 3)); }

  const uint8_t *Base;
  uint64_t Pos;       // the reader's bit position from Base
  uint64_t Bytes;     // 64 bits from a byte at or before the reader
  unsigned Offset;    // how many of them lie before the reader
};

// NearBits with the next Held bits or more (17-32) kept in a register, for
// loops that read one short code after another (the coefficient loop): a
// code's length reaches the next look through one shift instead of a load,
// and the data is read again only every few codes. A look of more than
// Held bits answers the data in its first Held bits and zeros or data
// after them. The fewer bits a loop needs at a time, the fewer refills it
// takes: each refill keeps 57 to 64 bits, and only falling below Held asks
// for the next. It reads the same bytes a NearBits would at the same
// position, so it needs the same checked stretch.
template <int Held = 32>
class CachedBits {
  static_assert(Held >= 1 && Held <= 32);

public:
  explicit CachedBits(const BitWindow &W) : Base(W.base()), Pos(W.position()) { refill(); }
  void writeBack(BitWindow &W) const { W.seek(Pos); }

  // N is 1-32.
  uint32_t peek(int N) const { return static_cast<uint32_t>(Cache >> (64 - N)); }
  // N is at most Held. The shift names its count's low six bits, which the
  // processor's shift takes by itself: a count read from a table then goes
  // to the shift straight from the load.
  void skip(int N) {
    assert(N >= 0 && N <= Held);
    Cache <<= (N & 63);
    Pos += static_cast<uint64_t>(N);
    if (Pos > Refill)
      refill();
  }
  uint32_t get(int N) {
    uint32_t V = peek(N);
    skip(N);
    return V;
  }
  static constexpr bool atEnd() { return false; }

private:
  // Loads the eight bytes from Pos's byte: 57 to 64 bits of data, enough
  // for any look until more than 57 - Held of them are gone.
  void refill() {
    Cache = bigEndian64(Base + (Pos >> 3)) << (Pos & 7);
    Refill = (Pos | 7) + 57 - Held;
  }

  const uint8_t *Base;
  uint64_t Pos;
  uint64_t Cache = 0;   // the bits from Pos on, first bit highest
  uint64_t Refill = 0;  // past this position fewer than Held of them are data
};

}  // namespace vdec
