// The filter in a real graph: "File Source (Async.)", the MPEG-2 or the
// MPEG-1 splitter, the filter added by its class and connected by hand, and a
// renderer that keeps every picture; no clock, so pictures flow as fast as
// they are decoded. The program streams are ffmpeg's and psmux's; ffmpeg's
// decode of the same file is what each picture is held against, which also
// shows they arrive in display order.
//
// The filter shows nothing past the splitter's stop, which for a whole file
// is where its stamps end, whatever mux rate its packs state.
#include "graph_fixture.h"
#include "platform/dshow/mpegsplit/tests/keeping_renderer.h"

#include "codec/psmux/tests/encoder_harness.h"
#include "mvdecfilt/mvdecfilt.h"
#include "platform/dshow/mpeg_guids.h"
#include "platform/kernel/machine.h"
#include "recoder/decoder/tests/peer_util.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace mvdecfilt::test {
namespace {

using tavisk::dshow::mpegsplit::test::Kept;
using tavisk::dshow::mpegsplit::test::KeepingRenderer;
using tavisk::dshow::test::asFilter;
using tavisk::dshow::test::GraphTest;
using tavisk::dshow::test::pinOf;

constexpr double kPeriod = 10000000.0 * 1001 / 30000;  // 29.97 pictures a second
constexpr double kMillisecond = 10000;

// Luma of a YUY2 picture: every other byte.
std::vector<uint8_t> lumaOf(const std::vector<uint8_t> &Yuy2, size_t From = 0, size_t Length = 0) {
  if (Length == 0)
    Length = Yuy2.size() - From;
  std::vector<uint8_t> Luma;
  Luma.reserve(Length / 2);
  for (size_t I = From; I < From + Length; I += 2)
    Luma.push_back(Yuy2[I]);
  return Luma;
}

// The pictures' stamps in milliseconds, for a failure's message.
std::string startsOf(const std::vector<Kept> &Pictures) {
  std::string Text;
  for (const Kept &K : Pictures)
    Text += std::to_string(K.Start / 10000) + " ";
  return Text;
}

class DecoderGraph : public GraphTest {
protected:
  void SetUp() override {
    GraphTest::SetUp();
    ASSERT_EQ(registerModule(std::string(TAVISK_BIN_DIR) + "/mpegsplit.so"), S_OK);
    ASSERT_EQ(registerModule(std::string(TAVISK_BIN_DIR) + "/mvdecfilt.so"), S_OK);
  }

  // Where the graph's "C:\program.mpg" lives on the host.
  static std::string hostPath() {
    const std::string Host = *tavisk::kernel::hostPathFromSuitePath(kPath);
    std::filesystem::create_directories(std::filesystem::path(Host).parent_path());
    return Host;
  }

  static void writeHost(const std::vector<uint8_t> &Bytes) {
    std::ofstream Out(hostPath(), std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char *>(Bytes.data()), std::streamsize(Bytes.size()));
  }

  // ffmpeg's count of the file's pictures and its decode of them to YUY2.
  void reference() {
    const std::string Host = hostPath();
    const std::string Count = Host + ".count";
    ASSERT_TRUE(mvdec::testing::run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                    "stream=nb_read_frames -of csv=p=0 '" + Host + "' > '" + Count + "'"));
    std::ifstream In(Count);
    In >> ProbeCount;
    ASSERT_GT(ProbeCount, 0);
    const std::string Raw = Host + ".yuy2";
    ASSERT_TRUE(mvdec::testing::run("ffmpeg -nostdin -v error -y -i '" + Host + "' -map 0:v -f rawvideo -pix_fmt yuyv422 '" +
                                    Raw + "'"));
    Reference = mvdec::testing::readFile(Raw);
  }

