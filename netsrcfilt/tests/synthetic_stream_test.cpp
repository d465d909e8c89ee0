// The connect-phase stream byte for byte, against packs written by hand
// from the program-stream syntax with the first header's rate and clock.
#include "netsrcfilt/synthetic_stream.h"

#include "hex.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace netsrc {
namespace {

using test::hex;
using test::slice;

// The rate field 00 9C 43 holds 10,000 above two marker bits, in units of 50 bytes a second:
// 500,000 bytes a second. 2048 bytes thus take 368.64 ticks of the 90 kHz clock, written as base
// 368 and extension 0.64 x 300 = 192.
const PackHeader Mpeg2Rate10000 = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x00, 0x9C, 0x43, 0xF8};
// An MPEG-1 pack header has 12 bytes, so the last two array entries are filler. 80 1B 91 is the
// rate 3528 between two marker bits.
const PackHeader Mpeg1Rate3528 = {0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x1B, 0x91, 0, 0};

// The 64 bytes of the non-intra quantiser matrix. In both sequence headers the byte just before it
// ends in the bits 0 and 1: no intra matrix, but this one.
const char *const Matrix = "10 11 11 12 12 12 13 13 13 13 14 14 14 14 14 15 15 15 15 15 15 16 16 16 16 16 16 16 17 17 "
                           "17 17 17 17 17 17 18 18 18 19 18 18 18 19 1A 1A 1A 1A 19 1B 1B 1B 1B 1B 1C 1C 1C 1C 1E 1E "
                           "1E 1F 1F 21";
// 720 x 480, aspect 2, frame rate 4, bit-rate value 9175 (0x23D7).
const char *const DefaultPicture = "2D 01 E0 24 08 F5";

// 14 + 18 + 6 + 2010 = 2048 bytes, and the padding length 07 DA is 2010. The system header repeats
// the pack's rate: 80 4E 21 is 10,000 between marker bits.
std::string mpeg2Pack0() {
  return "00 00 01 BA 44 00 04 00 04 01 00 9C 43 F8 "
         "00 00 01 BB 00 0C 80 4E 21 06 E1 FF B9 E0 E8 B8 C0 20 "
         "00 00 01 BE 07 DA FF*2010";
}

TEST(SyntheticStream, Mpeg2WholeBlockPacks) {
  std::vector<uint8_t> Block(11 * 2048);
  buildWhole(Mpeg2Rate10000, StreamParams{}, 0, Block);

  EXPECT_EQ(slice(Block, 0, 2048), hex(mpeg2Pack0()));

  // Pack 1 at 2048: clock 368 (extension 192); PTS 20,368, DTS 11,359.
  const std::vector<uint8_t> Pack1 = hex(std::string("00 00 01 BA 44 00 04 0B 85 81 00 9C 43 F8 "
                                                     "00 00 01 E0 07 EC 80 C1 0D 31 00 01 9F 21 11 00 01 58 BF 1E 60 E8 "
                                                     "00 00 01 B3 ") +
                                         DefaultPicture + " E3 81 " + Matrix +
                                         " 00 00 01 B5 14 82 00 01 00 00 00 00 01 B8 FF*1922");
  // Flags C1 announce a PTS, a DTS and an extension: 5 + 5 + 3 = 13 bytes, the header length 0D.
  // The DTS is 9,009 ticks earlier, three frames of 3,003.
  EXPECT_EQ(slice(Block, 2048, 2048), Pack1);

  // Pack 10 at 20,480: clock 3686, extension 120; PTS 23,686.
  const std::vector<uint8_t> Pack10 = hex("00 00 01 BA 44 00 04 73 34 F1 00 9C 43 F8 "
                                          "00 00 01 C0 07 EC 80 81 08 21 00 01 B9 0D 1E 40 20 FF FD C4 07 FF*2013");
  // Audio carries no DTS: flags 81 and length 08 cover a 5-byte PTS and 3 extension bytes.
  EXPECT_EQ(slice(Block, 10 * 2048, 2048), Pack10);
}

