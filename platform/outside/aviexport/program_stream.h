// The payload of an MPEG program stream's first video and first audio
// stream, taken from packs and packets as they arrive in blocks of any
// size (a packet cut by a block boundary waits for the rest).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace aviexport {

class ProgramStream {
public:
  using Sink = std::function<bool(const uint8_t *, size_t)>;
  ProgramStream(Sink Video, Sink Audio) : Video(std::move(Video)), Audio(std::move(Audio)) {}
  // False when a sink refused its payload.
  bool Put(const uint8_t *Data, size_t Size);

private:
  bool Drain(bool AtEnd);
  Sink Video, Audio;
  std::vector<uint8_t> Held;
  int VideoId = -1, AudioId = -1;
};

} // namespace aviexport
