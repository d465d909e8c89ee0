// Conversions end to end with the suite's transcoder and the database
// access server: MPEG-2 program streams that ffmpeg made (720x480 at 29.97
// and 720x576 at 25 pictures a second, Layer II sound), stored as tapes,
// converted to file sets that ffprobe and ffmpeg read back.
#include <gtest/gtest.h>

#include "mpegdown/tests/engine_fixture.h"
#include "recoder/pipeline/tests/peer_tools.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace mpegdown::test {
namespace {

using recoder_testing::capture;
using recoder_testing::haveTool;
using recoder_testing::readFile;
using recoder_testing::TempDir;
using recoder_testing::writeFile;

struct PeerSource {
  const char *Name;
  int Width, Height;
  bool Pal;
  DWORD Quality; // of the tape; 0: one of the source's own line standard
};

// 6 s of a test picture with two white flashes (scene changes) and a tone.
bool makePeerSource(const PeerSource &S, const std::string &Path) {
  const std::string Command =
      std::string("ffmpeg -nostdin -v error -y -f lavfi -i \"testsrc2=s=") + std::to_string(S.Width) + "x" +
      std::to_string(S.Height) + ":r=" + (S.Pal ? "25" : "30000/1001") +
      ",drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='between(t,1.5,1.6)+between(t,4,4.1)'\" "
      "-f lavfi -i \"sine=frequency=1000:sample_rate=48000\" -t 6 -c:v mpeg2video -b:v 6M -maxrate 8M "
      "-bufsize 1835k -bf 2 -g 15 -c:a mp2 -ac 2 -b:a 224k -f vob '" + Path + "'";
  return std::system(Command.c_str()) == 0;
}

// "key=value" lines of one ffprobe call.
std::map<std::string, std::string> probeFields(const std::string &Query, const std::string &File) {
  std::string Out;
  capture("ffprobe -v error " + Query + " -of default=nw=1 '" + File + "'", Out);
  std::map<std::string, std::string> Fields;
  size_t At = 0;
  while (At < Out.size()) {
    size_t End = Out.find('\n', At);
    if (End == std::string::npos)
      End = Out.size();
    const std::string Line = Out.substr(At, End - At);
    const size_t Eq = Line.find('=');
    if (Eq != std::string::npos && !Fields.count(Line.substr(0, Eq)))
      Fields[Line.substr(0, Eq)] = Line.substr(Eq + 1);
    At = End + 1;
  }
  return Fields;
}

uint32_t peerLe32(const std::vector<uint8_t> &B, size_t At) {
  return uint32_t(B[At]) | uint32_t(B[At + 1]) << 8 | uint32_t(B[At + 2]) << 16 | uint32_t(B[At + 3]) << 24;
}

class PeerConversion : public EngineTest, public ::testing::WithParamInterface<PeerSource> {
protected:
  void SetUp() override {
    if (!haveTool("ffmpeg") || !haveTool("ffprobe"))
      GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    EngineTest::SetUp();
  }
};

TEST_P(PeerConversion, TheFileSetIsAnMpeg1StreamPeersReadWithAnIndexTheyCanStartFrom) {
  const PeerSource &S = GetParam();
  TempDir Dir;
  const std::string SourcePath = Dir.path("source.mpg");
  ASSERT_TRUE(makePeerSource(S, SourcePath));
  const std::vector<uint8_t> Movie = readFile(SourcePath);
  // TQ5 a 525-line MPEG-2 quality, TQ6 a 625-line one.
  setQualityTable({"ModelQuality=2\nMuxBitrate=8000000\nImageWidth=720\nImageHeight=480\nColorStandard=0",
                   "ModelQuality=2\nMuxBitrate=8000000\nImageWidth=720\nImageHeight=576\nColorStandard=1"});
  const LONG H = open(makeSource(Movie, sourceIndex({{0, 1}}), S.Quality ? S.Quality : S.Pal ? 6 : 5));
  if (!S.Quality) {
    ASSERT_EQ(Driver->IsPAL(H), S.Pal ? 1 : 0);
  }
  Host.Real = true;
  ASSERT_TRUE(convert(H, outFolder() + "\\peer.mpg", OutputFileSet)) << ::testing::PrintToString(Host.Log);
  Driver->CloseVideoCapsule(H);

  const std::string Out = Dir.path("peer.mpg");
  writeFile(Out, readSuiteFile("C:\\out\\peer.mpg"));
  const auto Video = probeFields("-select_streams v -show_entries stream=codec_name,width,height,r_frame_rate", Out);
  const auto Audio = probeFields("-select_streams a -show_entries stream=codec_name,sample_rate,bit_rate", Out);
  const auto Format = probeFields("-show_entries format=format_name,duration", Out);
  const auto Source = probeFields("-show_entries format=duration", SourcePath);
  EXPECT_EQ(Format.at("format_name"), "mpeg");
  EXPECT_EQ(Video.at("codec_name"), "mpeg1video");
  EXPECT_EQ(Video.at("width"), "352");
  EXPECT_EQ(Video.at("height"), S.Pal ? "288" : "240");
  EXPECT_EQ(Video.at("r_frame_rate"), S.Pal ? "25/1" : "30000/1001");
  EXPECT_EQ(Audio.at("codec_name"), "mp2");
  EXPECT_EQ(Audio.at("sample_rate"), "44100");
  EXPECT_EQ(Audio.at("bit_rate"), "224000");
  // Within one group of pictures (15 at 25, 18 at 29.97: 0.6 s) of the source.
  EXPECT_NEAR(std::stod(Format.at("duration")), std::stod(Source.at("duration")), 0.61);
  std::string Errors;
  EXPECT_TRUE(capture("ffmpeg -nostdin -v error -i '" + Out + "' -f null - 2>&1", Errors));
  EXPECT_EQ(Errors, "");

  const std::vector<uint8_t> Index = readSuiteFile("C:\\out\\peer.ssx");
  ASSERT_GE(Index.size(), kIndexHeaderBytes + kIndexRecordBytes);
  ASSERT_EQ((Index.size() - kIndexHeaderBytes) % kIndexRecordBytes, 0u);
  EXPECT_EQ(peerLe32(Index, 60), 224000u);
  EXPECT_EQ(peerLe32(Index, 48) & 0xFFFF, 352u);
  const std::vector<uint8_t> Mpg = readFile(Out);
  uint64_t Previous = 0;
  const size_t Records = (Index.size() - kIndexHeaderBytes) / kIndexRecordBytes;
  EXPECT_GE(Records, 2u) << "the flashes are scene changes";
  for (size_t R = 0; R < Records; ++R) {
    const size_t At = kIndexHeaderBytes + R * kIndexRecordBytes;
    const uint64_t Position = peerLe32(Index, At + 8) | uint64_t(peerLe32(Index, At + 12)) << 32;
    EXPECT_EQ(peerLe32(Index, At), R);
    // The thumbnail shows the test picture, not black.
    const auto Thumb = Index.begin() + long(At + 20);
    EXPECT_GT(std::count_if(Thumb, Thumb + long(kThumbnailPackedBytes), [](uint8_t B) { return B != 0; }), 3000)
        << "record " << R;
    EXPECT_EQ(Position % kTranscodePackBytes, 0u) << R;
    if (R == 0) {
      EXPECT_EQ(Position, 0u);
      continue;
    }
    EXPECT_GT(Position, Previous) << R;
    Previous = Position;
    ASSERT_LT(Position, Mpg.size());
    // A player that starts reading at the record's position decodes pictures.
    const std::string Tail = Dir.path("from" + std::to_string(R) + ".mpg");
    writeFile(Tail, std::vector<uint8_t>(Mpg.begin() + long(Position), Mpg.end()));
    std::string Frames;
    capture("ffprobe -v quiet -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 '" +
                Tail + "'",
            Frames);
    EXPECT_GT(std::atoi(Frames.c_str()), 0) << "from record " << R << " at " << Position;
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, PeerConversion,
                         ::testing::Values(PeerSource{"Ntsc720x480", 720, 480, false, 0},
                                           PeerSource{"Pal720x576", 720, 576, true, 0},
                                           // The suite's own recording quality, whatever the
                                           // server says of its line standard.
                                           PeerSource{"Ntsc720x480AtQuality2", 720, 480, false, 2}),
                         [](const auto &Info) { return std::string(Info.param.Name); });

} // namespace
} // namespace mpegdown::test
