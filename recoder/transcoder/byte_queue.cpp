/*
 * Keeps the held bytes packed from the start of the storage, so readers get one contiguous run;
 * the price is a move whenever part of them is discarded.
 */
#include "recoder/transcoder/byte_queue.h"

#include <cstring>

bool ByteQueue::append(const uint8_t *Bytes, size_t N) {
  if (N > room())
    return false;
  appendSome(Bytes, N);
  return true;
}

size_t ByteQueue::appendSome(const uint8_t *Bytes, size_t N) {
  const size_t Take = N < room() ? N : room();
  if (Take)
    std::memcpy(Storage.data() + Held, Bytes, Take);
  Held += Take;
  return Take;
}

void ByteQueue::discardFront(size_t N) {
  if (N >= Held) {
    Held = 0;
    return;
  }
  std::memmove(Storage.data(), Storage.data() + N, Held - N);
  Held -= N;
}
