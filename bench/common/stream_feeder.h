// Feeds an MPEG video elementary stream to a decoder through a sliding
// window, as a demultiplexer does: one buffer, allocated once and never
// cleared, that holds at least kAhead bytes after the decoder's cursor
// while the file lasts (more than any picture of a main-level stream, whose
// buffer is 1,835,008 bits). The stream is closed with a sequence end code.
//
// The window is small on purpose: reading the whole file into a buffer of
// its size, or refilling a window of several MiB, costs the process more in
// page faults and cache misses than the copy itself, and that cost is not
// the decoder's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace bench {

class StreamFeeder {
public:
  static constexpr size_t kWindow = 1 << 20;
  static constexpr size_t kAhead = 512 << 10;

  explicit StreamFeeder(std::FILE *In) : In(In), Buffer(new uint8_t[kWindow + 4]) {}

  // Tops the window up when fewer than kAhead bytes follow Current; the
  // first call (Current and End null) fills it.
  void top(const uint8_t *&Current, const uint8_t *&End) {
    const size_t Left = static_cast<size_t>(End - Current);
    if (Done || Left >= kAhead)
      return;
    if (Left != 0)
      std::memmove(Buffer.get(), Current, Left);
    const size_t Got = std::fread(Buffer.get() + Left, 1, kWindow - Left, In);
    size_t Filled = Left + Got;
    if (Got == 0 || std::feof(In)) {
      static const uint8_t SequenceEnd[4] = {0, 0, 1, 0xB7};
      std::memcpy(Buffer.get() + Filled, SequenceEnd, 4);
      Filled += 4;
      Done = true;
    }
    Current = Buffer.get();
    End = Buffer.get() + Filled;
  }

private:
  std::FILE *In;
  std::unique_ptr<uint8_t[]> Buffer;
  bool Done = false;
};

}  // namespace bench
