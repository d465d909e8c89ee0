// Multiplexes MPEG-1 video and Layer II audio made by ffmpeg into a
// VideoCD-type stream and has ffprobe and ffmpeg read it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "recoder/transcoder/vcd_mux.h"

namespace {

bool haveTools() { return std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") == 0; }

class TempDir {
public:
  TempDir() {
    char Template[] = "/tmp/vcdmux-peer-XXXXXX";
    Path = mkdtemp(Template) ? Template : "";
  }
  ~TempDir() {
    if (!Path.empty())
      std::system(("rm -rf '" + Path + "'").c_str());
  }
  std::string Path;
};

std::vector<uint8_t> readFile(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

std::string capture(const std::string &Command) {
  std::string Out;
  FILE *P = popen(Command.c_str(), "r");
  if (!P)
    return Out;
  char Buffer[4096];
  size_t N;
  while ((N = fread(Buffer, 1, sizeof Buffer, P)) > 0)
    Out.append(Buffer, N);
  pclose(P);
  return Out;
}

class FileAudio : public AudioPacketSource {
public:
  explicit FileAudio(std::vector<uint8_t> Bytes) : Bytes(std::move(Bytes)) {}
  size_t take(uint8_t *Out, size_t Want) override {
    const size_t N = std::min(Want, Bytes.size() - At);
    std::copy(Bytes.begin() + static_cast<long>(At), Bytes.begin() + static_cast<long>(At + N), Out);
    At += N;
    return N;
  }
  // An encoder encodes whole frames before it hands their bytes over, so the
  // frames encoded cover every byte taken (731.5 bytes a frame on average).
  uint64_t framesEncoded() const override { return (At * 2 + 1462) / 1463; }
  std::vector<uint8_t> Bytes;
  size_t At = 0;
};

// Cuts an MPEG-1 video stream into pictures as the encoder reports them: a
// picture's bytes begin with the headers before its picture start code.
std::vector<MuxPicture> scanPictures(const std::vector<uint8_t> &Es) {
  std::vector<MuxPicture> Pictures;
  size_t PictureFrom = 0;  // where the current picture's bytes begin
  size_t HeadersAt = SIZE_MAX;
  uint32_t GopBase = 0, GopCount = 0;
  for (size_t I = 0; I + 5 < Es.size(); ++I) {
    if (Es[I] != 0 || Es[I + 1] != 0 || Es[I + 2] != 1)
      continue;
    const uint8_t Code = Es[I + 3];
    if ((Code == 0xB3 || Code == 0xB8) && HeadersAt == SIZE_MAX)
      HeadersAt = I;
    if (Code == 0xB8) {
      GopBase += GopCount;
      GopCount = 0;
    }
    if (Code == 0x00) {
      const size_t Begin = HeadersAt != SIZE_MAX ? HeadersAt : I;
      if (!Pictures.empty())
        Pictures.back().nBytes = static_cast<uint32_t>(Begin - PictureFrom);
      PictureFrom = Begin;
      const uint32_t Temporal = (Es[I + 4] << 2) | (Es[I + 5] >> 6);
      const int32_t Type = (Es[I + 5] >> 3) & 7;
      Pictures.push_back({Type, 0, GopBase + Temporal, 0, static_cast<uint32_t>(I - Begin)});
      ++GopCount;
      HeadersAt = SIZE_MAX;
    }
  }
  if (!Pictures.empty())
    Pictures.back().nBytes = static_cast<uint32_t>(Es.size() - PictureFrom);
  return Pictures;
}

TEST(VcdMuxPeer, FfprobeAndFfmpegReadTheStream) {
  if (!haveTools())
    GTEST_SKIP() << "ffmpeg or ffprobe not installed";
  TempDir Dir;
  ASSERT_FALSE(Dir.Path.empty());
  const std::string Video = Dir.Path + "/v.m1v", Audio = Dir.Path + "/a.mp2", Out = Dir.Path + "/out.mpg";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=s=352x288:r=25:d=4 -c:v mpeg1video -b:v 1150k "
                         "-maxrate 1150k -bufsize 320k -g 15 -bf 2 -f mpeg1video '" +
                         Video + "'")
                            .c_str()),
            0);
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=f=440:r=44100:d=4 -ac 2 -c:a mp2 -b:a 224k -f mp2 '" +
                         Audio + "'")
                            .c_str()),
            0);
  const std::vector<uint8_t> Es = readFile(Video);
  const std::vector<MuxPicture> Pictures = scanPictures(Es);
  ASSERT_EQ(Pictures.size(), 100u);
  FileAudio Source(readFile(Audio));

  VcdMultiplexer::Setup S;
  S.nFrameRateCode = 3;
  std::unique_ptr<VcdMultiplexer> M;
  ASSERT_EQ(VcdMultiplexer::open(S, &Source, M), VCDMUX_OK);
  std::vector<uint8_t> Stream;
  auto Take = [&](size_t Bytes) { Stream.insert(Stream.end(), M->output(), M->output() + Bytes); };
  Take(M->writeHeaders());
  // One picture per batch, as the encoder hands them over (stream order).
  size_t At = 0;
  for (const MuxPicture &P : Pictures) {
    M->setBatch(&P, 1, Es.data() + At, P.nBytes);
    At += P.nBytes;
    while (!M->batchDone())
      Take(M->packVideo());
  }
  Take(M->flushVideo());
  for (bool Finished = false; !Finished;)
    Take(M->flushAudio(Finished));
  ASSERT_EQ(Stream.size() % 2324, 0u);
  {
    std::ofstream File(Out, std::ios::binary);
    File.write(reinterpret_cast<const char *>(Stream.data()), static_cast<std::streamsize>(Stream.size()));
  }

  const std::string Probe = capture("ffprobe -v error -count_frames -show_entries "
                                    "stream=codec_name,width,height,sample_rate,nb_read_frames -of csv=p=0 '" +
                                    Out + "' 2>&1");
  std::printf("%s", Probe.c_str());
  EXPECT_NE(Probe.find("mpeg1video,352,288,100"), std::string::npos) << Probe;
  // Every audio frame arrives, except that the flush may end the last packet
  // at the header of a last frame cut short.
  const int SourceFrames = std::atoi(capture("ffprobe -v error -count_frames -show_entries stream=nb_read_frames "
                                             "-of csv=p=0 '" + Audio + "'").c_str());
  const size_t AudioAt = Probe.find("mp2,44100,");
  ASSERT_NE(AudioAt, std::string::npos) << Probe;
  const int MuxedFrames = std::atoi(Probe.c_str() + AudioAt + 10);
  EXPECT_GE(MuxedFrames, SourceFrames - 1);
  EXPECT_LE(MuxedFrames, SourceFrames);
  const std::string Errors = capture("ffmpeg -v error -i '" + Out + "' -f null - 2>&1");
  EXPECT_TRUE(Errors.empty()) << Errors;
}

}  // namespace
