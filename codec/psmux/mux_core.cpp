/*
 * Turns the queued bytes of several elementary streams into fixed-size packs stamped with Scr, the
 * clock that moves on by PackStep from pack to pack. setParam has to come first, as createStream
 * refuses to run before it, and setMuxRate belongs after the last createStream, since it derives
 * send intervals from the streams present. From then on each pack call takes input in, frees
 * decoded units, makes new ones sendable, lets chooseStream pick and has writePack fill the pack.
 * packRawData advances the same clock.
 */
#include "codec/psmux/mux_core.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "codec/psmux/pack_writer.h"

using namespace psmux;

bool PsMultiplexer::setParam(const MuxParam &P) {
  // A pack must hold its header and a PES packet with a useful payload, and a
  // PES length is a 16-bit field.
  if (P.dwMpeg1 > 1 || P.dwPackSize < 64 || P.dwPackSize > 65536 || P.dwPaddingPacks > 1 ||
      P.dwStartScrHigh > 7 || P.dwStartScrLow >= (1u << 30) || P.dwStartScrExt >= 512)
    return fail(PSMUX_CORE_BAD_PARAMETER);
  Mpeg1 = P.dwMpeg1 == 1;
  PackSize = P.dwPackSize;
  FixedStep = P.dwPackStep;
  PackStep = FixedStep;
  PaddingPacks = P.dwPaddingPacks == 1;
  // The 33-bit base arrives as 3 high and 30 low bits in 90 kHz units and becomes 27 MHz ticks:
  // high 1, low 0 and extension 5 give 1073741824 * 300 + 5 = 322122547205.
  StartScr = ((uint64_t(P.dwStartScrHigh) << 30) + P.dwStartScrLow) * 300 + P.dwStartScrExt;
  Scr = StartScr;
  Configured = true;
  return true;
}

bool PsMultiplexer::createStream(EsDescriptor &Desc) {
  if (!Configured || StreamCount == MaxStreams)
    return fail(PSMUX_CORE_BAD_PARAMETER);
  StreamKind Kind;
  if (Desc.dwKind == ES_KIND_AUDIO && Desc.dwParserKind == 0)
    Kind = StreamKind::Audio;
  else if (Desc.dwKind == ES_KIND_VIDEO && Desc.dwParserKind == ES_PARSER_MPEG1_VIDEO)
    Kind = StreamKind::Mpeg1Video;
  else if (Desc.dwKind == ES_KIND_VIDEO && Desc.dwParserKind == ES_PARSER_MPEG2_VIDEO && !Mpeg1)
    Kind = StreamKind::Mpeg2Video;  // an MPEG-1 system stream cannot carry MPEG-2 video
  else
    return fail(PSMUX_CORE_BAD_PARAMETER);

  std::unique_ptr<Packetizer> P(new (std::nothrow) Packetizer);
  if (!P)
    return fail(PSMUX_CORE_NO_OBJECT);
  if (!P->init(Desc, Kind, Mpeg1, PackSize))
    return fail(PSMUX_CORE_BAD_PARAMETER);
  // The report lives inside the packetizer, which Streams keeps at one address, so the caller's
  // pointer holds until the core is deleted.
  Desc.pReport = P->report();
  Streams[StreamCount++] = std::move(P);

  // Every stream starts after the longest decoding delay, so that the first
  // access unit of each can be in its decoder before it is due.
  int64_t Lead = std::numeric_limits<int64_t>::min();
  for (uint32_t I = 0; I < StreamCount; ++I)
    Lead = std::max(Lead, int64_t(Streams[I]->decodingDelay()) - int64_t(Streams[I]->timeOffset()));
  // A new stream can raise Lead, so the earlier ones are restarted too. Delays of 100 and 300 with
  // offsets 0 and 50 give a Lead of 250 and starts 250 and 300 after StartScr, neither less than
  // its delay.
  for (uint32_t I = 0; I < StreamCount; ++I)
    Streams[I]->restartTimeBase(uint64_t(int64_t(StartScr) + Lead + int64_t(Streams[I]->timeOffset())));
  return true;
}

double PsMultiplexer::packetsPerSecond(const Packetizer &P) const {
  const double Rate = double(P.bitRate()) + (P.isVideo() ? 1600.0 : 0.0);
  return Rate / 8.0 / double(P.nominalPayload());
}

