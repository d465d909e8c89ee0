// The video decoder stand-in: its property table, and program streams that
// ffmpeg wrote played through "File Source (Async.)", the splitter and the
// decoder as RenderFile picks them.
#include "graph_fixture.h"
#include "keeping_renderer.h"
#include "program_builder.h"

#include "platform/dshow/mpeg_guids.h"
#include "platform/kernel/machine.h"
#include "platform/outside/mpegvdec/mpegvdec.h"

#include <cstdio>
#include <cstdlib>

namespace tavisk::dshow::mpegsplit::test {
namespace {

using tavisk::dshow::test::asFilter;
using tavisk::dshow::test::GraphTest;
using namespace tavisk::outside::mpegvdec;

// No audio decoder is registered here, so these tests cover the video path alone.
class DecoderTest : public GraphTest {
protected:
  void SetUp() override {
    GraphTest::SetUp();
    for (const char *Module : {"mpegsplit.so", "mpegvdec.so"})
      ASSERT_EQ(registerModule(std::string(TAVISK_BIN_DIR) + "/" + Module), S_OK) << Module;
  }
};

TEST_F(DecoderTest, PropertyTable) {
  IBaseFilter *Decoder = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_OutsideMpegVideoDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void **>(&Decoder)),
            S_OK);
  Added.push_back(Decoder);
  IMpegProp *Prop = nullptr;
  ASSERT_EQ(Decoder->QueryInterface(IID_IMpegProp, reinterpret_cast<void **>(&Prop)), S_OK);
  struct Case {
    int Id, Put;
    HRESULT PutResult;
    int Read; // what reads back (when the id is known)
  };
  // Putting 5 into the de-interlace property reads back as 1, while the other two known properties
  // return the number put. 1024 and 1031 sit right beside known ids and must be refused.
  const Case Cases[] = {
      {kPropDeinterlace, 0, S_OK, 0},   {kPropDeinterlace, 1, S_OK, 1},    {kPropDeinterlace, 5, S_OK, 1},
      {kPropDecoderLevel, 3, S_OK, 3},  {kPropVerticalRatio, 2, S_OK, 2},  {1024, 1, E_INVALIDARG, 0},
      {1031, 1, E_INVALIDARG, 0},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(Prop->putProperty(C.Id, C.Put), C.PutResult) << C.Id;
    // A value no case expects, so a refused read can be seen to leave the caller's variable alone.
    int Value = -7;
    EXPECT_EQ(Prop->getProperty(C.Id, &Value), C.PutResult == S_OK ? S_OK : E_INVALIDARG) << C.Id;
    if (C.PutResult == S_OK)
      EXPECT_EQ(Value, C.Read) << C.Id;
    else
      EXPECT_EQ(Value, -7) << C.Id;
  }
  EXPECT_EQ(Prop->getProperty(kPropDeinterlace, nullptr), E_POINTER);
  Prop->Release();
}

bool haveFfmpeg() { return std::system("ffmpeg -version > /dev/null 2>&1") == 0; }

TEST_F(DecoderTest, FfmpegStreamsPlayInOrderWithStamps) {
  if (!haveFfmpeg())
    GTEST_SKIP() << "ffmpeg not installed";
  struct Case {
    const char *What;
    const char *Codec, *Format;
  };
  // Each codec goes with a container of its own generation, so both the MPEG-2 and the MPEG-1 pack
  // and packet layouts pass through the splitter.
  for (const Case &C : {Case{"MPEG-2", "mpeg2video", "vob"}, Case{"MPEG-1", "mpeg1video", "mpeg"}}) {
    SCOPED_TRACE(C.What);
    TearDown();
    SetUp();
    const char *Path = "C:\\peer.mpg";
    const std::string Host = *tavisk::kernel::hostPathFromSuitePath(Path);
    const int Pictures = 50;
    const std::string Command = std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=352x288:rate=25 ") +
                                "-f lavfi -i sine=frequency=1000:sample_rate=48000 -t 2 -c:v " + C.Codec +
                                " -g 12 -bf 2 -b:v 2M -c:a mp2 -b:a 192k -f " + C.Format + " '" + Host + "'";
    ASSERT_EQ(std::system(Command.c_str()), 0) << Command;

    auto *Video = new KeepingRenderer(MEDIATYPE_Video, {MEDIASUBTYPE_YUY2});
    add(asFilter(Video), "Video Out");
    // No subtype is named, unlike in the audio decoder's tests, because no decoder registered here
    // would turn the sound into PCM.
    auto *Audio = new KeepingRenderer(MEDIATYPE_Audio);
    add(asFilter(Audio), "Audio Out");
    ASSERT_EQ(Graph->RenderFile(Path, nullptr), S_OK);
    IBaseFilter *Decoder = nullptr;
    ASSERT_EQ(Graph->FindFilterByName("MPEG Video Decoder", &Decoder), S_OK);
    Decoder->Release();

    ASSERT_EQ(Filter->SetSyncSource(nullptr), S_OK);
    ASSERT_EQ(Control->Run(), S_OK);
    LONG Code = 0;
    ASSERT_EQ(Events->WaitForCompletion(30000, &Code), S_OK);
    EXPECT_EQ(Code, EC_COMPLETE);
    const std::vector<Kept> Out = Video->samples();
    // All 50 must arrive, including those the decoder still holds for reordering when the input
    // ends.
    ASSERT_EQ(Out.size(), size_t(Pictures));
    for (size_t N = 0; N < Out.size(); ++N) {
      // At 25 pictures a second each lasts 400000 units of 100 ns, so picture 10 is due at
      // 4000000. Rising stamps in output order show that B pictures were put back in display
      // order.
      EXPECT_NEAR(double(Out[N].Start), double(N) * 400000, double(MILLISECONDS)) << N;
      EXPECT_EQ(Out[N].Bytes.size(), size_t(352 * 288 * 2)) << N;
    }
    // testsrc draws a different picture each time: neighbours differ.
    EXPECT_NE(Out.front().Bytes, Out.back().Bytes);
  }
}

