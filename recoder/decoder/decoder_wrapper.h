// The video decoder's input buffer and the decoder instance bound to it, as
// the transcoder drives them.
//
// The demultiplexer appends the selected video stream's payload; the buffer
// counts the picture start codes (and sequence end codes) the payload
// completes, so the caller decodes a picture only once the start code that
// ends it has arrived. The pad behind the data, two sequence error codes,
// stops the decoder at the end of what is there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "recoder/decoder/bitstream.h"
#include "recoder/decoder/mpeg3dec.h"

class DecoderWrapper {
public:
  // A buffer for Capacity bytes of data and a decoder instance; nullptr
  // when either cannot be had.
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
  void compact() { Buffer.compact(); }
  // Empties the buffer and clears the counts.
  void reset();

  // One decoder step; the held count drops by one. Returns the decoder's result.
  int32_t decode(DecodeFrameDesc &Desc);
  void discontinuity();

  // Complete pictures (and end codes) waiting, counted as their start codes arrived.
  int32_t held() const { return Held; }
  size_t room() const { return Buffer.room(); }
  size_t unread() const { return Buffer.unread(); }

private:
  DecoderWrapper() = default;

  mvdec::Bitstream Buffer;
  uint32_t LastBytes = 0xFFFFFFFF;  // the last four bytes appended
  int32_t Held = 0;
  DecoderInstance *Decoder = nullptr;
};
