// Local files read as one stream: positions across files, reads that run
// from one file into the next, the end of the list, the MPEG-1 size rule,
// the connect phase, and files that are not MPEG streams.
#include "hex.h"
#include "netsrc_fixture.h"

#include "netsrcfilt/file_list_source.h"

#include <cstring>

namespace netsrc::test {
namespace {

using test::slice;

class FileListTest : public NetSourceTest {
protected:
  void SetUp() override {
    NetSourceTest::SetUp();
    if (HasFatalFailure())
      return;
    First = mpegBytes(Mpeg2Rate10000, 1000000);
    Second = std::vector<uint8_t>(500000);
    for (size_t I = 0; I < Second.size(); ++I)
      Second[I] = uint8_t(I * 11 + 3);
    writeFile("C:\\first.mpg", First);
    writeFile("C:\\second.mpg", Second);
  }
  // The two files as one, their connect phase over.
  void openBoth(FileListSource &Source) {
    ASSERT_EQ(Source.Open("C:\\first.mpg"), 0);
    Source.AddFile("C:\\second.mpg");
    Source.SetConnectPhase(0);
  }
  uint8_t joined(int64_t At) const { return At < 1000000 ? First[At] : Second[At - 1000000]; }

  std::vector<uint8_t> First, Second;
};

TEST_F(FileListTest, TwoFilesReadAsOne) {
  FileListSource Source;
  openBoth(Source);
  EXPECT_EQ(Source.Size(), 1500000);
  struct Case {
    int64_t Position;
    DWORD Length;
    int SetResult;
    int ReadResult;
    DWORD Actual;
  } Cases[] = {
      {1200000, 4096, 0, 0, 4096},        // inside the second file
      {990000, 32768, 0, 0, 32768},       // 10,000 bytes of the first, 22,768 of the second
      {0, 100, 0, 0, 100},
      {1499000, 4096, 0, 1, 1000},        // the end of the list: what there was, as a failure
      {1500000, 4096, 0, 1, 0},           // exactly at the end
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Position);
    ASSERT_EQ(Source.SetPosition(C.Position), C.SetResult);
    std::vector<uint8_t> Buffer(C.Length);
    DWORD Actual = 0;
    EXPECT_EQ(Source.Read(Buffer.data(), C.Length, FALSE, &Actual), C.ReadResult);
    ASSERT_EQ(Actual, C.Actual);
    for (DWORD I = 0; I < Actual; ++I)
      ASSERT_EQ(Buffer[I], joined(C.Position + I)) << I;
  }
  // A read past the end of the list puts the read position back at the
  // start of the first file.
  std::vector<uint8_t> Buffer(16);
  DWORD Actual = 0;
  EXPECT_EQ(Source.Read(Buffer.data(), 16, FALSE, &Actual), 0);
  EXPECT_EQ(0, std::memcmp(Buffer.data(), First.data(), 16));

