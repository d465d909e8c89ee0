// The filter at the head of a playback graph as the player builds it, on a
// recording of the real server (mode 2) and on a capsule of the local
// database (mode 3): the MPEG-2 splitter, the suite's video and audio
// decoder filters and keeping renderers are added first, then the source's
// pin is rendered into them. The machine is set up as tavisk-setup sets it
// up (every module registered), the server program runs in it, and the
// graph has no clock, so the stream flows as fast as it is decoded.
//
// Each stream is held against ffmpeg's reading of the same bytes: as many
// pictures as ffprobe counts, in display order at the stream's pace, the
// last one decoded as ffmpeg decodes it, and the sound as long as ffmpeg's
// within one audio frame.
#include "codec/psmux/tests/encoder_harness.h"
#include "common/secret_digest.h"
#include "data_client.h"
#include "filters/madecfilt/madecfilt.h"
#include "mvdecfilt/mvdecfilt.h"
#include "netsrcfilt/netsrcfilt.h"
#include "platform/dshow/mpeg_guids.h"
#include "platform/dshow/mpegsplit/tests/keeping_renderer.h"
#include "platform/dshow/tests/filters/test_filters.h"
#include "tvserver/tests/support/server_process.h"
#include "vaultdb/vaultdb.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace netsrc::test {
namespace {

using tavisk::dshow::mpegsplit::test::Kept;
using tavisk::dshow::mpegsplit::test::KeepingRenderer;

constexpr double Period = 10000000.0 * 1001 / 30000; // 29.97 pictures a second
constexpr size_t MpegAudioFrame = 1152;               // samples of a Layer II frame

bool run(const std::string &Command) { return std::system(Command.c_str()) == 0; }
bool haveFfmpeg() { return run("ffmpeg -version > /dev/null 2>&1 && ffprobe -version > /dev/null 2>&1"); }

std::vector<uint8_t> readHost(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(In), {});
}

double lumaPsnr(const uint8_t *A, const uint8_t *B, size_t Bytes) {
  double Sum = 0;
  for (size_t I = 0; I < Bytes; I += 2) {
    const double D = double(A[I]) - double(B[I]);
    Sum += D * D;
  }
  const double Mse = Sum / double(Bytes / 2);
  return Mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / Mse);
}

// What ffmpeg reads in a stream.
struct Reference {
  int Pictures = 0;
  size_t PictureBytes = 0;          // YUY2
  std::vector<uint8_t> LastPicture;
  size_t SoundBytes = 0;            // 16-bit PCM, all channels
  size_t SoundFrameBytes = 0;       // one Layer II frame of it
};

// One second of 720x480 MPEG-2 with Layer II sound, as ffmpeg writes it.
// The splitter states the stream's end as its size over the mux rate, and
// ffmpeg's own rate would put that end before the first picture: the low
// rate stated here puts it past the last.
std::vector<uint8_t> ffmpegStream(const std::string &Dir) {
  const std::string Path = Dir + "/ffmpeg.mpg";
  if (!run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=720x480:rate=30000/1001 "
           "-f lavfi -i sine=frequency=1000:sample_rate=48000 -t 1 -c:v mpeg2video -q:v 4 -g 15 -bf 2 "
           "-c:a mp2 -b:a 192k -ar 48000 -ac 2 -muxrate 400000 -f vob '" + Path + "'"))
    return {};
  std::vector<uint8_t> Bytes = readHost(Path);
  std::remove(Path.c_str());
  return Bytes;
}

// Pictures pictures with their sound, as the capture filter hands them to
// the suite's encoder and multiplexer. Progressive: the video decoder
// filter shows interlaced pictures otherwise than ffmpeg does.
std::vector<uint8_t> suiteStream(uint32_t Pictures) {
  psmux_test::EncoderConfig C;
  C.MuxType = PSMUX_TYPE_MPEG2_PROGRAM;
  C.VideoType = PSMUX_VIDEO_MPEG2_PROGRESSIVE;
  C.Height = 480;
  C.VideoBitRate = 4000000;
  psmux_test::EncoderHarness E(C);
  EXPECT_EQ(E.InitResult, 0u);
  EXPECT_EQ(E.setup(), 0u);
  EXPECT_EQ(E.systemHeader(), 0u);
  uint64_t SoundDone = 0;
  DWORD Status = 0;
  for (uint32_t K = 0; K < Pictures; ++K) {
    const bool Last = K + 1 == Pictures;
    E.putPicture(K, Last);
    const uint64_t SoundEnd = uint64_t(K + 1) * C.InputRate * 1001 / 30000;
    E.putSound(SoundDone, uint32_t(SoundEnd - SoundDone), Last);
    SoundDone = SoundEnd;
    E.drain(Status);
  }
  EXPECT_EQ(E.finish(), 0u);
  return E.Stream;
}

