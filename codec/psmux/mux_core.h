// The program stream multiplexer core: a 27 MHz system clock, one packetizer
// per elementary stream, and the choice of the stream that fills each pack.
// It runs in the caller's thread and allocates only while streams are added.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "codec/psmux/packetizer.h"
#include "codec/psmux/psmux_core.h"

struct PsMultiplexer {
public:
  static constexpr uint32_t MaxStreams = 32;

  bool setParam(const MuxParam &Param);
  bool createStream(EsDescriptor &Desc);
  uint32_t minMuxRate() const;
  bool setMuxRate(uint32_t Rate);
  uint32_t muxRate() const { return MuxRate; }
  uint32_t status() const { return Status; }
  uint32_t lastError() const { return LastError; }
  uint64_t scr() const { return Scr; }
  uint64_t packStep() const { return PackStep; }

  bool systemHeader(const SystemHeaderParam &Param, uint8_t *Out, uint32_t *Length);
  bool packRawData(const uint8_t *Data, uint32_t Length, uint32_t TrailingZeros, uint8_t *Out);
  bool takeIn();
  bool pack(uint8_t *Out, uint32_t *Length, MuxPackReport *Report);
  uint32_t endCode(uint8_t *Out);

private:
  bool fail(uint32_t Code) {
    LastError = Code;
    return false;
  }
  uint32_t writePackHeader(uint8_t *Out) const;
  int chooseStream() const;
  bool writePack(int Stream, uint8_t *Out, MuxPackReport *Report);
  // Packets a second a stream needs at its nominal payload (real division).
  double packetsPerSecond(const psmux::Packetizer &P) const;

  bool Configured = false;
  bool Mpeg1 = false;
  uint32_t PackSize = 0;
  uint64_t FixedStep = 0;
  bool PaddingPacks = false;
  uint64_t StartScr = 0;
  uint64_t Scr = 0;
  uint64_t PackStep = 0;
  uint32_t MuxRate = 0;
  uint32_t Status = PSMUX_STATUS_MORE;
  uint32_t LastError = 0;
  uint32_t StreamCount = 0;
  std::array<std::unique_ptr<psmux::Packetizer>, MaxStreams> Streams;
};
