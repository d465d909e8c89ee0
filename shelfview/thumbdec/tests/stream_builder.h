// Program streams made by hand for the thumbnail decoder's tests: pack
// headers and packets of both system layers around a given payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace thumbdec_testing {

using Bytes = std::vector<uint8_t>;

inline void append(Bytes &To, const Bytes &From) { To.insert(To.end(), From.begin(), From.end()); }

// A sequence header of Width x Height (4:3, 29.97 pictures a second).
inline Bytes sequenceHeader(int Width, int Height) {
  return {0, 0, 1, 0xB3, uint8_t(Width >> 4), uint8_t((Width & 15) << 4 | Height >> 8), uint8_t(Height),
          0x24, 0xFF, 0xFF, 0xE0, 0x18};
}
inline const Bytes kSequenceEnd = {0, 0, 1, 0xB7};

inline Bytes mpeg2Pack() { return {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0x01, 0x89, 0xC3, 0xF8}; }
inline Bytes mpeg1Pack() { return {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0x1B, 0x91}; }

// An MPEG-2 packet of the stream with a 5-byte time stamp.
inline Bytes mpeg2Packet(uint8_t Stream, const Bytes &Payload) {
  const size_t Length = Payload.size() + 8;
  Bytes P = {0, 0, 1, Stream, uint8_t(Length >> 8), uint8_t(Length), 0x81, 0x80, 5, 0x21, 0, 1, 0, 1};
  append(P, Payload);
  return P;
}

// An MPEG-1 packet: two stuffing bytes, buffer size, a time stamp.
inline Bytes mpeg1Packet(uint8_t Stream, const Bytes &Payload) {
  const size_t Length = Payload.size() + 9;
  Bytes P = {0, 0, 1, Stream, uint8_t(Length >> 8), uint8_t(Length), 0xFF, 0xFF, 0x60, 0x2E, 0x21, 0, 1, 0, 1};
  append(P, Payload);
  return P;
}

} // namespace thumbdec_testing
