/*
 * Carries one elementary stream from channel input to PES packets while modelling the fill of its
 * decoder buffer. takeIn parses bytes into access units in Waiting, makeSendable moves them to
 * InBuffer when their decoding time comes near, writePes sends their bytes and charges them to
 * StdFree, and releaseDecoded gives that space back at decoding time. The bytes stay in the
 * channel's buffer until they are copied into a packet; the rings only describe them. Send marks
 * the position inside InBuffer, and the builders work on a copy of it, so a failed packet does not
 * move it.
 */
#include "codec/psmux/packetizer.h"

#include <algorithm>
#include <cstring>

#include "codec/psmux/pack_writer.h"

namespace psmux {

// Bytes of the PES header beyond the basic header that a packet of this kind
// always reserves, for the nominal payload.
static uint32_t kindExtra(StreamKind Kind, bool Mpeg1, bool StdEveryPacket) {
  // The audio figures are a 5-byte PTS plus the STD field, 2 bytes in MPEG-1 and 3 in MPEG-2; the
  // video ones leave time stamps out.
  if (Kind == StreamKind::Audio)
    return Mpeg1 ? 7 : (StdEveryPacket ? 8 : 5);
  if (Mpeg1)
    return StdEveryPacket ? 3 : 1;
  return StdEveryPacket ? 3 : 0;
}

bool Packetizer::init(const EsDescriptor &D, StreamKind K, bool Mpeg1Format, uint32_t PackSize) {
  Desc = D;
  Kind = K;
  Mpeg1 = Mpeg1Format;
  const bool Video = K != StreamKind::Audio;
  if (!D.pChannel || D.dwDecodingDelay == 0 || D.dwDecodingDelay > 27000000)
    return false;
  if ((D.dwBreakMask != 0 && D.dwBreakMask != ES_BREAK_BEFORE_HEADERS) ||
      (D.dwTrailingZeros != 0 && D.dwTrailingZeros != 20) || D.dwVcdPacket > 1)
    return false;
  if (Video ? (D.dwStreamId < 0xE0 || D.dwStreamId > 0xEF) : (D.dwStreamId < 0xC0 || D.dwStreamId > 0xDF))
    return false;
  if (D.dwScrambling > 3 || D.dwPriority > 1 || D.dwDataAlignment > 1 || D.dwCopyright > 1 ||
      D.dwOriginal > 1 || D.dwStdMode > 2 || D.dwStdScale > 1 || D.dwStdSize > 0x1FFF)
    return false;
  if (Video ? (D.dwRateOrPeriod == 0 || D.dwVideoBitRate == 0) : D.dwRateOrPeriod == 0)
    return false;

  const int64_t Header = Mpeg1 ? Mpeg1PackHeaderSize : Mpeg2PackHeaderSize;
  const int64_t Pes = Mpeg1 ? 6 : 9;
  // Signed arithmetic lets a pack that is too small show up as N <= 0. A 2048-byte MPEG-2 pack
  // without trailing zeros, and with the STD field not in every packet, leaves 2048 - 14 - 9 - 5 =
  // 2020 bytes for audio and 2025 for video.
  const int64_t N = int64_t(PackSize) - Header - D.dwTrailingZeros - Pes - kindExtra(K, Mpeg1, D.dwStdMode == 2);
  if (N <= 0)
    return false;
  Payload = uint32_t(N);

  // The decoder buffer: the STD size less what the pack layer needs of it for video.
  const int64_t Unit = D.dwStdScale ? 1024 : 128;
  int64_t Reserve = 0;
  if (K == StreamKind::Mpeg2Video)
    Reserve = 8192 - int64_t(PackSize);
  else if (K == StreamKind::Mpeg1Video)
    Reserve = 6144 - int64_t(PackSize);
  // For MPEG-2 video with 2048-byte packs, a size of 232 in 1024-byte units gives 237568 - 6144 =
  // 231424 bytes.
  StdCapacity = StdFree = int64_t(D.dwStdSize) * Unit - Reserve;
  if (StdCapacity <= 0)
    return false;
  Desc.pReport = &Report;
  return true;
}

void Packetizer::restartTimeBase(uint64_t StartTicks) {
  if (isVideo())
    Video.restart(StartTicks, Desc.dwRateOrPeriod);
  else
    Audio.restart(StartTicks);
}

void Packetizer::markLast() {
  if (!Waiting.empty()) {
    Waiting.back().Last = 1;
    return;
  }
  if (Send.Index < InBuffer.size())
    InBuffer.back().Last = 1;
}

bool Packetizer::takeIn(uint32_t &Error) {
  EsChannel &Ch = *Desc.pChannel;
  if (InputEnded)
    return true;
  const uint32_t New = std::min(Ch.dwPending, Ch.dwBytes);
  // Positions are kept absolute and turned into buffer offsets here. With 5000 bytes sent, 1000 of
  // them counted in dwBytesSent, pBuffer[0] is byte 4000, and new data after 7000 taken bytes
  // starts at offset 3000.
  const uint64_t FrontAbs = SentAbs - Report.dwBytesSent;  // what pBuffer[0] holds
  const uint32_t FlagsLeft = Ch.dwFlagCount > Report.dwFlagsTakenIn ? Ch.dwFlagCount - Report.dwFlagsTakenIn : 0;
  const uint8_t *Flags = Ch.pFlags ? Ch.pFlags + Report.dwFlagsTakenIn : nullptr;
  const bool End = Ch.dwEnd != 0;
  if (New == 0 && !End)
    return true;

  TakeInResult R{};
  if (isVideo()) {
    TakeInBytes In{Ch.pParserBuffer + (TakenAbs - FrontAbs), New, Flags, FlagsLeft, End};
    R = Video.takeIn(In, Waiting);
  } else {
    // The audio parser sees its unframed tail again along with the new bytes, unlike the video
    // parser: 100 left over and 500 new make 600.
    const uint32_t Unframed = uint32_t(TakenAbs + New - UnframedAbs);
    TakeInBytes In{Ch.pParserBuffer + (UnframedAbs - FrontAbs), Unframed, nullptr, 0, End};
    uint32_t Framed = 0;
    R = Audio.takeIn(In, Waiting, Framed);
    UnframedAbs += Framed;
  }
  if (!R.Ok) {
    Error = PSMUX_CORE_TAKE_IN_FAILED;
    return false;
  }
  TakenAbs += New;
  Ch.dwPending -= New;
  Report.dwBytesTakenIn += New;
  Report.dwFlagsTakenIn += R.FlagsUsed;
  if (End) {
    markLast();
    InputEnded = true;
  }
  return true;
}

bool Packetizer::releaseDecoded(uint64_t Scr, uint32_t &Error) {
  while (!InBuffer.empty() && InBuffer.front().Dts <= Scr) {
    // A unit decoded before all of it arrived is an underflow of the model.
    if (Send.Index == 0 || StdFree + InBuffer.front().Size > StdCapacity) {
      Error = PSMUX_CORE_RELEASE_FAILED;
      return false;
    }
    StdFree += InBuffer.front().Size;
    InBuffer.popFront();
    // Send.Index counts from the ring's front, so each pop shifts it by one.
    --Send.Index;
  }
  return true;
}

bool Packetizer::makeSendable(uint64_t Scr, uint32_t &Error) {
  if (Ended)
    return true;
  // With a delay of 27000000, a unit due at 30000000 becomes sendable at Scr 3000000; sending it
  // earlier would keep it in the decoder buffer longer than the delay.
  while (!Waiting.empty() && Waiting.front().Dts <= Scr + Desc.dwDecodingDelay) {
    if (!InBuffer.push(Waiting.front())) {
      Error = PSMUX_CORE_INTERNAL;
      return false;
    }
    Sendable += Waiting.front().Size;
    Waiting.popFront();
  }
  return true;
}

bool Packetizer::hasData() const {
  // Once no more units can follow, a rest shorter than a payload counts as data. Before that,
  // units in Waiting count too, since they only await their time.
  if (lastSendable())
    return Sendable > 0;
  return !Waiting.empty() || Sendable >= Payload;
}

void Packetizer::takeUnits(Cursor &C, uint32_t Room, Take &T) const {
  // With Room 2000, a unit with 500 bytes left and then units of 800 and 3000, the packet takes
  // 500 + 800 + 700 and the cursor stops 700 bytes into the third. Only the first stamped unit to
  // begin here gives the packet its times.
  while (Room > 0 && C.Index < InBuffer.size()) {
    const AccessUnit &Au = InBuffer[C.Index];
    if (C.Offset == 0) {
      // A unit of a type in the break mask must open a packet; when it is already first, there is
      // nothing to break.
      if (T.Bytes > 0 && (Au.Type & Desc.dwBreakMask))
        break;
      if (carriesTimeStamps(Au)) {
        if (!T.HasStamps) {
          T.HasStamps = true;
          T.Pts = Au.Pts;
          T.Dts = Au.Dts;
        }
        if (Au.Flag)
          ++T.Flagged;
      }
    }
    const uint32_t N = std::min(Au.Size - C.Offset, Room);
    T.Bytes += N;
    Room -= N;
    C.Offset += N;
    if (C.Offset == Au.Size) {
      ++C.Index;
      C.Offset = 0;
      if (Au.Last) {
        T.LastEnded = true;
        break;
      }
    }
  }
}

// Spare header bytes carry more of the access unit in progress: all of its
// rest when that fits, else as much as fits. Only a unit that has already
// begun is continued, and never the stream's last one.
uint32_t Packetizer::continueUnit(Cursor &C, uint32_t Limit, bool EvenOnly, Take &T) const {
  if (C.Index >= InBuffer.size() || C.Offset == 0)
    return 0;
  const AccessUnit &Au = InBuffer[C.Index];
  if (Au.Last)
    return 0;
  const uint32_t Rest = Au.Size - C.Offset;
  const uint32_t N = Rest > Limit ? Limit : (EvenOnly ? Rest & ~1u : Rest);
  T.Bytes += N;
  C.Offset += N;
  if (C.Offset == Au.Size) {
    ++C.Index;
    C.Offset = 0;
  }
  return N;
}

static uint8_t *putStampFields(uint8_t *Q, uint32_t StampBytes, uint64_t Pts, uint64_t Dts) {
  if (StampBytes == 5) {
    writeTimeStamp(Q, 0x2, Pts);
    return Q + 5;
  }
  if (StampBytes == 10) {
    writeTimeStamp(Q, 0x3, Pts);
    writeTimeStamp(Q + 5, 0x1, Dts);
    return Q + 10;
  }
  return Q;
}

uint32_t Packetizer::buildMpeg2(uint8_t *Out, uint32_t Space, bool SendStd, Cursor &C, Take &T) const {
  const uint32_t Std = SendStd ? 3 : 0;
  // The 19 bytes are the fixed 9 plus 10 for both stamps, reserved before it is known which are
  // needed; continueUnit can then give unused stamp bytes to the payload. Space 2034 without the
  // STD field leaves 2015, and a lone PTS frees 5 more, reaching 2020.
  const uint32_t Room = Space - 19 - Std;
  takeUnits(C, Room, T);
  uint32_t Left = Room - T.Bytes;
  const uint32_t Stamps = T.HasStamps ? (T.Pts == T.Dts ? 5 : 10) : 0;
  uint32_t Unused = 10 - Stamps;
  if (Left == 0 && !T.LastEnded)
    Unused -= continueUnit(C, Unused, false, T);
  uint32_t HeaderData = Unused + Std + Stamps;
  if (Left >= 1 && Left <= 7)
    HeaderData += Left;  // too little for a padding packet: stuff the header

  Out[0] = 0x00;
  Out[1] = 0x00;
  Out[2] = 0x01;
  Out[3] = uint8_t(Desc.dwStreamId);
  putBe16(Out + 4, 3 + HeaderData + T.Bytes);
  Out[6] = uint8_t(0x80 | (Desc.dwScrambling << 4) | (Desc.dwPriority << 3) | (Desc.dwDataAlignment << 2) |
                   (Desc.dwCopyright << 1) | Desc.dwOriginal);
  Out[7] = uint8_t((Stamps == 5 ? 0x80 : Stamps == 10 ? 0xC0 : 0x00) | (Std ? 0x01 : 0x00));
  Out[8] = uint8_t(HeaderData);
  uint8_t *Q = putStampFields(Out + 9, Stamps, T.Pts, T.Dts);
  if (Std) {
    Q[0] = 0x1E;  // only P-STD_buffer_flag; reserved bits set
    Q[1] = uint8_t(0x40 | (Desc.dwStdScale << 5) | (Desc.dwStdSize >> 8));
    Q[2] = uint8_t(Desc.dwStdSize);
    Q += 3;
  }
  const uint32_t Stuffing = HeaderData - Stamps - Std;
  std::memset(Q, 0xFF, Stuffing);
  Q += Stuffing;
  std::memcpy(Q, Desc.pChannel->pBuffer + Report.dwBytesSent, T.Bytes);
  return 9 + HeaderData + T.Bytes;
}

// Eight or more bytes go to a padding packet, less an odd one that stays in the header: 7 stays 7,
// 8 becomes 0, 9 becomes 1.
static uint32_t reduceStuffing(uint32_t U) { return U > 7 ? U % 2 : U; }

uint32_t Packetizer::buildMpeg1(uint8_t *Out, uint32_t Space, bool SendStd, Cursor &C, Take &T,
                                bool &EndsStream) const {
  const uint32_t Reserved = isVideo() ? 12 : 7;
  const uint32_t Room = Space - 6 - Reserved;
  takeUnits(C, Room, T);
  const uint32_t Left = Room - T.Bytes;
  uint32_t Stamps = T.HasStamps ? (T.Pts == T.Dts ? 5 : 10) : 1;
  uint32_t Std = SendStd ? 2 : 0;
  uint32_t H = 0;
  EndsStream = false;
  if (T.LastEnded && Desc.dwVcdPacket) {
    // The packet leaves 4 bytes for the program end code.
    EndsStream = true;
    if (Left > 3) {
      H = reduceStuffing(Reserved - Stamps - Std + Left - 4) + Stamps + Std;
    } else {
      // The end code's 4 bytes must come partly out of the header here, so stamps and STD field
      // give way: Left 3 with 12 reserved makes H 11.
      Stamps = 1;
      Std = 0;
      H = Left + Reserved - 4;
    }
  } else if (isVideo() && !T.LastEnded && Left == 0) {
    // With a lone PTS and no STD field, Needed is 6 and Spare 6; if the unit fills all of Spare, H
    // is 6, one stuffing byte and the PTS.
    const uint32_t Needed = (Stamps + Std + 1) & ~1u;
    const uint32_t Spare = Reserved - Needed;
    H = Needed + Spare - continueUnit(C, Spare, true, T);
  } else {
    H = reduceStuffing(Reserved - Stamps - Std + Left) + Stamps + Std;
  }

  Out[0] = 0x00;
  Out[1] = 0x00;
  Out[2] = 0x01;
  Out[3] = uint8_t(Desc.dwStreamId);
  putBe16(Out + 4, H + T.Bytes);
  uint8_t *Q = Out + 6;
  // MPEG-1 puts stuffing ahead of the STD and stamp fields, the reverse of buildMpeg2.
  const uint32_t Stuffing = H - Stamps - Std;
  std::memset(Q, 0xFF, Stuffing);
  Q += Stuffing;
  if (Std) {
    Q[0] = uint8_t(0x40 | (Desc.dwStdScale << 5) | (Desc.dwStdSize >> 8));
    Q[1] = uint8_t(Desc.dwStdSize);
    Q += 2;
  }
  if (Stamps == 1)
    *Q++ = 0x0F;
  else
    Q = putStampFields(Q, Stamps, T.Pts, T.Dts);
  std::memcpy(Q, Desc.pChannel->pBuffer + Report.dwBytesSent, T.Bytes);
  return 6 + H + T.Bytes;
}

bool Packetizer::writePes(uint8_t *Out, uint32_t Space, uint64_t Scr, PesResult &Result, uint32_t &Error) {
  const bool SendStd = Desc.dwStdMode == 2 || (Desc.dwStdMode == 1 && !HasSent);
  Cursor C = Send;
  Take T;
  bool EndsStream = false;
  // Every sendable byte was parsed from the channel and stays there until
  // reported sent; a stream object that broke that would make us read stale memory.
  if (uint64_t(Report.dwBytesSent) + Sendable > Desc.pChannel->dwBytes) {
    Error = PSMUX_CORE_INTERNAL;
    return false;
  }
  const uint32_t Length = Mpeg1 ? buildMpeg1(Out, Space, SendStd, C, T, EndsStream) : buildMpeg2(Out, Space, SendStd, C, T);
  // Out has been written by now, but the counters and Send move only past this check.
  if (int64_t(T.Bytes) > StdFree) {
    Error = PSMUX_CORE_RELEASE_FAILED;
    return false;
  }
  StdFree -= T.Bytes;
  Report.dwBytesSent += T.Bytes;
  SentAbs += T.Bytes;
  Sendable -= T.Bytes;
  Send = C;
  HasSent = true;
  LastPacketScr = Scr;
  if (lastSendable() && Sendable == 0)
    Ended = true;
  Result.Length = Length;
  Result.FlaggedUnits = T.Flagged;
  Result.EndsStream = EndsStream;
  return true;
}

} // namespace psmux
