// A byte ring of 2^k bytes between the resampler and the audio encoder: one
// per channel, written in 16-bit samples, read 1152 samples at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class SampleRing {
public:
  explicit SampleRing(int Exponent) : Buffer(size_t{1} << Exponent), Mask((size_t{1} << Exponent) - 1) {}

  size_t capacity() const { return Buffer.size(); }
  // Running counters rather than masked indices: a ring filled to the last
  // byte still reads as full, not as empty.
  size_t held() const { return static_cast<size_t>(Written - Read); }
  size_t room() const { return capacity() - held(); }

  // Writes at most room() bytes, in up to two pieces around the end; returns how many.
  size_t write(const void *Bytes, size_t N);
  // Reads at most held() bytes; returns how many.
  size_t read(void *Out, size_t N);

private:
  std::vector<uint8_t> Buffer;
  size_t Mask;
  uint64_t Written = 0, Read = 0;
};
