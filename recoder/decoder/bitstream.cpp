/*
 * Manages one heap block whose unread bytes lie between Read and End. Appends copy new bytes in at
 * End, the holder of the bound cursors moves Read forward, and compaction slides the rest back to
 * the front to regain space. Compaction and both appends check the cursors first, since code
 * outside the class can write them, and return 0 when they don't fit the block.
 */
#include "recoder/decoder/bitstream.h"

#include <cstdlib>
#include <cstring>

#include "recoder/decoder/start_code_scan.h"

namespace mvdec {

namespace {
// Two sequence error codes.
const uint8_t kPad[Bitstream::kPadBytes] = {0, 0, 0, 0, 0, 0, 1, 0xB4, 0, 0, 0, 0, 0, 0, 1, 0xB4};
}  // namespace

Bitstream::~Bitstream() { std::free(Storage); }

uint32_t Bitstream::allocate(uint32_t Size) {
  std::free(Storage);
  Storage = nullptr;
  Read = End = nullptr;
  BitOffset = 0;
  Capacity = 0;
  Consumed = 0;
  if (Size == 0)
    return 0;
  Storage = static_cast<uint8_t *>(std::malloc(Size));
  if (!Storage)
    return 0;
  Read = End = Storage;
  Capacity = Size;
  return Size;
}

void Bitstream::reset() {
  Read = End = Storage;
  BitOffset = 0;
  Consumed = 0;
  Scan = 0;
  Pending = Total = Ends = 0;
}

bool Bitstream::consistent() const {
  // End >= Storage is tested before the subtraction, so the unsigned length can't wrap.
  return Storage && Read >= Storage && Read <= End && End >= Storage && uint32_t(End - Storage) <= Capacity;
}

uint32_t Bitstream::compact() {
  if (!consistent() || Read == Storage)
    return 0;
  const uint32_t Moved = uint32_t(Read - Storage);
  const uint32_t Left = uint32_t(End - Read);
  // The ranges overlap when more bytes are left than the distance moved: with Read at 10 and End
  // at 50, 40 bytes move down by 10.
  std::memmove(Storage, Read, Left);
  Read = Storage;
  End = Storage + Left;
  Consumed += Moved;
  return Moved;
}

uint32_t Bitstream::appendRaw(const uint8_t *Bytes, uint32_t N) {
  if (!consistent() || (!Bytes && N))
    return 0;
  const uint32_t K = N < Capacity - used() ? N : Capacity - used();
  if (K)
    std::memcpy(const_cast<uint8_t *>(End), Bytes, K);
  End += K;
  return K;
}

// The count looks only near zero bytes (start_code_scan.h); its state and
// counts are those of the byte-wise machine.
void Bitstream::scanAndCopy(uint8_t *To, const uint8_t *From, uint32_t N) {
  if (N == 0)
    return;
  std::memcpy(To, From, N);
  StartCodeScan S;
  S.State = Scan;
  scanStartCodes(S, From, N);
  Scan = S.State;
  Pending += S.Pictures;
  Total += S.Pictures;
  Ends += S.Ends;
}

uint32_t Bitstream::appendCounted(const uint8_t *Bytes, uint32_t N) {
  if (!consistent() || (!Bytes && N))
    return 0;
  const uint32_t K = N < room() ? N : room();
  scanAndCopy(const_cast<uint8_t *>(End), Bytes, K);
  // End stops short of the pad, so the next append overwrites it.
  End += K;
  // A raw append may have filled the block to the last byte; the pad goes
  // only where it fits.
  if (Capacity - used() >= kPadBytes)
    std::memcpy(const_cast<uint8_t *>(End), kPad, kPadBytes);
  return K;
}

const uint8_t *Bitstream::findFirstNonSlice(const uint8_t *From, const uint8_t *To) {
  int State = 0;
  for (const uint8_t *P = From; P < To; ++P) {
    // In state 3 this byte is the code itself, so the prefix began three bytes earlier; a prefix
    // that ends right at To is not reported.
    if (State == 3 && (*P == 0x00 || *P == 0x01 || *P >= 0xB0))
      return P - 3;
    State = nextStartCodeState(State, *P);
  }
  return nullptr;
}

}  // namespace mvdec
