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
  // A stretch of codes written straight to the output, the writer's state
  // held by the caller (open, put..., close): the pending bits sit in one
  // word and go out 32 at a time, with no masking and no member reloads.
  class Run {
  public:
    // Appends the N low bits of Value (1 <= N <= 32; Value < 2^N). Bits
    // above the pending ones may hold old codes: they are never stored.
    void put(uint32_t Value, int N) {
      Word_ = (Word_ << N) | Value;
      Bits_ += N;
      if (Bits_ >= 32) {
        Bits_ -= 32;
        const uint32_t Bytes = __builtin_bswap32(uint32_t(Word_ >> Bits_));
        std::memcpy(Out_, &Bytes, 4);
        Out_ += 4;
      }
    }

  private:
    friend class BitWriter;
    Run(uint64_t Word, int Bits, uint8_t *Out) : Word_(Word), Bits_(Bits), Out_(Out) {}
    uint64_t Word_;
    int Bits_;  // pending bits, 0..31 between puts
    uint8_t *Out_;
  };
  Run open() const { return Run(Word_, PartialBits_, Out_ + ByteCount_); }
  // Takes the state back from R, the last run opened on this writer.
  void close(const Run &R) {
    int Bits = R.Bits_;
    uint8_t *Out = R.Out_;
    for (; Bits >= 8; Bits -= 8)
      *Out++ = uint8_t(R.Word_ >> (Bits - 8));
    const int32_t Count = int32_t(Out - Out_);
    Pending += (Count - ByteCount_) * 8 + Bits - PartialBits_;
    ByteCount_ = Count;
    PartialBits_ = Bits;
    Word_ = R.Word_ & ((uint64_t(1) << Bits) - 1);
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
