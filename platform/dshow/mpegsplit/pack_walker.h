// The pack walker: finds packs and PES packets in a program stream held in
// memory, one unit at a time. It trusts no position: anything that is not a
// well-formed unit is skipped by scanning for the next start code, so a
// stream read from the middle, cut, or padded with sector headers is picked
// up again at the next unit that parses. Every field it reads lies inside
// the bytes it was given and inside the unit's own stated length.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavisk::dshow::mpegsplit {

// Stream ids of the packets the walker reports.
constexpr uint8_t kPrivateStream1 = 0xBD;
constexpr uint8_t kPaddingStream = 0xBE;
constexpr uint8_t kFirstAudioStream = 0xC0, kLastAudioStream = 0xDF;
constexpr uint8_t kFirstVideoStream = 0xE0, kLastVideoStream = 0xEF;

inline bool isAudioStream(uint8_t Id) { return Id >= kFirstAudioStream && Id <= kLastAudioStream; }
inline bool isVideoStream(uint8_t Id) { return Id >= kFirstVideoStream && Id <= kLastVideoStream; }

// 33-bit stamps at 90 kHz.
constexpr uint64_t kStampModulo = uint64_t(1) << 33;

struct PackHeader {
  bool Mpeg2 = false;
  uint32_t MuxRate = 0; // units of 50 bytes a second
  uint64_t Scr = 0;     // 90 kHz part of the system clock reference
};

struct PesPacket {
  uint8_t StreamId = 0;
  bool HasPts = false;
  uint64_t Pts = 0;
  const uint8_t *Payload = nullptr;
  size_t PayloadSize = 0;
};

enum class UnitKind {
  Pack,     // Pack is set
  Packet,   // Packet is set
  NeedMore, // nothing whole in what is left: keep the bytes from Consumed on, add more
  Skipped,  // bytes that make no unit were passed over
};

struct Unit {
  UnitKind Kind = UnitKind::NeedMore;
  size_t Consumed = 0; // bytes of the input this unit (or skip) took
  PackHeader Pack;
  PesPacket Packet;
};

// The next unit at the start of Data[0, Size). With AtEnd, no more bytes
// will come: a unit cut by the end is passed over instead of waited for.
Unit nextUnit(const uint8_t *Data, size_t Size, bool AtEnd);

// Reads a 5-byte PES time stamp (33 bits between marker bits).
uint64_t readPesStamp(const uint8_t B[5]);

// The signed distance Later - Earlier of two 33-bit stamps, in 90 kHz ticks,
// across a wrap of the counter.
int64_t stampDistance(uint64_t Later, uint64_t Earlier);

// The offset of the first 00 00 01 Code in Data[0, Size), or Size.
size_t findStartCode(const uint8_t *Data, size_t Size, uint8_t Code);

} // namespace tavisk::dshow::mpegsplit
