// The tape queries on real program streams: ffmpeg's with 2,048-byte packs
// and the suite's own recordings, against the video stamps ffprobe reads.
#include "tvdeck/queries/tests/queries_fixture.h"

#include "codec/psmux/tests/encoder_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tvdeck::test {
namespace {

bool haveTools() {
  return std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") == 0;
}

std::string capture(const std::string &Command) {
  std::string Out;
  if (FILE *P = popen(Command.c_str(), "r")) {
    char Buffer[256];
    while (fgets(Buffer, sizeof Buffer, P))
      Out += Buffer;
    pclose(P);
  }
  return Out;
}

std::vector<uint8_t> readFile(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// ffprobe's span of the video stamps: the last one minus the first, in ms.
double probedSpanMs(const std::string &File) {
  std::istringstream Stamps(capture("ffprobe -v error -select_streams v:0 -show_entries packet=pts "
                                    "-of default=nw=1:nk=1 '" + File + "'"));
  int64_t First = -1, Last = -1;
  for (std::string Line; std::getline(Stamps, Line);) {
    if (Line.empty() || Line == "N/A")
      continue;
    const int64_t Pts = std::atoll(Line.c_str());
    First = First < 0 ? Pts : std::min(First, Pts);
    Last = std::max(Last, Pts);
  }
  return Last > First ? double(Last - First) / 90 : -1;
}

class TapeQueriesPeerTest : public TapeQueriesTest {
protected:
  void SetUp() override {
    TapeQueriesTest::SetUp();
    if (HasFatalFailure())
      return;
    Folder = rootHostPath() + "/peer";
    std::filesystem::create_directories(Folder);
  }
  // ffmpeg's program stream of a moving picture and a tone; its path.
  std::string makeStream(const std::string &Name, const std::string &Options) {
    const std::string File = Folder + "/" + Name;
    const std::string Make = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=352x240:rate=" + Options +
                             " '" + File + "'";
    EXPECT_EQ(std::system(Make.c_str()), 0) << Make;
    return File;
  }
  std::string Folder;
};

TEST_F(TapeQueriesPeerTest, Mpeg2LengthsWithinOneFrameOfFfprobe) {
  if (!haveTools())
    GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
  struct Row {
    const char *Rate;
    const char *Seconds;
    double FrameMs;
  };
  for (const Row &R : {Row{"30000/1001", "7", 1001.0 / 30}, Row{"25", "12.4", 40.0}}) {
    SCOPED_TRACE(R.Rate);
    const std::string File = makeStream("vob.mpg", std::string(R.Rate) + " -f lavfi -i sine=frequency=440 -t " +
                                                       R.Seconds +
                                                       " -c:v mpeg2video -b:v 2M -c:a mp2 -f vob -packetsize 2048");
    const double Probed = probedSpanMs(File);
    ASSERT_GT(Probed, 0);
    const DWORD Tape = tapeWith(readFile(File));
    DWORD Length = 0;
    Queries->m_bLengthExact = FALSE;
    ASSERT_TRUE(Queries->GetPTSLength(Tape, Window, &Length));
    EXPECT_TRUE(Queries->m_bLengthExact);
    // The first pack carries the system header, so the first stamp the scan
    // can see is the second picture's.
    EXPECT_NEAR(double(Length), Probed, R.FrameMs + 1) << "ffprobe's span " << Probed << " ms";
  }
}

TEST_F(TapeQueriesPeerTest, TheSuitesOwnRecordingWithinOneFrameOfFfprobe) {
  if (!haveTools())
    GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
  // As the recorder encodes it: 352 x 480 interlaced MPEG-2 with Layer II
  // sound, 29.97 pictures a second, four seconds.
  psmux_test::EncoderConfig Config;
  psmux_test::EncoderHarness E(Config);
  ASSERT_EQ(E.InitResult, 0u);
  ASSERT_EQ(E.setup(), 0u);
  ASSERT_EQ(E.systemHeader(), 0u);
  const uint32_t Pictures = 120;
  uint64_t SoundDone = 0;
  DWORD Status = 0;
  for (uint32_t K = 0; K < Pictures; ++K) {
    const bool Last = K + 1 == Pictures;
    const DWORD V = E.putPicture(K, Last);
    ASSERT_TRUE(V == 0 || ((V >> 16) & 0xFF) == 2) << K;
    const uint64_t SoundEnd = uint64_t(K + 1) * Config.InputRate * 1001 / 30000;
    ASSERT_EQ(E.putSound(SoundDone, uint32_t(SoundEnd - SoundDone), Last), 0u) << K;
    SoundDone = SoundEnd;
    ASSERT_EQ(E.drain(Status), 0u) << K;
  }
  ASSERT_EQ(E.finish(), 0u);
  const std::string File = Folder + "/recording.mpg";
  std::ofstream(File, std::ios::binary).write(reinterpret_cast<const char *>(E.Stream.data()), E.Stream.size());
  const double Probed = probedSpanMs(File);
  ASSERT_GT(Probed, 0);

  const DWORD Tape = tapeWith(E.Stream);
  DWORD Length = 0;
  ASSERT_TRUE(Queries->GetPTSLength(Tape, Window, &Length));
  EXPECT_TRUE(Queries->m_bLengthExact);
  EXPECT_NEAR(double(Length), Probed, 1001.0 / 30 + 1) << "ffprobe's span " << Probed << " ms";
  // The first pack declares the rate the whole stream keeps.
  const uint32_t Rate = (uint32_t(E.Stream[10]) << 14 | uint32_t(E.Stream[11]) << 6 | E.Stream[12] >> 2) * 50;
  ASSERT_GT(Rate, 0u);
  EXPECT_EQ(Queries->Byte2Time(Window, Tape, uint64_t(Rate) * 3), 3000u);
  EXPECT_EQ(Queries->Byte2Time(Window, Tape, uint64_t(Rate) * 3 - 1), 2000u);
}

// MPEG-1 system streams have 12-byte pack headers: the stamp scan sees no
// stamp in them, and their bytes count at the VideoCD rate.
TEST_F(TapeQueriesPeerTest, AnMpeg1SystemStreamHasNoStampAndVideoCdTime) {
  if (!haveTools())
    GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
  const std::string File =
      makeStream("system.mpg", "25 -f lavfi -i sine=frequency=440 -t 4 -c:v mpeg1video -b:v 1500k -c:a mp2 -f mpeg");
  ASSERT_GT(probedSpanMs(File), 0) << "ffprobe sees the stamps";
  const std::vector<uint8_t> Data = readFile(File);
  ASSERT_GT(Data.size(), 100u * 2048) << "a window's worth of blocks";
  const DWORD Tape = tapeWith(Data);
  EXPECT_EQ(Queries->Get1stPts(Tape, Window), 0);
  EXPECT_EQ(Queries->GetLastPts(Tape, Window), 0);
  DWORD Length = 1;
  EXPECT_TRUE(Queries->GetPTSLength(Tape, Window, &Length));
  EXPECT_EQ(Length, 0u);
  EXPECT_EQ(Queries->Byte2Time(Window, Tape, 348600), 2000u);
  EXPECT_EQ(Queries->Byte2Time(Window, Tape, 348599), 1000u);
}

} // namespace
} // namespace tvdeck::test
