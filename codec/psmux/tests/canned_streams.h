// Canned elementary streams and a byte-pattern builder for the multiplexer
// fixtures. Filler bytes are at least 0x80, so they never form a start code,
// and they differ per access unit, so a byte taken from the wrong place shows.
#pragma once

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "codec/psmux/psmux_core.h"

namespace psmux_test {

using Bytes = std::vector<uint8_t>;

inline void fill(Bytes &B, uint32_t Count, uint8_t Seed) {
  for (uint32_t I = 0; I < Count; ++I)
    B.push_back(uint8_t(0x80 | ((Seed + I) & 0x7F)));
}

// A sequence header and a GOP header: one 20-byte header unit.
inline Bytes videoHeaders() {
  Bytes B = {0x00, 0x00, 0x01, 0xB3};
  fill(B, 8, 0x10);
  B.insert(B.end(), {0x00, 0x00, 0x01, 0xB8});
  fill(B, 4, 0x20);
  return B;
}

// A picture of Size bytes; CodingType 1 I, 2 P, 3 B.
inline Bytes picture(uint32_t CodingType, uint32_t Size, uint8_t Seed) {
  Bytes B = {0x00, 0x00, 0x01, 0x00, 0x00, uint8_t(CodingType << 3)};
  fill(B, Size - 6, Seed);
  return B;
}

// One MPEG-1 audio frame with the given header bytes 1 and 2.
inline Bytes audioFrame(uint8_t Byte1, uint8_t Byte2, uint32_t Size, uint8_t Seed) {
  Bytes B = {0xFF, Byte1, Byte2, 0xC4};
  fill(B, Size - 4, Seed);
  return B;
}

inline void append(Bytes &To, const Bytes &From) { To.insert(To.end(), From.begin(), From.end()); }

// Expected bytes, written as hex text, copies of stream bytes and runs.
class Pattern {
public:
  Pattern &hex(const std::string &Text) {
    std::istringstream In(Text);
    std::string Word;
    while (In >> Word)
      Out.push_back(uint8_t(std::stoul(Word, nullptr, 16)));
    return *this;
  }
  Pattern &copy(const Bytes &From, size_t Offset, size_t Count) {
    Out.insert(Out.end(), From.begin() + long(Offset), From.begin() + long(Offset + Count));
    return *this;
  }
  Pattern &run(uint8_t Value, size_t Count) {
    Out.insert(Out.end(), Count, Value);
    return *this;
  }
  const Bytes &bytes() const { return Out; }

private:
  Bytes Out;
};

// Plays the stream object's side of an EsChannel: appends coded bytes and
// flags, and gives back what the core reports consumed.
class FeedChannel {
public:
  explicit FeedChannel(size_t Capacity = 1 << 20) : Buffer(Capacity), Flags(1024) {
    Channel.pBuffer = Channel.pParserBuffer = Buffer.data();
    Channel.pFlags = Flags.data();
  }
  void append(const Bytes &B, bool End = false) {
    std::memcpy(Buffer.data() + Channel.dwBytes, B.data(), B.size());
    Channel.dwBytes += uint32_t(B.size());
    Channel.dwPending += uint32_t(B.size());
    Channel.dwTotal += uint32_t(B.size());
    if (End)
      Channel.dwEnd = 1;
  }
  void appendFlag(uint8_t F) { Flags[Channel.dwFlagCount++] = F; }
  void giveBack() {
    EsConsumptionReport &R = *Report;
    std::memmove(Buffer.data(), Buffer.data() + R.dwBytesSent, Channel.dwBytes - R.dwBytesSent);
    Channel.dwBytes -= R.dwBytesSent;
    std::memmove(Flags.data(), Flags.data() + R.dwFlagsTakenIn, Channel.dwFlagCount - R.dwFlagsTakenIn);
    Channel.dwFlagCount -= R.dwFlagsTakenIn;
    R = {};
  }
  EsChannel Channel{};
  EsConsumptionReport *Report = nullptr;

private:
  Bytes Buffer;
  Bytes Flags;
};

} // namespace psmux_test
