// The audio decoder stand-in: its channel selector, and ffmpeg program
// streams played through the splitter and both decoders as RenderFile
// picks them.
#include "graph_fixture.h"
#include "keeping_renderer.h"

#include "platform/kernel/machine.h"
#include "platform/outside/mpegadec/mpegadec.h"

#include <cstdlib>
#include <cstring>

namespace tavisk::dshow::mpegsplit::test {
namespace {

using tavisk::dshow::test::asFilter;
using tavisk::dshow::test::GraphTest;
using namespace tavisk::outside::mpegadec;

// Registers the splitter and both decoders so that RenderFile can find them. A test with several
// cases calls TearDown and SetUp itself to start each on a fresh graph.
class AudioDecoderTest : public GraphTest {
protected:
  void SetUp() override {
    GraphTest::SetUp();
    for (const char *Module : {"mpegsplit.so", "mpegvdec.so", "mpegadec.so"})
      ASSERT_EQ(registerModule(std::string(TAVISK_BIN_DIR) + "/" + Module), S_OK) << Module;
  }
  // Writes a two-second program stream with ffmpeg; Audio is the filter
  // graph that makes its sound.
  bool writeStream(const char *Path, const std::string &Audio, const char *Codec, const char *Format) {
    // ffmpeg runs as a host process and cannot open a "C:\\" path, so it gets the host's name for
    // the same file.
    const std::string Host = *tavisk::kernel::hostPathFromSuitePath(Path);
    const std::string Command = std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=176x144:rate=25 ") +
                                "-f lavfi -i '" + Audio + "' -t 2 -c:v " + Codec +
                                " -g 12 -bf 2 -c:a mp2 -b:a 192k -ar 48000 -f " + Format + " '" + Host + "'";
    return std::system(Command.c_str()) == 0;
  }
  // Plays Path through RenderFile into keeping renderers, without a clock.
  void play(const char *Path, int Status) {
    Video = new KeepingRenderer(MEDIATYPE_Video, {MEDIASUBTYPE_YUY2});
    // The renderers join the graph before RenderFile, which then connects the streams to them.
    add(asFilter(Video), "Video Out");
    Audio = new KeepingRenderer(MEDIATYPE_Audio, {MEDIASUBTYPE_PCM});
    add(asFilter(Audio), "Audio Out");
    ASSERT_EQ(Graph->RenderFile(Path, nullptr), S_OK);
    IBaseFilter *Decoder = nullptr;
    // Finding the filter by name also proves that RenderFile chose this decoder. The selector
    // holds its own reference, so the filter's can be released at once.
    ASSERT_EQ(Graph->FindFilterByName("MPEG Audio Decoder", &Decoder), S_OK);
    IAuSel2 *Selector = nullptr;
    ASSERT_EQ(Decoder->QueryInterface(IID_IAuSel2, reinterpret_cast<void **>(&Selector)), S_OK);
    Decoder->Release();
    ASSERT_EQ(Selector->PutStatus(Status), S_OK);
    Selector->Release();
    ASSERT_EQ(Filter->SetSyncSource(nullptr), S_OK);
    ASSERT_EQ(Control->Run(), S_OK);
    LONG Code = 0;
    ASSERT_EQ(Events->WaitForCompletion(30000, &Code), S_OK);
    EXPECT_EQ(Code, EC_COMPLETE);
  }
  KeepingRenderer *Video = nullptr;
  KeepingRenderer *Audio = nullptr;
};

bool haveFfmpeg() { return std::system("ffmpeg -version > /dev/null 2>&1") == 0; }

TEST_F(AudioDecoderTest, ChannelSelectorStatuses) {
  IBaseFilter *Decoder = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_OutsideMpegAudioDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void **>(&Decoder)),
            S_OK);
  // The reference goes into the fixture's Added list and is not released here.
  Added.push_back(Decoder);
  IAuSel2 *Selector = nullptr;
  ASSERT_EQ(Decoder->QueryInterface(IID_IAuSel2, reinterpret_cast<void **>(&Selector)), S_OK);
  int Status = -1;
  ASSERT_EQ(Selector->GetStatus(&Status), S_OK);
  EXPECT_EQ(Status, kBothChannels);
  // Ends on kBothChannels, the value the refused calls below must leave in place.
  for (int Value : {kLeftOnBoth, kRightOnBoth, kBothChannels}) {
    EXPECT_EQ(Selector->PutStatus(Value), S_OK);
    ASSERT_EQ(Selector->GetStatus(&Status), S_OK);
    EXPECT_EQ(Status, Value);
  }
  // -1 and 3 lie just outside the accepted range of 0 to 2.
  for (int Bad : {-1, 3, 0x42}) {
    EXPECT_EQ(Selector->PutStatus(Bad), E_INVALIDARG);
    ASSERT_EQ(Selector->GetStatus(&Status), S_OK);
    EXPECT_EQ(Status, kBothChannels);
  }
  EXPECT_EQ(Selector->GetStatus(nullptr), E_POINTER);
  Selector->Release();
}

