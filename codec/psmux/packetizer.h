// One elementary stream inside the multiplexer core: its parser, its rings of
// access units, its decoder buffer (STD) model and the PES packets that carry
// its bytes.
#pragma once

#include <cstdint>

#include "codec/psmux/access_unit.h"
#include "codec/psmux/es_parser.h"
#include "codec/psmux/psmux_core.h"

namespace psmux {

enum class StreamKind { Mpeg1Video, Mpeg2Video, Audio };

// What one PES packet took from the stream.
struct PesResult {
  uint32_t Length = 0;        // bytes of the PES packet
  uint32_t FlaggedUnits = 0;  // flagged access units starting in it
  bool EndsStream = false;    // a VideoCD packet that ended the stream: the end code follows
};

class Packetizer {
public:
  // Checks the descriptor against the pack format; false leaves the object unusable.
  bool init(const EsDescriptor &Desc, StreamKind Kind, bool Mpeg1Format, uint32_t PackSize);

  uint32_t streamId() const { return Desc.dwStreamId; }
  uint32_t nominalPayload() const { return Payload; }
  uint32_t trailingZeros() const { return Desc.dwTrailingZeros; }
  bool isVideo() const { return Kind != StreamKind::Audio; }
  // Bit rate of the stream's coded bytes (the rate computations add 1600
  // bit/s to a video stream's for its headers).
  uint32_t bitRate() const { return isVideo() ? Desc.dwVideoBitRate : Desc.dwRateOrPeriod; }
  uint32_t decodingDelay() const { return Desc.dwDecodingDelay; }
  uint32_t timeOffset() const { return Desc.dwTimeOffset; }
  EsConsumptionReport *report() { return &Report; }

  void restartTimeBase(uint64_t StartTicks);
  void setSendInterval(uint64_t Ticks) { SendInterval = Ticks; }

  // Pack-call steps; each false is a failure with the given core error.
  bool takeIn(uint32_t &Error);
  bool releaseDecoded(uint64_t Scr, uint32_t &Error);
  bool makeSendable(uint64_t Scr, uint32_t &Error);

  bool ended() const { return Ended; }
  bool lastSendable() const { return InputEnded && Waiting.empty(); }
  uint64_t sendableBytes() const { return Sendable; }
  bool hasData() const;
  bool hasPayload() const { return Sendable >= Payload; }
  bool hasRoom() const { return StdFree >= int64_t(Payload); }
  bool stdEmpty() const { return StdFree == StdCapacity; }
  int64_t stdHeld() const { return StdCapacity - StdFree; }
  bool mayFinish() const { return lastSendable() && Sendable > 0 && Sendable < Payload && hasRoom(); }
  bool sendTimeReached(uint64_t Scr) const { return !HasSent || LastPacketScr + SendInterval <= Scr; }

  // Writes one PES packet into Space bytes and consumes what it carried.
  bool writePes(uint8_t *Out, uint32_t Space, uint64_t Scr, PesResult &Result, uint32_t &Error);

private:
  struct Cursor {
    uint32_t Index = 0;   // into InBuffer: first access unit not wholly sent
    uint32_t Offset = 0;  // bytes of it already sent
  };
  struct Take {
    uint32_t Bytes = 0;
    bool HasStamps = false;
    uint64_t Pts = 0, Dts = 0;
    uint32_t Flagged = 0;
    bool LastEnded = false;
  };
  void takeUnits(Cursor &C, uint32_t Room, Take &T) const;
  uint32_t continueUnit(Cursor &C, uint32_t Limit, bool EvenOnly, Take &T) const;
  uint32_t buildMpeg2(uint8_t *Out, uint32_t Space, bool SendStd, Cursor &C, Take &T) const;
  uint32_t buildMpeg1(uint8_t *Out, uint32_t Space, bool SendStd, Cursor &C, Take &T, bool &EndsStream) const;
  void markLast();

  EsDescriptor Desc{};
  EsConsumptionReport Report{};
  StreamKind Kind = StreamKind::Audio;
  bool Mpeg1 = false;
  uint32_t Payload = 0;

  VideoParser Video;
  AudioParser Audio;
  uint64_t TakenAbs = 0;     // bytes taken in so far
  uint64_t UnframedAbs = 0;  // audio: first byte not yet in a frame
  uint64_t SentAbs = 0;      // bytes sent so far
  bool InputEnded = false;

  AuRing Waiting;            // parsed, not yet sendable
  AuRing InBuffer;           // sendable; in the STD model until their DTS
  Cursor Send;
  uint64_t Sendable = 0;     // bytes made sendable and not yet sent

  int64_t StdCapacity = 0;
  int64_t StdFree = 0;

  uint64_t SendInterval = 0;
  uint64_t LastPacketScr = 0;
  bool HasSent = false;
  bool Ended = false;
};

} // namespace psmux
