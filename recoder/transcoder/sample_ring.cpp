/*
 * Moves bytes through the ring by clamping each request to what fits or is held, then copying up
 * to two pieces; the counters keep growing and are masked only for positions.
 */
#include "recoder/transcoder/sample_ring.h"

#include <algorithm>
#include <cstring>

size_t SampleRing::write(const void *Bytes, size_t N) {
  N = std::min(N, room());
  const size_t At = static_cast<size_t>(Written) & Mask;
  // With capacity 8 and At 6, 5 bytes split into 2 and 3.
  const size_t First = std::min(N, capacity() - At);
  const uint8_t *In = static_cast<const uint8_t *>(Bytes);
  std::memcpy(Buffer.data() + At, In, First);
  std::memcpy(Buffer.data(), In + First, N - First);
  Written += N;
  return N;
}

size_t SampleRing::read(void *Out, size_t N) {
  N = std::min(N, held());
  const size_t At = static_cast<size_t>(Read) & Mask;
  const size_t First = std::min(N, capacity() - At);
  uint8_t *To = static_cast<uint8_t *>(Out);
  std::memcpy(To, Buffer.data() + At, First);
  std::memcpy(To + First, Buffer.data(), N - First);
  Read += N;
  return N;
}
