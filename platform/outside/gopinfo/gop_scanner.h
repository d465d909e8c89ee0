// Finds where groups of pictures begin in an MPEG program stream (or a bare
// video elementary stream) read through a bounded block cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace gopinfo {

// Random access to the movie data. Read gives the bytes it could read at
// Offset (fewer at the end; 0 at the end or on a failure).
class MovieSource {
public:
  virtual ~MovieSource() = default;
  virtual size_t read(uint64_t Offset, uint8_t *Buffer, size_t Length) = 0;
};

// One block of the source at a time: the scanner walks forward, so a single
// block keeps the reads bounded and sequential.
class BlockCache {
public:
  static constexpr size_t BlockSize = 64 * 1024;
  explicit BlockCache(MovieSource &Source) : Source(Source), Block(BlockSize) {}
  // False past the end of the data (or when it cannot be read).
  bool byteAt(uint64_t Offset, uint8_t &Byte);
  // Copies Length bytes at Offset; false when they are not all there.
  bool bytesAt(uint64_t Offset, uint8_t *Out, size_t Length);

private:
  MovieSource &Source;
  std::vector<uint8_t> Block;
  uint64_t BlockStart = 0;
  size_t BlockLength = 0;
  bool Loaded = false;
};

// Calls Found with each group's entry position, in stream order, for the
// data from From (a program stream is entered at its first pack at or after
// From) up to Until: a pack that begins below Until is read whole, so each
// entry below Until is found. Found returns false to stop.
// Packs says whether the stream is a program stream; see streamHasPacks.
void scanGops(BlockCache &Data, bool Packs, uint64_t From, uint64_t Until,
              const std::function<bool(uint64_t Entry)> &Found);

// A program stream begins with a pack start code.
bool streamHasPacks(BlockCache &Data);

// The first entry after Position, or Size when there is none.
uint64_t nextGop(BlockCache &Data, uint64_t Position, uint64_t Size);
// The last entry before Position, or 0 when there is none.
uint64_t prevGop(BlockCache &Data, uint64_t Position);

} // namespace gopinfo
