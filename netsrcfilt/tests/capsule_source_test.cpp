// The local capsule source through the real database access server, in a
// machine of its own: whole capsules read back, the sector mapping of
// MPEG-1 capsules, a capsule still being recorded, a capsule without a
// sequence header, and reads on another thread than the open.
#include "dbaccess/tests/dbaccess_fixture.h"
#include "netsrc_fixture.h"
#include "netsrcfilt/capsule_source.h"

#include "platform/kernel/testing.h"

#include <thread>

namespace netsrc::test {
namespace {

// Stores a made movie as a capsule, opens it by its number written in decimal and checks sizes,
// positions and bytes against the movie in memory. Finished capsules come from one helper, while
// the recording test drives a writer beside the open source. Tests that compare bytes call
// SetConnectPhase(0) between Open and the first read. The read helper takes two offsets, the
// position asked of the source and the place of those bytes in the movie, which differ for MPEG-1.
class CapsuleSourceTest : public dbaccess::test::DbaccessTest {
protected:
  DWORD capsule(const std::vector<uint8_t> &Movie) {
    return makeTape("capsule", std::string(Movie.begin(), Movie.end()), "", 2);
  }
  static void expectRead(CapsuleSource &Source, const std::vector<uint8_t> &Movie, int64_t Asked, int64_t Stored,
                         DWORD Length) {
    ASSERT_EQ(Source.SetPosition(Asked), 0) << Asked;
    std::vector<uint8_t> Got(Length);
    DWORD Actual = 0;
    ASSERT_EQ(Source.Read(Got.data(), Length, FALSE, &Actual), 0) << Asked;
    // The end of Movie limits the count, not what has been recorded so far, so reads of a growing
    // capsule must end within the bytes already written. Stored must not lie past the movie, or
    // the negative difference would wrap.
    const DWORD Expected = DWORD(std::min<int64_t>(Length, int64_t(Movie.size()) - Stored));
    ASSERT_EQ(Actual, Expected) << Asked;
    for (DWORD I = 0; I < Actual; ++I)
      ASSERT_EQ(Got[I], Movie[size_t(Stored) + I]) << "at " << Stored + I;
  }
};

TEST_F(CapsuleSourceTest, AnMpeg2CapsuleReadsBackWhole) {
  const std::vector<uint8_t> Movie = mpegBytes(Mpeg2Rate10000, 1000000 + 17);
  const DWORD Tape = capsule(Movie);
  CapsuleSource Source;
  ASSERT_EQ(Source.Open(std::to_string(Tape).c_str()), 0);
  EXPECT_EQ(Source.Size(), int64_t(Movie.size()));
  Source.SetConnectPhase(0);
  // The odd 17 bytes make the last read short: at 983040 only 16977 bytes remain.
  for (int64_t P = 0; P < int64_t(Movie.size()); P += 32768) {
    expectRead(Source, Movie, P, P, 32768);
    // A failed ASSERT leaves only expectRead, so the loop has to stop itself.
    if (HasFatalFailure())
      return;
  }
  LONGLONG Bytes = 0;
  double Seconds = 0;
  Source.GetLength(&Bytes, &Seconds);
  EXPECT_EQ(Bytes, LONGLONG(Movie.size()));
  EXPECT_NEAR(Seconds, double(Movie.size()) / 50.0 / 10000.0, 1e-9);
}

TEST_F(CapsuleSourceTest, AnMpeg1CapsuleIsShownInCompactDiscSectors) {
  const std::vector<uint8_t> Movie = mpegBytes(Mpeg1Rate3528, 4000000);
  const DWORD Tape = capsule(Movie);
  CapsuleSource Source;
  ASSERT_EQ(Source.Open(std::to_string(Tape).c_str()), 0);
  // Division comes first, which drops a partial sector: 4000000 bytes hold 1721 whole ones, shown
  // as 4047792.
  EXPECT_EQ(Source.Size(), int64_t(Movie.size()) / 2324 * 2352);
  Source.SetConnectPhase(0);
  expectRead(Source, Movie, 2352 * 1024, 2324 * 1024, 32768);
  // A read that follows on continues in the stored bytes without a gap. Mapped afresh, 32768 is 13
  // sectors and 2192 bytes, which would give 32404 stored bytes instead.
  expectRead(Source, Movie, 2352 * 1024 + 32768, 2324 * 1024 + 32768, 32768);
  expectRead(Source, Movie, 2352 * 1024 + 65536, 2324 * 1024 + 65536, 1000);
}

// The database stamps a recording's size when the writer's clock has moved
// on by a few seconds; until then a position past the stamped bytes is
// refused, and once they are written and stamped it reads them.
TEST_F(CapsuleSourceTest, ACapsuleBeingRecordedRefusesPositionsPastItsRecordedBytes) {
  const std::vector<uint8_t> Movie = mpegBytes(Mpeg2Rate10000, 600000);
  auto Writer = make();
  ASSERT_TRUE(Writer);
  std::string Name = "recording";
  LONG Write = 0, Result = 0;
  ASSERT_EQ(Writer->CreateMpeg2VideoCapsule(dbaccess::test::buffer(Name), 1, 2, &Write, &Result), S_OK);
  // A destructor puts the clock back even when an ASSERT returns early.
  struct ClockBack {
    ~ClockBack() { tavisk::kernel::clearTestClock(); }
  } Restore;
  int Step = 0;
  auto append = [&](size_t From, size_t To) {
    // The offset grows with each call, since setting the same one again would not move the clock
    // on between writes.
    tavisk::kernel::setTestClockOffset(int64_t(++Step) * 30000000);
    std::vector<uint8_t> Part(Movie.begin() + ptrdiff_t(From), Movie.begin() + ptrdiff_t(To));
    LONG Count = LONG(Part.size()), Done = 0;
    ASSERT_EQ(Writer->WriteMpeg2Movie(Write, reinterpret_cast<LONG *>(Part.data()), &Count, &Done), S_OK);
    ASSERT_EQ(Count, LONG(Part.size()));
  };
  ASSERT_NO_FATAL_FAILURE(append(0, 200000));
  ASSERT_NO_FATAL_FAILURE(append(200000, 300000));
  DWORD Tape = 0;
  KavoQueryTapeName(Me, &Tape, "recording", 1);
  ASSERT_NE(Tape, 0u);

  CapsuleSource Source;
  Source.SetGrowing(1);
  ASSERT_EQ(Source.Open(std::to_string(Tape).c_str()), 0);
  // The product is 23400000000, too large for 32 bits, hence the cast.
  EXPECT_EQ(Source.Size(), int64_t(10000) * 2340000) << "a recording presents its mux rate's whole span";
  Source.SetConnectPhase(0);
  expectRead(Source, Movie, 250000, 250000, 32768);
  EXPECT_EQ(Source.SetPosition(400000), 1) << "not recorded yet";
  EXPECT_EQ(Source.SetPosition(-1), 1);

  ASSERT_NO_FATAL_FAILURE(append(300000, 500000));
  // The same open source has to see the growth; this read ends at 465536, within the 500000 bytes
  // written.
  expectRead(Source, Movie, 400000, 400000, 65536);
  EXPECT_EQ(Source.SetPosition(550000), 1);
  ASSERT_EQ(Writer->CloseWritableVideoCapsule(Write, 500000, &Result), S_OK);
  Source.Close();
}

TEST_F(CapsuleSourceTest, NoSequenceHeaderInTheFirstPacksGivesSizeOne) {
  // The filler has no zero byte, so no start code can occur in it. Open still succeeds, and only
  // the size of 1 shows that no header was found.
  std::vector<uint8_t> Movie(600 * 2048, 0x11);
  std::copy(Mpeg2Rate10000.begin(), Mpeg2Rate10000.end(), Movie.begin());
  const DWORD Tape = capsule(Movie);
  CapsuleSource Source;
  ASSERT_EQ(Source.Open(std::to_string(Tape).c_str()), 0);
  EXPECT_EQ(Source.Size(), 1);
  // A capsule that does not exist does not open.
  CapsuleSource Missing;
  EXPECT_EQ(Missing.Open("999999"), 1);
  EXPECT_EQ(Missing.Size(), 1);
  EXPECT_EQ(Missing.SetPosition(0), 1);
}

TEST_F(CapsuleSourceTest, OpenedOnOneThreadAndReadOnAnother) {
  const std::vector<uint8_t> Movie = mpegBytes(Mpeg2Rate10000, 300000);
  const DWORD Tape = capsule(Movie);
  CapsuleSource Source;
  ASSERT_EQ(Source.Open(std::to_string(Tape).c_str()), 0);
  ASSERT_EQ(Source.Size(), int64_t(Movie.size()));
  Source.SetConnectPhase(0);
  std::thread Reader([&] {
    expectRead(Source, Movie, 0, 0, 65536);
    // Only 100000 of the 150000 bytes asked for exist, so this read is short.
    expectRead(Source, Movie, 200000, 200000, 150000);
  });
  // Joining first keeps Close from running during a read.
  Reader.join();
  Source.Close();
}

} // namespace
} // namespace netsrc::test
