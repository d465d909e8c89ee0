// A fixed-capacity byte queue: bytes are appended at the write position and
// taken from the start; the transcoder's elementary and PCM queues.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ByteQueue {
public:
  explicit ByteQueue(size_t Capacity) : Storage(Capacity) {}

  size_t held() const { return Held; }
  size_t room() const { return Storage.size() - Held; }
  size_t capacity() const { return Storage.size(); }
  const uint8_t *data() const { return Storage.data(); }
  uint8_t *data() { return Storage.data(); }

  void reset() { Held = 0; }
  // Appends all N bytes, or nothing when they do not fit.
  bool append(const uint8_t *Bytes, size_t N);
  // Appends as many of the N bytes as fit; returns how many.
  size_t appendSome(const uint8_t *Bytes, size_t N);
  // Forgets the first N bytes (at most all); the rest moves to the start.
  void discardFront(size_t N);

private:
  std::vector<uint8_t> Storage;
  size_t Held = 0;
};
