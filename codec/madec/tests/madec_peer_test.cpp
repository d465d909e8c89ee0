// Decodes MP2 files made by ffmpeg and compares the PCM with ffmpeg's own
// decode: nearly every sample within one LSB of it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/madec/madec_core.h"

namespace {

// The shell's exit status carries the answer: command -v gives 0 only when it finds ffmpeg on the
// PATH.
bool haveFfmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

class TempDir {
public:
  TempDir() {
    char Template[] = "/tmp/madec-peer-XXXXXX";
    // mkdtemp fills in the X's of Template in place and returns null on failure, which leaves Path
    // empty for the caller to check.
    Path = mkdtemp(Template) ? Template : "";
  }
  ~TempDir() {
    // An empty Path means no directory was made, so there is nothing to remove. The destructor
    // also runs when a failed ASSERT returns early from the test.
    if (!Path.empty())
      std::system(("rm -rf '" + Path + "'").c_str());
  }
  std::string Path;
};

std::vector<uint8_t> readFile(const std::string &Path) {
  // A file that can't be opened gives an empty vector rather than an error, so callers must check
  // for that.
  std::ifstream In(Path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

struct PeerCase {
  const char *Name;
  int Rate;
  int Channels;
  int Kbps;
};

class MadecPeer : public ::testing::TestWithParam<PeerCase> {};

TEST_P(MadecPeer, MatchesFfmpegDecode) {
  if (!haveFfmpeg())
    GTEST_SKIP() << "ffmpeg not installed";
  const PeerCase &C = GetParam();
  TempDir Dir;
  ASSERT_FALSE(Dir.Path.empty());
  const std::string Mp2 = Dir.Path + "/in.mp2", Pcm = Dir.Path + "/ref.raw";
  // Two tones and some noise, 3 seconds, with one channel quieter than the other.
  const std::string Make = "ffmpeg -v error -y -f lavfi -i \"aevalsrc=0.4*sin(2*PI*440*t)+0.2*sin(2*PI*3150*t)+0.05*(random(0)-0.5)|"
                           "0.3*sin(2*PI*1000*t)+0.1*sin(2*PI*7000*t):s=" +
                           std::to_string(C.Rate) + ":d=3\" -ac " + std::to_string(C.Channels) +
                           " -c:a mp2 -b:a " + std::to_string(C.Kbps) + "k -f mp2 '" + Mp2 + "'";
  ASSERT_EQ(std::system(Make.c_str()), 0);
  // s16le output is bare interleaved samples with no header, so byte 0 of the file is already the
  // first sample.
  const std::string Ref = "ffmpeg -v error -y -i '" + Mp2 + "' -f s16le -acodec pcm_s16le '" + Pcm + "'";
  ASSERT_EQ(std::system(Ref.c_str()), 0);
  const std::vector<uint8_t> Stream = readFile(Mp2), RefBytes = readFile(Pcm);
  ASSERT_FALSE(Stream.empty());

  AudioDecoderState State;
  AudioHeader Header;
  // Done once, before the loop: the same State and Header serve every frame of the stream.
  madecInit(&State, &Header);
  std::vector<int16_t> Out;
  std::vector<int16_t> Frame(1152 * 2);
  const uint8_t *P = Stream.data();
  const uint8_t *End = P + Stream.size();
  while (P < End) {
    AudioFrameDesc D{P, Frame.data(), 0, 0, 0, 6400, static_cast<uint32_t>((End - P) * 8)};
    madecDecodeFrame(&D, &State, &Header);
    // Any other result ends the decode, and frames lost this way show up as a size mismatch below.
    if (D.dwResult != MADEC_OK)
      break;
    EXPECT_EQ(State.nChannels, C.Channels);
    // dwOutBytes counts bytes and Frame holds 16-bit samples: 4608 bytes are 2304 values, or 1152
    // per channel in stereo.
    Out.insert(Out.end(), Frame.begin(), Frame.begin() + D.dwOutBytes / 2);
    P = D.pInput;
  }
  EXPECT_EQ(State.nCrcFailures, 0u);
  const size_t RefCount = RefBytes.size() / 2;
  // Must stop the test on a mismatch, since the loop below indexes Out up to RefCount.
  ASSERT_EQ(Out.size(), RefCount);
  size_t WithinOne = 0;
  int MaxDiff = 0;
  double SumSq = 0;
  for (size_t I = 0; I < RefCount; ++I) {
    // Joins the little-endian bytes, then the cast restores the sign: FE FF gives 65534, which
    // becomes -2.
    const int16_t R = static_cast<int16_t>(RefBytes[2 * I] | (RefBytes[2 * I + 1] << 8));
    const int Diff = std::abs(Out[I] - R);
    WithinOne += Diff <= 1;
    MaxDiff = std::max(MaxDiff, Diff);
    SumSq += double(Diff) * Diff;
  }
  const double Share = double(WithinOne) / double(RefCount);
  std::printf("%s: %zu samples, %.1f%% within 1 LSB, max %d, rms %.2f\n", C.Name, RefCount, 100 * Share, MaxDiff,
              std::sqrt(SumSq / double(RefCount)));
  EXPECT_GT(Share, 0.9);
  EXPECT_LE(MaxDiff, 4);
}

const PeerCase kPeerCases[] = {
    {"stereo48k", 48000, 2, 192},
    {"stereo44k", 44100, 2, 224},
    {"mono48k", 48000, 1, 96},
    {"mono44k", 44100, 1, 64},
    {"stereo32k", 32000, 2, 64},
};

// The case name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Files, MadecPeer, ::testing::ValuesIn(kPeerCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

}  // namespace