// Only the sum is rounded up to whole packs, not each stream's share: 12 and 500.1 packets a
// second need 513 packs, which at 2048 bytes is 8404992 bit/s.
uint32_t PsMultiplexer::minMuxRate() const {
  double Sum = 0;
  for (uint32_t I = 0; I < StreamCount; ++I)
    Sum += packetsPerSecond(*Streams[I]);
  return uint32_t(std::ceil(Sum) * double(PackSize) * 8.0);
}

bool PsMultiplexer::setMuxRate(uint32_t Rate) {
  const uint64_t R = (uint64_t(Rate) + 399) / 400 * 400;
  if (R == 0 || R / 400 > 0x3FFFFF || R < minMuxRate())
    return fail(PSMUX_CORE_BAD_PARAMETER);
  const uint64_t PackBits = uint64_t(PackSize) * 8;
  const uint64_t Duration = (PackBits * TicksPerSecond + R - 1) / R;  // ceil of one pack's time
  uint64_t Step = Mpeg1 ? (Duration + 299) / 300 * 300 : Duration;  // MPEG-1 SCRs count 90 kHz
  if (FixedStep) {
    if (Step > FixedStep)
      return fail(PSMUX_CORE_BAD_PARAMETER);
    Step = FixedStep;
  }
  for (uint32_t I = 0; I < StreamCount; ++I) {
    const uint64_t Needed = std::max<uint64_t>(1, uint64_t(std::ceil(packetsPerSecond(*Streams[I]))));
    // R is at least minMuxRate, so the quotient is at least 1. At 10080000 bit/s a 2048-byte pack
    // lasts 43886 ticks, and a stream needing 100 packets a second waits 6 of them, 263316 ticks,
    // between sends.
    Streams[I]->setSendInterval(Duration * (R / (PackBits * Needed)));
  }
  PackStep = Step;
  MuxRate = uint32_t(R);
  return true;
}

uint32_t PsMultiplexer::writePackHeader(uint8_t *Out) const {
  return Mpeg1 ? writeMpeg1PackHeader(Out, Scr, MuxRate / 400) : writeMpeg2PackHeader(Out, Scr, MuxRate / 400);
}

bool PsMultiplexer::systemHeader(const SystemHeaderParam &P, uint8_t *Out, uint32_t *Length) {
  StdBufferBound Entries[SYSTEM_HEADER_MAX_ENTRIES];
  uint32_t Count = 0;
  while (Count < SYSTEM_HEADER_MAX_ENTRIES && P.aEntries[Count].dwStreamId != 0) {
    const SystemHeaderEntry &E = P.aEntries[Count];
    if (E.dwStreamId < 0xB8 || E.dwStreamId > 0xFF || E.dwScale > 1 || E.dwSize > 0x1FFF)
      return fail(PSMUX_CORE_BAD_PARAMETER);
    Entries[Count++] = {E.dwStreamId, E.dwScale, E.dwSize};
  }
  const SystemHeaderFields F{P.dwRateBound, P.dwAudioBound, P.dwFixed, P.dwCsps,
                             P.dwAudioLock, P.dwVideoLock, P.dwVideoBound, P.dwPacketRateRestriction};
  *Length = writeSystemHeader(Out, F, Entries, Count);
  return true;
}

bool PsMultiplexer::packRawData(const uint8_t *Data, uint32_t Length, uint32_t TrailingZeros, uint8_t *Out) {
  const uint32_t Header = Mpeg1 ? Mpeg1PackHeaderSize : Mpeg2PackHeaderSize;
  if (uint64_t(Header) + Length + TrailingZeros > PackSize)
    return fail(PSMUX_CORE_BAD_PARAMETER);
  // With 2048-byte MPEG-2 packs and no trailing zeros, 2028 data bytes leave 6 for an empty
  // padding packet, while 2030 leave 4 and are refused.
  const uint32_t Left = PackSize - Header - Length - TrailingZeros;
  if (Left > 0 && Left < 6)
    return fail(PSMUX_CORE_BAD_PARAMETER);  // no padding packet is that small
  uint32_t Pos = writePackHeader(Out);
  std::memcpy(Out + Pos, Data, Length);
  Pos += Length;
  if (Left)
    writePaddingPacket(Out + Pos, Left, Mpeg1);
  std::memset(Out + Pos + Left, 0, TrailingZeros);
  Scr += PackStep;
  return true;
}

bool PsMultiplexer::takeIn() {
  uint32_t Error = 0;
  for (uint32_t I = 0; I < StreamCount; ++I)
    if (!Streams[I]->takeIn(Error))
      return fail(Error);
  return true;
}