// A packet's stamp is that of the first picture whose start code begins in
// it, which may end in the next packet. Here every packet but the first ends
// two bytes into a picture start code and carries that picture's stamp.
TEST_F(DecoderTest, AStampGoesToThePictureWhoseStartCodeBeginsInItsPacket) {
  if (!haveFfmpeg())
    GTEST_SKIP() << "ffmpeg not installed";
  // A bare video stream without packs or packets, so the test can choose the packet bounds itself.
  const std::string Es = *tavisk::kernel::hostPathFromSuitePath("C:\\cut.m2v");
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=176x144:rate=25 -frames:v 30 "
                         "-c:v mpeg2video -g 12 -bf 2 -f mpeg2video '" + Es + "'").c_str()),
            0);
  std::vector<uint8_t> Video;
  if (FILE *F = std::fopen(Es.c_str(), "rb")) {
    // C is an int so that a byte of 0xFF is not taken for EOF.
    for (int C; (C = std::fgetc(F)) != EOF;)
      Video.push_back(uint8_t(C));
    std::fclose(F);
  }
  // Each picture's start and its place in display order.
  struct Start {
    size_t At;
    int Shown;
  };
  std::vector<Start> Starts;
  int GroupBase = 0, Seen = 0;
  // Six bytes must remain: the three-byte prefix, the code, and the two bytes that hold the
  // picture's temporal reference.
  for (size_t I = 0; I + 6 <= Video.size(); ++I) {
    if (Video[I] != 0 || Video[I + 1] != 0 || Video[I + 2] != 1)
      continue;
    // Temporal references start again from zero in each group, so the pictures counted so far
    // become the base. If 12 came before, reference 2 in the new group is shown at place 14.
    if (Video[I + 3] == 0xB8)
      GroupBase = Seen;
    if (Video[I + 3] == 0x00) {
      // The temporal reference has ten bits: all eight of the first byte and the top two of the
      // second. Bytes 0x01 0x40 give 4 + 1 = 5.
      Starts.push_back({I, GroupBase + (Video[I + 4] << 2 | Video[I + 5] >> 6)});
      ++Seen;
    }
  }
  ASSERT_EQ(Starts.size(), 30u);

  ProgramSpec Spec;
  std::vector<uint8_t> Program;
  // Appends a pack and one video packet holding the bytes From up to To, with a presentation stamp
  // if Stamped is given.
  auto packet = [&](size_t From, size_t To, const Start *Stamped) {
    putPack(Program, Spec, 0);
    std::vector<uint8_t> Header = {0x80, 0x00, 0x00};
    if (Stamped) {
      // The second byte's top bit announces a presentation stamp, and 5 is the number of header
      // bytes the stamp takes.
      Header = {0x80, 0x80, 5};
      // The stamp clock runs at 90 kHz, so a picture at 25 a second lasts 3600 ticks. Starting
      // from one second, the picture at place 2 gets 97200.
      putStamp(Header, 0x2, 90000 + uint64_t(Stamped->Shown) * 3600);
    }
    // Counts what follows the length field, header included. The field has two bytes, so a packet
    // must stay below 65536.
    const size_t Length = Header.size() + (To - From);
    Program.insert(Program.end(), {0x00, 0x00, 0x01, 0xE0, uint8_t(Length >> 8), uint8_t(Length)});
    Program.insert(Program.end(), Header.begin(), Header.end());
    Program.insert(Program.end(), Video.begin() + std::ptrdiff_t(From), Video.begin() + std::ptrdiff_t(To));
  };
  // Holds the stream's opening headers and all of the first picture, and runs on to the two zero
  // bytes that begin the second picture's start code.
  packet(0, Starts[1].At + 2, &Starts[0]);
  // Packet K finishes picture K and ends two bytes into the start code of picture K + 1, so it
  // carries the stamp of K + 1 although nearly all its data belongs to K.
  for (size_t K = 1; K + 1 < Starts.size(); ++K)
    packet(Starts[K].At + 2, Starts[K + 1].At + 2, &Starts[K + 1]);
  // No picture start code begins in this last packet, so it has no stamp.
  packet(Starts.back().At + 2, Video.size(), nullptr);
  Program.insert(Program.end(), {0x00, 0x00, 0x01, 0xB9});
  const char *Path = "C:\\cut.mpg";
  {
    FILE *F = std::fopen(tavisk::kernel::hostPathFromSuitePath(Path)->c_str(), "wb");
    ASSERT_NE(F, nullptr);
    std::fwrite(Program.data(), 1, Program.size(), F);
    // Closing flushes the buffered bytes, which must be in the file before RenderFile opens it.
    std::fclose(F);
  }

  auto *Renderer = new KeepingRenderer(MEDIATYPE_Video, {MEDIASUBTYPE_YUY2});
  add(asFilter(Renderer), "Video Out");
  ASSERT_EQ(Graph->RenderFile(Path, nullptr), S_OK);
  ASSERT_EQ(Filter->SetSyncSource(nullptr), S_OK);
  ASSERT_EQ(Control->Run(), S_OK);
  LONG Code = 0;
  ASSERT_EQ(Events->WaitForCompletion(30000, &Code), S_OK);
  const std::vector<Kept> Out = Renderer->samples();
  ASSERT_EQ(Out.size(), Starts.size());
  // Times count from the first stamp in the stream, that of Starts[0]. Were that picture shown at
  // place 2, output 0 would be expected at -800000.
  for (size_t N = 0; N < Out.size(); ++N)
    EXPECT_NEAR(double(Out[N].Start), double(N) * 400000 - Starts[0].Shown * 400000.0, double(MILLISECONDS)) << N;
}

