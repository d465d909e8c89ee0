// The AVI export library on MPEG-2 program streams made by ffmpeg, fed in
// the explorer's 64 KiB blocks: every file it makes is read by ffprobe as
// planar 4:2:0 video at half the source's size with 16-bit PCM sound and
// decoded by ffmpeg without a message; RIFF lists past the limit continue
// as OpenDML "AVIX" lists; the files follow the pattern and split by time.
#include "platform/outside/aviexport/aviexport.h"

#include "recoder/pipeline/tests/peer_tools.h"
#include "tools/testing/temp_machine_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using recoder_testing::capture;
using recoder_testing::haveTool;
using recoder_testing::probeStreams;
using recoder_testing::readFile;

class AviExportPeer : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    if (!haveTool("ffmpeg") || !haveTool("ffprobe"))
      GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    TempMachineRoot::SetUp();
  }
  // Seconds of a moving test picture with a tone as an MPEG-2 program
  // stream with Layer II sound.
  std::vector<uint8_t> source(bool Pal, int Seconds) {
    const std::string Path = rootHostPath() + "/source.mpg";
    const std::string Command =
        std::string("ffmpeg -nostdin -v error -y -f lavfi -i \"testsrc2=s=720x") +
        (Pal ? "576:r=25" : "480:r=30000/1001") + "\" -f lavfi -i \"sine=frequency=1000:sample_rate=48000\" -t " +
        std::to_string(Seconds) + " -c:v mpeg2video -b:v 6M -maxrate 8M -bufsize 1835k -bf 2 -g 15 -c:a mp2 -ac 2 "
        "-b:a 224k -f vob '" + Path + "'";
    EXPECT_EQ(std::system(Command.c_str()), 0);
    return readFile(Path);
  }
  int32_t run(const std::vector<uint8_t> &Stream, uint64_t RiffBytes, uint64_t MsPerFile) {
    Caviexport *X = Caviexport::CreateInstance();
    EXPECT_NE(X, nullptr);
    if (!X)
      return -1;
    X->SetLimits(RiffBytes, MsPerFile);
    const std::string Pattern = "Z:" + rootHostPath() + "/out/news%03d.avi";
    std::filesystem::create_directories(rootHostPath() + "/out");
    int32_t Result = X->Init(65536, Pattern.c_str());
    for (size_t At = 0; Result == 0 && At < Stream.size(); At += 65536)
      Result = X->PutStream(Stream.data() + At, uint32_t(std::min<size_t>(65536, Stream.size() - At)));
    const int32_t Ended = X->Exit();
    Caviexport::DeleteInstance(X);
    return Result ? Result : Ended;
  }
  std::vector<std::string> outputs() {
    std::vector<std::string> Names;
    for (const auto &E : std::filesystem::directory_iterator(rootHostPath() + "/out"))
      Names.push_back(E.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
  }
  static int count(const std::vector<uint8_t> &B, const char *Four) {
    int N = 0;
    for (size_t I = 0; I + 4 <= B.size(); ++I)
      N += std::equal(Four, Four + 4, B.begin() + std::ptrdiff_t(I));
    return N;
  }
};

TEST_F(AviExportPeer, EveryFileIsReadAndDecodedByPeersWithEveryPicture) {
  for (const bool Pal : {false, true}) {
    SCOPED_TRACE(Pal ? "625 lines" : "525 lines");
    std::filesystem::remove_all(rootHostPath() + "/out");
    const std::vector<uint8_t> Stream = source(Pal, 3);
    const auto In = probeStreams(rootHostPath() + "/source.mpg");
    // Lists of 3 MB and a file each 2 s: two files, the first with AVIX lists.
    ASSERT_EQ(run(Stream, 3000000, 2000), 0);
    ASSERT_EQ(outputs(), (std::vector<std::string>{"news000.avi", "news001.avi"}));
    long Pictures = 0;
    for (const std::string &Name : outputs()) {
      const std::string Path = rootHostPath() + "/out/" + Name;
      const auto Out = probeStreams(Path);
      EXPECT_EQ(Out.at("video.codec_name"), "rawvideo") << Name;
      EXPECT_EQ(Out.at("video.width"), "352");
      EXPECT_EQ(Out.at("video.height"), Pal ? "288" : "240");
      EXPECT_EQ(Out.at("audio.codec_name"), "pcm_s16le");
      EXPECT_EQ(Out.at("audio.sample_rate"), "48000");
      EXPECT_EQ(Out.at("audio.channels"), "2");
      Pictures += std::stol(Out.at("video.nb_read_frames"));
      std::string Errors;
      EXPECT_TRUE(capture("ffmpeg -nostdin -v error -i '" + Path + "' -f null - 2>&1", Errors));
      EXPECT_EQ(Errors, "") << Name;
    }
    EXPECT_EQ(Pictures, std::stol(In.at("video.nb_read_frames")));
    const std::vector<uint8_t> First = readFile(rootHostPath() + "/out/news000.avi");
    EXPECT_GE(count(First, "AVIX"), 2) << "a list past the limit goes on as an OpenDML list";
    EXPECT_EQ(count(First, "idx1"), 1);
  }
}

// With the library's own limits: a file past 1 GiB goes on in AVIX lists
// that ffmpeg reads to the last picture. Writes about 1.3 GB, so it runs
// only when asked (--gtest_also_run_disabled_tests).
TEST_F(AviExportPeer, DISABLED_AFilePastOneGibibyteIsReadToItsLastPicture) {
  const std::vector<uint8_t> Stream = source(false, 330);
  const auto In = probeStreams(rootHostPath() + "/source.mpg");
  ASSERT_EQ(run(Stream, 0, 0), 0);
  ASSERT_EQ(outputs(), std::vector<std::string>{"news000.avi"});
  const std::string Path = rootHostPath() + "/out/news000.avi";
  EXPECT_GT(std::filesystem::file_size(Path), uint64_t(1) << 30);
  const auto Out = probeStreams(Path);
  EXPECT_EQ(Out.at("video.nb_read_frames"), In.at("video.nb_read_frames"));
  std::string Errors;
  EXPECT_TRUE(capture("ffmpeg -nostdin -v error -i '" + Path + "' -f null - 2>&1", Errors));
  EXPECT_EQ(Errors, "");
}

TEST_F(AviExportPeer, RefusedCallsAndBlocksSayNonZero) {
  Caviexport *X = Caviexport::CreateInstance();
  ASSERT_NE(X, nullptr);
  EXPECT_NE(X->PutStream(nullptr, 0), 0) << "before Init";
  EXPECT_EQ(X->Init(65536, ("Z:" + rootHostPath() + "/missing/news%03d.avi").c_str()), 0);
  const std::vector<uint8_t> Big(65537, 0);
  EXPECT_NE(X->PutStream(Big.data(), uint32_t(Big.size())), 0) << "a block over the size given";
  // Output into a folder that is not there: the first picture cannot be
  // written and the stream is refused.
  const std::vector<uint8_t> Stream = source(false, 1);
  int32_t Result = 0;
  for (size_t At = 0; Result == 0 && At < Stream.size(); At += 65536)
    Result = X->PutStream(Stream.data() + At, uint32_t(std::min<size_t>(65536, Stream.size() - At)));
  EXPECT_NE(Result, 0);
  EXPECT_NE(X->Exit(), 0);
  Caviexport::DeleteInstance(X);
}

} // namespace
