// Where groups of pictures begin, in streams built here from the program
// stream and video syntax.
#include "memory_source.h"

#include <gtest/gtest.h>

#include <vector>

namespace gopinfo::test {
namespace {

const std::string Sequence = std::string("\0\0\1\xB3", 4) + std::string(8, '\x11');
const std::string Gop = std::string("\0\0\1\xB8", 4) + std::string(4, '\x22');
const std::string Picture = std::string("\0\0\1\x00", 4) + std::string(4, '\x33');
std::string slice(size_t N) { return std::string("\0\0\1\x01", 4) + std::string(N, '\x44'); }

// An MPEG-2 pack header (no stuffing) and PES packets.
std::string pack() { return std::string("\0\0\1\xBA\x44\0\4\0\4\1\1\x89\xC3\xF8", 14); }
std::string pes(uint8_t Stream, const std::string &Payload) {
  std::string Header = std::string("\x80\x00\x00", 3); // MPEG-2, no PTS, no header data
  size_t Length = Header.size() + Payload.size();
  return std::string("\0\0\1", 3) + char(Stream) + char(Length >> 8) + char(Length & 0xFF) + Header + Payload;
}
std::string mpeg1Pes(uint8_t Stream, const std::string &Payload) {
  std::string Header = std::string("\xFF\xFF\x21\0\1\0\1", 7); // stuffing, PTS
  size_t Length = Header.size() + Payload.size();
  return std::string("\0\0\1", 3) + char(Stream) + char(Length >> 8) + char(Length & 0xFF) + Header + Payload;
}

std::vector<uint64_t> entries(const std::string &Data) {
  MemorySource Source(Data);
  BlockCache Cache(Source);
  std::vector<uint64_t> Found;
  scanGops(Cache, streamHasPacks(Cache), 0, UINT64_MAX, [&](uint64_t E) {
    Found.push_back(E);
    return true;
  });
  return Found;
}

TEST(GopScanner, ProgramStreamEntriesArePackStarts) {
  std::string S;
  std::vector<uint64_t> Expected;
  // Group 1: sequence header and GOP header in one pack.
  Expected.push_back(S.size());
  S += pack() + pes(0xE0, Sequence + Gop + Picture + slice(100));
  // An audio packet whose bytes look like a sequence header.
  S += pack() + pes(0xC0, Sequence + slice(20));
  S += pack() + pes(0xE0, Picture + slice(200));
  // Group 2: the sequence header at the end of one pack, its GOP header in
  // the next: one group, at the first of the two packs.
  Expected.push_back(S.size());
  S += pack() + pes(0xE0, slice(50) + Sequence);
  S += pack() + pes(0xE0, Gop + Picture + slice(80));
  // Group 3: a GOP header with no sequence header before it.
  Expected.push_back(S.size());
  S += pack() + pes(0xE0, Gop + Picture + slice(30));
  // Group 4: a start code split between two packets of different packs.
  std::string Split = Sequence + Gop;
  S += pack() + pes(0xE0, slice(10) + Split.substr(0, 2));
  Expected.push_back(S.size() - 14 - 9 - 2 - 14);
  S += pack() + pes(0xE0, Split.substr(2) + Picture);
  // Group 5: a sequence header repeated without a GOP header.
  Expected.push_back(S.size());
  S += pack() + pes(0xE0, Sequence + Picture + slice(10));
  S += std::string("\0\0\1\xB9", 4);
  EXPECT_EQ(entries(S), Expected);
}

TEST(GopScanner, Mpeg1PacketsAndStreamsWithoutPacks) {
  std::string Mpeg1Pack = std::string("\0\0\1\xBA\x21\0\1\0\1\x80\x1B\x91", 12);
  std::string S = Mpeg1Pack + mpeg1Pes(0xE0, Sequence + Gop + Picture) + Mpeg1Pack + mpeg1Pes(0xE0, Gop + Picture);
  EXPECT_EQ(entries(S), (std::vector<uint64_t>{0, 12 + 6 + 7 + Sequence.size() + Gop.size() + Picture.size()}));

  // A bare video stream: the start codes themselves.
  std::string Es = Sequence + Gop + Picture + slice(40) + Gop + Picture + Sequence + Picture;
  uint64_t Second = Sequence.size() + Gop.size() + Picture.size() + 44;
  uint64_t Third = Second + Gop.size() + Picture.size();
  EXPECT_EQ(entries(Es), (std::vector<uint64_t>{0, Second, Third}));
}

TEST(GopScanner, NextAndPrevious) {
  std::string S;
  std::vector<uint64_t> Starts;
  for (int G = 0; G < 40; ++G) {
    Starts.push_back(S.size());
    S += pack() + pes(0xE0, Sequence + Gop + Picture + slice(3000));
    for (int P = 0; P < 10; ++P)
      S += pack() + pes(0xE0, Picture + slice(3000));
  }
  MemorySource Source(S);
  BlockCache Cache(Source);
  const uint64_t Size = S.size();
  EXPECT_EQ(nextGop(Cache, 0, Size), Starts[1]);
  EXPECT_EQ(nextGop(Cache, Starts[1] - 1, Size), Starts[1]);
  EXPECT_EQ(nextGop(Cache, Starts[1], Size), Starts[2]);
  EXPECT_EQ(nextGop(Cache, Starts[39], Size), Size) << "none after the last";
  EXPECT_EQ(prevGop(Cache, Starts[2]), Starts[1]);
  EXPECT_EQ(prevGop(Cache, Starts[2] + 1), Starts[2]);
  EXPECT_EQ(prevGop(Cache, Size), Starts[39]);
  EXPECT_EQ(prevGop(Cache, Starts[0]), 0u) << "none before the first";
  EXPECT_EQ(prevGop(Cache, 5), 0u);
  // Walking the whole stream both ways finds every start.
  std::vector<uint64_t> Forward{0}, Backward;
  for (uint64_t At = 0; (At = nextGop(Cache, At, Size)) < Size;)
    Forward.push_back(At);
  EXPECT_EQ(Forward, Starts);
  for (uint64_t At = Size; At > 0;) {
    At = prevGop(Cache, At);
    Backward.insert(Backward.begin(), At);
  }
  EXPECT_EQ(Backward, Starts);
}

TEST(GopScanner, GarbageAndEmptyData) {
  EXPECT_TRUE(entries("").empty());
  EXPECT_TRUE(entries(std::string(5000, '\0')).empty());
  // A damaged pack between good ones: the scanner finds its way back.
  std::string S = pack() + pes(0xE0, Sequence + Gop + Picture);
  uint64_t Later = S.size() + 40;
  S += std::string("\0\0\1\x05garbage garbage garbage garbage", 36) + std::string(4, 'x');
  S += pack() + pes(0xE0, Sequence + Gop + Picture);
  EXPECT_EQ(entries(S), (std::vector<uint64_t>{0, Later}));
  MemorySource Source("");
  BlockCache Cache(Source);
  EXPECT_EQ(nextGop(Cache, 0, 0), 0u);
  EXPECT_EQ(prevGop(Cache, 100), 0u);
}

} // namespace
} // namespace gopinfo::test
