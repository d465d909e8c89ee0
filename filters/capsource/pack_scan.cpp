/*
 * Recognises an MPEG-2 pack, works out its mux rate and walks packs for a sequence header, all on
 * bytes the caller has already read and with no state kept between calls.
 */
#include "filters/capsource/pack_scan.h"

#include <algorithm>

namespace capsource {

static bool startCode(const uint8_t *P, uint8_t Id) { return P[0] == 0 && P[1] == 0 && P[2] == 1 && P[3] == Id; }

bool isMpeg2Pack(const uint8_t First[kFirstPackBytes]) {
  // The mask keeps the top two bits and bit 2: 0x44 passes, while an MPEG-1 byte such as 0x21
  // leaves 0.
  return startCode(First, 0xBA) && (First[4] & 0xC4) == 0x44;
}

uint64_t muxRateOf(const uint8_t P[kFirstPackBytes], bool Mpeg2) {
  // For 4000000 bit/s, bytes 10 to 12 are 0, 156 and 67: 156 << 6 | 67 >> 2 is 10000, times 400.
  const uint32_t Field = Mpeg2 ? uint32_t(P[10]) << 14 | uint32_t(P[11]) << 6 | uint32_t(P[12]) >> 2
                               : uint32_t(P[9] & 0x7F) << 15 | uint32_t(P[10]) << 7 | uint32_t(P[11]) >> 1;
  return uint64_t(Field) * 400;
}

// One pack of Size bytes (at most one pack's worth).
static bool packHoldsSequenceHeader(const uint8_t *P, size_t Size) {
  if (Size < kFirstPackBytes || !startCode(P, 0xBA))
    return false;
  size_t I = kFirstPackBytes + (P[13] & 7);  // the pack header and its stuffing
  if (I + 6 <= Size && startCode(P + I, 0xBB))
    I += 6 + (size_t(P[I + 4]) << 8 | P[I + 5]);  // the system header
  while (I + 6 <= Size && P[I] == 0 && P[I + 1] == 0 && P[I + 2] == 1) {
    const uint8_t Id = P[I + 3];
    const size_t End = std::min(I + 6 + (size_t(P[I + 4]) << 8 | P[I + 5]), Size);
    if (Id >= 0xE0 && Id <= 0xEF && I + 9 <= End) {
      const size_t Payload = I + 9 + P[I + 8];
      if (Payload > End)
        return false;  // a header that runs past its packet ends the walk
      if (Payload + 4 <= End && startCode(P + Payload, 0xB3))
        return true;
    }
    I = I + 6 + (size_t(P[I + 4]) << 8 | P[I + 5]);
  }
  return false;
}

bool packsHoldSequenceHeader(const uint8_t *Data, size_t Size) {
  for (size_t Pack = 0; Pack < Size; Pack += kPackBytes)
    if (packHoldsSequenceHeader(Data + Pack, std::min(kPackBytes, Size - Pack)))
      return true;
  return false;
}

}  // namespace capsource
