// Capsule data: a reader following a tape being written, the readable end,
// seeks, the medium-full accounting, a full disk, and counts of 4 GiB.
#include "tapes/tape_fixture.h"

#include "vaultdb/tapes/data_files.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_writers.h"

#include "platform/kernel/testing.h"

#include <cerrno>

#include <filesystem>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

class TapeData : public TapeTest {
protected:
  // A recorded tape holding Bytes of movie data.
  DWORD recorded(uint64_t Bytes) {
    DWORD Id = createTape("recorded");
    TapeInfo *Tape = nullptr;
    EXPECT_EQ(KavoOpenTape(Me, &Tape, Id, 1), 0u);
    EXPECT_EQ(writeMovie(Tape, Bytes), 0u);
    EXPECT_EQ(KavoCloseTape(Me, Tape), 0u);
    return Id;
  }
  DWORD read(TapeInfo *Tape, uint64_t Count, ULONGLONG &Got, uint64_t ExpectFrom) {
    std::vector<BYTE> Buffer(Count);
    DWORD Result = KavoReadMovieData(Me, Buffer.data(), DWORD(Count), 0, &Got, Tape);
    for (uint64_t I = 0; I < Got; ++I)
      if (Buffer[I] != patternByte(ExpectFrom + I)) {
        ADD_FAILURE() << "byte " << ExpectFrom + I;
        break;
      }
    return Result;
  }
};

// A reader follows what the writer has written: the record's stamp (every
// few seconds) and, between stamps, the sizes the writer publishes after
// each write, so a player chasing the recording never waits for a stamp;
// it never reads past what was written.
TEST_F(TapeData, AReaderFollowsATapeBeingWrittenUpToWhatWasWritten) {
  DWORD Id = createTape("live");
  TapeInfo *Writer = nullptr;
  ASSERT_EQ(KavoOpenTape(Me, &Writer, Id, 1), 0u);
  ASSERT_EQ(writeMovie(Writer, 1000), 0u);
  advance(3); // the next write stamps the record
  ASSERT_EQ(writeMovie(Writer, 500, 1000), 0u);
  EXPECT_EQ(record(Id).cStatus, 'W');
  EXPECT_EQ(record(Id).AssignedTotalMovieSize, 1500);

  TapeInfo *Reader = nullptr;
  ASSERT_EQ(KavoOpenTape(Me, &Reader, Id, 0), 0u);
  ULONGLONG Got = 0;
  EXPECT_EQ(read(Reader, 4000, Got, 0), DWORD(KAVO_E_END_OF_DATA));
  EXPECT_EQ(Got, 1500u);
  EXPECT_EQ(read(Reader, 10, Got, 1500), DWORD(KAVO_E_END_OF_DATA));
  EXPECT_EQ(Got, 0u);

  ASSERT_EQ(writeMovie(Writer, 2000, 1500), 0u); // written, not yet stamped
  EXPECT_EQ(record(Id).AssignedTotalMovieSize, 1500);
  EXPECT_EQ(read(Reader, 4000, Got, 1500), DWORD(KAVO_E_END_OF_DATA)) << "what was written is read at once";
  EXPECT_EQ(Got, 2000u);
  EXPECT_EQ(read(Reader, 10, Got, 3500), DWORD(KAVO_E_END_OF_DATA));
  EXPECT_EQ(Got, 0u) << "nothing past what was written";
  advance(3);
  EXPECT_EQ(read(Reader, 10, Got, 3500), DWORD(KAVO_E_END_OF_DATA)) << "a reload to the older stamp takes nothing back";
  EXPECT_EQ(Got, 0u);
  ASSERT_EQ(writeMovie(Writer, 100, 3500), 0u); // stamps 3600
  EXPECT_EQ(read(Reader, 4000, Got, 3500), DWORD(KAVO_E_END_OF_DATA));
  EXPECT_EQ(Got, 100u);
  // A seek back and forth within what was written, past the last reload.
  ASSERT_EQ(writeMovie(Writer, 300, 3600), 0u);
  ASSERT_EQ(KavoSeekTapeMovieData(Me, 3800, 0, 0, Reader), 0u);
  EXPECT_EQ(read(Reader, 50, Got, 3800), 0u);
  EXPECT_EQ(Got, 50u);
  EXPECT_EQ(KavoSeekTapeMovieData(Me, 3901, 0, 0, Reader), DWORD(KAVO_E_MOVIE_SEEK)) << "past what was written";
  ASSERT_EQ(KavoSeekTapeMovieData(Me, 3600, 0, 0, Reader), 0u);

  // After the close the reader takes the final size once and stops following.
  ASSERT_EQ(writeMovie(Writer, 100, 3900), 0u);
  ASSERT_EQ(KavoCloseTape(Me, Writer), 0u);
  advance(3);
  EXPECT_EQ(read(Reader, 4000, Got, 3600), DWORD(KAVO_E_END_OF_DATA));
  EXPECT_EQ(Got, 400u);
  EXPECT_NE(Reader->cStatus, 'W');
  EXPECT_EQ(KavoCloseTape(Me, Reader), 0u);
}

