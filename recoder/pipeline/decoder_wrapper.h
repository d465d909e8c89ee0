// The video decoder's input buffer and the decoder instance bound to it.
//
// The demultiplexer appends the selected video stream's payload; the buffer
// counts the picture start codes (and sequence end codes) the payload
// completes, so the pipeline decodes a picture only once the start code that
// ends it has arrived. Sixteen guard bytes after the data, two sequence error
// codes, stop the decoder at the end of what is there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "recoder/decoder/mpeg3dec.h"

class DecoderWrapper {
public:
  static constexpr size_t kGuardBytes = 16;

  // A buffer of Capacity bytes and a decoder instance; nullptr when either
  // cannot be had.
  static std::unique_ptr<DecoderWrapper> open(size_t Capacity);
  ~DecoderWrapper();
  DecoderWrapper(const DecoderWrapper &) = delete;
  DecoderWrapper &operator=(const DecoderWrapper &) = delete;

  // Appends all N bytes (moving the unread bytes to the start first when
  // that makes room), or nothing when they do not fit.
  bool append(const uint8_t *Bytes, size_t N);
  // Closes the stream with a sequence end code unless it ended with one, so
  // the decoder hands out the reference picture it still holds.
  bool endStream();
  // Moves the unread bytes to the start of the buffer.
  void compact();
  // Empties the buffer and clears both counts.
  void reset();

  // One decoder step; the held count drops by one. Returns the decoder's result.
  int32_t decode(DecodeFrameDesc &Desc);
  void discontinuity();

  // Complete pictures (and end codes) waiting, counted as their start codes arrived.
  int32_t held() const { return Held; }
  size_t room() const { return Buffer.size() - kGuardBytes - dataEnd(); }
  // The decoder's cursor may stop inside the guard bytes (on one of their
  // sequence error codes): everything before them has then been read.
  size_t unread() const {
    const size_t Read = static_cast<size_t>(Current - Buffer.data());
    return Read < dataEnd() ? dataEnd() - Read : 0;
  }

private:
  explicit DecoderWrapper(size_t Capacity);
  size_t dataEnd() const { return static_cast<size_t>(End - Buffer.data()) - kGuardBytes; }
  void writeGuard();

  std::vector<uint8_t> Buffer;
  // The decoder reads and moves these through the pointers it was given.
  const uint8_t *Current = nullptr;
  const uint8_t *End = nullptr;
  int32_t BitOffset = 0;
  uint32_t Scanner = 0xFFFFFFFF;  // the last bytes appended, for start codes split across appends
  int32_t Held = 0;
  int32_t PictureStarts = 0;
  DecoderInstance *Decoder = nullptr;
};
