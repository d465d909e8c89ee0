// The MPEG helpers against bytes written by hand from the MPEG system
// syntax: pack kinds, mux rates, clocks, the sequence-header search and the
// sector mapping of MPEG-1 files.
#include "netsrcfilt/mpeg_headers.h"

#include <gtest/gtest.h>

#include <vector>

namespace netsrc {
namespace {

// SCR 0, mux rate 10,000 (4,000,000 bit/s), no stuffing.
const PackHeader Mpeg2Rate10000 = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x00, 0x9C, 0x43, 0xF8};
// Clock 0, mux rate 3528 (the compact-disc rate).
const PackHeader Mpeg1Rate3528 = {0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x1B, 0x91, 0, 0};

// For MPEG-2 the mux rate is the top 22 bits of bytes 10 to 12: 0x009C43 >> 2 = 10,000. The last
// case is read the MPEG-1 way from bytes 9 to 11, although its start code is wrong: 0x01009C >> 1
// = 0x804E.
TEST(MpegHeaders, KindAndMuxRateOfFirstPackHeaders) {
  struct Case {
    const char *What;
    PackHeader Header;
    bool Mpeg2;
    uint32_t Mux;
  } Cases[] = {
      {"MPEG-2 at 4,000,000 bit/s", Mpeg2Rate10000, true, 10000},
      {"MPEG-1 at the compact-disc rate", Mpeg1Rate3528, false, 3528},
      {"MPEG-2 marker bits wrong", {0x00, 0x00, 0x01, 0xBA, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, 0},
      {"no pack start code", {0x00, 0x00, 0x01, 0xBB, 0x44, 0, 4, 0, 4, 1, 0, 0x9C, 0x43, 0xF8}, false, 0x804E},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    EXPECT_EQ(isMpeg2PackHeader(C.Header), C.Mpeg2);
    EXPECT_EQ(muxRate(C.Header), C.Mux);
  }
  // 10,000 * 50 bytes a second * 46,800 seconds.
  EXPECT_EQ(assumedLength(Mpeg2Rate10000), 23400000000);
}

// 2048 bytes at 500,000 a second are 110,592 ticks of 27 MHz: base 368, extension 192. The low
// five bits of the base, a marker and the top two bits of the extension make 0x85; the other seven
// bits and a marker make 0x81.
TEST(MpegHeaders, ClockForPositionAdvancesAtTheMuxRate) {
  struct Case {
    int64_t Position;
    std::array<uint8_t, 6> Bytes;
    uint64_t Clock27;
  } Cases[] = {
      {0, {0x44, 0x00, 0x04, 0x00, 0x04, 0x01}, 0},
      {2048, {0x44, 0x00, 0x04, 0x0B, 0x85, 0x81}, 110592},
      // One second: 500,000 bytes; base 90,000 = 0x15F90.
      {500000, {0x44, 0x00, 0x16, 0xFC, 0x84, 0x01}, 27000000},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Position);
    const PackClock Clock = clockForPosition(Mpeg2Rate10000, C.Position);
    EXPECT_EQ(Clock.Bytes, C.Bytes);
    EXPECT_EQ(Clock.Clock27, C.Clock27);
  }
  // The first header's own clock is the start: base 1 and extension 1 add
  // 301 ticks of 27 MHz.
  PackHeader Later = Mpeg2Rate10000;
  // Byte 8 holds the low five bits of the base above a marker, 0x0C >> 3 = 1; byte 9 holds the low
  // seven of the extension, 0x03 >> 1 = 1.
  Later[8] = 0x0C;
  Later[9] = 0x03;
  EXPECT_EQ(clockForPosition(Later, 2048).Clock27, 110592u + 301);
}

TEST(MpegHeaders, StreamParamsFromTheSequenceHeaderCopy) {
  SequenceCopy Copy{};
  // 352 x 288, aspect 3, frame rate 3, bit-rate value 0x1A5E1, progressive.
  const uint8_t Head[8] = {0x16, 0x01, 0x20, 0x33, 0x69, 0x78, 0x60, 0x00};
  // The copy begins after the start code: 0x160 and 0x120 are width and height in twelve bits
  // each, 0x33 is aspect and frame rate, and 0x697860 >> 6 = 0x1A5E1 is the bit rate.
  std::copy(std::begin(Head), std::end(Head), Copy.begin());
  // Bit 3 of this byte is the progressive flag of the sequence extension; 0x8A has it set.
  Copy[77] = 0x8A;
  const StreamParams P = streamParams(Copy);
  EXPECT_EQ(P.Width, 352);
  EXPECT_EQ(P.Height, 288);
  EXPECT_EQ(P.Aspect, 3);
  EXPECT_EQ(P.FrameRate, 3);
  EXPECT_EQ(P.BitRate, 0x1A5E1u);
  EXPECT_EQ(P.Progressive, 1);

  const StreamParams D = streamParams(defaultSequenceCopy());
  EXPECT_EQ(D.Width, 720);
  EXPECT_EQ(D.Height, 480);
  EXPECT_EQ(D.Aspect, 2);
  EXPECT_EQ(D.FrameRate, 4);
  EXPECT_EQ(D.BitRate, 9175u);
  EXPECT_EQ(D.Progressive, 0);
}

// Packs for the sequence-header search, laid out by hand.
class PackBuilder {
  PackKind Kind;
  // Where the next put writes and the next packet starts. After packet() it may lie past the end
  // of Bytes.
  size_t At = 0;

public:
  explicit PackBuilder(PackKind Kind) : Kind(Kind), Bytes(Kind == PackKind::Mpeg2 ? 2048 : 2324, 0) {
    const uint8_t Mpeg2[14] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0, 4, 0, 4, 1, 0x01, 0x38, 0x83, 0xFA};
    const uint8_t Mpeg1[12] = {0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x1B, 0x91};
    if (Kind == PackKind::Mpeg2) {
      put(Mpeg2, 14);
      At += 2; // two stuffing bytes (low bits of byte 13)
    } else {
      put(Mpeg1, 12);
    }
  }
  // The length field says 6, the bytes that follow it, so the header takes 12 in all.
  PackBuilder &systemHeader() {
    const uint8_t H[12] = {0x00, 0x00, 0x01, 0xBB, 0x00, 0x06, 0x80, 0x1B, 0x91, 0x01, 0xE1, 0xFF};
    put(H, sizeof H);
    return *this;
  }
  // A packet of the stream with Length bytes after its length field; the
  // MPEG-2 header has HeaderData bytes of optional fields. Returns the
  // offset of its payload.
  size_t packet(uint8_t Stream, size_t Length, size_t HeaderData = 5) {
    // Length counts from after the six-byte prefix, so it must cover the three extra MPEG-2 header
    // bytes and HeaderData too. A first MPEG-2 packet of Length 900 starts at 16, has its payload
    // at 16 + 9 + 5 = 30 and leaves At at 922.
    const size_t Start = At;
    put({0x00, 0x00, 0x01, Stream, uint8_t(Length >> 8), uint8_t(Length)});
    if (Kind == PackKind::Mpeg2)
      put({0x80, 0x80, uint8_t(HeaderData)});
    At += Kind == PackKind::Mpeg2 ? HeaderData : 0;
    const size_t Payload = At;
    At = Start + 6 + Length;
    return Payload;
  }
  // Plants a header in a packet already laid out and restores At, so the next packet still follows
  // the last one. FirstByte becomes byte 0 of the copy and tells which header was found.
  void sequenceHeaderAt(size_t Offset, uint8_t FirstByte) {
    const size_t Keep = At;
    At = Offset;
    put({0x00, 0x00, 0x01, 0xB3, FirstByte});
    At = Keep;
  }
  std::span<const uint8_t> span() const { return Bytes; }
  std::vector<uint8_t> Bytes;

private:
  void put(std::initializer_list<uint8_t> B) { put(B.begin(), B.size()); }
  void put(const uint8_t *B, size_t N) {
    std::copy(B, B + N, Bytes.begin() + At);
    At += N;
  }
};