// A forced delete cannot take the files a writer holds open, and they would
// go on taking its bytes: the writer's next write fails as a failing write
// does, and its close gives the files up. Neither touches the tape that
// may hold the freed slot by then, nor does a reader's close.
TEST_F(TapeData, ATapeDeletedWhileWrittenFailsItsWriterAndTheCloseLeavesNothing) {
  for (bool WriteAfter : {true, false}) {
    SCOPED_TRACE(WriteAfter ? "a write after the delete" : "only the close after the delete");
    DWORD Id = createTape("deleted while written");
    TapeInfo *Writer = nullptr, *Reader = nullptr;
    ASSERT_EQ(KavoOpenTape(Me, &Writer, Id, 1), 0u);
    ASSERT_EQ(writeMovie(Writer, 1000), 0u);
    ASSERT_EQ(KavoOpenTape(Me, &Reader, Id, 0), 0u);
    std::string Movie = hostPath(dataPath(Id, "MPG")), Index = hostPath(dataPath(Id, "SSX"));
    ASSERT_EQ(KavoDeleteTape(Me, Id, 1), 0u);
    EXPECT_TRUE(std::filesystem::exists(Movie)) << "open files stay while they are held";
    // A reader following the recording learns at once that it is gone.
    BYTE Byte = 0;
    ULONGLONG Got = 1;
    EXPECT_EQ(KavoReadMovieData(Me, &Byte, 1, 0, &Got, Reader), DWORD(KAVO_E_TAPE_UNUSED));
    EXPECT_EQ(Got, 0u);
    DWORD Later = createTape("made in the freed slot");
    ASSERT_NE(Later, 0u);
    // The writer looks again once its interval passed.
    tavisk::kernel::stepMonotonicClock(int64_t(WriterCheckMs) * 2'000'000);
    if (WriteAfter) {
      ULONGLONG Written = 1;
      EXPECT_EQ(writeMovie(Writer, 100, 1000, &Written), DWORD(KAVO_E_FILE_WRITE));
      EXPECT_EQ(Written, 0u);
      BYTE Record[16] = {};
      EXPECT_EQ(KavoWriteIndexInfoData(Me, Record, sizeof Record, 0, &Written, Writer), DWORD(KAVO_E_INDEX_WRITE));
      EXPECT_EQ(Written, 0u);
    }
    EXPECT_EQ(KavoCloseTape(Me, Reader), 0u);
    EXPECT_EQ(KavoCloseTape(Me, Writer), DWORD(KAVO_E_FILE_WRITE));
    EXPECT_FALSE(std::filesystem::exists(Movie));
    EXPECT_FALSE(std::filesystem::exists(Index));
    TapeFields Made = record(Later);
    EXPECT_STREQ(Made.TapeName, "made in the freed slot");
    EXPECT_EQ(Made.Status, TapeStatusNew);
    EXPECT_EQ(Made.PlayCounter, 0);
    EXPECT_EQ(Made.MovieSize, 0);
    EXPECT_NE(Made.cStatus, 'W');
    ASSERT_EQ(KavoDeleteTape(Me, Later, 0), 0u);
  }
}