struct Case {
  const char *What;
  LONG Mode;
  bool Suite;
};

class EndToEndTest : public tvserver::test::ServerTest {
protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (HasFatalFailure())
      return;
    Key = setPassword("secret");
    WNDCLASS Class{};
    Class.lpfnWndProc = DefWindowProc;
    Class.lpszClassName = "EndToEndTest";
    RegisterClass(&Class);
    Me = CreateWindowEx(0, "EndToEndTest", "test", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SetProp(Me, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
    ASSERT_EQ(KavoDBInitialize(Me, 0), 0u);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ComStarted = true;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void **>(&Graph)),
              S_OK);
    Graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void **>(&Control));
    Graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void **>(&Events));
    Graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void **>(&Clockless));
    ASSERT_TRUE(Control && Events && Clockless);
  }
  void TearDown() override {
    if (Control)
      Control->Stop();
    for (IUnknown *I : {static_cast<IUnknown *>(Control), static_cast<IUnknown *>(Events),
                        static_cast<IUnknown *>(Clockless)})
      if (I)
        I->Release();
    for (IBaseFilter *F : Added)
      F->Release();
    Added.clear();
    if (Graph)
      Graph->Release();
    if (ComStarted)
      CoUninitialize();
    if (serverRunning())
      stopServer();
    if (Me) {
      KavoDBClose(Me);
      DestroyWindow(Me);
    }
    ServerTest::TearDown();
  }

  // A finished MPEG-2 recording of Movie in the database; its number.
  unsigned makeTape(const char *Name, const std::vector<uint8_t> &Movie) {
    DWORD Id = 0;
    EXPECT_EQ(KavoCreateTape(Me, &Id, Name, 1, "tests", 0, 2), 0u);
    TapeInfo *Tape = nullptr;
    EXPECT_EQ(KavoOpenTape(Me, &Tape, Id, 1), 0u);
    if (!Tape)
      return Id;
    tvserver::transfertest::writeMovie(Me, Tape, Movie);
    EXPECT_EQ(KavoCloseTape(Me, Tape), 0u);
    return Id;
  }

  // ffprobe's count of the pictures, ffmpeg's decode of the last one and the
  // length of ffmpeg's decode of the sound.
  Reference reference(const std::vector<uint8_t> &Stream) {
    Reference R;
    const std::string Dir = rootHostPath(), File = Dir + "/reference.mpg";
    {
      std::ofstream Out(File, std::ios::binary | std::ios::trunc);
      Out.write(reinterpret_cast<const char *>(Stream.data()), std::streamsize(Stream.size()));
    }
    const std::string Count = Dir + "/count.txt", Video = Dir + "/video.yuy2", Sound = Dir + "/sound.pcm",
                      Channels = Dir + "/channels.txt";
    EXPECT_TRUE(run("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                    "-of csv=p=0 '" + File + "' > '" + Count + "'"));
    EXPECT_TRUE(run("ffprobe -v error -select_streams a:0 -show_entries stream=channels -of csv=p=0 '" + File +
                    "' > '" + Channels + "'"));
    EXPECT_TRUE(run("ffmpeg -nostdin -v error -y -i '" + File + "' -map 0:v -fps_mode passthrough -f rawvideo " +
                    "-pix_fmt yuyv422 '" + Video + "' -map 0:a -f s16le -c:a pcm_s16le '" + Sound + "'"));
    std::ifstream(Count) >> R.Pictures;
    int ChannelCount = 0;
    std::ifstream(Channels) >> ChannelCount;
    const std::vector<uint8_t> Pictures = readHost(Video);
    if (R.Pictures > 0 && Pictures.size() % size_t(R.Pictures) == 0) {
      R.PictureBytes = Pictures.size() / size_t(R.Pictures);
      R.LastPicture.assign(Pictures.end() - ptrdiff_t(R.PictureBytes), Pictures.end());
    }
    R.SoundBytes = readHost(Sound).size();
    R.SoundFrameBytes = MpegAudioFrame * size_t(ChannelCount) * 2;
    return R;
  }

  IBaseFilter *create(REFCLSID Clsid, const char *Name) {
    IBaseFilter *F = nullptr;
    EXPECT_EQ(CoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void **>(&F)),
              S_OK);
    return F ? add(F, Name) : nullptr;
  }
  IBaseFilter *add(IBaseFilter *F, const char *Name) {
    EXPECT_TRUE(SUCCEEDED(Graph->AddFilter(F, Name)));
    Added.push_back(F);
    return F;
  }

  // The player's build: splitter, decoders and renderers, then the source
  // in Mode on Name, its pin rendered. The result of that render.
  HRESULT build(LONG Mode, const std::string &Name) {
    create(CLSID_MMSPLITTER, "MPEG-2 Splitter");
    create(CLSID_MpegVideoDecoder, "Video Decoder");
    create(CLSID_MadecFilter, "Audio Decoder");
    Video = new KeepingRenderer(MEDIATYPE_Video, {MEDIASUBTYPE_YUY2});
    add(tavisk::dshow::test::asFilter(Video), "Video Renderer");
    Audio = new KeepingRenderer(MEDIATYPE_Audio, {MEDIASUBTYPE_PCM});
    add(tavisk::dshow::test::asFilter(Audio), "Audio Renderer");
    IBaseFilter *Source = create(CLSID_NetSourceFilter, "Network Source");
    if (!Source)
      return E_FAIL;
    ISourceControl *SourceControl = nullptr;
    IFileSourceFilter *File = nullptr;
    Source->QueryInterface(IID_ISourceControl, reinterpret_cast<void **>(&SourceControl));
    Source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void **>(&File));
    HRESULT Result = E_NOINTERFACE;
    if (SourceControl && File && SourceControl->SetSourceMode(Mode) == S_OK)
      Result = File->Load(Name.c_str(), nullptr);
    if (SourceControl)
      SourceControl->Release();
    if (File)
      File->Release();
    if (FAILED(Result))
      return Result;
    IPin *Out = tavisk::dshow::test::pinOf(Source, PINDIR_OUTPUT);
    if (!Out)
      return E_FAIL;
    Result = Graph->Render(Out);
    Out->Release();
    return Result;
  }

  // Runs the graph without a clock to its end.
  void play() {
    ASSERT_EQ(Clockless->SetSyncSource(nullptr), S_OK);
    ASSERT_EQ(Control->Run(), S_OK);
    LONG Code = 0;
    ASSERT_EQ(Events->WaitForCompletion(60000, &Code), S_OK);
    EXPECT_EQ(Code, EC_COMPLETE);
  }

  // The pictures the renderer kept against ffmpeg's reading.
  void comparePictures(const Reference &R) {
    ASSERT_GT(R.Pictures, 0);
    ASSERT_GT(R.PictureBytes, 0u);
    const std::vector<Kept> Pictures = Video->samples();
    ASSERT_EQ(Pictures.size(), size_t(R.Pictures));
    for (size_t N = 0; N < Pictures.size(); ++N) {
      ASSERT_EQ(Pictures[N].Bytes.size(), R.PictureBytes) << N;
      EXPECT_NEAR(double(Pictures[N].Start - Pictures[0].Start), double(N) * Period, 10000.0) << N;
    }
    EXPECT_GE(lumaPsnr(Pictures.back().Bytes.data(), R.LastPicture.data(), R.PictureBytes), 40.0);
  }

  // The sound the renderer kept against the length of ffmpeg's decode.
  void compareSound(const Reference &R) {
    ASSERT_GT(R.SoundFrameBytes, 0u);
    size_t Sound = 0;
    for (const Kept &K : Audio->samples())
      Sound += K.Bytes.size();
    EXPECT_NEAR(double(Sound), double(R.SoundBytes), double(R.SoundFrameBytes));
  }

  // Case's stream as a recording, the graph built on it in the case's mode;
  // what ffmpeg reads in the stream.
  void buildOn(const Case &C, Reference &R);

  std::string Key;
  HWND Me = nullptr;
  bool ComStarted = false;
  IGraphBuilder *Graph = nullptr;
  IMediaControl *Control = nullptr;
  IMediaEventEx *Events = nullptr;
  IMediaFilter *Clockless = nullptr;
  std::vector<IBaseFilter *> Added;
  KeepingRenderer *Video = nullptr;
  KeepingRenderer *Audio = nullptr;
};

