// Parsers for the first headers of a source's streams: the video sequence
// header (with its MPEG-2 extension) and first picture header, and the MPEG
// audio frame header. Each reads only the bytes it is given.
#pragma once

#include <cstddef>
#include <cstdint>

#include "recoder/transcoder/transcoder.h"

// Parses the sequence header at the start of Bytes and the first picture
// header after it into Entry. True only when both are complete and the
// stream is one the transcoder takes (4:2:0, Simple/Main profile at
// Low/Main level for MPEG-2). Entry is written only on success.
bool parseVideoHeaders(const uint8_t *Bytes, size_t Size, VideoStreamInfo &Entry);

// Parses 4 bytes as an MPEG audio Layer II frame header into Entry; false
// (Entry untouched) for anything else.
bool parseAudioFrameHeader(const uint8_t Bytes[4], AudioStreamInfo &Entry);

// The decoder output code that turns a source picture of this coded size
// into a picture the transcoder's frame ring holds (352 pixels wide, 240 or
// 288 lines), and that picture's size; 0 for a size the ring cannot hold.
struct RingPicture {
  int32_t nOutputCode;
  int32_t nWidth, nHeight;
};
RingPicture ringPictureFor(int32_t CodedWidth, int32_t CodedHeight);

// Reads a 5-byte MPEG time stamp (33 bits between marker bits).
uint64_t readTimeStamp(const uint8_t B[5]);