TEST_F(TapeData, ACountOf4GiBOrMoreIsNotCutToItsLow32Bits) {
  DWORD Id = recorded(3000);
  TapeInfo *Tape = nullptr;
  ASSERT_EQ(KavoOpenTape(Me, &Tape, Id, 0), 0u);
  std::vector<BYTE> Buffer(3000);
  ULONGLONG Got = 0;
  // 4 GiB + 16: its low half alone would ask for 16 bytes.
  EXPECT_EQ(KavoReadMovieData(Me, Buffer.data(), 16, 1, &Got, Tape), DWORD(KAVO_E_END_OF_DATA));
  EXPECT_EQ(Got, 3000u);
  KavoCloseTape(Me, Tape);
}

TEST_F(TapeData, SeeksAndTells) {
  DWORD Id = recorded(1000);
  TapeInfo *Tape = nullptr;
  ASSERT_EQ(KavoOpenTape(Me, &Tape, Id, 0), 0u);
  ULONGLONG Got = 0, At = 0;
  EXPECT_EQ(KavoSeekTapeMovieData(Me, 100, 0, 2, Tape), 0u);
  EXPECT_EQ(KavoTellTapeMovieData(Me, &At, Tape), 0u);
  EXPECT_EQ(At, 900u);
  EXPECT_EQ(read(Tape, 50, Got, 900), 0u);
  int64_t Back = -50;
  EXPECT_EQ(KavoSeekTapeMovieData(Me, DWORD(uint64_t(Back)), DWORD(uint64_t(Back) >> 32), 1, Tape), 0u);
  EXPECT_EQ(read(Tape, 10, Got, 900), 0u);
  EXPECT_EQ(KavoSeekTapeMovieData(Me, 0, 0, 3, Tape), DWORD(KAVO_E_BAD_ORIGIN));
  EXPECT_EQ(KavoSeekTapeMovieData(Me, 1001, 0, 0, Tape), DWORD(KAVO_E_MOVIE_SEEK));
  EXPECT_EQ(KavoSeekTapeMovieData(Me, 1001, 0, 2, Tape), DWORD(KAVO_E_NEGATIVE_SEEK));
  EXPECT_EQ(KavoSeekTapeMovieData(Me, 1000, 0, 0, Tape), 0u);
  EXPECT_EQ(read(Tape, 10, Got, 1000), DWORD(KAVO_E_END_OF_DATA));
  EXPECT_EQ(Got, 0u);
  KavoCloseTape(Me, Tape);

  // A writer may not seek from the end; rewriting the index header in place
  // leaves the index size as it was.
  DWORD Fresh = createTape("index rewrite");
  ASSERT_EQ(KavoOpenTape(Me, &Tape, Fresh, 1), 0u);
  std::vector<BYTE> Index(328 + 7220, 1);
  ASSERT_EQ(KavoWriteIndexInfoData(Me, Index.data(), DWORD(Index.size()), 0, &Got, Tape), 0u);
  EXPECT_EQ(KavoSeekTapeIndexInfo(Me, 0, 0, 2, Tape), DWORD(KAVO_E_BAD_ORIGIN));
  ASSERT_EQ(KavoSeekTapeIndexInfo(Me, 0, 0, 0, Tape), 0u);
  ASSERT_EQ(KavoWriteIndexInfoData(Me, Index.data(), 328, 0, &Got, Tape), 0u);
  EXPECT_EQ(Tape->IndexBytes, int64_t(Index.size()));
  KavoCloseTape(Me, Tape);
  EXPECT_EQ(record(Fresh).IndexSize, int64_t(Index.size()));

  // List data: the end origin counts forward, so it leaves the list.
  DWORD List = createTape("list", 1);
  ASSERT_EQ(KavoOpenTape(Me, &Tape, List, 1), 0u);
  ASSERT_EQ(KavoWriteListData(Me, Index.data(), 200, 0, &Got, Tape), 0u);
  KavoCloseTape(Me, Tape);
  ASSERT_EQ(KavoOpenTape(Me, &Tape, List, 0), 0u);
  EXPECT_EQ(KavoSeekTapeListData(Me, 100, 0, 2, Tape), DWORD(KAVO_E_NEGATIVE_SEEK));
  EXPECT_EQ(KavoSeekTapeListData(Me, 150, 0, 0, Tape), 0u);
  EXPECT_EQ(KavoReadListData(Me, Index.data(), 100, 0, &Got, Tape), DWORD(KAVO_E_END_OF_DATA));
  EXPECT_EQ(Got, 50u);
  EXPECT_EQ(KavoReadMovieData(Me, Index.data(), 1, 0, &Got, Tape), DWORD(KAVO_E_MISSING)) << "not a movie tape";
  KavoCloseTape(Me, Tape);
}