TEST(MpegHeaders, SequenceHeaderSearch) {
  struct Case {
    const char *What;
    std::function<PackBuilder()> Make;
    bool Found;
    uint8_t FirstByte; // byte 0 of the copy when found
  } Cases[] = {
      {"MPEG-2: audio first, then video with a header: the video's",
       [] {
         // The system header ends at 28 and the audio packet at 234, so the search has to step
         // over both to reach the video packet.
         PackBuilder P(PackKind::Mpeg2);
         P.systemHeader();
         P.packet(0xC0, 200);
         P.sequenceHeaderAt(P.packet(0xE0, 1700), 0x2D);
         return P;
       },
       true, 0x2D},
      {"MPEG-2: two video packets with headers: the first wins",
       [] {
         PackBuilder P(PackKind::Mpeg2);
         P.sequenceHeaderAt(P.packet(0xE0, 900), 0x11);
         P.sequenceHeaderAt(P.packet(0xE0, 900), 0x22);
         return P;
       },
       true, 0x11},
      {"MPEG-2: a header inside the payload, not at its start, is not looked for",
       [] {
         PackBuilder P(PackKind::Mpeg2);
         P.sequenceHeaderAt(P.packet(0xE0, 900) + 10, 0x11);
         return P;
       },
       false, 0},
      {"MPEG-2: a header in an audio packet does not count",
       [] {
         PackBuilder P(PackKind::Mpeg2);
         P.sequenceHeaderAt(P.packet(0xC0, 900), 0x11);
         return P;
       },
       false, 0},
      {"MPEG-2: a header whose 82 bytes run past the pack is not taken",
       [] {
         // The second packet starts at 1922 and ends exactly at 2048. Its 40 optional bytes push
         // the payload to 1971, so even counted from the start code 82 bytes would end at 2053.
         PackBuilder P(PackKind::Mpeg2);
         P.packet(0xE0, 1900);
         P.sequenceHeaderAt(P.packet(0xE0, 120, 40), 0x11);
         return P;
       },
       false, 0},
      {"MPEG-1: every header in the packet is a candidate; the last wins",
       [] {
         // The headers lie at 42 and 730, neither at the payload's start at 30: unlike the MPEG-2
         // case above, the place inside the packet does not matter.
         PackBuilder P(PackKind::Mpeg1);
         P.systemHeader();
         const size_t Payload = P.packet(0xE0, 2000);
         P.sequenceHeaderAt(Payload + 12, 0x33);
         P.sequenceHeaderAt(Payload + 700, 0x44);
         return P;
       },
       true, 0x44},
      {"MPEG-1: a packet length past the sector stops the walk at its end",
       [] {
         // At ends far past the sector here. sequenceHeaderAt still works, as it writes at its own
         // offset.
         PackBuilder P(PackKind::Mpeg1);
         const size_t Payload = P.packet(0xE0, 0xFFFF);
         P.sequenceHeaderAt(Payload + 100, 0x55);
         return P;
       },
       true, 0x55},
      {"no pack start code: nothing",
       [] {
         PackBuilder P(PackKind::Mpeg2);
         P.sequenceHeaderAt(P.packet(0xE0, 900), 0x11);
         P.Bytes[3] = 0xB9;
         return P;
       },
       false, 0},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    const PackBuilder P = C.Make();
    const PackKind Kind = P.Bytes.size() == 2048 ? PackKind::Mpeg2 : PackKind::Mpeg1;
    SequenceCopy Copy{};
    EXPECT_EQ(findSequenceHeader(P.span(), Kind, &Copy), C.Found);
    if (C.Found) {
      EXPECT_EQ(Copy[0], C.FirstByte);
    }
  }
}

