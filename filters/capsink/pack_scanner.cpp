#include "filters/capsink/pack_scanner.h"

#include <cstring>

namespace capsink {

static constexpr uint8_t EndCode[4] = {0x00, 0x00, 0x01, 0xB9};
static constexpr uint8_t PackStart[4] = {0x00, 0x00, 0x01, 0xBA};

uint64_t CapsinkPackScanner::windowStart(uint64_t Index) const {
  // MPEG-2: the head of each pack. VideoCD: the tail of each sector.
  return Mpeg2 ? Index * PackSize : Index * PackSize - WindowLength;
}

void CapsinkPackScanner::examine(const uint8_t *Window) {
  if (std::memcmp(Window, EndCode, 4) == 0)
    ++MatchesFound;
  if (!Mpeg2 && std::memcmp(Window + WindowLength - 4, EndCode, 4) == 0)
    ++MatchesFound;
}

size_t CapsinkPackScanner::scan(const uint8_t *Payload, size_t Length, uint64_t Position) {
  if (Position == 0) {
    // The first pack header tells the kind: an MPEG-2 pack header has '01'
    // in the top bits of its fifth byte and marker bits the test below sees.
    Mpeg2 = Length >= 5 && std::memcmp(Payload, PackStart, 4) == 0 && (Payload[4] & 0xC4) == 0x44;
    PackSize = Mpeg2 ? 2048 : 2324;
    WindowLength = Mpeg2 ? 4 : 24;
    MatchesNeeded = Mpeg2 ? 1 : 2;
    MatchesFound = 0;
    NextWindow = Mpeg2 ? 0 : 1;
    CarryCount = 0;
  }

  size_t Taken = 0;
  if (CarryCount > 0) {
    size_t Missing = size_t(WindowLength) - CarryCount;
    if (Length < Missing) {
      std::memcpy(Carry + CarryCount, Payload, Length);
      CarryCount += Length;
      return 0;
    }
    std::memcpy(Carry + CarryCount, Payload, Missing);
    examine(Carry);
    ++NextWindow;
    CarryCount = 0;
    if (MatchesFound >= MatchesNeeded)
      return Missing;
    Taken = Missing;
  }

  for (;;) {
    uint64_t Start = windowStart(NextWindow);
    // Only a window already examined through the carry lies behind the
    // payload; never index before it.
    if (Start < Position + Taken) {
      ++NextWindow;
      continue;
    }
    uint64_t Offset = Start - Position;
    if (Offset > Length)
      return 0;
    if (Offset + WindowLength > Length) {
      CarryCount = size_t(Length - Offset);
      std::memcpy(Carry, Payload + Offset, CarryCount);
      return 0;
    }
    examine(Payload + Offset);
    ++NextWindow;
    if (MatchesFound >= MatchesNeeded)
      return size_t(Offset + WindowLength);
  }
}

} // namespace capsink