TEST_F(TapeData, WhenTheMeasuredFreeSpaceRunsOutTheRestIsStillWritten) {
  DWORD Id = createTape("nearly full");
  TapeInfo *Tape = nullptr;
  ASSERT_EQ(KavoOpenTape(Me, &Tape, Id, 1), 0u);
  Tape->MediumFree = 600;
  ULONGLONG Written = 0;
  EXPECT_EQ(writeMovie(Tape, 1000, 0, &Written), DWORD(KAVO_E_MEDIUM_FULL));
  EXPECT_EQ(Written, 1000u);
  EXPECT_EQ(Tape->MovieBytes, 1000);
  ASSERT_EQ(KavoCloseTape(Me, Tape), 0u);
  EXPECT_EQ(record(Id).MovieSize, 1000);
  EXPECT_EQ(record(Id).Status, 0);
}

// The disk takes Allowance more bytes, then reports itself full.
static uint64_t Allowance = 0;
static ssize_t (*RealPwrite)(int, const void *, size_t, off_t) = nullptr;
static ssize_t fillingPwrite(int Fd, const void *Buf, size_t Len, off_t Off) {
  if (Allowance == 0) {
    errno = ENOSPC;
    return -1;
  }
  size_t Part = Len < Allowance ? Len : size_t(Allowance);
  ssize_t Done = RealPwrite(Fd, Buf, Part, Off);
  if (Done > 0)
    Allowance -= uint64_t(Done);
  return Done;
}

TEST_F(TapeData, AFullDiskReportsTheTrueCountAndTheRecordKeepsWhatWasWritten) {
  DWORD Id = createTape("disk full");
  TapeInfo *Tape = nullptr;
  ASSERT_EQ(KavoOpenTape(Me, &Tape, Id, 1), 0u);
  const uint64_t Chunk = 65536;
  for (int I = 0; I < 3; ++I)
    ASSERT_EQ(writeMovie(Tape, Chunk, I * Chunk), 0u);
  ULONGLONG Written = 12345;
  RealPwrite = tavisk::kernel::hostCalls().pwrite;
  Allowance = 1000;
  tavisk::kernel::hostCalls().pwrite = fillingPwrite;
  DWORD Result = writeMovie(Tape, Chunk, 3 * Chunk, &Written);
  tavisk::kernel::restoreHostCalls();
  EXPECT_EQ(Result, DWORD(KAVO_E_FILE_WRITE));
  // The platform takes a refused write back whole, so nothing of it counts.
  EXPECT_EQ(Written, 0u);
  EXPECT_EQ(uint64_t(Tape->MovieBytes), 3 * Chunk) << "only what was really written counts";
  EXPECT_EQ(Tape->Status, 9u);
  ASSERT_EQ(KavoCloseTape(Me, Tape), 0u);
  TapeFields After = record(Id);
  EXPECT_EQ(uint64_t(After.MovieSize), 3 * Chunk);
  EXPECT_EQ(After.Status, 9);
  EXPECT_EQ(std::filesystem::file_size(hostPath(dataPath(Id, "MPG"))), 3 * Chunk);
}

} // namespace
