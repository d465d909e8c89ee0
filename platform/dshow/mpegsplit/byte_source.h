// Reads of the splitter's input in chunks, through the reader's own
// aligned reads, which say how many bytes came: a short read is how the end
// of a stream (or of what has been written of it so far) shows.
#pragma once

#include "platform/dshow/base/pin.h"

#include <cstdint>
#include <vector>

namespace tavisk::dshow::mpegsplit {

class ByteSource {
public:
  static constexpr LONG kChunkBytes = 64 * 1024;

  explicit ByteSource(IAsyncReader *Reader);
  ~ByteSource();
  ByteSource(const ByteSource &) = delete;
  ByteSource &operator=(const ByteSource &) = delete;

  // Appends up to kChunkBytes read at Position to Out and says how many
  // came. S_OK for a whole chunk; S_FALSE when fewer came (the end); an
  // error when the read failed.
  HRESULT read(LONGLONG Position, std::vector<uint8_t> &Out, LONG *Got);

private:
  IAsyncReader *Reader;
  IMemAllocator *Allocator = nullptr;
  LONG Align = 1;
  bool Ready = false;
};

} // namespace tavisk::dshow::mpegsplit
