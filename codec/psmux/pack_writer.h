// Byte-level writers for the headers of MPEG-1 system streams and MPEG-2
// program streams. Each writes at the given place and returns the bytes it
// wrote; none checks room, the caller sized the pack.
#pragma once

#include <cstdint>

namespace psmux {

// 27 MHz clock values; header fields take the 90 kHz base (ticks / 300).
constexpr uint64_t TicksPerSecond = 27000000;

constexpr uint32_t Mpeg2PackHeaderSize = 14;
constexpr uint32_t Mpeg1PackHeaderSize = 12;

uint32_t writeMpeg2PackHeader(uint8_t *Out, uint64_t ScrTicks, uint32_t MuxRateUnits);
uint32_t writeMpeg1PackHeader(uint8_t *Out, uint64_t ScrTicks, uint32_t MuxRateUnits);

// A 5-byte time stamp field: Prefix is the 4-bit marker ('0010' PTS alone,
// '0011' PTS before DTS, '0001' DTS).
void writeTimeStamp(uint8_t *Out, uint8_t Prefix, uint64_t Ticks);

// Padding packet of Size bytes (at least 6): the MPEG-1 form starts its data
// with 0x0F.
void writePaddingPacket(uint8_t *Out, uint32_t Size, bool Mpeg1);

// 00 00 01 B9.
uint32_t writeProgramEndCode(uint8_t *Out);

struct SystemHeaderFields {
  uint32_t RateBound;
  uint32_t AudioBound;
  uint32_t Fixed;
  uint32_t Csps;
  uint32_t AudioLock;
  uint32_t VideoLock;
  uint32_t VideoBound;
  uint32_t PacketRateRestriction;
};

struct StdBufferBound {
  uint32_t StreamId;
  uint32_t Scale;
  uint32_t Size;
};

uint32_t writeSystemHeader(uint8_t *Out, const SystemHeaderFields &F, const StdBufferBound *Entries,
                           uint32_t Count);

inline void putBe16(uint8_t *Out, uint32_t V) {
  Out[0] = uint8_t(V >> 8);
  Out[1] = uint8_t(V);
}

} // namespace psmux