  LONGLONG Bytes = 0;
  double Seconds = 0;
  Source.GetLength(&Bytes, &Seconds);
  EXPECT_EQ(Bytes, 1500000);
  EXPECT_DOUBLE_EQ(Seconds, 1500000.0 / 50 / 10000);
}

TEST_F(FileListTest, PositionsBeyondTheEnd) {
  FileListSource Source;
  openBoth(Source);
  EXPECT_EQ(Source.Size(), 1500000);
  // Not growing: accepted, and nothing moves.
  EXPECT_EQ(Source.SetPosition(1600000), 0);
  EXPECT_EQ(Source.SetPosition(-1), 0);
  // Growing: the length is measured again; still beyond it, refused.
  Source.SetGrowing(1);
  EXPECT_EQ(Source.SetPosition(1600000), 1);
  std::vector<uint8_t> More(200000, 0x42);
  First.insert(First.end(), More.begin(), More.end());
  // The sizes are those measured when each file was added.
  writeFile("C:\\first.mpg", First);
  EXPECT_EQ(Source.SetPosition(1500001), 1);
}

TEST_F(FileListTest, Mpeg1FilesShowCompactDiscSectors) {
  writeFile("C:\\vcd.mpg", mpegBytes(Mpeg1Rate3528, 2324 * 40 + 1000));
  FileListSource Source;
  ASSERT_EQ(Source.Open("C:\\vcd.mpg"), 0);
  EXPECT_EQ(Source.Size(), 2352 * 40);
  Source.SetConnectPhase(0);
  // Presented sector 5 is stored sector 5.
  ASSERT_EQ(Source.SetPosition(2352 * 5), 0);
  uint8_t Byte = 0;
  DWORD Actual = 0;
  ASSERT_EQ(Source.Read(&Byte, 1, FALSE, &Actual), 0);
  EXPECT_EQ(Byte, mpegBytes(Mpeg1Rate3528, 2324 * 40 + 1000)[2324 * 5]);
  LONGLONG Bytes = 0;
  double Seconds = 0;
  Source.GetLength(&Bytes, &Seconds);
  EXPECT_EQ(Bytes, 2324 * 40 + 1000);
  EXPECT_DOUBLE_EQ(Seconds, 2352.0 * 40 / 50 / 3528);
}

TEST_F(FileListTest, ConnectPhaseReadsAreSynthetic) {
  FileListSource Source;
  ASSERT_EQ(Source.Open("C:\\first.mpg"), 0);
  ASSERT_EQ(Source.Size(), 1000000);
  // Any position is taken without moving; the start of the block...
  ASSERT_EQ(Source.SetPosition(2048), 0);
  std::vector<uint8_t> Read(4096), Expected(4096);
  DWORD Actual = 0;
  ASSERT_EQ(Source.Read(Read.data(), 4096, FALSE, &Actual), 0);
  EXPECT_EQ(Actual, 4096u);
  buildWhole(Mpeg2Rate10000, StreamParams{}, 2048, Expected);
  EXPECT_EQ(Read, Expected);
  // ... and a read that ends at the end is the tail.
  ASSERT_EQ(Source.SetPosition(1000000 - 4096), 0);
  std::fill(Read.begin(), Read.end(), 0);
  Expected = Read;
  ASSERT_EQ(Source.Read(Read.data(), 4096, FALSE, &Actual), 0);
  buildTail(Mpeg2Rate10000, StreamParams{}, Expected, 1000000);
  EXPECT_EQ(Read, Expected);
}

TEST_F(FileListTest, FilesThatAreNotStreamsFailTheirHeaderScan) {
  std::vector<uint8_t> Garbage(300000);
  for (size_t I = 0; I < Garbage.size(); ++I)
    Garbage[I] = uint8_t((I * 2654435761u) >> 13);
  struct Case {
    const char *What;
    std::vector<uint8_t> Bytes;
  } Cases[] = {
      {"empty", {}},
      {"a cut pack header", slice(mpegBytes(Mpeg2Rate10000, 4096), 0, 10)},
      {"a pack header and no sequence header", slice(mpegBytes(Mpeg2Rate10000, 4096), 0, 2048)},
      {"garbage", Garbage},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    writeFile("C:\\bad.mpg", C.Bytes);
    FileListSource Source;
    ASSERT_EQ(Source.Open("C:\\bad.mpg"), 0);
    EXPECT_EQ(Source.Size(), 1);
    EXPECT_EQ(Source.SetPosition(0), 0);
    uint8_t Buffer[64];
    DWORD Actual = 99;
    EXPECT_EQ(Source.Read(Buffer, sizeof Buffer, FALSE, &Actual), 1);
    EXPECT_EQ(Actual, 0u);
  }
  // A missing file does not open; then nothing reads.
  FileListSource Missing;
  EXPECT_EQ(Missing.Open("C:\\missing.mpg"), 1);
  EXPECT_EQ(Missing.Size(), 1);
  EXPECT_EQ(Missing.SetPosition(0), 1);
}

} // namespace
} // namespace netsrc::test