// A stream whose picture size grows half-way: the larger pictures do not fit
// the connected type's buffers and are not written into them.
TEST_F(DecoderTest, ALargerSequenceIsNotWrittenIntoSmallBuffers) {
  if (!haveFfmpeg())
    GTEST_SKIP() << "ffmpeg not installed";
  const char *Path = "C:\\grows.mpg";
  const std::string Host = *tavisk::kernel::hostPathFromSuitePath(Path);
  // Makes one second, 25 pictures, at the given size; the two parts differ in nothing else.
  auto part = [&](const char *Size, const std::string &Out) {
    const std::string Command = std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=") + Size +
                                ":rate=25 -t 1 -c:v mpeg2video -g 12 -bf 2 -f vob '" + Out + "'";
    return std::system(Command.c_str()) == 0;
  };
  ASSERT_TRUE(part("352x288", Host + ".a"));
  ASSERT_TRUE(part("704x576", Host + ".b"));
  // Program streams can be joined end to end, so the second part's sequence header simply turns up
  // in the middle of the file.
  ASSERT_EQ(std::system(("cat '" + Host + ".a' '" + Host + ".b' > '" + Host + "'").c_str()), 0);

  auto *Video = new KeepingRenderer(MEDIATYPE_Video, {MEDIASUBTYPE_YUY2});
  add(asFilter(Video), "Video Out");
  // The connection is made from the start of the file, so the output buffers are sized for
  // 352x288.
  ASSERT_EQ(Graph->RenderFile(Path, nullptr), S_OK);
  ASSERT_EQ(Filter->SetSyncSource(nullptr), S_OK);
  ASSERT_EQ(Control->Run(), S_OK);
  LONG Code = 0;
  ASSERT_EQ(Events->WaitForCompletion(30000, &Code), S_OK);
  EXPECT_EQ(Code, EC_COMPLETE);
  const std::vector<Kept> Out = Video->samples();
  // The first second, less the few pictures still decoding when the larger
  // sequence's header arrived (they are not written either: the header is
  // ahead of them in the input).
  EXPECT_GE(Out.size(), 22u);
  // The small part has 25 pictures; more than that would mean pictures of the larger sequence were
  // delivered too.
  EXPECT_LE(Out.size(), 25u);
  for (const Kept &K : Out)
    EXPECT_EQ(K.Bytes.size(), size_t(352 * 288 * 2));
}

} // namespace
} // namespace tavisk::dshow::mpegsplit::test
