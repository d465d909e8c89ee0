// Bit writer of the video elementary stream: values go out most significant
// bit first into the caller's output buffer of the current encode call.
#pragma once

#include <cstdint>
#include <cstring>

namespace mvenc {

class BitWriter {
public:
  // Rebinds to a new output buffer; positions restart at 0.
  void bind(uint8_t *Out) {
    Out_ = Out;
    ByteCount_ = 0;
    PartialBits_ = 0;
    Word_ = 0;
  }
  void reset() { bind(nullptr); Pending = 0; }

  // Appends the N low bits of Value (1 <= N <= 32; Value < 2^N).
  // The state is worked on in locals: a byte store through Out_ may alias
  // any member, which would make the compiler reload them every byte.
  int putBits(uint32_t Value, int N) {
    const uint64_t Word = (Word_ << N) | Value;
    int Partial = PartialBits_ + N;
    int32_t Count = ByteCount_;
    uint8_t *const Out = Out_;
    while (Partial >= 8) {
      Partial -= 8;
      Out[Count++] = uint8_t(Word >> Partial);
    }
    Word_ = Word & ((uint64_t(1) << Partial) - 1);
    PartialBits_ = Partial;
    ByteCount_ = Count;
    Pending += N;
    return N;
  }
  // Appends 32 bits at once: the same bytes putBits(Value, 32) writes,
  // stored as one big-endian word.
  void putWord(uint32_t Value) {
    const uint64_t Word = (Word_ << 32) | Value;
    const uint32_t Bytes = __builtin_bswap32(uint32_t(Word >> PartialBits_));
    std::memcpy(Out_ + ByteCount_, &Bytes, 4);
    ByteCount_ += 4;
    Word_ = Word & ((uint64_t(1) << PartialBits_) - 1);
    Pending += 32;
  }
  int putZeroBits(int N) {
    int Done = 0;
    while (N > 0) {
      int Piece = N > 32 ? 32 : N;
      Done += putBits(0, Piece);
      N -= Piece;
    }
    return Done;
  }
  int alignBits() { return PartialBits_ ? putBits(0, 8 - PartialBits_) : 0; }
  int flushBits() {
    alignBits();
    Word_ = 0;
    return 0;
  }
  int32_t bytePosition() const { return ByteCount_ + PartialBits_ / 8; }
  int32_t byteCount() const { return ByteCount_; }
  int partialBits() const { return PartialBits_; }

  // Bits written since the last clear (rate control moves them into the
  // picture's total).
  int32_t Pending = 0;

private:
  uint8_t *Out_ = nullptr;
  int32_t ByteCount_ = 0;
  int PartialBits_ = 0;
  uint64_t Word_ = 0;
};

}  // namespace mvenc
