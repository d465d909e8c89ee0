// Program streams made by the suite's own encoder and multiplexer, played
// through "File Source (Async.)", the splitter and both decoder stand-ins
// as RenderFile picks them, without a clock.
#include "graph_fixture.h"
#include "keeping_renderer.h"

#include "codec/psmux/tests/encoder_harness.h"

#include <algorithm>
#include <cstdlib>

namespace tavisk::dshow::mpegsplit::test {
namespace {

using tavisk::dshow::test::asFilter;
using tavisk::dshow::test::GraphTest;

class SuiteStreamTest : public GraphTest {
protected:
  void SetUp() override {
    GraphTest::SetUp();
    for (const char *Module : {"mpegsplit.so", "mpegvdec.so", "mpegadec.so"})
      ASSERT_EQ(registerModule(std::string(TAVISK_BIN_DIR) + "/" + Module), S_OK) << Module;
  }
};

std::vector<uint8_t> lumaOfYuy2(const std::vector<uint8_t> &Picture) {
  std::vector<uint8_t> Luma(Picture.size() / 2);
  for (size_t I = 0; I < Luma.size(); ++I)
    Luma[I] = Picture[I * 2];
  return Luma;
}

// Mean absolute difference of two pictures' luma.
double distance(const std::vector<uint8_t> &A, const std::vector<uint8_t> &B) {
  uint64_t Sum = 0;
  for (size_t I = 0; I < A.size() && I < B.size(); ++I)
    Sum += uint64_t(std::abs(int(A[I]) - int(B[I])));
  return double(Sum) / double(std::max<size_t>(1, A.size()));
}

// Encodes Pictures pictures (29.97 a second) with their sound; Sources
// gets each picture's luma as it went in.
std::vector<uint8_t> encode(psmux_test::EncoderConfig C, uint32_t Pictures, std::vector<std::vector<uint8_t>> &Sources) {
  psmux_test::EncoderHarness E(C);
  EXPECT_EQ(E.InitResult, 0u);
  EXPECT_EQ(E.setup(), 0u);
  EXPECT_EQ(E.systemHeader(), 0u);
  uint64_t SoundDone = 0;
  DWORD Status = 0;
  for (uint32_t K = 0; K < Pictures; ++K) {
    const bool Last = K + 1 == Pictures;
    Sources.push_back(lumaOfYuy2(E.picture(K)));
    E.putPicture(K, Last);
    const uint64_t SoundEnd = uint64_t(K + 1) * C.InputRate * 1001 / 30000;
    E.putSound(SoundDone, uint32_t(SoundEnd - SoundDone), Last);
    SoundDone = SoundEnd;
    E.drain(Status);
  }
  EXPECT_EQ(E.finish(), 0u);
  return E.Stream;
}

TEST_F(SuiteStreamTest, EveryPictureInOrderAndTheWholeSound) {
  struct Case {
    const char *What;
    DWORD MuxType, VideoType, Width, Height, BitRate;
  };
  const uint32_t Pictures = 60;
  for (const Case &C : {Case{"MPEG-2 program", PSMUX_TYPE_MPEG2_PROGRAM, PSMUX_VIDEO_MPEG2_INTERLACED, 352, 480, 4000000},
                        Case{"MPEG-1 system", PSMUX_TYPE_MPEG1_SYSTEM, PSMUX_VIDEO_MPEG1, 352, 240, 1150000},
                        // Sectors with their own headers between the packs.
                        Case{"VideoCD", PSMUX_TYPE_VIDEOCD, PSMUX_VIDEO_MPEG1_VIDEOCD, 352, 240, 1150000}}) {
    SCOPED_TRACE(C.What);
    TearDown();
    SetUp();
    psmux_test::EncoderConfig Config;
    Config.MuxType = C.MuxType;
    Config.VideoType = C.VideoType;
    Config.Width = C.Width;
    Config.Height = C.Height;
    Config.VideoBitRate = C.BitRate;
    std::vector<std::vector<uint8_t>> Sources;
    const std::vector<uint8_t> Stream = encode(Config, Pictures, Sources);
    const char *Path = "C:\\suite.mpg";
    HANDLE F = CreateFile(Path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(F, INVALID_HANDLE_VALUE);
    DWORD Written = 0;
    ASSERT_TRUE(WriteFile(F, Stream.data(), DWORD(Stream.size()), &Written, nullptr));
    CloseHandle(F);

    auto *Video = new KeepingRenderer(MEDIATYPE_Video, {MEDIASUBTYPE_YUY2});
    add(asFilter(Video), "Video Out");
    auto *Audio = new KeepingRenderer(MEDIATYPE_Audio, {MEDIASUBTYPE_PCM});
    add(asFilter(Audio), "Audio Out");
    ASSERT_EQ(Graph->RenderFile(Path, nullptr), S_OK);
    ASSERT_EQ(Filter->SetSyncSource(nullptr), S_OK);
    ASSERT_EQ(Control->Run(), S_OK);
    LONG Code = 0;
    ASSERT_EQ(Events->WaitForCompletion(30000, &Code), S_OK);
    EXPECT_EQ(Code, EC_COMPLETE);

    const std::vector<Kept> Out = Video->samples();
    ASSERT_EQ(Out.size(), size_t(Pictures));
    for (size_t N = 0; N < Out.size(); ++N) {
      EXPECT_NEAR(double(Out[N].Start), double(N) * UNITS * 1001 / 30000, double(MILLISECONDS)) << N;
      ASSERT_EQ(Out[N].Bytes.size(), size_t(C.Width) * C.Height * 2) << N;
      // Picture n is the n-th picture that went in: its moving box sits
      // nearer to where it was drawn then than a picture before or after.
      const std::vector<uint8_t> Luma = lumaOfYuy2(Out[N].Bytes);
      const double Own = distance(Luma, Sources[N]);
      if (N > 0) {
        EXPECT_LT(Own, distance(Luma, Sources[N - 1])) << "picture " << N;
      }
      if (N + 1 < Out.size()) {
        EXPECT_LT(Own, distance(Luma, Sources[N + 1])) << "picture " << N;
      }
    }
    size_t Samples = 0;
    for (const Kept &K : Audio->samples())
      Samples += K.Bytes.size() / 4;
    EXPECT_NEAR(double(Samples), double(Pictures) * 48000 * 1001 / 30000, 1152.0);
  }
}

} // namespace
} // namespace tavisk::dshow::mpegsplit::test
