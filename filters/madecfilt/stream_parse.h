// What the filter reads of its input before the decoder core: the header of
// an MPEG-1 PES packet, and where an audio frame starts in the work buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace madecfilt {

// The payload of one PES packet: where it starts and how long it is. Valid
// only when every part of the header (stuffing, the STD buffer field, the
// stamps) and the packet length fit inside the Size bytes given.
struct PesPayload {
  bool Valid = false;
  size_t Offset = 0;
  size_t Length = 0;
};
PesPayload walkPesHeader(const uint8_t *Packet, size_t Size);

// The bytes of a frame counted from its header's fields, padding not
// counted: 48 x rate / frequency for Layer I, 144 x rate / frequency for
// Layers II and III. 0 for a free-format, forbidden or reserved field.
uint32_t frameLengthOf(uint8_t Second, uint8_t Third);

// The padding slot a frame header announces: 4 bytes for Layer I, 1 for
// the others, 0 without the padding bit.
uint32_t paddingOf(uint8_t Second, uint8_t Third);

// Where the next frame starts in [Begin, End): the first 0xFF followed by a
// byte of 0xF8 or more (sync and MPEG-1). With HeaderCheck set (after a
// discontinuity), a candidate of a known layer must carry a usable bit rate
// and frequency, and the header one frame length later, where the buffer
// holds it, must repeat its first two bytes; the first candidate accepted
// clears HeaderCheck.
//
// Found is false when no frame starts in the bytes held; Keep is then where
// the bytes worth keeping begin (a candidate that cannot be checked yet, or
// a last 0xFF that may begin a sync word).
struct FrameSearch {
  bool Found = false;
  size_t At = 0;    // the frame start when Found
  size_t Keep = 0;  // the first byte worth keeping when not Found
};
FrameSearch findFrameStart(const uint8_t *Buffer, size_t Begin, size_t End, bool &HeaderCheck);

}  // namespace madecfilt
