// End to end through the real video encoder: pictures and PCM in, a program
// stream file out, read back by ffprobe and decoded by ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "codec/psmux/tests/encoder_harness.h"

using namespace psmux_test;

namespace {

bool haveTool(const char *Name) {
  const std::string Command = std::string("command -v ") + Name + " >/dev/null 2>&1";
  return std::system(Command.c_str()) == 0;
}

// Runs a shell command and returns its standard output; Status gets the exit code.
std::string capture(const std::string &Command, int &Status) {
  std::string Out;
  FILE *P = popen(Command.c_str(), "r");
  if (!P) {
    Status = -1;
    return Out;
  }
  char Buffer[4096];
  size_t N;
  while ((N = fread(Buffer, 1, sizeof Buffer, P)) > 0)
    Out.append(Buffer, N);
  Status = pclose(P);
  return Out;
}

class TempDir {
public:
  TempDir() {
    char Template[] = "/tmp/psmux-peer-XXXXXX";
    Path = mkdtemp(Template) ? Template : "";
  }
  ~TempDir() {
    if (!Path.empty())
      std::system(("rm -rf '" + Path + "'").c_str());
  }
  std::string Path;
};

// key=value lines of one ffprobe section per stream, in stream order.
std::vector<std::map<std::string, std::string>> probeStreams(const std::string &File) {
  int Status = 0;
  const std::string Out = capture("ffprobe -v error -count_frames -show_entries "
                                  "stream=codec_type,codec_name,width,height,r_frame_rate,sample_rate,channels,"
                                  "start_time,duration,nb_read_frames -of default=nw=0 '" +
                                      File + "' 2>&1",
                                  Status);
  std::vector<std::map<std::string, std::string>> Streams;
  std::istringstream In(Out);
  std::string Line;
  while (std::getline(In, Line)) {
    if (Line == "[STREAM]") {
      Streams.emplace_back();
      continue;
    }
    const size_t Eq = Line.find('=');
    if (Eq != std::string::npos && !Streams.empty())
      Streams.back()[Line.substr(0, Eq)] = Line.substr(Eq + 1);
  }
  return Streams;
}

struct PeerCase {
  const char *Name;
  DWORD MuxType, VideoType, InputFormat;
  DWORD Width, Height;
  DWORD VideoBitRate, MuxRate;
  DWORD InputRate, FrequencyIndex;
  uint32_t Seconds;
  const char *VideoCodec;
  DWORD CodedHeight;
};

class ProgramStreamPeer : public ::testing::TestWithParam<PeerCase> {};

TEST_P(ProgramStreamPeer, FfprobeReadsAndFfmpegDecodesInStep) {
  if (!haveTool("ffprobe") || !haveTool("ffmpeg"))
    GTEST_SKIP() << "ffprobe or ffmpeg not installed";
  const PeerCase P = GetParam();
  EncoderConfig C;
  C.MuxType = P.MuxType;
  C.MuxRate = P.MuxRate;
  C.VideoType = P.VideoType;
  C.InputFormat = P.InputFormat;
  C.Width = P.Width;
  C.Height = P.Height;
  C.VideoBitRate = P.VideoBitRate;
  C.InputRate = P.InputRate;
  C.FrequencyIndex = P.FrequencyIndex;
  EncoderHarness E(C);
  ASSERT_EQ(E.InitResult, 0u);
  ASSERT_EQ(E.setup(), 0u);
  ASSERT_EQ(E.systemHeader(), 0u);

  // 29.97 pictures a second; the sound that belongs to picture k ends at
  // sample floor((k + 1) x rate x 1001 / 30000).
  const uint32_t Pictures = uint32_t(std::lround(P.Seconds * 30000.0 / 1001));
  uint64_t SoundDone = 0;
  DWORD Status = 0;
  for (uint32_t K = 0; K < Pictures; ++K) {
    const bool Last = K + 1 == Pictures;
    const DWORD V = E.putPicture(K, Last);
    ASSERT_TRUE(V == 0 || ((V >> 16) & 0xFF) == 2) << std::hex << V << " at picture " << std::dec << K;
    const uint64_t SoundEnd = uint64_t(K + 1) * P.InputRate * 1001 / 30000;
    ASSERT_EQ(E.putSound(SoundDone, uint32_t(SoundEnd - SoundDone), Last), 0u) << K;
    SoundDone = SoundEnd;
    ASSERT_EQ(E.drain(Status), 0u) << K;
  }
  ASSERT_EQ(E.finish(), 0u);
  // The first picture writes a thumbnail: its pack's offset is listed with it.
  EXPECT_GT(E.Positions.size(), 0u);
  EXPECT_EQ(E.Thumbnails, E.Positions.size());
  // A 352-wide picture gives a real thumbnail (80 x 60, 12-bit), not zeros.
  ASSERT_FALSE(E.FirstThumbnail.empty());
  EXPECT_NE(std::count(E.FirstThumbnail.begin(), E.FirstThumbnail.end(), 0), long(E.FirstThumbnail.size()));
  for (ULONGLONG Pos : E.Positions) {
    ASSERT_LT(Pos + 4, E.Stream.size());
    EXPECT_EQ(E.Stream[Pos + 3], 0xBA) << "position " << Pos << " is not a pack start";
  }

  TempDir Dir;
  ASSERT_FALSE(Dir.Path.empty());
  const std::string File = Dir.Path + "/capsule.mpg";
  {
    std::ofstream Out(File, std::ios::binary);
    Out.write(reinterpret_cast<const char *>(E.Stream.data()), std::streamsize(E.Stream.size()));
  }
  const auto Streams = probeStreams(File);
  ASSERT_EQ(Streams.size(), 2u);
  const auto &V = Streams[0].at("codec_type") == "video" ? Streams[0] : Streams[1];
  const auto &A = Streams[0].at("codec_type") == "video" ? Streams[1] : Streams[0];
  EXPECT_EQ(V.at("codec_type"), "video");
  EXPECT_EQ(A.at("codec_type"), "audio");
  EXPECT_EQ(V.at("codec_name"), P.VideoCodec);
  EXPECT_EQ(V.at("width"), std::to_string(P.Width));
  EXPECT_EQ(V.at("height"), std::to_string(P.CodedHeight));
  EXPECT_EQ(V.at("r_frame_rate"), "30000/1001");
  EXPECT_EQ(V.at("nb_read_frames"), std::to_string(Pictures));
  EXPECT_EQ(A.at("codec_name"), "mp2");
  EXPECT_EQ(A.at("sample_rate"), std::to_string(P.FrequencyIndex == 0 ? 44100 : P.FrequencyIndex == 1 ? 48000 : 32000));
  EXPECT_EQ(A.at("channels"), "2");

  // Ends from the decoded frame counts: the container's durations come from
  // the last time stamp, which in a packet of several sound frames belongs to
  // the first of them.
  const double Period = 1001.0 / 30000;
  const double Rate = std::stod(A.at("sample_rate"));
  const double VideoStart = std::stod(V.at("start_time")), AudioStart = std::stod(A.at("start_time"));
  const double VideoEnd = VideoStart + std::stod(V.at("nb_read_frames")) * Period;
  const double AudioEnd = AudioStart + std::stod(A.at("nb_read_frames")) * 1152 / Rate;
  EXPECT_NEAR(VideoEnd - VideoStart, P.Seconds, 0.02);
  EXPECT_NEAR(AudioEnd - AudioStart, P.Seconds, 0.03);
  // In step within one picture at the start and at the end.
  EXPECT_LE(std::fabs(VideoStart - AudioStart), Period + 0.001);
  EXPECT_LE(std::fabs(VideoEnd - AudioEnd), Period + 0.001);

  int DecodeStatus = 0;
  const std::string Errors = capture("ffmpeg -nostdin -v error -i '" + File + "' -f null - 2>&1", DecodeStatus);
  EXPECT_EQ(DecodeStatus, 0);
  EXPECT_EQ(Errors, "");
}

INSTANTIATE_TEST_SUITE_P(
    MuxTypes, ProgramStreamPeer,
    ::testing::Values(
        // YUY2 into an MPEG-2 program stream, one minute: the sync run.
        PeerCase{"Yuy2Mpeg2Program60s", PSMUX_TYPE_MPEG2_PROGRAM, PSMUX_VIDEO_MPEG2_INTERLACED, PSMUX_INPUT_YUY2, 352, 480,
                 3670000, 0, 48000, 1, 60, "mpeg2video", 480},
        // Bottom-up RGB into an MPEG-1 system stream, 44.1 kHz sound resampled to 48 kHz.
        PeerCase{"Rgb24Mpeg1System", PSMUX_TYPE_MPEG1_SYSTEM, PSMUX_VIDEO_MPEG1, PSMUX_INPUT_RGB24_BOTTOM_UP, 352, 240,
                 1150000, 0, 44100, 1, 20, "mpeg1video", 240},
        // VideoCD sectors, 44.1 kHz sound.
        PeerCase{"Rgb32VideoCd", PSMUX_TYPE_VIDEOCD, PSMUX_VIDEO_MPEG1_VIDEOCD, PSMUX_INPUT_RGB32, 352, 240, 1150000,
                 1411200, 44100, 0, 20, "mpeg1video", 240},
        // DVD packs without padding, top-down RGB, 32 kHz input into a 48 kHz stream.
        PeerCase{"Rgb24Dvd", PSMUX_TYPE_DVD, PSMUX_VIDEO_DVD_INTERLACED, PSMUX_INPUT_RGB24, 352, 480, 4000000, 0, 32000,
                 1, 20, "mpeg2video", 480}),
    [](const ::testing::TestParamInfo<PeerCase> &I) { return std::string(I.param.Name); });

} // namespace
