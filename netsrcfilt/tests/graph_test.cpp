// The filter at the head of a playback graph built as the player builds it:
// the splitter, both decoder stand-ins and the renderers added by class
// identifier first, then the source's pin rendered into them. Streams that
// ffmpeg and the suite's own encoder and multiplexer write, one file or the
// same bytes split over a list of two, and the built-in clip; all played
// without a clock, so nothing here waits on real time.
#include "net_graph_fixture.h"

#include "platform/kernel/machine.h"

#include <cstdlib>
#include <string>

namespace netsrc::test {
namespace {

bool haveFfmpeg() {
  return std::system("ffmpeg -version > /dev/null 2>&1") == 0;
}

// Two seconds of 176x144 at 25 pictures a second with Layer II sound, a
// group every 12 pictures. One encoder thread: the slices ffmpeg's threads
// cut depend on the machine's cores and change the stream, down to which of
// the last pictures share a packet (and so carry no stamp of their own).
std::vector<uint8_t> ffmpegStream(const std::string &Dir, bool Mpeg2) {
  const std::string Host = Dir + (Mpeg2 ? "/ffmpeg2.mpg" : "/ffmpeg1.mpg");
  const std::string Command =
      std::string("ffmpeg -nostdin -v error -y -f lavfi -i "
                  "testsrc=size=176x144:rate=25 ") +
      "-f lavfi -i sine=frequency=1000:sample_rate=48000 -t 2 -threads 1 -c:v " +
      (Mpeg2 ? "mpeg2video" : "mpeg1video") +
      " -g 12 -bf 2 -c:a mp2 -b:a 192k -ar 48000 -ac 2 -f " +
      (Mpeg2 ? "vob" : "mpeg") + " '" + Host + "'";
  if (std::system(Command.c_str()) != 0)
    return {};
  std::vector<uint8_t> Bytes;
  if (FILE *F = std::fopen(Host.c_str(), "rb")) {
    uint8_t Block[65536];
    for (size_t N; (N = std::fread(Block, 1, sizeof Block, F)) > 0;)
      Bytes.insert(Bytes.end(), Block, Block + N);
    std::fclose(F);
  }
  std::remove(Host.c_str());
  return Bytes;
}

// Every picture in order, once; the duration and the
// final position read back; stopped, rewound and run again, the same.
TEST_F(NetGraphTest, FilesPlayThroughTheSplitterDecodersAndRenderers) {
  if (!haveFfmpeg())
    GTEST_SKIP() << "ffmpeg not installed";
  struct Case {
    const char *What;
    bool Mpeg2, Suite, Split;
  };
  const Case Cases[] = {
      {"ffmpeg MPEG-2", true, false, false},
      {"ffmpeg MPEG-2, two files", true, false, true},
      {"ffmpeg MPEG-1", false, false, false},
      {"ffmpeg MPEG-1, two files", false, false, true},
      {"suite MPEG-2", true, true, false},
      {"suite MPEG-2, two files", true, true, true},
      {"suite MPEG-1", false, true, false},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    TearDown();
    SetUp();
    const uint32_t SuitePictures = 60;
    const std::vector<uint8_t> Stream =
        C.Suite ? suiteStream(C.Mpeg2, SuitePictures)
                : ffmpegStream(*tavisk::kernel::hostPathFromSuitePath("C:\\"),
                               C.Mpeg2);
    ASSERT_GT(Stream.size(), 10000u);
    const size_t Pictures = C.Suite ? SuitePictures : 50;
    const REFERENCE_TIME Period = C.Suite ? UNITS * 1001 / 30000 : UNITS / 25;

    ASSERT_EQ(build(C.Mpeg2, LocalFiles, writeFiles(Stream, C.Split)), S_OK);
    ASSERT_EQ(Filter->SetSyncSource(nullptr), S_OK);
    // A whole file's duration comes from its stamps, whatever rate its packs
    // state (the sectors that stand in for an MPEG-1 stream state 3,528):
    // it ends with the last picture.
    LONGLONG Duration = 0;
    ASSERT_EQ(Seeking->GetDuration(&Duration), S_OK);
    if (C.Mpeg2) {
      EXPECT_EQ(statedLength(), LONGLONG(Stream.size()));
    }
    // The sound the source's connect-time stand-in announced plays too.
    ASSERT_TRUE(Audio->connected()) << "no Audio pin";

    for (int Round = 0; Round < 2; ++Round) {
      SCOPED_TRACE(Round);
      const size_t Before = Video->samples().size();
      EXPECT_EQ(runToCompletion(), EC_COMPLETE);
      const std::vector<Kept> Out = Video->samples();
      // A flush on the way (the rewind) starts the renderer's list over.
      const size_t From = Out.size() >= Before + Pictures ? Before : 0;
      ASSERT_EQ(Out.size() - From, Pictures);
      // Evenly spaced from the first (whose stamp keeps the stream's own
      // lead over its clock).
      EXPECT_GE(Out[From].Start, 0);
      EXPECT_NEAR(double(Duration), double(Out.back().Start + Period), double(MILLISECONDS));
      // The sound lasts as long as the pictures. An MPEG-1 stream's stand-in
      // announces 44.1 kHz, which the type keeps whatever the stream's rate:
      // only that its sound arrives is checked there.
      if (Round == 0 && C.Mpeg2) {
        EXPECT_NEAR(soundSeconds(), double(Pictures * Period) / UNITS, 0.05);
      }
      EXPECT_GT(soundSeconds(), 0.0);
      for (size_t N = From; N < Out.size(); ++N)
        EXPECT_NEAR(double(Out[N].Start - Out[From].Start),
                    double(N - From) * Period, double(MILLISECONDS))
            << N;
      ASSERT_EQ(Control->Stop(), S_OK);
      LONGLONG Position = 0;
      ASSERT_EQ(Seeking->GetCurrentPosition(&Position), S_OK);
      // Stopped, the position names the last picture rendered.
      EXPECT_EQ(Position, Out.back().Start);
      LONGLONG Start = 0;
      ASSERT_EQ(Seeking->SetPositions(&Start, AM_SEEKING_AbsolutePositioning,
                                      nullptr, AM_SEEKING_NoPositioning),
                S_OK);
    }
  }
}

// Paused, a seek cues the group that holds the target: run from there, the
// pictures before that group are the only ones left out.
// MPEG-1 goes through the sectors that state 3,528: the seeks still land
// by the stamps.
TEST_F(NetGraphTest, SeeksWhilePausedLandOnAGroup) {
  if (!haveFfmpeg())
    GTEST_SKIP() << "ffmpeg not installed";
  for (bool Mpeg2 : {true, false}) {
  SCOPED_TRACE(Mpeg2 ? "MPEG-2" : "MPEG-1");
  TearDown();
  SetUp();
  const std::vector<uint8_t> Stream =
      ffmpegStream(*tavisk::kernel::hostPathFromSuitePath("C:\\"), Mpeg2);
  ASSERT_GT(Stream.size(), 10000u);
  ASSERT_EQ(build(Mpeg2, LocalFiles, writeFiles(Stream, true)), S_OK);
  ASSERT_EQ(Filter->SetSyncSource(nullptr), S_OK);
  const int Period = int(UNITS / 25), Group = 12;
  for (double Seconds : {1.1, 0.3, 1.7, 0.0}) {
    SCOPED_TRACE(Seconds);
    ASSERT_TRUE(SUCCEEDED(Control->Pause()));
    OAFilterState State = 0;
    ASSERT_EQ(Control->GetState(30000, &State), S_OK);
    LONGLONG Target = LONGLONG(Seconds * UNITS);
    ASSERT_EQ(Seeking->SetPositions(&Target, AM_SEEKING_AbsolutePositioning,
                                    nullptr, AM_SEEKING_NoPositioning),
              S_OK);
    Kept First;
    ASSERT_TRUE(Video->waitForFirst(First));
    EXPECT_TRUE(First.Discontinuity);
    EXPECT_EQ(runToCompletion(), EC_COMPLETE);
    // What played from the seek: the group holding the target on to the
    // end, so the pictures left out are those of the groups before it.
    const int Skipped = 50 - int(Video->samples().size());
    const int Aimed = int(Target / Period);
    EXPECT_EQ(Skipped, Aimed / Group * Group);
    ASSERT_EQ(Control->Stop(), S_OK);
  }
  }
}

// The clip the module carries: one 720x480 sequence of seven pictures.
TEST_F(NetGraphTest, TheBuiltInClipPlays) {
  ASSERT_EQ(build(true, BuiltInClip, {}), S_OK);
  ASSERT_EQ(Filter->SetSyncSource(nullptr), S_OK);
  LONGLONG Duration = 0;
  ASSERT_EQ(Seeking->GetDuration(&Duration), S_OK);
  // Seven pictures at 29.97 a second (its packs state 500,000 bytes a
  // second, which would make 0.44 s).
  EXPECT_NEAR(double(Duration), 7.0 * UNITS * 1001 / 30000, double(MILLISECONDS));
  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round);
    const size_t Before = Video->samples().size();
    EXPECT_EQ(runToCompletion(), EC_COMPLETE);
    const std::vector<Kept> Out = Video->samples();
    const size_t From = Out.size() >= Before + 7 ? Before : 0;
    ASSERT_EQ(Out.size() - From, 7u);
    for (size_t N = From; N < Out.size(); ++N)
      EXPECT_EQ(Out[N].Bytes.size(), 720u * 480 * 2);
    EXPECT_FALSE(Audio->samples().empty());
    ASSERT_EQ(Control->Stop(), S_OK);
    LONGLONG Start = 0;
    ASSERT_EQ(Seeking->SetPositions(&Start, AM_SEEKING_AbsolutePositioning,
                                    nullptr, AM_SEEKING_NoPositioning),
              S_OK);
  }
}

