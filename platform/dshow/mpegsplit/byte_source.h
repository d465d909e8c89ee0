// Reads of the splitter's input in chunks, through the reader's queued
// requests, which say how many bytes came: a short read is how the end of a
// stream (or of what has been written of it so far) shows. A read that the
// reader keeps waiting on (a stream still being written) does not hold the
// splitter: the caller's stop flag ends the wait, and the request left out
// is collected before the next one.
#pragma once

#include "platform/dshow/base/pin.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace tavisk::dshow::mpegsplit {

class ByteSource {
public:
  // Sources that present 2352 bytes for every 2324 stored follow a
  // sequential read byte for byte only when it goes in steps of this size.
  static constexpr LONG kChunkBytes = 32 * 1024;
  // The last position a read may start at: a sample's times name its bytes
  // in 100 ns units, which must not overflow.
  static constexpr LONGLONG kLastPosition = INT64_MAX / UNITS - kChunkBytes;

  explicit ByteSource(IAsyncReader *Reader);
  ~ByteSource();
  ByteSource(const ByteSource &) = delete;
  ByteSource &operator=(const ByteSource &) = delete;

  // Appends up to kChunkBytes read at Position to Out and says how many
  // came. S_OK for a whole chunk; S_FALSE when fewer came (the end, or a
  // position past kLastPosition); an error when the read failed;
  // VFW_E_WRONG_STATE when Stop was raised while the reader still had the
  // request.
  HRESULT read(LONGLONG Position, std::vector<uint8_t> &Out, LONG *Got, const std::atomic<bool> &Stop);

  // Length bytes at Position read at once, beside the queued requests (the
  // reader serialises them); the bytes that came are appended to Out.
  HRESULT readNow(LONGLONG Position, LONG Length, std::vector<uint8_t> &Out);
  // The reader's total length and what of it is there now.
  void length(LONGLONG *Total, LONGLONG *Available);

private:
  // Waits for the request that is out; false when Stop came first.
  bool collect(const std::atomic<bool> &Stop, IMediaSample **Sample, HRESULT *Result);

  IAsyncReader *Reader;
  IMemAllocator *Allocator = nullptr;
  LONG Align = 1;
  bool Ready = false;
  bool Pending = false;
};

} // namespace tavisk::dshow::mpegsplit
