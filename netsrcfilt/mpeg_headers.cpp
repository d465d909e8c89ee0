/*
 * Reads and writes the bit fields of MPEG pack and sequence headers, and maps presented positions
 * to stored ones. scanStreamHeaders steps through the stream with a caller's read function and
 * lets findSequenceHeader walk each pack; streamParams can then decode the bytes it copied. The
 * length and clock calculations both rest on muxRate. Only SectorScaling keeps state between
 * calls.
 */
#include "netsrcfilt/mpeg_headers.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace netsrc {

namespace {

bool startsWithCode(std::span<const uint8_t> Bytes, size_t At, uint8_t Code) {
  return At + 4 <= Bytes.size() && Bytes[At] == 0 && Bytes[At + 1] == 0 && Bytes[At + 2] == 1 &&
         Bytes[At + 3] == Code;
}

// Six bytes are required because lengthField reads the fifth and sixth without a check of its own.
bool startsPacket(std::span<const uint8_t> Bytes, size_t At) {
  return At + 6 <= Bytes.size() && Bytes[At] == 0 && Bytes[At + 1] == 0 && Bytes[At + 2] == 1;
}

size_t lengthField(std::span<const uint8_t> Bytes, size_t At) { return size_t(Bytes[At + 4]) << 8 | Bytes[At + 5]; }

} // namespace

bool isMpeg2PackHeader(const PackHeader &Header) {
  return startsWithCode(Header, 0, 0xBA) && (Header[4] & 0xC4) == 0x44;
}

// The rate has 22 bits and counts units of 50 bytes a second. In an MPEG-2 header, bytes 10 to 12
// of 00 01 07 give 64 + 1, or 65.
uint32_t muxRate(const PackHeader &H) {
  if (isMpeg2PackHeader(H))
    return uint32_t(H[10]) << 14 | uint32_t(H[11]) << 6 | H[12] >> 2;
  return uint32_t(H[9] & 0x7F) << 15 | uint32_t(H[10]) << 7 | H[11] >> 1;
}

// 13 hours are 46800 seconds, and 46800 times 50 bytes is 2340000. A rate of 10000 gives
// 23400000000 bytes, which needs the 64-bit product.
int64_t assumedLength(const PackHeader &Header) { return int64_t(muxRate(Header)) * 2340000; }

// A 720 x 480 picture has 2D 01 E0 as its first three bytes: 0x2D << 4 is 720 and 0x1E0 is 480.
StreamParams streamParams(const SequenceCopy &C) {
  StreamParams P;
  P.Width = uint16_t(C[0] << 4 | C[1] >> 4);
  P.Height = uint16_t((C[1] & 0x0F) << 8 | C[2]);
  P.Aspect = C[3] >> 4;
  P.FrameRate = C[3] & 0x0F;
  P.BitRate = uint32_t(C[4]) << 10 | uint32_t(C[5]) << 2 | C[6] >> 6;
  P.Progressive = (C[77] >> 3) & 1;
  return P;
}

SequenceCopy defaultSequenceCopy() {
  const StreamParams P;
  SequenceCopy C{};
  C[0] = uint8_t(P.Width >> 4);
  C[1] = uint8_t((P.Width & 0x0F) << 4 | P.Height >> 8);
  C[2] = uint8_t(P.Height);
  C[3] = uint8_t(P.Aspect << 4 | P.FrameRate);
  C[4] = uint8_t(P.BitRate >> 10);
  C[5] = uint8_t(P.BitRate >> 2);
  C[6] = uint8_t((P.BitRate & 3) << 6);
  return C;
}

bool findSequenceHeader(std::span<const uint8_t> Pack, PackKind Kind, SequenceCopy *Copy) {
  if (!startsWithCode(Pack, 0, 0xBA))
    return false;
  size_t At = 12;
  if (Kind == PackKind::Mpeg2) {
    if (Pack.size() < 14)
      return false;
    // The low three bits of byte 13 count stuffing bytes: 0xFB means 3, so the walk starts at 17.
    At = 14 + (Pack[13] & 7);
  }
  if (startsWithCode(Pack, At, 0xBB) && At + 6 <= Pack.size())
    At += 6 + lengthField(Pack, At);
  bool Found = false;
  while (startsPacket(Pack, At)) {
    const uint8_t Stream = Pack[At + 3];
    const size_t End = std::min(Pack.size(), At + 6 + lengthField(Pack, At));
    if (Stream >= 0xE0 && Stream <= 0xEF) {
      if (Kind == PackKind::Mpeg2) {
        if (At + 9 <= Pack.size()) {
          // Byte 8 gives the length of the optional header fields; only a sequence header at the
          // very start of the payload counts.
          const size_t Payload = At + 9 + Pack[At + 8];
          if (startsWithCode(Pack, Payload, 0xB3) && Payload + 4 + SequenceCopyBytes <= Pack.size()) {
            std::memcpy(Copy->data(), &Pack[Payload + 4], SequenceCopyBytes);
            return true;
          }
        }
      } else {
        // MPEG-1 packet headers vary in length; the last header of the
        // packet is the one its pictures follow.
        for (size_t I = At + 6; I + 4 <= End; ++I) {
          if (startsWithCode(Pack, I, 0xB3) && I + 4 + SequenceCopyBytes <= Pack.size()) {
            std::memcpy(Copy->data(), &Pack[I + 4], SequenceCopyBytes);
            Found = true;
          }
        }
      }
    }
    // Each step moves at least six bytes, so the walk ends even on zero lengths, and a length past
    // the pack fails the next startsPacket test.
    At += 6 + lengthField(Pack, At);
  }
  return Found;
}