TEST(SyntheticStream, Mpeg2WholeBlockEdges) {
  // Taken from any position: the packs carry that position's clocks.
  std::vector<uint8_t> At2048(2048);
  buildWhole(Mpeg2Rate10000, StreamParams{}, 2048, At2048);
  EXPECT_EQ(slice(At2048, 4, 6), hex("44 00 04 0B 85 81"));
  // The position moves only the clock; the contents follow from the place in the buffer, so the
  // first pack still holds the system header.
  EXPECT_EQ(slice(At2048, 14, 4), hex("00 00 01 BB"));

  // A cut pack, and a destination longer than the block gets zeros.
  std::vector<uint8_t> Cut(100, 0xAA);
  buildWhole(Mpeg2Rate10000, StreamParams{}, 0, Cut);
  EXPECT_EQ(Cut, slice(hex(mpeg2Pack0()), 0, 100));
  std::vector<uint8_t> Long(Mpeg2WholeBytes + 4096, 0xAA);
  buildWhole(Mpeg2Rate10000, StreamParams{}, 0, Long);
  EXPECT_EQ(slice(Long, Mpeg2WholeBytes, 4096), std::vector<uint8_t>(4096, 0));
  EXPECT_EQ(slice(Long, Mpeg2WholeBytes - 2048, 4), hex("00 00 01 BA"));

  // The copied picture format and progressive flag.
  StreamParams P;
  P.Width = 352;
  P.Height = 288;
  P.Aspect = 3;
  P.FrameRate = 3;
  P.BitRate = 0x1A5E1;
  P.Progressive = 1;
  std::vector<uint8_t> Two(4096);
  buildWhole(Mpeg2Rate10000, P, 0, Two);
  // Offset 40 lies past the pack header (14), the packet header (22) and the start code (4). The
  // bit rate takes 18 bits: the upper 16 are 69 78 and the low two, 01, lead the byte 63.
  EXPECT_EQ(slice(Two, 2048 + 40, 8), hex("16 01 20 33 69 78 63 81"));
  // 40 + 8 + 64 matrix bytes = 112. The progressive flag is one bit, which turns the default 82
  // into 8A.
  EXPECT_EQ(slice(Two, 2048 + 112, 10), hex("00 00 01 B5 14 8A 00 01 00 00"));
}

TEST(SyntheticStream, Mpeg1WholeBlockSectors) {
  std::vector<uint8_t> Block(Mpeg1WholeBytes + 10, 0xAA);
  // The position is far from zero on purpose: the MPEG-1 sectors checked below repeat the given
  // header, clock included, wherever the block is taken from.
  buildWhole(Mpeg1Rate3528, StreamParams{}, 123456, Block);
  const std::string Pack = "00 00 01 BA 21 00 01 00 01 80 1B 91 ";
  // The padding length 08 F3 is 2291: the byte 0F, 2284 of FF and the six zeros, so the packet
  // ends exactly with the 2324-byte sector.
  EXPECT_EQ(slice(Block, 0, 2324), hex(Pack + "00 00 01 BB 00 09 80 1B 91 01 E1 FF E0 E0 2E "
                                              "00 00 01 BE 08 F3 0F FF*2284 00*6"));
  EXPECT_EQ(slice(Block, 2324, 2324),
            hex(Pack + "00 00 01 E0 09 02 60 2E 31 00 01 00 01 11 00 01 00 01 00 00 01 B3 " + DefaultPicture +
                " E0 A5 " + Matrix +
                " 00 00 01 B8 80 08 00 40 00 00 01 B2 05 0E 07 16 00 00 01 00 00 8A 3A 98 00*2194"));
  EXPECT_EQ(slice(Block, 2 * 2324, 2324),
            hex(Pack + "00 00 01 C0 09 02 40 20 21 00 01 00 01 FF FD B0 80 00*2295"));
  EXPECT_EQ(slice(Block, 199 * 2324, 2324), hex(Pack + "00*2312"));
  EXPECT_EQ(slice(Block, Mpeg1WholeBytes, 10), std::vector<uint8_t>(10, 0));
}

// Where BuildTail puts its packs, and what each holds.
struct TailPack {
  size_t Offset;
  const char *Start; // the bytes after the pack header
};

// Packs lists the packs before the closing one, which sits at Last and is checked separately. The
// 0xAA fill tells bytes buildTail wrote from bytes it left alone.
void expectTail(int64_t Total, const std::vector<TailPack> &Packs, size_t Last) {
  std::vector<uint8_t> Tail(32768, 0xAA);
  buildTail(Mpeg2Rate10000, StreamParams{}, Tail, Total);
  // The buffer is the final part of a stream of Total bytes, so a pack's clock belongs to Start
  // plus its offset, not to the offset alone.
  const int64_t Start = Total - int64_t(Tail.size());
  for (const TailPack &P : Packs) {
    SCOPED_TRACE(P.Offset);
    const PackClock Clock = clockForPosition(Mpeg2Rate10000, Start + int64_t(P.Offset));
    EXPECT_EQ(slice(Tail, P.Offset, 4), hex("00 00 01 BA"));
    EXPECT_EQ(slice(Tail, P.Offset + 4, 6), std::vector<uint8_t>(Clock.Bytes.begin(), Clock.Bytes.end()));
    const std::vector<uint8_t> Body = hex(P.Start);
    EXPECT_EQ(slice(Tail, P.Offset + 14, Body.size()), Body);
  }
  // The last pack: the end of the video and a padding packet.
  EXPECT_EQ(slice(Tail, Last + 14, 9), hex("00 00 01 E0 07 0A 80 00 00"));
  EXPECT_EQ(slice(Tail, Last + 14 + 9, 4), hex("AA AA AA AA")) << "the payload is left as it was";
  // The packet length 07 0A is 1802, so the video packet ends at 14 + 6 + 1802 = 1822, its last
  // four bytes being the sequence end code. The padding packet's 226 bytes then fill the pack to
  // 2048.
  EXPECT_EQ(slice(Tail, Last + 14 + 1804, 4 + 226), hex("00 00 01 B7 00 00 01 BE 00 DC FF*220"));
  // Before the first pack and after the last nothing is written but the
  // end code.
  if (Packs.front().Offset > 0) {
    EXPECT_EQ(slice(Tail, 0, Packs.front().Offset), std::vector<uint8_t>(Packs.front().Offset, 0xAA));
  }
  // With Last at 28,672 this covers 2044 untouched bytes; with Last at 30,716 the packs reach the
  // end code and the range is empty.
  EXPECT_EQ(slice(Tail, Last + 2048, 32764 - Last - 2048), std::vector<uint8_t>(32764 - Last - 2048, 0xAA));
  EXPECT_EQ(slice(Tail, 32764, 4), hex("00 00 01 B9"));
}

