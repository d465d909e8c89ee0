// The length of a recording measured on program streams that ffmpeg writes
// with 2,048-byte packs, against the span of video stamps ffprobe reads.
#include "schedmgr/tests/rec_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <algorithm>

namespace schedmgr::test {
namespace {

// Program streams that ffmpeg writes with 2,048-byte packs.
class TapeLengthPeerTest : public RecHostTest {
protected:
  void SetUp() override {
    RecHostTest::SetUp();
    if (HasFatalFailure())
      return;
    makeWindow();
  }
};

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

TEST_F(TapeLengthPeerTest, WithinOneFrameOfFfprobe) {
  if (!haveTools())
    GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
  const std::string Folder = rootHostPath() + "/peer";
  std::filesystem::create_directories(Folder);
  struct Row {
    const char *Rate;
    const char *Seconds;
    double FrameMs;
  };
  for (const Row &R : {Row{"30000/1001", "7", 1001.0 / 30}, Row{"25", "12.4", 40.0}}) {
    SCOPED_TRACE(R.Rate);
    const std::string File = Folder + "/stream.mpg";
    const std::string Make = std::string("ffmpeg -v error -y -f lavfi -i testsrc=size=352x240:rate=") + R.Rate +
                             " -f lavfi -i sine=frequency=440 -t " + R.Seconds +
                             " -c:v mpeg2video -b:v 2M -c:a mp2 -f vob -packetsize 2048 '" + File + "'";
    ASSERT_EQ(std::system(Make.c_str()), 0) << Make;
    // ffprobe's view of the stamps the stream carries: the span from the
    // first video packet's stamp to the last one's.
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
    ASSERT_GT(Last, First);
    const double Probed = double(Last - First) / 90;
    std::ifstream In(File, std::ios::binary);
    const std::vector<uint8_t> Data{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
    const DWORD Tape = tapeWith(Data, std::string("peer ") + R.Seconds);
    const double Measured = tape().MeasureTapeLength(Tape);
    // The first pack carries the system header, so the first stamp the
    // measure can see is the second frame's.
    EXPECT_NEAR(Measured, Probed, R.FrameMs + 1) << "ffprobe's span " << Probed << " ms";
  }
}

} // namespace
} // namespace schedmgr::test