bool scanStreamHeaders(const ReadAt &Read, PackHeader *First, SequenceCopy *Copy) {
  // How far the scan looks: 500 packs or sectors, about a second of video.
  constexpr int ScanUnits = 500;
  if (Read(0, First->data(), First->size()) != First->size())
    return false;
  const PackKind Kind = kindOf(*First);
  const size_t Unit = Kind == PackKind::Mpeg1 ? Mpeg1SectorBytes : Mpeg2PackBytes;
  std::vector<uint8_t> Pack(Unit);
  for (int I = 0; I < ScanUnits; ++I) {
    // A short last unit is still searched; the walk stays inside what came.
    const size_t Got = Read(int64_t(I) * int64_t(Unit), Pack.data(), Unit);
    if (Got == 0)
      return false;
    const std::span<const uint8_t> Bytes(Pack.data(), Got);
    if (findSequenceHeader(Bytes, Kind, Copy))
      return true;
    if (Kind != PackKind::Mpeg1)
      continue;
    // An MPEG-1 system stream's packs need not be sectors (a multiplexer's
    // are 2048 bytes): the packs that begin inside the sector are searched
    // too, each as far as the sector reaches.
    for (size_t At = 1; At + 4 <= Got; ++At)
      if (startsWithCode(Bytes, At, 0xBA) && findSequenceHeader(Bytes.subspan(At), Kind, Copy))
        return true;
  }
  return false;
}

PackClock clockForPosition(const PackHeader &H, int64_t Position) {
  const uint64_t Base = uint64_t(H[4] & 0x38) << 27 | uint64_t(H[4] & 0x03) << 28 | uint64_t(H[5]) << 20 |
                        uint64_t(H[6] & 0xF8) << 12 | uint64_t(H[6] & 0x03) << 13 | uint64_t(H[7]) << 5 |
                        uint64_t(H[8]) >> 3;
  const uint64_t Extension = uint64_t(H[8] & 0x03) << 7 | uint64_t(H[9]) >> 1;
  const uint64_t Mux = muxRate(H);
  // A byte lasts 27000000 / 50 / Mux ticks: position 1000000 at rate 10000 adds 54000000, or 2
  // seconds.
  uint64_t Clock = Base * 300 + Extension;
  if (Mux != 0 && Position > 0)
    Clock += uint64_t(Position) * 540000 / Mux;
  const uint64_t NewBase = (Clock / 300) & ((uint64_t(1) << 33) - 1);
  const uint64_t NewExtension = Clock % 300;
  PackClock Out;
  Out.Clock27 = Clock;
  Out.Bytes[0] = uint8_t(0x44 | (NewBase >> 30 & 7) << 3 | (NewBase >> 28 & 3));
  Out.Bytes[1] = uint8_t(NewBase >> 20);
  Out.Bytes[2] = uint8_t((NewBase >> 15 & 0x1F) << 3 | 0x04 | (NewBase >> 13 & 3));
  Out.Bytes[3] = uint8_t(NewBase >> 5);
  Out.Bytes[4] = uint8_t((NewBase & 0x1F) << 3 | 0x04 | (NewExtension >> 7 & 3));
  Out.Bytes[5] = uint8_t((NewExtension & 0x7F) << 1 | 1);
  return Out;
}

int64_t SectorScaling::map(int64_t P) {
  // A request 32768 past the last one continues in the stored bytes without a jump; others start
  // at a whole sector. With 2352 bytes shown for 2324 stored, 235200 gives 232400 and then 267968
  // gives 265168, where division would give 262612.
  if (LastAsked <= INT64_MAX - 32768 && P == LastAsked + 32768)
    Stored += 32768;
  else
    Stored = P / int64_t(Mpeg1PresentedSector) * int64_t(Mpeg1SectorBytes);
  LastAsked = P;
  return Stored;
}

} // namespace netsrc
