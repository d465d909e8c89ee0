// The capsule index service on an open tape: record counts, the record
// nearest a movie position, and records with palette thumbnails on the
// index data port.
#include "transfer_fixture.h"

#include "tvserver/transfer/capsule_index.h"

namespace tvserver::transfertest {
namespace {

using Lines = std::vector<std::string>;

// 256 colours: black, except F0F0F0 from entry 200 on.
std::string whiteAt200() {
  std::string Text;
  for (int I = 0; I < 256; ++I)
    Text += I >= 200 ? " F0F0F0" : " 000000";
  return Text;
}

TEST_F(TransferTest, CGetIndexSendsRecordsWithPaletteThumbnails) {
  unsigned Tape = makeTape("indexed", pattern(100), indexData({0, 1000, 2000, 3000, 4000}, 0xFF));
  Opened O = open(Tape);
  const std::string H = args({O.Handle});
  EXPECT_EQ(request(verbCGetIndex, H + " 0 2"), Lines{}) << "no reply before the index port is connected";
  DataClient Index(O.IndexPort);
  ASSERT_TRUE(waitConnected(O.Handle, false, true));

  EXPECT_EQ(line(verbCSetThumbnailPalette, " 000000 ffffff"), "parameter error");
  EXPECT_EQ(line(verbCSetThumbnailPalette, whiteAt200()), "Palette:OK");
  EXPECT_EQ(line(verbCGetIndex, H + " 0 0"), "IndexData:0");
  EXPECT_EQ(line(verbCGetIndex, H + " 0 -1"), "parameter error");
  EXPECT_EQ(line(verbCGetIndex, H + " 0"), "parameter error");
  EXPECT_EQ(line(verbCGetIndex, H + " -1 1"), "parameter error");

  // Ten asked from record 1 on: the four that exist.
  EXPECT_EQ(line(verbCGetIndex, H + " 1 10"), "IndexData:4");
  std::vector<uint8_t> Got;
  ASSERT_TRUE(Index.read(4 * capsule::ReplyBlockSize, Got));
  for (size_t N = 0; N < 4; ++N) {
    const uint8_t *Block = Got.data() + N * capsule::ReplyBlockSize;
    EXPECT_EQ(Block[0], N + 2) << "the record head, unchanged";
    EXPECT_EQ(capsule::recordPosition(Block), (N + 1) * 1000);
    for (size_t P = capsule::RecordHeadSize; P < capsule::ReplyBlockSize; ++P)
      ASSERT_EQ(Block[P], 200) << "record " << N << " pixel " << P;
  }
  // A count far beyond the records holds no more than the records.
  EXPECT_EQ(line(verbCGetIndex, H + " 0 2147483647"), "IndexData:5");
  Got.clear();
  ASSERT_TRUE(Index.read(5 * capsule::ReplyBlockSize, Got));
  EXPECT_EQ(line(verbCGetIndex, H + " 4 3"), "IndexData:1");
  Got.clear();
  ASSERT_TRUE(Index.read(capsule::ReplyBlockSize, Got));
  EXPECT_EQ(Got[0], 5);
  EXPECT_EQ(line(verbCGetIndex, H + " 5 1"), "parameter error") << "the first record lies beyond the data";
  EXPECT_TRUE(Index.readUntilQuiet(100).empty());
}

TEST_F(TransferTest, CGetNearlyIndexFindsTheLastRecordNotBeyondTheOffset) {
  unsigned Tape = makeTape("nearly", pattern(100), indexData({500, 1000, 1500, 2000, 0x100000000ull}));
  unsigned Empty = makeTape("no records", pattern(100), indexData({}));
  Opened O = open(Tape);
  const struct {
    long long Offset;
    int Record;
  } Cases[] = {
      {-1, -1}, {0, -1}, {499, -1}, {500, 0}, {1499, 1}, {1500, 2}, {2000, 3}, {0xFFFFFFFFll, 3},
      {0x100000000ll, 4}, {1ll << 40, 4},
  };
  for (const auto &C : Cases)
    EXPECT_EQ(line(verbCGetNearlyIndex, args({O.Handle, C.Offset})), "IndexNo:" + std::to_string(C.Record))
        << C.Offset;
  EXPECT_EQ(line(verbCGetNearlyIndex, args({O.Handle})), "parameter error");
  EXPECT_EQ(line(verbCGetNearlyIndex, args({open(Empty).Handle, 1000})), "IndexNo:-1");
}

TEST_F(TransferTest, CGetNumIndexOfAFinishedTapeReadsItsHeader) {
  unsigned Tape = makeTape("counted", pattern(100), indexData({1, 2, 3, 4, 5, 6}));
  Opened O = open(Tape);
  EXPECT_EQ(line(verbCGetNumIndex, args({O.Handle})), "NumIndex:6");
  EXPECT_EQ(line(verbCGetNumIndex, ""), "parameter error");
  EXPECT_EQ(line(verbCGetNumIndex, " 5"), "Invalid handle value");
  // The index position is left after the header: the next block read is
  // the first record.
  DataClient Index(O.IndexPort);
  ASSERT_TRUE(waitConnected(O.Handle, false, true));
  EXPECT_EQ(line(verbReadSSX, args({O.Handle, 7220})), "IndexData:" + std::to_string(O.Handle) + " 7220");
  std::vector<uint8_t> Got;
  ASSERT_TRUE(Index.read(7220, Got));
  EXPECT_EQ(Got[0], 1);
}

} // namespace
} // namespace tvserver::transfertest
