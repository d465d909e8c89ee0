// What the explorer reads of a movie before an import: the packet header
// lengths, the byte rate of the first pack, the length estimate of a
// capsule, and which streams it takes (hand-made packs and packets).
#include "library_machine.h"

#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>

#include "lookup/qualtab/qualtab.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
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

namespace shelfview::test {
namespace {

uint32_t le(const Bytes &B, size_t At, int Size) {
  uint32_t V = 0;
  for (int I = Size - 1; I >= 0; --I)
    V = V << 8 | B[At + size_t(I)];
  return V;
}

class SceneIndexTest : public LibraryMachine {
protected:
  // A capsule of the model's default quality whose index header holds
  // recognisable figures; its header as the database keeps it.
  DWORD capsuleWithHeader(Bytes &Kept) {
    DWORD Tape = 0;
    EXPECT_EQ(KavoCreateTape(client(), &Tape, "Scenes", 1, "tests", 0, DWORD(QualtabGetDefaultTapeQuality())), 0u);
    TapeInfo *Open = nullptr;
    EXPECT_EQ(KavoOpenTape(client(), &Open, Tape, 1), 0u);
    if (!Open)
      return 0;
    Bytes Header(328, 0);
    std::memcpy(Header.data(), "SSix", 4);
    auto put = [&](size_t At, uint32_t V, int Size) {
      for (int I = 0; I < Size; ++I)
        Header[At + size_t(I)] = uint8_t(V >> (8 * I));
    };
    put(4, 328, 4);
    put(10, 16, 2);
    put(12, 7204, 2);
    put(32, 2026, 2);
    Header[34] = 12;
    Header[35] = 18;
    put(36, 45296, 4);
    Header[40] = 5;
    Header[41] = 7;
    Header[42] = 4;
    Header[43] = 9;
    put(44, 0xABCD, 4); // not carried: the header's value at 42 is 0
    put(48, 720, 2);
    put(50, 480, 2);
    put(52, 10080000, 4);
    put(56, 8000000, 4);
    put(60, 384000, 4);
    Header[64] = 1;
    Header[65] = 3;
    for (size_t I = 68; I < 328; ++I)
      Header[I] = uint8_t(I * 7);
    ULONGLONG Written = 0;
    EXPECT_EQ(KavoWriteMovieData(client(), Bytes(2048, 0x55).data(), 2048, 0, &Written, Open), 0u);
    EXPECT_EQ(KavoWriteIndexInfoData(client(), Header.data(), 328, 0, &Written, Open), 0u);
    EXPECT_EQ(KavoCloseTape(client(), Open), 0u);
    // The database stamps its own figures into the header on the close.
    Kept.assign(328, 0);
    Open = nullptr;
    EXPECT_EQ(KavoOpenTape(client(), &Open, Tape, 0), 0u);
    ULONGLONG Read = 0;
    EXPECT_EQ(KavoReadIndexInfoData(client(), Kept.data(), 328, 0, &Read, Open), 0u);
    EXPECT_EQ(KavoCloseTape(client(), Open), 0u);
    return Tape;
  }
  Bytes written(const std::string &Host) {
    std::ifstream In(Host, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  }
};

TEST_F(SceneIndexTest, TheHeaderIs324BytesMadeFromTheCapsuleHeader) {
  ASSERT_NE(QualtabGetMPEGType(QualtabGetDefaultTapeQuality()), 1) << "the default quality is MPEG-2";
  Bytes Capsule;
  const DWORD Tape = capsuleWithHeader(Capsule);
  ASSERT_NE(Tape, 0u);
  for (const bool Mpeg1 : {false, true}) {
    SCOPED_TRACE(Mpeg1 ? "MPEG-1" : "as recorded");
    const std::string Host = rootHostPath() + (Mpeg1 ? "/one.scx" : "/two.scx");
    TapeInfo *Open = nullptr;
    ASSERT_EQ(KavoOpenTape(client(), &Open, Tape, 0), 0u);
    // The index is read from its start wherever the capsule stands.
    ULONGLONG Moved = 0;
    Bytes Skip(100);
    KavoReadIndexInfoData(client(), Skip.data(), 100, 0, &Moved, Open);
    EXPECT_TRUE(Api->WriteSceneIndexHeader("Z:" + Host, Open, Mpeg1));
    KavoCloseTape(client(), Open);
    const Bytes H = written(Host);
    ASSERT_EQ(H.size(), 324u);
    EXPECT_EQ(std::string(H.begin(), H.begin() + 4), "SCix");
    EXPECT_EQ(le(H, 4, 4), 324u);
    EXPECT_EQ(le(H, 8, 2), 0u);
    EXPECT_EQ(le(H, 10, 2), 45u);
    EXPECT_EQ(le(H, 12, 2), 7204u);
    for (size_t At : {14, 16, 18, 20})
      EXPECT_EQ(le(H, At, 2), 0u) << At;
    EXPECT_EQ(le(H, 22, 4), 324u);
    EXPECT_EQ(le(H, 26, 4), 324u);
    EXPECT_EQ(le(H, 30, 2), 2026u);
    EXPECT_EQ(H[32], 12);
    EXPECT_EQ(H[33], 18);
    EXPECT_EQ(le(H, 34, 4), 45296u);
    EXPECT_EQ(H[38], Mpeg1 ? 2 : 5);
    EXPECT_EQ(H[39], Mpeg1 ? 2 : 7);
    EXPECT_EQ(H[40], Capsule[42]);
    EXPECT_EQ(H[41], 9);
    EXPECT_EQ(le(H, 42, 2), 0u);
    EXPECT_EQ(le(H, 44, 2), Mpeg1 ? 352u : 720u);
    EXPECT_EQ(le(H, 46, 2), Mpeg1 ? 240u : 480u);
    EXPECT_EQ(le(H, 48, 4), Mpeg1 ? 1411200u : le(Capsule, 52, 4));
    EXPECT_EQ(le(H, 52, 4), Mpeg1 ? 1151929u : 8000000u);
    EXPECT_EQ(le(H, 56, 4), Mpeg1 ? 224000u : 384000u);
    EXPECT_EQ(H[60], Mpeg1 ? 0 : 1);
    EXPECT_EQ(H[61], Mpeg1 ? 2 : 3);
    EXPECT_EQ(le(H, 62, 2), 0u);
    EXPECT_TRUE(std::equal(H.begin() + 64, H.end(), Capsule.begin() + 68));
    EXPECT_FALSE(std::filesystem::exists(Host + ".tmp"));
  }
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());

  // A folder that is not there: said, and nothing written.
  TapeInfo *Open = nullptr;
  ASSERT_EQ(KavoOpenTape(client(), &Open, Tape, 0), 0u);
  EXPECT_FALSE(Api->WriteSceneIndexHeader("Z:" + rootHostPath() + "/missing/three.scx", Open, false));
  KavoCloseTape(client(), Open);
  EXPECT_EQ(tavisk::kernel::takeShownMessageBoxes().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(rootHostPath() + "/missing"));
}

} // namespace
} // namespace shelfview::test