int PsMultiplexer::chooseStream() const {
  // A stream that is finishing gets its last bytes out first.
  for (uint32_t I = 0; I < StreamCount; ++I)
    if (!Streams[I]->ended() && Streams[I]->mayFinish())
      return int(I);
  // Then the first stream whose turn has come.
  for (uint32_t I = 0; I < StreamCount; ++I) {
    const Packetizer &P = *Streams[I];
    if (!P.ended() && P.sendTimeReached(Scr) && P.hasPayload() && P.hasRoom())
      return int(I);
  }
  // Else the one whose decoder buffer would run dry soonest.
  int Best = -1;
  double BestPriority = 0;
  for (uint32_t I = 0; I < StreamCount; ++I) {
    const Packetizer &P = *Streams[I];
    if (P.ended() || !P.hasPayload() || !P.hasRoom())
      continue;
    // Bit rate over held bytes grows as the buffer empties: 192000 bit/s with 4000 bytes held
    // scores 48 and beats 1000000 with 50000 held, at 20.
    const double Priority =
        P.stdEmpty() ? std::numeric_limits<double>::max() : double(P.bitRate()) / double(P.stdHeld());
    if (Priority > BestPriority) {
      BestPriority = Priority;
      Best = int(I);
    }
  }
  return Best;
}

bool PsMultiplexer::writePack(int Stream, uint8_t *Out, MuxPackReport *Report) {
  const uint32_t Header = writePackHeader(Out);
  if (Stream < 0) {
    writePaddingPacket(Out + Header, PackSize - Header, Mpeg1);
    return true;
  }
  Packetizer &P = *Streams[uint32_t(Stream)];
  const uint32_t Space = PackSize - Header - P.trailingZeros();
  PesResult Pes;
  uint32_t Error = 0;
  if (!P.writePes(Out + Header, Space, Scr, Pes, Error))
    return fail(Error);
  uint32_t Pos = Header + Pes.Length;
  // The builders absorb small leftovers in the PES header, so what remains here is zero or enough
  // for a padding packet.
  const uint32_t Left = Space - Pes.Length - (Pes.EndsStream ? 4 : 0);
  if (Left > 0 && Left < 6)
    return fail(PSMUX_CORE_INTERNAL);
  if (Left)
    writePaddingPacket(Out + Pos, Left, Mpeg1);
  Pos += Left;
  if (Pes.EndsStream)
    Pos += writeProgramEndCode(Out + Pos);
  std::memset(Out + Pos, 0, P.trailingZeros());
  if (Report) {
    Report->dwStreamId = P.streamId();
    Report->dwFlaggedUnits = Pes.FlaggedUnits;
  }
  return true;
}

// True with *Length at zero means ended, starved, or a step without output, and Status tells them
// apart. A core with no streams reports ended at once. On failure Scr does not advance.
bool PsMultiplexer::pack(uint8_t *Out, uint32_t *Length, MuxPackReport *Report) {
  *Length = 0;
  if (Report)
    *Report = {};
  if (!takeIn())
    return false;
  bool AnyOpen = false;
  for (uint32_t I = 0; I < StreamCount; ++I)
    AnyOpen |= !Streams[I]->ended();
  if (!AnyOpen) {
    Status = PSMUX_STATUS_ENDED;
    return true;
  }
  uint32_t Error = 0;
  // Freeing buffer space for this Scr has to precede the choice, or hasRoom would still count
  // units already decoded.
  for (uint32_t I = 0; I < StreamCount; ++I)
    if (!Streams[I]->releaseDecoded(Scr, Error))
      return fail(Error);
  for (uint32_t I = 0; I < StreamCount; ++I)
    if (!Streams[I]->makeSendable(Scr, Error))
      return fail(Error);
  for (uint32_t I = 0; I < StreamCount; ++I) {
    // One open stream without data holds up the whole pack, and Scr stays put so that the call can
    // be repeated for the same slot once input arrives.
    if (!Streams[I]->ended() && !Streams[I]->hasData()) {
      Status = PSMUX_STATUS_STARVED;
      return true;
    }
  }
  Status = PSMUX_STATUS_MORE;
  const int Chosen = chooseStream();
  // With padding packs off, time still passes: Scr advances while *Length stays zero.
  if (Chosen >= 0 || PaddingPacks) {
    if (!writePack(Chosen, Out, Report))
      return false;
    *Length = PackSize;
  }
  Scr += PackStep;
  return true;
}

uint32_t PsMultiplexer::endCode(uint8_t *Out) { return writeProgramEndCode(Out); }