  // File source, splitter, this filter and a keeping renderer, connected.
  void build(REFCLSID SplitterClass) {
    IBaseFilter *Source = nullptr;
    ASSERT_EQ(Graph->AddSourceFilter(kPath, kPath, &Source), S_OK);
    Added.push_back(Source);
    IBaseFilter *Splitter = nullptr, *Decoder = nullptr;
    ASSERT_EQ(CoCreateInstance(SplitterClass, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void **>(&Splitter)),
              S_OK);
    add(Splitter, "Splitter");
    ASSERT_EQ(CoCreateInstance(CLSID_MpegVideoDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void **>(&Decoder)),
              S_OK);
    add(Decoder, "Decoder");
    Video = new KeepingRenderer(MEDIATYPE_Video, {MEDIASUBTYPE_YUY2});
    IBaseFilter *Renderer = add(asFilter(Video), "Video Out");

    connect(Source, Splitter);
    // The splitter's video pin is the one the filter takes.
    IPin *In = pinOf(Decoder, PINDIR_INPUT);
    IEnumPins *Pins = nullptr;
    ASSERT_EQ(Splitter->EnumPins(&Pins), S_OK);
    IPin *Pin = nullptr;
    bool Connected = false;
    while (!Connected && Pins->Next(1, &Pin, nullptr) == S_OK) {
      PIN_DIRECTION Direction;
      Connected = SUCCEEDED(Pin->QueryDirection(&Direction)) && Direction == PINDIR_OUTPUT &&
                  Graph->ConnectDirect(Pin, In, nullptr) == S_OK;
      Pin->Release();
    }
    Pins->Release();
    In->Release();
    ASSERT_TRUE(Connected) << "the filter takes none of the splitter's pins";
    connect(Decoder, Renderer);
    ASSERT_EQ(Filter->SetSyncSource(nullptr), S_OK);
  }

  void connect(IBaseFilter *From, IBaseFilter *To) {
    IPin *Out = pinOf(From, PINDIR_OUTPUT), *In = pinOf(To, PINDIR_INPUT);
    ASSERT_TRUE(Out && In);
    EXPECT_EQ(Graph->ConnectDirect(Out, In, nullptr), S_OK);
    Out->Release();
    In->Release();
  }

  size_t frameBytes() const { return size_t(Width) * Height * 2; }

  // Picture Number of the file, held against ffmpeg's, with the stamp it
  // should carry when the segment starts at SegmentStart (unless told not
  // to look at the stamp).
  void expectPicture(const Kept &Got, int Number, double SegmentStart, bool Stamp = true) {
    SCOPED_TRACE(Number);
    ASSERT_EQ(Got.Bytes.size(), frameBytes());
    ASSERT_LE(size_t(Number + 1) * frameBytes(), Reference.size());
    if (Stamp) {
      EXPECT_NEAR(double(Got.Start), Number * kPeriod - SegmentStart, kMillisecond);
    }
    EXPECT_GE(mvdec::testing::psnr(lumaOf(Got.Bytes), lumaOf(Reference, size_t(Number) * frameBytes(), frameBytes())),
              40.0);
  }

  // Plays the file to its end and checks every picture.
  void playAll(bool Stamps = true) {
    ASSERT_EQ(Control->Run(), S_OK);
    LONG Code = 0;
    ASSERT_EQ(Events->WaitForCompletion(60000, &Code), S_OK);
    EXPECT_EQ(Code, EC_COMPLETE);
    const std::vector<Kept> Pictures = Video->samples();
    ASSERT_EQ(Pictures.size(), size_t(ProbeCount)) << startsOf(Pictures);
    for (size_t N = 0; N < Pictures.size(); ++N)
      expectPicture(Pictures[N], int(N), 0, Stamps);
  }

  static constexpr const char *kPath = "C:\\program.mpg";
  int Width = 352, Height = 240;
  int ProbeCount = 0;
  std::vector<uint8_t> Reference;
  KeepingRenderer *Video = nullptr;
};

