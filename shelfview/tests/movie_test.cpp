// What the explorer reads of a movie before an import: the packet header
// lengths, the byte rate of the first pack, the length estimate of a
// capsule, and which streams it takes (hand-made packs and packets).
#include "library_machine.h"

#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <vector>

namespace shelfview::test {
namespace {

using Bytes = std::vector<uint8_t>;

// A pack header: MPEG-2 with MuxRate (50 bytes a second each), or MPEG-1.
Bytes pack(bool Mpeg2, uint32_t MuxRate = 15000) {
  if (!Mpeg2)
    return {0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x1B, 0x83};
  return {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, uint8_t(MuxRate >> 14),
          uint8_t(MuxRate >> 6), uint8_t((MuxRate << 2) | 3), 0xF8};
}

// A sequence header of Width x Height with aspect code Aspect.
Bytes sequenceHeader(unsigned Width, unsigned Height, unsigned Aspect) {
  return {0x00, 0x00, 0x01, 0xB3, uint8_t(Width >> 4), uint8_t(((Width & 0xF) << 4) | (Height >> 8)),
          uint8_t(Height), uint8_t((Aspect << 4) | 3), 0xFF, 0xFF, 0xE0, 0x18};
}

// A video packet around Payload: MPEG-2 with a time stamp, or MPEG-1 with
// stuffing, a buffer field and a time stamp. Length: the length field when
// it is to say something else.
Bytes videoPacket(bool Mpeg2, const Bytes &Payload, int Length = -1) {
  Bytes Header = Mpeg2 ? Bytes{0x81, 0x80, 0x05, 0x21, 0x00, 0x01, 0x00, 0x01}
                       : Bytes{0xFF, 0xFF, 0x60, 0x10, 0x21, 0x00, 0x01, 0x00, 0x01};
  const size_t Size = Length >= 0 ? size_t(Length) : Header.size() + Payload.size();
  Bytes P;
  P.reserve(6 + Header.size() + Payload.size());
  for (const uint8_t B : {uint8_t(0x00), uint8_t(0x00), uint8_t(0x01), uint8_t(0xE0), uint8_t(Size >> 8), uint8_t(Size)})
    P.push_back(B);
  for (const Bytes *Part : std::initializer_list<const Bytes *>{&Header, &Payload})
    for (const uint8_t B : *Part)
      P.push_back(B);
  return P;
}

Bytes operator+(Bytes A, const Bytes &B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

class MovieTest : public LibraryMachine {
protected:
  // CheckMovieFile of a file holding Data.
  bool check(const Bytes &Data) {
    const std::string Host = rootHostPath() + "/movie.mpg";
    std::ofstream(Host, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(Data.data()), std::streamsize(Data.size()));
    const std::string Path = "Z:" + Host;
    HANDLE File = CreateFile(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(File, INVALID_HANDLE_VALUE);
    const bool Taken = CTapeApi::CheckMovieFile(File);
    CloseHandle(File);
    return Taken;
  }
};

TEST_F(MovieTest, PacketHeaderLengths) {
  struct Case {
    const char *Label;
    Bytes Packet;
    int Length;
  };
  const Case Cases[] = {
      {"private stream 2", {0x00, 0x00, 0x01, 0xBF, 0x00, 0x02, 0xAA, 0xBB}, 6},
      {"no time stamp", {0x00, 0x00, 0x01, 0xE0, 0x00, 0x03, 0xFF, 0x0F, 0x00}, 8},
      {"buffer and a time stamp", videoPacket(false, {0x00}), 15},
      {"two time stamps", {0x00, 0x00, 0x01, 0xE0, 0x00, 0x0A, 0x31, 1, 1, 1, 1, 0x11, 1, 1, 1, 1}, 16},
      {"a flag byte that is none", {0x00, 0x00, 0x01, 0xE0, 0x00, 0x02, 0x80, 0x0F}, 0},
      {"a time stamp past the packet", {0x00, 0x00, 0x01, 0xE0, 0x00, 0x02, 0x21, 0x00}, 0},
      {"only stuffing", {0x00, 0x00, 0x01, 0xE0, 0x00, 0x02, 0xFF, 0xFF}, 0},
      {"longer than the bytes held", {0x00, 0x00, 0x01, 0xE0, 0x01, 0x00, 0x0F}, 0},
      {"fewer than six bytes", {0x00, 0x00, 0x01, 0xE0, 0x00}, 0},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(CTapeApi::MpegPacketHeaderLength(C.Packet.data(), C.Packet.size()), C.Length) << C.Label;
}

TEST_F(MovieTest, TheByteRateOfTheFirstPackAndTheLengthItGives) {
  Bytes Mpeg2 = pack(true, 15000);
  Mpeg2.resize(2048, 0xFF);
  Bytes Mpeg1 = pack(false);
  Mpeg1.resize(2048, 0xFF);
  Bytes Other = Mpeg2;
  Other[4] = 0x84; // top bits 10
  Bytes NoPack(2048, 0x00);
  EXPECT_EQ(CTapeApi::MpegByteRate(Mpeg2.data(), Mpeg2.size()), 750000);
  EXPECT_EQ(CTapeApi::MpegByteRate(Mpeg1.data(), Mpeg1.size()), 174300);
  EXPECT_EQ(CTapeApi::MpegByteRate(Other.data(), Other.size()), -1);
  EXPECT_EQ(CTapeApi::MpegByteRate(NoPack.data(), NoPack.size()), -1);
  EXPECT_EQ(CTapeApi::MpegByteRate(Mpeg2.data(), 12), -1);

  // 75,000,000 bytes at 750,000 a second are 100 s; a capsule with fewer
  // than 2048 bytes, or without a pack first, cannot tell.
  const DWORD Tape = makeTape("Rated", 1, 0, 1, std::string(Mpeg2.begin(), Mpeg2.end()));
  const DWORD Short = makeTape("Short", 1, 0, 1, std::string(Mpeg2.begin(), Mpeg2.begin() + 2000));
  const DWORD Unrated = makeTape("Unrated", 1, 0, 1, std::string(2048, 'x'));
  EXPECT_EQ(Api->EstimateLengthSeconds(Tape, 75000000) * 1000, 100000u);
  EXPECT_EQ(Api->EstimateLengthSeconds(Short, 75000000), 0u);
  EXPECT_EQ(Api->EstimateLengthSeconds(Unrated, 75000000), 0u);
  EXPECT_EQ(Api->EstimateLengthSeconds(9999, 75000000), 0u);
}

TEST_F(MovieTest, OnlyStreamsOfARecordedSizeAndShapeAreImported) {
  const Bytes Audio = {0x00, 0x00, 0x01, 0xC0, 0x00, 0x04, 0x0F, 0xFF, 0xFB, 0x90};
  struct Case {
    const char *Label;
    Bytes Data;
    bool Taken;
  };
  const Case Cases[] = {
      {"MPEG-2 720x480", pack(true) + Audio + videoPacket(true, sequenceHeader(720, 480, 2)), true},
      {"MPEG-2 720x576 after junk", Bytes(3000, 0x55) + pack(true) + videoPacket(true, sequenceHeader(720, 576, 3)),
       true},
      {"MPEG-1 352x240", pack(false) + videoPacket(false, sequenceHeader(352, 240, 12)), true},
      {"352x288 square pixels", pack(true) + videoPacket(true, sequenceHeader(352, 288, 1)), false},
      {"640x480", pack(true) + videoPacket(true, sequenceHeader(640, 480, 2)), false},
      {"no pack in the first 4096 bytes", Bytes(4096, 0x55) + pack(true) + videoPacket(true, sequenceHeader(720, 480, 2)),
       false},
      {"no sequence header", pack(true) + videoPacket(true, Bytes(64, 0x11)), false},
      {"empty", {}, false},
      // A packet that says it is longer than the file: the header past the
      // bytes held is not read.
      {"a packet longer than the file",
       pack(true) + videoPacket(true, Bytes{0x00, 0x00, 0x01, 0xB3, 0x2D}, 60000), false},
      {"a pack header cut short", {0x00, 0x00, 0x01, 0xBA}, false},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(check(C.Data), C.Taken) << C.Label;
}

} // namespace
} // namespace shelfview::test