TEST(MpegHeaders, HeaderScanLooksAt500UnitsFromTheStart) {
  // An MPEG-2 stream whose first sequence header is in pack Where.
  const auto scan = [](size_t Packs, size_t Where, bool Truncate) {
    std::vector<uint8_t> Stream;
    for (size_t I = 0; I < Packs; ++I) {
      PackBuilder P(PackKind::Mpeg2);
      // A Where of Packs or more leaves the stream without a sequence header.
      if (I == Where)
        P.sequenceHeaderAt(P.packet(0xE0, 900), 0x77);
      Stream.insert(Stream.end(), P.Bytes.begin(), P.Bytes.end());
    }
    if (Truncate)
      Stream.resize(10);
    const ReadAt Read = [&](int64_t Position, uint8_t *Buffer, size_t Length) -> size_t {
      if (Position >= int64_t(Stream.size()))
        return 0;
      const size_t Count = std::min(Length, Stream.size() - size_t(Position));
      std::copy_n(Stream.begin() + Position, Count, Buffer);
      return Count;
    };
    PackHeader First{};
    SequenceCopy Copy{};
    const bool Found = scanStreamHeaders(Read, &First, &Copy);
    return Found && Copy[0] == 0x77 && isMpeg2PackHeader(First);
  };
  EXPECT_TRUE(scan(3, 0, false));
  // The stream has one pack beyond the limit, so the next check fails on the count of units and
  // not on the stream's end.
  EXPECT_TRUE(scan(501, 499, false));
  EXPECT_FALSE(scan(501, 500, false)) << "pack 500 is past the scan's reach";
  EXPECT_FALSE(scan(3, 5, false)) << "no header at all";
  EXPECT_FALSE(scan(3, 0, true)) << "shorter than a pack header";
}

