// A tape recorded through the capture component on the synthetic TV card,
// as the timer recording manager records, converted by the engine with the
// suite's transcoder and thumbnail decoder: the file set is an MPEG-1
// stream that ffprobe reads, and its index carries the recording's audio
// kind.
#include "capgraph/tests/recorder_fixture.h"
#include "lookup/chandb/chandb.h"
#include "mpegdown/tests/engine_fixture.h"
#include "recoder/pipeline/tests/peer_tools.h"

#include <gtest/gtest.h>

namespace mpegdown::test {
namespace {

// A channel number in the numbering of CHANDB; the test converts it before handing it to the
// recorder.
constexpr uint16_t kStereoChannelOfTest = 4;
// The value expected in byte 6 of each index record for a recording from that channel.
constexpr uint8_t kStereoKindOfTest = 1;

class RecordedTapeConversion : public capgraph::test::RecorderTest {
protected:
  // Skips before the recorder is set up, so a machine without ffprobe does no recording work. A
  // failed assertion in the base SetUp only leaves that function, hence the check after it.
  void SetUp() override {
    if (!recoder_testing::haveTool("ffprobe"))
      GTEST_SKIP() << "ffprobe reads the output";
    RecorderTest::SetUp();
    if (HasFatalFailure())
      return;
    TaviskAttachLinkedLibraries();
    Stand = &Script;
  }
  void TearDown() override {
    // The driver goes before the base class takes its surroundings down, and Stand is cleared
    // because it points into this fixture.
    Driver.reset();
    Stand = nullptr;
    RecorderTest::TearDown();
  }
  PassThrough Script;
  std::unique_ptr<DbaccessDriver> Driver;
};

TEST_F(RecordedTapeConversion, ARecordingOfTheCaptureComponentConvertsToAStreamPeersRead) {
  const DWORD TapeID = createTape();
  ASSERT_NE(TapeID, 0u);
  encmux::test::Ref<ICapgraph> Capgraph;
  Capgraph.P = createComponent();
  ASSERT_NE(Capgraph.P, nullptr);
  uint16_t Channel = 0;
  ASSERT_EQ(CHANDB_CHANDBtoKavo(kStereoChannelOfTest, 0, &Channel), 0);
  // Assertions inside this helper end only the helper, so the test checks for a fatal failure
  // right after it.
  recordThroughComponent(Capgraph.P, TapeID, DWORD(QualtabGetDefaultTapeQuality()), Channel, 4, 3.0);
  ASSERT_FALSE(HasFatalFailure());

  Driver = std::make_unique<DbaccessDriver>();
  ASSERT_TRUE(Driver->create());
  LONG Handle = 0;
  ASSERT_EQ(Driver->OpenVideoCapsule(LONG(TapeID), &Handle), 1);
  CreateDirectory("C:\\out", nullptr);
  RecordingHost Host;
  Host.Real = true;
  ASSERT_TRUE(ConvertCapsule(*Driver, Host, Handle, "C:\\out\\recorded.mpg", OutputFileSet))
      << ::testing::PrintToString(Host.Log);
  Driver->CloseVideoCapsule(Handle);

  // The same file as C:\out\recorded.mpg, seen from the host, where ffprobe and ffmpeg need it.
  const std::string Out = rootHostPath() + "/drives/C/out/recorded.mpg";
  const auto Streams = recoder_testing::probeStreams(Out);
  EXPECT_EQ(Streams.at("video.codec_name"), "mpeg1video");
  EXPECT_EQ(Streams.at("video.width"), "352");
  EXPECT_EQ(Streams.at("video.height"), "240");
  EXPECT_EQ(Streams.at("audio.codec_name"), "mp2");
  EXPECT_EQ(Streams.at("audio.sample_rate"), "44100");
  std::string Errors;
  // Decodes the whole stream and throws the result away. Only errors are printed, and they are
  // merged into the captured output, so an empty text means that every frame decoded.
  EXPECT_TRUE(recoder_testing::capture("ffmpeg -nostdin -v error -i '" + Out + "' -f null - 2>&1", Errors));
  EXPECT_EQ(Errors, "");

  const std::vector<uint8_t> Index = recoder_testing::readFile(rootHostPath() + "/drives/C/out/recorded.ssx");
  // Demands at least one record, since the loop below would otherwise pass without checking
  // anything.
  ASSERT_GE(Index.size(), kIndexHeaderBytes + kIndexRecordBytes);
  ASSERT_EQ((Index.size() - kIndexHeaderBytes) % kIndexRecordBytes, 0u);
  for (size_t At = kIndexHeaderBytes; At < Index.size(); At += kIndexRecordBytes)
    EXPECT_EQ(Index[At + 6], kStereoKindOfTest) << "record at " << At;
}

} // namespace
} // namespace mpegdown::test
