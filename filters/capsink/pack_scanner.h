// CapsinkPackScanner: finds the program end code at a pack or sector
// boundary of the stream the writer is given, so the capsule ends exactly
// after it. MPEG-2 streams are looked at in the first four bytes of each
// 2048-byte pack; anything else is taken for 2324-byte VideoCD sectors, whose
// last 24 bytes are looked at in two places. A window that straddles two
// payloads is carried over in a small buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace capsink {

class CapsinkPackScanner {
public:
  // The payload of Length bytes that starts Position bytes into the stream.
  // 0 when the stream goes on; else the number of this payload's bytes up to
  // and including the end code, after which nothing more belongs.
  size_t scan(const uint8_t *Payload, size_t Length, uint64_t Position);

  bool isMpeg2() const { return Mpeg2; }

private:
  uint64_t windowStart(uint64_t Index) const;
  void examine(const uint8_t *Window);

  bool Mpeg2 = true;
  uint64_t PackSize = 2048;
  uint64_t WindowLength = 4;
  uint32_t MatchesNeeded = 1;
  uint32_t MatchesFound = 0;
  uint64_t NextWindow = 0;
  size_t CarryCount = 0;
  uint8_t Carry[24] = {};
};

} // namespace capsink