TEST_F(DecoderGraph, FfmpegProgramStreamsPlayEveryPictureInOrder) {
  if (!mvdec::testing::haveTool("ffmpeg") || !mvdec::testing::haveTool("ffprobe"))
    GTEST_SKIP() << "ffmpeg is not installed";
  struct Case {
    const char *Name;
    const GUID *Splitter;
    const char *Codec;
  };
  // ffmpeg states 10.08 Mbit/s unless told: far above what these carry.
  const Case Cases[] = {
      {"MPEG-2 splitter", &CLSID_MMSPLITTER, "-muxrate 300000 -c:v mpeg2video -f vob"},
      {"MPEG-2 splitter, the default mux rate", &CLSID_MMSPLITTER, "-c:v mpeg2video -f vob"},
      {"MPEG-1 splitter", &CLSID_MPEG1Splitter, "-muxrate 300000 -c:v mpeg1video -f mpeg"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    TearDown();
    SetUp();
    ASSERT_TRUE(mvdec::testing::run(
        "ffmpeg -nostdin -v fatal -y -f lavfi -i testsrc=size=352x240:rate=30000/1001 -frames:v 45 -an -g 15 -bf 2 "
        "-q:v 3 " + std::string(C.Codec) + " '" + hostPath() + "'"));
    reference();
    build(*C.Splitter);
    playAll();
  }
}

TEST_F(DecoderGraph, StreamCopiedProgramStreamsPlayEveryPictureInOrder) {
  if (!mvdec::testing::haveTool("ffmpeg") || !mvdec::testing::haveTool("ffprobe"))
    GTEST_SKIP() << "ffmpeg is not installed";
  // A raw stream copied into a program stream: without a bit rate to go by,
  // ffmpeg's packs state some 880 Mbit/s, thousands of times what they
  // carry, and the first packets have no stamps. The VOB packs stamp every
  // B picture; the MPEG-1 system packs leave the first B picture without
  // one, and the decoder's extrapolation across the P picture before it
  // puts it a frame late, so there only the pictures are held to ffmpeg's.
  const struct {
    const char *Format;
    bool Stamps;
  } Cases[] = {{"vob", true}, {"mpeg", false}};
  for (const auto &[Format, Stamps] : Cases) {
    SCOPED_TRACE(Format);
    TearDown();
    SetUp();
    const std::string Raw = hostPath() + ".m2v";
    ASSERT_TRUE(mvdec::testing::run(
        "ffmpeg -nostdin -v fatal -y -f lavfi -i testsrc=size=352x240:rate=30000/1001 -frames:v 45 -an -g 15 -bf 2 "
        "-q:v 3 -c:v mpeg2video '" + Raw + "'"));
    ASSERT_TRUE(mvdec::testing::run("ffmpeg -nostdin -v fatal -y -i '" + Raw + "' -c copy -f " + Format + " '" +
                                    hostPath() + "'"));
    reference();
    build(CLSID_MMSPLITTER);
    playAll(Stamps);
  }
}

TEST_F(DecoderGraph, PsmuxProgramStreamPlaysEveryPictureInOrder) {
  if (!mvdec::testing::haveTool("ffmpeg") || !mvdec::testing::haveTool("ffprobe"))
    GTEST_SKIP() << "ffmpeg is not installed";
  psmux_test::EncoderConfig Config;
  Config.VideoType = PSMUX_VIDEO_MPEG2_PROGRESSIVE;
  psmux_test::EncoderHarness E(Config);
  ASSERT_EQ(E.InitResult, 0u);
  ASSERT_EQ(E.setup(), 0u);
  ASSERT_EQ(E.systemHeader(), 0u);
  const uint32_t Pictures = 40;
  uint64_t SoundDone = 0;
  DWORD Status = 0;
  for (uint32_t K = 0; K < Pictures; ++K) {
    const bool Last = K + 1 == Pictures;
    E.putPicture(K, Last);
    const uint64_t SoundEnd = uint64_t(K + 1) * Config.InputRate * 1001 / 30000;
    ASSERT_EQ(E.putSound(SoundDone, uint32_t(SoundEnd - SoundDone), Last), 0u);
    SoundDone = SoundEnd;
    ASSERT_EQ(E.drain(Status), 0u);
  }
  ASSERT_EQ(E.finish(), 0u);
  Width = int(Config.Width);
  Height = int(Config.Height);
  writeHost(E.Stream);
  reference();
  build(CLSID_MMSPLITTER);
  playAll();
}

TEST_F(DecoderGraph, SeeksWhilePausedRestartAtAGroup) {
  if (!mvdec::testing::haveTool("ffmpeg") || !mvdec::testing::haveTool("ffprobe"))
    GTEST_SKIP() << "ffmpeg is not installed";
  ASSERT_TRUE(mvdec::testing::run(
      "ffmpeg -nostdin -v fatal -y -f lavfi -i testsrc=size=352x240:rate=30000/1001 -frames:v 150 -an -g 15 -bf 2 "
      "-q:v 3 -muxrate 300000 -c:v mpeg2video -f vob '" + hostPath() + "'"));
  reference();
  build(CLSID_MMSPLITTER);
  ASSERT_TRUE(SUCCEEDED(Control->Pause()));
  OAFilterState State = 0;
  ASSERT_EQ(Control->GetState(30000, &State), S_OK);

  // The splitter starts at the group before the target; the pictures before
  // the target only rebuild the references. The first one shown lies at or
  // after the target and is decoded right, which it is only when decoding
  // began at the group's I picture.
  int Number = 0;
  auto seekTo = [&](double Seconds) {
    SCOPED_TRACE(Seconds);
    LONGLONG Target = LONGLONG(Seconds * 10000000);
    ASSERT_EQ(Seeking->SetPositions(&Target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    Kept First;
    ASSERT_TRUE(Video->waitForFirst(First));
    Number = int(std::lround((double(First.Start) + double(Target)) / kPeriod));
    EXPECT_GE(Number, int(double(Target) / kPeriod));
    EXPECT_GT(double(First.Start) + kPeriod, 0.0);
    expectPicture(First, Number, double(Target));
  };
  for (double Seconds : {2.3, 0.7, 4.1, 0.0})
    seekTo(Seconds);
}

TEST_F(DecoderGraph, SeekWhileRunningPlaysOnFromTheTarget) {
  if (!mvdec::testing::haveTool("ffmpeg") || !mvdec::testing::haveTool("ffprobe"))
    GTEST_SKIP() << "ffmpeg is not installed";
  ASSERT_TRUE(mvdec::testing::run(
      "ffmpeg -nostdin -v fatal -y -f lavfi -i testsrc=size=352x240:rate=30000/1001 -frames:v 150 -an -g 15 -bf 2 "
      "-q:v 3 -muxrate 300000 -c:v mpeg2video -f vob '" + hostPath() + "'"));
  reference();
  build(CLSID_MMSPLITTER);
  ASSERT_TRUE(SUCCEEDED(Control->Pause()));
  OAFilterState State = 0;
  ASSERT_EQ(Control->GetState(30000, &State), S_OK);

  // Running, a seek plays on from the target to the end: every picture
  // after it is decoded right, in display order, up to the file's last.
  ASSERT_EQ(Control->Run(), S_OK);
  const double Target = 3.05 * 10000000;
  LONGLONG At = LONGLONG(Target);
  ASSERT_EQ(Seeking->SetPositions(&At, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  LONG Code = 0;
  ASSERT_EQ(Events->WaitForCompletion(60000, &Code), S_OK);
  EXPECT_EQ(Code, EC_COMPLETE);
  const std::vector<Kept> Pictures = Video->samples();
  ASSERT_FALSE(Pictures.empty());
  const int First = int(std::lround((double(Pictures.front().Start) + Target) / kPeriod));
  EXPECT_GE(First, int(Target / kPeriod)) << "nothing before the target";
  EXPECT_LE(First, int(Target / kPeriod) + 3);
  ASSERT_EQ(Pictures.size(), size_t(ProbeCount - First)) << startsOf(Pictures);
  for (size_t N = 0; N < Pictures.size(); ++N)
    expectPicture(Pictures[N], First + int(N), Target);
}

}  // namespace
}  // namespace mvdecfilt::test