const Case Cases[] = {
    {"a server recording ffmpeg wrote", ServerTape, false},
    {"a server recording the suite wrote", ServerTape, true},
    {"a local capsule ffmpeg wrote", LocalCapsule, false},
    {"a local capsule the suite wrote", LocalCapsule, true},
};

void EndToEndTest::buildOn(const Case &C, Reference &R) {
  const std::vector<uint8_t> Stream = C.Suite ? suiteStream(45) : ffmpegStream(rootHostPath());
  ASSERT_GT(Stream.size(), 100000u);
  R = reference(Stream);
  const unsigned Tape = makeTape("played", Stream);
  ASSERT_NE(Tape, 0u);
  std::string Name = std::to_string(Tape);
  if (C.Mode == ServerTape) {
    ASSERT_TRUE(startServer());
    Name = "127.0.0.1:" + Name + "P=" + tavisk::computeLoginToken(Key, 0x7F000001);
  }
  ASSERT_EQ(build(C.Mode, Name), S_OK);
}

class EndToEndCases : public EndToEndTest, public ::testing::WithParamInterface<Case> {};

TEST_P(EndToEndCases, EveryPictureArrivesOnceAndInOrder) {
  if (!haveFfmpeg())
    GTEST_SKIP() << "ffmpeg is not installed";
  Reference R;
  ASSERT_NO_FATAL_FAILURE(buildOn(GetParam(), R));
  ASSERT_NO_FATAL_FAILURE(play());
  comparePictures(R);
  ASSERT_EQ(Control->Stop(), S_OK);
}