// Files that hold no stream: the render fails and the graph comes apart
// cleanly (the fixture counts every object gone).
TEST_F(NetGraphTest, FilesWithoutAStreamFailTheRender) {
  std::vector<uint8_t> Garbage(300000);
  for (size_t I = 0; I < Garbage.size(); ++I)
    Garbage[I] = uint8_t((I * 2654435761u) >> 13);
  const std::vector<uint8_t> Head = suiteStream(true, 3);
  ASSERT_GT(Head.size(), 100u);
  struct Case {
    const char *What;
    std::vector<uint8_t> Bytes;
  };
  const Case Cases[] = {
      {"empty", {}},
      {"truncated in the first pack",
       std::vector<uint8_t>(Head.begin(), Head.begin() + 100)},
      {"garbage", Garbage},
  };
  for (const Case &C : Cases) {
    for (bool Mpeg2 : {true, false}) {
      SCOPED_TRACE(C.What);
      SCOPED_TRACE(Mpeg2);
      TearDown();
      SetUp();
      writeFile("C:\\bad.mpg", C.Bytes.data(), C.Bytes.size());
      EXPECT_TRUE(FAILED(build(Mpeg2, LocalFiles, {"C:\\bad.mpg"})));
    }
  }
}

} // namespace
} // namespace netsrc::test
