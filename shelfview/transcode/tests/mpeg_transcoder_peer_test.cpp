// The wrapper over the suite's real transcoder, end to end: MPEG-2 program
// streams made by ffmpeg (720x480 at 29.97 and 720x576 at 25 pictures a
// second, Layer II sound) converted block by block as the explorer and the
// converter do, read back by ffprobe and ffmpeg; damaged sources ending with
// a clear result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "recoder/pipeline/tests/peer_tools.h"
#include "recoder/pipeline/tests/transcode_driver.h"
#include "shelfview/transcode/mpeg_transcoder.h"

namespace shelfview {
namespace {

using recoder_testing::capture;
using recoder_testing::haveTool;
using recoder_testing::probeStreams;
using recoder_testing::readFile;
using recoder_testing::TempDir;
using recoder_testing::writeFile;

constexpr size_t kBlock = CMpegTranscoder::kBlockBytes;
constexpr int kMaxOutputCalls = 1000000;

struct Conversion {
  std::string Failure;  // empty when the conversion finished
  std::vector<uint8_t> Output;
  std::vector<uint64_t> Marks;
};

// The calling order every caller follows, with blocks of 64 KiB.
Conversion convert(const std::vector<uint8_t> &Source, bool Lines625, const std::string &GopText = "") {
  Conversion C;
  TranscoderSettings S;
  S.GopLimitText = [GopText] { return GopText; };
  S.ShowErrorInfo = [] { return false; };
  CMpegTranscoder T(S);
  T.SetSourceWidth(720);
  auto fail = [&](const std::string &Where) {
    C.Failure = Where + ": " + T.lastError();
    return C;
  };

  size_t At = 0;
  int32_t Probe = CMpegTranscoder::NeedMore;
  while (Probe == CMpegTranscoder::NeedMore) {
    const size_t N = std::min(kBlock, Source.size() - At);
    Probe = T.Init(N ? Source.data() + At : nullptr, uint32_t(N), Lines625);
    At += N;
    if (Probe == CMpegTranscoder::NeedMore && N == 0)
      return fail("streams never known");
  }
  if (Probe != CMpegTranscoder::Ready)
    return fail("set-up " + std::to_string(Probe));

  std::vector<uint8_t> Buffer(kBlock);
  int Calls = 0;
  auto output = [&] {
    int32_t Length = int32_t(Buffer.size());
    SceneChangeMark Mark{};
    const int32_t R = T.Output(Buffer.data(), &Length, &Mark);
    C.Output.insert(C.Output.end(), Buffer.begin(), Buffer.begin() + Length);
    if (Mark.bSceneChange)
      C.Marks.push_back(Mark.nPosition);
    ++Calls;
    return R;
  };
  for (At = 0; At < Source.size();) {
    const size_t N = std::min(kBlock, Source.size() - At);
    const int32_t In = T.Input(Source.data() + At, uint32_t(N));
    At += N;
    if (In == CMpegTranscoder::Stored)
      continue;
    if (In != 0 && In != 1 && In != 5)
      return fail("input " + std::to_string(In));
    int32_t Out = output();
    while (In == 1 && Out != 0 && Out != TRANSCODE_FAILED && Out >= 0 && Calls < kMaxOutputCalls)
      Out = output();
    if (Out == TRANSCODE_FAILED || Out < 0 || Calls >= kMaxOutputCalls)
      return fail("output " + std::to_string(Out));
  }
  if (T.LastInput() != 0)
    return fail("last input");
  for (int32_t Out; (Out = output()) != TRANSCODE_FINISHED;)
    if (Out == TRANSCODE_FAILED || Out < 0 || Calls >= kMaxOutputCalls)
      return fail("last output " + std::to_string(Out));
  return C;
}

struct SourceSpec {
  const char *Name;
  int Width, Height;
  bool Pal;
};

// 3 s of a test picture with a white flash at 1.5 s (a scene change) and a
// tone, as an MPEG-2 program stream with Layer II sound at 48 kHz.
bool makeSource(const SourceSpec &S, const std::string &Path) {
  const std::string Command =
      std::string("ffmpeg -nostdin -v error -y -f lavfi -i \"testsrc2=s=") + std::to_string(S.Width) + "x" +
      std::to_string(S.Height) + ":r=" + (S.Pal ? "25" : "30000/1001") +
      ",drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='between(t,1.5,1.6)'\" "
      "-f lavfi -i \"sine=frequency=1000:sample_rate=48000\" -t 3 -c:v mpeg2video -b:v 6M -maxrate 8M "
      "-bufsize 1835k -bf 2 -g 15 -c:a mp2 -ac 2 -b:a 224k -f vob '" + Path + "'";
  return std::system(Command.c_str()) == 0;
}

class WrapperPeer : public ::testing::TestWithParam<SourceSpec> {
protected:
  void SetUp() override {
    if (!haveTool("ffmpeg") || !haveTool("ffprobe"))
      GTEST_SKIP() << "ffmpeg and ffprobe are needed";
  }
};

TEST_P(WrapperPeer, ConvertsToMpeg1ThatPeersReadWithEveryPictureAndMarksTheSceneChange) {
  const SourceSpec &S = GetParam();
  TempDir Dir;
  const std::string SourcePath = Dir.path("source.mpg"), OutputPath = Dir.path("output.mpg");
  ASSERT_TRUE(makeSource(S, SourcePath));
  const std::vector<uint8_t> Source = readFile(SourcePath);
  ASSERT_GT(Source.size(), 3 * kBlock) << "several blocks, so that continuations matter";

  const Conversion C = convert(Source, S.Pal);
  ASSERT_EQ(C.Failure, "");
  ASSERT_EQ(C.Output.size() % kTranscodePackBytes, 0u);
  writeFile(OutputPath, C.Output);

  const auto In = probeStreams(SourcePath);
  const auto Out = probeStreams(OutputPath);
  EXPECT_EQ(Out.at("video.codec_name"), "mpeg1video");
  EXPECT_EQ(Out.at("video.width"), "352");
  EXPECT_EQ(Out.at("video.height"), S.Pal ? "288" : "240");
  EXPECT_EQ(Out.at("video.nb_read_frames"), In.at("video.nb_read_frames"));
  EXPECT_EQ(Out.at("audio.codec_name"), "mp2");
  EXPECT_EQ(Out.at("audio.sample_rate"), "44100");
  std::string Format, Errors;
  capture("ffprobe -v error -show_entries format=format_name -of csv=p=0 '" + OutputPath + "'", Format);
  EXPECT_EQ(Format, "mpeg\n");
  EXPECT_TRUE(capture("ffmpeg -nostdin -v error -i '" + OutputPath + "' -f null - 2>&1", Errors));
  EXPECT_EQ(Errors, "");

  // The flash is marked: each mark lies just past a video pack in which a
  // picture begins, within the bytes handed out so far, in order.
  ASSERT_FALSE(C.Marks.empty());
  EXPECT_TRUE(std::is_sorted(C.Marks.begin(), C.Marks.end()));
  for (uint64_t Mark : C.Marks) {
    ASSERT_EQ(Mark % kTranscodePackBytes, 0u) << Mark;
    ASSERT_GE(Mark, 3u * kTranscodePackBytes);
    ASSERT_LE(Mark, C.Output.size());
    const uint8_t *Pack = C.Output.data() + Mark - kTranscodePackBytes;
    EXPECT_EQ(Pack[15], 0xE0) << Mark;
    const uint8_t Picture[] = {0, 0, 1, 0};
    EXPECT_NE(std::search(Pack + 18, Pack + kTranscodePackBytes, Picture, Picture + 4), Pack + kTranscodePackBytes)
        << Mark;
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, WrapperPeer,
                         ::testing::Values(SourceSpec{"Ntsc720x480", 720, 480, false},
                                           SourceSpec{"Pal720x576", 720, 576, true}),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// With the transcoder's own default group length (a group-length text of
// "0", as the direct driver asks for), the wrapper's output is byte for byte what the library gives when driven
// directly: every block reaches it whole, in order, with its continuation.
TEST(WrapperPeerBytes, TheOutputEqualsTheLibraryDrivenDirectly) {
  if (!haveTool("ffmpeg"))
    GTEST_SKIP() << "ffmpeg is needed";
  TempDir Dir;
  const std::string SourcePath = Dir.path("source.mpg");
  ASSERT_TRUE(makeSource(SourceSpec{"Pal", 720, 576, true}, SourcePath));
  const std::vector<uint8_t> Source = readFile(SourcePath);
  const Conversion C = convert(Source, true, "0");
  ASSERT_EQ(C.Failure, "");
  const recoder_testing::TranscodeRun Direct = recoder_testing::transcodeBytes(Source);
  ASSERT_EQ(Direct.Failure, 0) << Direct.Stage;
  const auto Diff = std::mismatch(C.Output.begin(), C.Output.end(), Direct.Output.begin(), Direct.Output.end());
  EXPECT_TRUE(C.Output == Direct.Output) << C.Output.size() << " bytes against " << Direct.Output.size()
                                         << ", first difference at " << (Diff.first - C.Output.begin());
}

TEST(WrapperPeerDamage, DamagedSourcesEndWithAClearResult) {
  if (!haveTool("ffmpeg") || !haveTool("ffprobe"))
    GTEST_SKIP() << "ffmpeg and ffprobe are needed";
  TempDir Dir;
  const std::string SourcePath = Dir.path("source.mpg"), OutputPath = Dir.path("cut.mpg");
  ASSERT_TRUE(makeSource(SourceSpec{"Ntsc", 720, 480, false}, SourcePath));
  const std::vector<uint8_t> Source = readFile(SourcePath);

  // Cut in the middle of a pack: what is there is converted and finished.
  const std::vector<uint8_t> Cut(Source.begin(), Source.begin() + Source.size() * 55 / 100 + 1001);
  const Conversion FromCut = convert(Cut, false);
  ASSERT_EQ(FromCut.Failure, "");
  writeFile(OutputPath, FromCut.Output);
  const int Pictures = std::atoi(probeStreams(OutputPath).at("video.nb_read_frames").c_str());
  const int SourcePictures = std::atoi(probeStreams(SourcePath).at("video.nb_read_frames").c_str());
  EXPECT_GT(Pictures, SourcePictures / 3);
  EXPECT_LT(Pictures, SourcePictures);

  // Noise: no streams are ever known.
  std::vector<uint8_t> Noise(300000);
  uint32_t Seed = 99;
  for (uint8_t &B : Noise) {
    Seed = Seed * 1103515245u + 12345u;
    B = uint8_t(Seed >> 16);
  }
  EXPECT_EQ(convert(Noise, false).Failure.rfind("streams never known", 0), 0u);

  // A pack header of neither MPEG-1 nor MPEG-2 form after the first: the
  // transcoder cannot read it and says so at once.
  std::vector<uint8_t> BadPack = Source;
  ASSERT_EQ(BadPack[2048 + 3], 0xBA);
  BadPack[2048 + 4] = 0xC4;  // pack layer bits 11
  const Conversion FromBadPack = convert(BadPack, false);
  EXPECT_EQ(FromBadPack.Failure.rfind("set-up -1", 0), 0u) << FromBadPack.Failure;
  EXPECT_NE(FromBadPack.Failure.find("cannot read"), std::string::npos) << FromBadPack.Failure;
  EXPECT_TRUE(FromBadPack.Output.empty());
}

} // namespace
} // namespace shelfview