std::string plainVideo(const PackHeader &First, int64_t Position) {
  // PTS 20,000 after the pack's clock, prefix 0010.
  const uint64_t Pts = clockForPosition(First, Position).clock90() + 20000;
  char Text[64];
  // The 33 timestamp bits are split 3, 15 and 15, each group closed by a marker bit. For a clock
  // of 0 the PTS is 20,000: 20,000 >> 7 is 9C and the low seven bits, 32, become 41, giving 21 00
  // 01 9C 41.
  std::snprintf(Text, sizeof Text, "00 00 01 E0 07 EC 80 80 05 %02X %02X %02X %02X %02X",
                unsigned(0x21 | (Pts >> 30 & 7) << 1), unsigned(Pts >> 22 & 0xFF),
                unsigned((Pts >> 15 & 0x7F) << 1 | 1), unsigned(Pts >> 7 & 0xFF), unsigned((Pts & 0x7F) << 1 | 1));
  return Text;
}

TEST(SyntheticStream, TailEndingOnAPackBoundaryRepeatsTheStreamStart) {
  const int64_t Total = 268435456;
  // These three packs take their timestamps from the start of the stream, while expectTail still
  // wants their pack clocks to match the position in the tail.
  std::vector<TailPack> Packs = {
      {0, "00 00 01 BB 00 0C 80 4E 21 06 E1 FF B9 E0 E8 B8 C0 20 00 00 01 BE 07 DA FF FF"},
      // PTS 0 and DTS 0 - 9,009 (modulo 2^33).
      {2048, "00 00 01 E0 07 EC 80 C1 0D 31 00 01 00 01 1F FF FF B9 9F 1E 60 E8 00 00 01 B3 2D 01 E0 24"},
      {4096, "00 00 01 C0 07 EC 80 81 08 21 00 01 00 01 1E 40 20 FF FD C4 07 FF"},
  };
  std::vector<std::string> Plain;
  for (size_t I = 3; I < 14; ++I)
    Plain.push_back(plainVideo(Mpeg2Rate10000, Total - 32768 + int64_t(I) * 2048));
  // Plain is filled completely before c_str() is taken, because growing the vector may move its
  // strings. It must also outlive Packs, which only borrows the pointers.
  for (size_t I = 3; I < 14; ++I)
    Packs.push_back({I * 2048, Plain[I - 3].c_str()});
  expectTail(Total, Packs, 14 * 2048);
}

TEST(SyntheticStream, TailOffPackBoundaryHoldsOnlyVideo) {
  const int64_t Total = 268435457;
  std::vector<std::string> Plain;
  std::vector<TailPack> Packs;
  // Fifteen packs are laid back from the end code: 32,764 - 15 x 2048 = 2044. Fourteen are plain
  // video and the fifteenth is the closing pack.
  for (size_t I = 0; I < 14; ++I)
    Plain.push_back(plainVideo(Mpeg2Rate10000, Total - 32768 + 2044 + int64_t(I) * 2048));
  for (size_t I = 0; I < 14; ++I)
    Packs.push_back({2044 + I * 2048, Plain[I].c_str()});
  expectTail(Total, Packs, 2044 + 14 * 2048);
}

TEST(SyntheticStream, TailWithoutRoomOrOfMpeg1WritesOnlyTheEndCode) {
  struct Case {
    const char *What;
    PackHeader First;
    size_t Length;
  } Cases[] = {
      {"MPEG-1", Mpeg1Rate3528, 32768},
      {"MPEG-2, under two packs", Mpeg2Rate10000, 4095},
      {"MPEG-2, two bytes", Mpeg2Rate10000, 2},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    std::vector<uint8_t> Tail(C.Length, 0xAA);
    // The total is a multiple of 2048, so an off-boundary position is not what keeps the packs
    // out.
    buildTail(C.First, StreamParams{}, Tail, 1 << 20);
    std::vector<uint8_t> Expected(C.Length, 0xAA);
    const std::vector<uint8_t> End = hex("00 00 01 B9");
    const size_t N = std::min<size_t>(C.Length, 4);
    // A buffer shorter than the end code gets the code's last bytes: two bytes receive 01 B9.
    std::copy(End.end() - N, End.end(), Expected.end() - N);
    EXPECT_EQ(Tail, Expected);
  }
}

} // namespace
} // namespace netsrc
