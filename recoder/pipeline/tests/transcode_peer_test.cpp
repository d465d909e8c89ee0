// End to end: program streams made by ffmpeg (MPEG-2 at 720x480 and
// 720x576 with Layer II sound at 48, 44.1 and 32 kHz, starting with, after or
// before the picture; an MPEG-1 system stream without B pictures) through the
// library's calls into VideoCD-type MPEG-1 system streams, which ffprobe and
// ffmpeg then read. A white flash and a tone burst start together in the
// source; they must still start together, within 40 ms, in the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <cstdlib>
#include <string>

#include "recoder/pipeline/tests/peer_tools.h"
#include "recoder/pipeline/tests/transcode_driver.h"

namespace recoder_testing {
namespace {

constexpr double kEventSeconds = 1.5;

struct SourceSpec {
  const char *Name;
  int SampleRate;
  int Channels;
  int AudioKbps;
  double AudioDelay = 0;  // seconds the sound starts after the picture (negative: before)
  // The picture: an MPEG-2 program stream at 720x480 unless said otherwise.
  int Width = 720, Height = 480;
  bool Pal = false;     // 25 pictures a second, else 30000/1001
  bool Mpeg1 = false;   // MPEG-1 video without B pictures in an MPEG-1 system stream
};

double pictureRate(const SourceSpec &S) { return S.Pal ? 25.0 : 30000.0 / 1001.0; }

// A 720x480 MPEG-2 program stream of 3 s: a test picture with a white flash
// at 1.5 s and a 1 kHz burst at the same moment, the sound shifted against
// the picture by the delay (the burst moves with it).
bool makeSource(const SourceSpec &S, const std::string &Path) {
  const std::string Burst = "if(between(t\\,1.5\\,1.6)\\,0.5*sin(2*PI*1000*t)\\,0)";
  const std::string Audio = S.Channels == 2 ? Burst + "|" + Burst : Burst;
  const auto offset = [](double Seconds) {
    return Seconds > 0 ? "-itsoffset " + std::to_string(Seconds) + " " : std::string();
  };
  const std::string Command =
      "ffmpeg -nostdin -v error -y " + offset(-S.AudioDelay) + "-f lavfi -i \"testsrc2=s=" +
      std::to_string(S.Width) + "x" + std::to_string(S.Height) + ":r=" + (S.Pal ? "25" : "30000/1001") + ","
      "drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='between(t,1.5,1.6)'\" " +
      offset(S.AudioDelay) + "-f lavfi -i \"aevalsrc=exprs=" + Audio + ":s=" + std::to_string(S.SampleRate) + "\" " +
      "-t 3 " + (S.Mpeg1 ? "-c:v mpeg1video -b:v 1150k " : "-c:v mpeg2video -b:v 6M -maxrate 8M -bufsize 1835k -bf 2 ") +
      "-g 15 -c:a mp2 -b:a " + std::to_string(S.AudioKbps) + "k -f " + (S.Mpeg1 ? "mpeg" : "vob") + " '" + Path + "'";
  return std::system(Command.c_str()) == 0;
}

// What the peer tests measure of a stream: ffprobe's fields, when the flash
// and the burst begin and how long the sound lasts, in seconds of the
// stream's own time line.
struct Measured {
  std::map<std::string, std::string> Fields;
  double Flash = -1, Burst = -1, AudioSeconds = 0;
  double number(const std::string &Key) const {
    auto It = Fields.find(Key);
    return It == Fields.end() ? -1 : std::atof(It->second.c_str());
  }
};

Measured measure(const std::string &File, int Width, int Height, double Rate) {
  Measured M;
  M.Fields = probeStreams(File);
  std::string Raw;
  capture("ffmpeg -nostdin -v error -i '" + File + "' -map 0:v -vsync passthrough -f rawvideo -pix_fmt gray -", Raw);
  const size_t Picture = size_t(Width) * size_t(Height);
  for (size_t I = 0; (I + 1) * Picture <= Raw.size(); ++I) {
    const uint8_t *P = reinterpret_cast<const uint8_t *>(Raw.data()) + I * Picture;
    uint64_t Sum = 0;
    for (size_t J = 0; J < Picture; ++J)
      Sum += P[J];
    if (double(Sum) / double(Picture) > 200) {
      M.Flash = M.number("video.start_time") + double(I) / Rate;
      break;
    }
  }
  capture("ffmpeg -nostdin -v error -i '" + File + "' -map 0:a -f s16le -ac 1 -", Raw);
  const double SampleRate = M.number("audio.sample_rate");
  const int16_t *S = reinterpret_cast<const int16_t *>(Raw.data());
  M.AudioSeconds = double(Raw.size() / 2) / SampleRate;
  for (size_t I = 0; I < Raw.size() / 2; ++I)
    if (std::abs(S[I]) > 3000) {
      M.Burst = M.number("audio.start_time") + double(I) / SampleRate;
      break;
    }
  return M;
}

class TranscodePeer : public ::testing::TestWithParam<SourceSpec> {};

TEST_P(TranscodePeer, ConvertsToVideoCdStreamThatPeersReadInStep) {
  if (!haveTool("ffmpeg") || !haveTool("ffprobe"))
    GTEST_SKIP() << "ffmpeg and ffprobe are needed";
  const SourceSpec &S = GetParam();
  TempDir Dir;
  const std::string Source = Dir.path("source.mpg"), Output = Dir.path("output.mpg");
  ASSERT_TRUE(makeSource(S, Source));

  const TranscodeRun Run = transcodeFile(Source);
  ASSERT_EQ(Run.Failure, 0) << Run.Stage;
  EXPECT_EQ(Run.DecodeErrors, 0);
  ASSERT_FALSE(Run.Output.empty());
  // The flash is a scene change: each entry counts the packs up to and
  // including a video pack in which a picture begins.
  EXPECT_GT(Run.SceneChanges, 0u);
  for (uint32_t Entry : Run.ScenePacks) {
    ASSERT_GE(Entry, 3u);
    ASSERT_LE(size_t(Entry) * kTranscodePackBytes, Run.Output.size());
    const uint8_t *Pack = Run.Output.data() + size_t(Entry - 1) * kTranscodePackBytes;
    EXPECT_EQ(Pack[15], 0xE0) << "pack " << Entry;
    const std::vector<uint8_t> Picture = {0, 0, 1, 0};
    EXPECT_NE(std::search(Pack + 18, Pack + kTranscodePackBytes, Picture.begin(), Picture.end()),
              Pack + kTranscodePackBytes)
        << "pack " << Entry;
  }
  EXPECT_EQ(Run.Output.size() % kTranscodePackBytes, 0u);
  // The opening calls hand out the two system-header packs (video, audio).
  ASSERT_GT(Run.Output.size(), 2 * kTranscodePackBytes);
  for (size_t Pack = 0; Pack < 2; ++Pack) {
    const uint8_t *P = Run.Output.data() + Pack * kTranscodePackBytes;
    EXPECT_EQ((P[12] << 24) | (P[13] << 16) | (P[14] << 8) | P[15], 0x1BB);
    EXPECT_EQ(P[24], Pack == 0 ? 0xE0 : 0xC0);
  }
  writeFile(Output, Run.Output);

  const int OutHeight = S.Height % 288 == 0 ? 288 : 240;
  const Measured In = measure(Source, S.Width, S.Height, pictureRate(S));
  const Measured Out = measure(Output, 352, OutHeight, pictureRate(S));
  EXPECT_EQ(Out.Fields.at("video.codec_name"), "mpeg1video");
  EXPECT_EQ(Out.Fields.at("video.width"), "352");
  EXPECT_EQ(Out.Fields.at("video.height"), std::to_string(OutHeight));
  EXPECT_EQ(Out.Fields.at("audio.codec_name"), "mp2");
  EXPECT_EQ(Out.Fields.at("audio.sample_rate"), "44100");
  EXPECT_EQ(Out.Fields.at("audio.channels"), "2");

  std::string Errors;
  EXPECT_TRUE(capture("ffmpeg -nostdin -v error -i '" + Output + "' -f null - 2>&1", Errors));
  EXPECT_EQ(Errors, "");

  // Every picture arrives; the sound runs from the first picture (sound
  // before it is cut, silence fills in for sound that starts later) to the
  // end of the source's sound.
  EXPECT_EQ(Out.Fields.at("video.nb_read_frames"), In.Fields.at("video.nb_read_frames"));
  const double SoundEnd = In.number("audio.start_time") + In.AudioSeconds;
  EXPECT_NEAR(Out.AudioSeconds, SoundEnd - In.number("video.start_time"), 0.040);

  ASSERT_GT(In.Flash, 0);
  ASSERT_GT(In.Burst, 0);
  ASSERT_GT(Out.Flash, 0);
  ASSERT_GT(Out.Burst, 0);
  EXPECT_NEAR(Out.Burst - Out.Flash, In.Burst - In.Flash, 0.040)
      << "flash " << Out.Flash << " burst " << Out.Burst << "; source flash " << In.Flash << " burst " << In.Burst;
}

// Video packets damaged in the middle of the source: the conversion goes on,
// the output decodes cleanly and has every picture a peer finds in the source.
TEST(TranscodePeerDamage, DamagedVideoInTheMiddleIsConvertedAndKeepsThePictureCount) {
  if (!haveTool("ffmpeg") || !haveTool("ffprobe"))
    GTEST_SKIP() << "ffmpeg and ffprobe are needed";
  TempDir Dir;
  const std::string Source = Dir.path("source.mpg"), Damaged = Dir.path("damaged.mpg"),
                    Output = Dir.path("output.mpg");
  ASSERT_TRUE(makeSource(SourceSpec{"Stereo48k", 48000, 2, 224}, Source));
  std::vector<uint8_t> Bytes = readFile(Source);
  // The source's packs are 2048 bytes; scramble the payload of the video
  // packets between 40% and 45% of the file with a fixed pattern.
  uint32_t Noise = 12345;
  int Scrambled = 0;
  for (size_t Pack = Bytes.size() * 40 / 100 / 2048 * 2048; Pack + 2048 <= Bytes.size() * 45 / 100; Pack += 2048) {
    if (Bytes[Pack + 14] != 0 || Bytes[Pack + 15] != 0 || Bytes[Pack + 16] != 1 || Bytes[Pack + 17] != 0xE0)
      continue;
    for (size_t I = Pack + 60; I < Pack + 2000; ++I) {
      Noise = Noise * 1103515245u + 12345u;
      Bytes[I] = static_cast<uint8_t>(Noise >> 16);
    }
    ++Scrambled;
  }
  ASSERT_GT(Scrambled, 5);
  writeFile(Damaged, Bytes);

  const TranscodeRun Run = transcodeFile(Damaged);
  ASSERT_EQ(Run.Failure, 0) << Run.Stage;
  writeFile(Output, Run.Output);
  std::string Errors;
  EXPECT_TRUE(capture("ffmpeg -nostdin -v error -i '" + Output + "' -f null - 2>&1", Errors));
  EXPECT_EQ(Errors, "");
  EXPECT_EQ(probeStreams(Output).at("video.nb_read_frames"), probeStreams(Damaged).at("video.nb_read_frames"));
}

// A Layer II frame whose header turns unusable in the middle of the sound
// ends the conversion with result 5 and an audio decode error to report.
TEST(TranscodePeerDamage, UndecodableAudioFrameFailsWithAnAudioError) {
  if (!haveTool("ffmpeg") || !haveTool("ffprobe"))
    GTEST_SKIP() << "ffmpeg and ffprobe are needed";
  TempDir Dir;
  const std::string Source = Dir.path("source.mpg"), Damaged = Dir.path("damaged.mpg");
  ASSERT_TRUE(makeSource(SourceSpec{"Stereo48k", 48000, 2, 224}, Source));
  std::vector<uint8_t> Bytes = readFile(Source);
  bool HeaderSpoilt = false;
  for (size_t Pack = Bytes.size() / 2 / 2048 * 2048; Pack + 2048 <= Bytes.size() && !HeaderSpoilt; Pack += 2048) {
    if (Bytes[Pack + 14] != 0 || Bytes[Pack + 15] != 0 || Bytes[Pack + 16] != 1 || Bytes[Pack + 17] != 0xC0)
      continue;
    for (size_t I = Pack + 30; I + 2 < Pack + 2048; ++I)
      if (Bytes[I] == 0xFF && (Bytes[I + 1] & 0xFE) == 0xFC) {
        Bytes[I + 2] |= 0xF0;  // bit-rate index 15: no frame can be decoded from it
        HeaderSpoilt = true;
        break;
      }
  }
  ASSERT_TRUE(HeaderSpoilt);
  writeFile(Damaged, Bytes);
  const TranscodeRun Run = transcodeFile(Damaged);
  EXPECT_EQ(Run.Failure, TRANSCODE_FAILED);
  EXPECT_EQ(Run.ErrorCategory, TEC_AUDIO_DECODE);
}

INSTANTIATE_TEST_SUITE_P(Sources, TranscodePeer,
                         ::testing::Values(SourceSpec{"Stereo48k", 48000, 2, 224},
                                           SourceSpec{"Stereo44k1", 44100, 2, 224},
                                           SourceSpec{"Mono32k", 32000, 1, 96},
                                           SourceSpec{"SoundStartsLate48k", 48000, 2, 224, 0.5},
                                           SourceSpec{"SoundStartsEarly44k1", 44100, 2, 224, -0.3},
                                           SourceSpec{"Pal720x576", 48000, 2, 192, 0, 720, 576, true},
                                           SourceSpec{"Mpeg1SystemStream352x240", 44100, 2, 224, 0, 352, 240,
                                                      false, true}),
                         [](const auto &Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace recoder_testing
