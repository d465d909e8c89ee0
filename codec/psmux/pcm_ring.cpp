/*
 * Moves bytes through a power-of-two buffer in at most two copies, one up to its end and one from
 * its start. Until a first allocate succeeds, size() is 0 and both calls move nothing.
 */
#include "codec/psmux/pcm_ring.h"

#include <algorithm>
#include <new>

namespace psmux {

bool PcmRing::allocate(uint32_t SizeExponent) {
  if (SizeExponent < 2 || SizeExponent > 30)
    return false;
  try {
    Buffer.assign(size_t(1) << SizeExponent, 0);
  } catch (const std::bad_alloc &) {
    return false;
  }
  Mask = uint32_t(Buffer.size() - 1);
  Written = Read = 0;
  return true;
}

uint32_t PcmRing::write(const void *Data, uint32_t Bytes) {
  const uint32_t N = std::min(Bytes, size() - held());
  // With 8 bytes, Written 14 and Read 9, a write of 5 is cut to 3: two go to offset 6 and one to
  // offset 0.
  const uint32_t At = uint32_t(Written) & Mask;
  const uint32_t First = std::min(N, size() - At);
  std::memcpy(Buffer.data() + At, Data, First);
  std::memcpy(Buffer.data(), static_cast<const uint8_t *>(Data) + First, N - First);
  Written += N;
  return N;
}

uint32_t PcmRing::read(void *Data, uint32_t Bytes) {
  const uint32_t N = std::min(Bytes, held());
  const uint32_t At = uint32_t(Read) & Mask;
  const uint32_t First = std::min(N, size() - At);
  std::memcpy(Data, Buffer.data() + At, First);
  std::memcpy(static_cast<uint8_t *>(Data) + First, Buffer.data(), N - First);
  Read += N;
  return N;
}

} // namespace psmux