TEST_P(EndToEndCases, TheSoundLastsAsLongAsFfmpegsDecode) {
  if (!haveFfmpeg())
    GTEST_SKIP() << "ffmpeg is not installed";
  Reference R;
  ASSERT_NO_FATAL_FAILURE(buildOn(GetParam(), R));
  ASSERT_NO_FATAL_FAILURE(play());
  compareSound(R);
  ASSERT_EQ(Control->Stop(), S_OK);
}

// Ten seconds played on the graph's clock, as the player plays: the
// stream's start-up reads (its head, its tail for the duration, the walk
// from the start) once stalled the first pictures by two seeks of the
// server's stream, and the decoder, told they came late, left out 15 of
// them. Every picture shows now.
TEST_F(EndToEndTest, RealTimePlayOverTheNetworkShowsEveryPicture) {
  constexpr uint32_t Pictures = 300;
  const std::vector<uint8_t> Stream = suiteStream(Pictures);
  // Longer than the source's cache: its tail is read after a seek.
  ASSERT_GT(Stream.size(), size_t(4) << 20);
  const unsigned Tape = makeTape("played", Stream);
  ASSERT_TRUE(startServer());
  ASSERT_EQ(build(ServerTape, "127.0.0.1:" + std::to_string(Tape) + "P=" +
                                  tavisk::computeLoginToken(Key, 0x7F000001)),
            S_OK);
  ASSERT_EQ(Control->Run(), S_OK);
  LONG Code = 0;
  ASSERT_EQ(Events->WaitForCompletion(60000, &Code), S_OK);
  EXPECT_EQ(Code, EC_COMPLETE);
  EXPECT_EQ(Video->samples().size(), size_t(Pictures));
  ASSERT_EQ(Control->Stop(), S_OK);
}

// The player's pause with a hold on the real server: the server's transfer
// stops while the graph is paused, and run again the recording plays on
// from where it stopped, every picture of it.
TEST_F(EndToEndTest, AHeldPausePlaysOnWhenRunAgain) {
  constexpr uint32_t Pictures = 45;
  const std::vector<uint8_t> Stream = suiteStream(Pictures);
  const unsigned Tape = makeTape("held", Stream);
  ASSERT_TRUE(startServer());
  ASSERT_EQ(build(ServerTape, "127.0.0.1:" + std::to_string(Tape) + "P=" +
                                  tavisk::computeLoginToken(Key, 0x7F000001)),
            S_OK);
  IBaseFilter *Source = nullptr;
  ASSERT_EQ(Graph->FindFilterByName("Network Source", &Source), S_OK);
  ISourceControl *Hold = nullptr;
  Source->QueryInterface(IID_ISourceControl, reinterpret_cast<void **>(&Hold));
  Source->Release();
  ASSERT_TRUE(Hold);
  EXPECT_EQ(Hold->SetHold(1), S_OK);
  ASSERT_EQ(Clockless->SetSyncSource(nullptr), S_OK);
  ASSERT_TRUE(SUCCEEDED(Control->Pause()));
  OAFilterState State = 0;
  Control->GetState(500, &State);
  Hold->Release();
  ASSERT_NO_FATAL_FAILURE(play());
  EXPECT_EQ(Video->samples().size(), size_t(Pictures));
  ASSERT_EQ(Control->Stop(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Sources, EndToEndCases, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case> &Info) {
                           std::string Name;
                           for (const char *C = Info.param.What; *C; ++C)
                             if (std::isalnum(static_cast<unsigned char>(*C)))
                               Name += *C;
                           return Name;
                         });

} // namespace
} // namespace netsrc::test