// An MPEG-1 system stream whose packs are 2048 bytes, not sectors: after
// the first pack they begin inside the sectors the scan reads.
TEST(MpegHeaders, HeaderScanFindsMpeg1PacksThatAreNotSectors) {
  // Pack 1 begins at 2048, inside the first 2324-byte sector, and pack 7 at 14,336, which is 392
  // bytes into sector 6.
  for (size_t Where : {size_t(0), size_t(1), size_t(7)}) {
    SCOPED_TRACE(Where);
    std::vector<uint8_t> Stream;
    for (size_t I = 0; I < 10; ++I) {
      PackBuilder P(PackKind::Mpeg1);
      if (I == Where)
        P.sequenceHeaderAt(P.packet(0xE0, 900), 0x66);
      // The cut to 2048 takes off only zeros, as the packet ends at 12 + 6 + 900 = 918.
      Stream.insert(Stream.end(), P.Bytes.begin(), P.Bytes.begin() + 2048);
    }
    const ReadAt Read = [&](int64_t Position, uint8_t *Buffer, size_t Length) -> size_t {
      if (Position >= int64_t(Stream.size()))
        return 0;
      const size_t Count = std::min(Length, Stream.size() - size_t(Position));
      std::copy_n(Stream.begin() + Position, Count, Buffer);
      return Count;
    };
    PackHeader First{};
    SequenceCopy Copy{};
    ASSERT_TRUE(scanStreamHeaders(Read, &First, &Copy));
    EXPECT_EQ(Copy[0], 0x66);
  }
}

TEST(MpegHeaders, SectorScalingOfMpeg1Files) {
  // The last 2323 bytes do not fill a sector and are dropped: 25,563 stored bytes are presented as
  // 23,520.
  EXPECT_EQ(SectorScaling::presentedLength(2324 * 10 + 2323), 2352 * 10);
  // One object serves all steps in order, as the answer depends on the call before. Asked alone,
  // 39,924 would fall in sector 16, stored at 37,184; asked 32,768 bytes after 7156, it follows on
  // at 6972 + 32,768 = 39,740.
  SectorScaling S;
  struct Step {
    int64_t Asked;
    int64_t Stored;
  } Steps[] = {
      {2352 * 3, 2324 * 3},          // by sector
      {2352 * 3 + 100, 2324 * 3},    // inside a sector: its start
      {2352 * 3 + 100 + 32768, 2324 * 3 + 32768}, // the next sequential read
      {2352 * 3 + 100 + 65536, 2324 * 3 + 65536},
      {0, 0},
  };
  for (const Step &T : Steps) {
    SCOPED_TRACE(T.Asked);
    EXPECT_EQ(S.map(T.Asked), T.Stored);
  }
}

} // namespace
} // namespace netsrc
