// MP2 files made by ffmpeg, fed through the decoder filter in samples of
// uneven sizes, against ffmpeg's own decode of the same files: the PCM of
// every frame but the last (which waits for a following header) within the
// decoder core's tolerance, stamped n x the frame duration.
#include "filter_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace madecfilt::test {
namespace {

Bytes readFile(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

struct PeerCase {
  const char *Name;
  int Rate, Channels, Kbps;
};

class MadecFilterPeer : public MadecFilterTest, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(MadecFilterPeer, DecodesLikeFfmpeg) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ffmpeg not installed";
  const PeerCase &C = GetParam();
  const std::string Mp2 = Root.path() + "/in.mp2", Raw = Root.path() + "/ref.raw";
  const std::string Make = "ffmpeg -v error -y -f lavfi -i \"aevalsrc=0.4*sin(2*PI*440*t)+0.05*(random(0)-0.5)|"
                           "0.3*sin(2*PI*1000*t)+0.1*sin(2*PI*5000*t):s=" +
                           std::to_string(C.Rate) + ":d=2\" -ac " + std::to_string(C.Channels) + " -c:a mp2 -b:a " +
                           std::to_string(C.Kbps) + "k -f mp2 '" + Mp2 + "'";
  ASSERT_EQ(std::system(Make.c_str()), 0);
  ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + Mp2 + "' -f s16le -acodec pcm_s16le '" + Raw + "'").c_str()), 0);
  const Bytes Stream = readFile(Mp2), RefBytes = readFile(Raw);
  ASSERT_FALSE(Stream.empty());

  connect(mpegAudioType(MEDIASUBTYPE_MPEG1AudioPayload, C.Rate, C.Channels));
  pause();
  // Samples of uneven sizes, so frames straddle them; only the first says
  // where in time it is.
  size_t At = 0;
  for (int N = 0; At < Stream.size(); ++N) {
    const size_t Size = std::min<size_t>(Stream.size() - At, 700 + (N * 389) % 1500);
    const Bytes Part(Stream.begin() + At, Stream.begin() + At + Size);
    ASSERT_EQ(Source->push(Part, {.HasTime = N == 0, .Start = 0, .Stop = 0, .SyncPoint = N == 0}), S_OK);
    At += Size;
  }
  const std::vector<LONG> Codes = events();
  EXPECT_EQ(std::count(Codes.begin(), Codes.end(), LONG(EC_ERRORABORT)), 0);

  const size_t FrameSamples = 1152 * size_t(C.Channels);
  const size_t RefFrames = RefBytes.size() / 2 / FrameSamples;
  ASSERT_EQ(Sink->Samples.size(), RefFrames - 1) << "every frame but the last";
  const REFERENCE_TIME Duration = std::llround(1152 * 1e7 / C.Rate);
  for (size_t N = 0; N < Sink->Samples.size(); ++N) {
    ASSERT_EQ(Sink->Samples[N].Start, REFERENCE_TIME(N) * Duration) << N;
    ASSERT_EQ(Sink->Samples[N].Stop, REFERENCE_TIME(N + 1) * Duration) << N;
  }
  const std::vector<int16_t> Pcm = pcm();
  ASSERT_EQ(Pcm.size(), (RefFrames - 1) * FrameSamples);
  size_t WithinOne = 0;
  int MaxDiff = 0;
  for (size_t I = 0; I < Pcm.size(); ++I) {
    const int16_t R = int16_t(RefBytes[2 * I] | RefBytes[2 * I + 1] << 8);
    const int Diff = std::abs(Pcm[I] - R);
    WithinOne += Diff <= 1;
    MaxDiff = std::max(MaxDiff, Diff);
  }
  const double Share = double(WithinOne) / double(Pcm.size());
  std::printf("%s: %zu samples, %.1f%% within 1 LSB, max %d\n", C.Name, Pcm.size(), 100 * Share, MaxDiff);
  EXPECT_GT(Share, 0.9);
  EXPECT_LE(MaxDiff, 4);
}

// ffmpeg's MP2 encoder writes stereo and single-channel frames.
const PeerCase kPeerCases[] = {
    {"stereo48k", 48000, 2, 192}, {"stereo44k", 44100, 2, 224}, {"stereo32k", 32000, 2, 64},
    {"mono48k", 48000, 1, 96},    {"mono44k", 44100, 1, 64},    {"mono32k", 32000, 1, 56},
};

INSTANTIATE_TEST_SUITE_P(Files, MadecFilterPeer, ::testing::ValuesIn(kPeerCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace madecfilt::test
