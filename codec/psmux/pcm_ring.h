// A byte ring of 2^k bytes between the sample-rate converter and the audio
// stream. A write stores what fits and drops the rest; a read takes at most
// what is held. The read and write counts run on in 64 bits, so a ring that
// holds all its bytes is never mistaken for an empty one.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace psmux {

class PcmRing {
public:
  bool allocate(uint32_t SizeExponent);
  uint32_t size() const { return uint32_t(Buffer.size()); }
  uint32_t held() const { return uint32_t(Written - Read); }
  uint32_t write(const void *Data, uint32_t Bytes);
  uint32_t read(void *Data, uint32_t Bytes);
  void clear() { Written = Read = 0; }

private:
  std::vector<uint8_t> Buffer;
  uint64_t Written = 0;
  uint64_t Read = 0;
  uint32_t Mask = 0;
};

} // namespace psmux