// The loudest sample of each channel over all the blocks.
std::pair<int, int> peaks(const std::vector<Kept> &Blocks) {
  int Left = 0, Right = 0;
  for (const Kept &K : Blocks) {
    // Four bytes are one left and right pair; the bound leaves out an incomplete pair at the end.
    for (size_t I = 0; I + 4 <= K.Bytes.size(); I += 4) {
      int16_t L, R;
      std::memcpy(&L, &K.Bytes[I], 2);
      std::memcpy(&R, &K.Bytes[I + 2], 2);
      // Widened to int first, as the magnitude of -32768 does not fit in int16_t.
      Left = std::max(Left, std::abs(int(L)));
      Right = std::max(Right, std::abs(int(R)));
    }
  }
  return {Left, Right};
}

TEST_F(AudioDecoderTest, EveryFrameDecodedWithTheChosenChannels) {
  if (!haveFfmpeg())
    GTEST_SKIP() << "ffmpeg not installed";
  // A tone on the left, silence on the right.
  const std::string LeftTone = "sine=frequency=1000:sample_rate=48000,pan=stereo|c0=c0|c1=0*c0";
  struct Case {
    int Status;
    bool LeftLoud, RightLoud;
  };
  // With the tone on the left alone, left on both makes both channels loud and right on both makes
  // both quiet, so each setting gives a different pair of results.
  for (const Case &C : {Case{kBothChannels, true, false}, Case{kLeftOnBoth, true, true},
                        Case{kRightOnBoth, false, false}}) {
    SCOPED_TRACE(C.Status);
    TearDown();
    SetUp();
    const char *Path = "C:\\tone.mpg";
    ASSERT_TRUE(writeStream(Path, LeftTone, "mpeg2video", "vob"));
    play(Path, C.Status);
    const std::vector<Kept> Blocks = Audio->samples();
    // Two seconds within one frame, one block a frame, stamped back to back.
    size_t Samples = 0;
    for (size_t N = 0; N < Blocks.size(); ++N) {
      Samples += Blocks[N].Bytes.size() / 4;
      EXPECT_EQ(Blocks[N].Bytes.size(), 1152u * 4) << N;
      // Block 10 is due at 10 * 1152 * 10000000 / 48000 = 2400000 units. One millisecond of slack
      // covers rounding in the stream's 90 kHz stamps.
      EXPECT_NEAR(double(Blocks[N].Start), double(N) * 1152 * UNITS / 48000, double(MILLISECONDS)) << N;
    }
    // Two seconds at 48000 Hz; the encoder works in whole frames, so the total may be off by up to
    // one of 1152 samples.
    EXPECT_NEAR(double(Samples), 96000.0, 1152.0);
    const auto [Left, Right] = peaks(Blocks);
    // Compared with 1000 rather than zero because lossy coding can leave small values in a silent
    // channel.
    EXPECT_EQ(Left > 1000, C.LeftLoud) << Left;
    EXPECT_EQ(Right > 1000, C.RightLoud) << Right;
    // Two seconds at 25 pictures a second.
    EXPECT_EQ(Video->samples().size(), 50u);
  }
}

} // namespace
} // namespace tavisk::dshow::mpegsplit::test
