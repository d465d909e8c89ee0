// Tapes of the database played through the playback graph. A server tape:
// the real server program in a machine root of its own serves a tape
// holding the built-in clip's bytes, and the source filter fetches it over
// the loopback. A local capsule: the source filter reads the same tape
// through the database access server.
#include "roamview/graph/playback_graph.h"

#include "codec/psmux/tests/encoder_harness.h"
#include "common/secret_digest.h"
#include "data_client.h"
#include "netsrcfilt/clip_source.h"
#include "tvserver/tests/support/server_process.h"
#include "vaultdb/vaultdb.h"

#include "platform/com/com.h"
#include "platform/dshow/control.h"
#include "platform/dshow/dshow.h"
#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>


namespace roamview {
namespace {

class ServerTapePlaybackTest : public tvserver::test::ServerTest {
protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (HasFatalFailure())
      return;
    Key = setPassword("secret");
    WNDCLASS Class{};
    Class.lpfnWndProc = DefWindowProc;
    Class.lpszClassName = "ServerTapePlaybackTest";
    RegisterClass(&Class);
    Me = CreateWindowEx(0, "ServerTapePlaybackTest", "test", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SetProp(Me, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
    ASSERT_EQ(KavoDBInitialize(Me, 0), 0u);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    Graph.TearDown();
    CoFreeUnusedLibraries();
    CoUninitialize();
    if (serverRunning())
      stopServer();
    if (Me) {
      KavoDBClose(Me);
      DestroyWindow(Me);
    }
    ServerTest::TearDown();
  }

  unsigned makeTape(const std::vector<uint8_t> &Movie) {
    DWORD Id = 0;
    EXPECT_EQ(KavoCreateTape(Me, &Id, "clip", 1, "tests", 0, 1), 0u);
    TapeInfo *Tape = nullptr;
    EXPECT_EQ(KavoOpenTape(Me, &Tape, Id, 1), 0u);
    tvserver::transfertest::writeMovie(Me, Tape, Movie);
    EXPECT_EQ(KavoCloseTape(Me, Tape), 0u);
    return Id;
  }

  // Pictures pictures (29.97 a second) with their sound, as the capture
  // filter hands them to the suite's encoder and multiplexer.
  static std::vector<uint8_t> suiteStream(uint32_t Pictures) {
    psmux_test::EncoderConfig C;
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

  static std::vector<uint8_t> clip() {
    std::vector<uint8_t> Clip;
    for (const netsrc::ClipPiece *P = netsrc::BuiltInClipPieces; P->Bytes; ++P)
      Clip.insert(Clip.end(), P->Bytes, P->Bytes + P->Length);
    return Clip;
  }

  // What the renderer named Name saw: the count and the first and last
  // start times.
  struct Seen {
    LONG Count = 0;
    REFERENCE_TIME First = -1, Last = -1;
    bool Ended = false;
  };
  Seen seen(const char *Name) {
    Seen S;
    IBaseFilter *Renderer = nullptr;
    if (FAILED(Graph.graph()->FindFilterByName(Name, &Renderer)) || !Renderer)
      return S;
    ITaviskRenderProbe *Probe = nullptr;
    if (SUCCEEDED(Renderer->QueryInterface(IID_ITaviskRenderProbe, reinterpret_cast<void **>(&Probe))) && Probe) {
      Probe->GetRenderedCount(&S.Count);
      Probe->GetFirstAndLastTime(&S.First, &S.Last);
      S.Ended = Probe->IsEndOfStream() == S_OK;
      Probe->Release();
    }
    Renderer->Release();
    return S;
  }

  // Runs the graph as fast as it decodes: a loaded machine then drops no
  // picture for lateness.
  void runWithoutClock() {
    IMediaFilter *Clockless = nullptr;
    ASSERT_EQ(Graph.graph()->QueryInterface(IID_IMediaFilter, reinterpret_cast<void **>(&Clockless)), S_OK);
    Clockless->SetSyncSource(nullptr);
    Clockless->Release();
    ASSERT_EQ(Graph.SeekAndRun(0, 0), 1);
  }

  HWND Me = nullptr;
  std::string Key;
  CPlaybackGraph Graph;
};

TEST_F(ServerTapePlaybackTest, TheTapePlaysEveryPicture) {
  const std::vector<uint8_t> Clip = clip();
  const unsigned Tape = makeTape(Clip);
  ASSERT_TRUE(startServer());
  Graph.SetSource(2, 2);
  Graph.SetGrowing(0);
  const std::string Name = "127.0.0.1:" + std::to_string(Tape) + "P=" + tavisk::computeLoginToken(Key, 0x7F000001);
  ASSERT_EQ(Graph.Open(Name), 1) << Graph.ErrorCode();
  int64_t Bytes = 0;
  double Seconds = 0;
  EXPECT_EQ(Graph.Length(Bytes, Seconds), 1);
  EXPECT_EQ(Bytes, static_cast<int64_t>(Clip.size()));
  Graph.Hide(1, 1);
  runWithoutClock();
  for (int Wait = 0; Wait < 1000 && Graph.Statistics().FramesDrawn < 7; ++Wait)
    Sleep(10);
  Sleep(200);
  EXPECT_EQ(Graph.Statistics().FramesDrawn, 7);
}

// The clip's seven pictures, 1001/30000 s apart, reach the video renderer in
// order, and its sound reaches the audio renderer, until both streams end.
TEST_F(ServerTapePlaybackTest, ALocalCapsulePlaysThroughTheDatabaseAccessServer) {
  const unsigned Tape = makeTape(clip());
  Graph.SetSource(3, 2);
  Graph.SetGrowing(0);
  ASSERT_EQ(Graph.Open(std::to_string(Tape)), 1) << Graph.ErrorCode();
  Graph.Hide(1, 1);
  runWithoutClock();
  for (int Wait = 0; Wait < 1000 && !(seen("Video Renderer").Ended && seen("Audio Renderer").Ended); ++Wait)
    Sleep(10);
  const Seen Video = seen("Video Renderer"), Sound = seen("Audio Renderer");
  EXPECT_TRUE(Video.Ended);
  EXPECT_EQ(Video.Count, 7);
  EXPECT_EQ(Graph.Statistics().FramesDrawn, 7);
  EXPECT_EQ(Video.First, 0);
  EXPECT_NEAR(double(Video.Last), 6 * 10000000.0 * 1001 / 30000, 1.0);
  EXPECT_TRUE(Sound.Ended);
  EXPECT_GT(Sound.Count, 0);
}

// Seeking and running on a capsule of four seconds from the suite's encoder: a start of -1 keeps the
// position, a start within a second of the end begins again at 0, and stop
// rewinds and leaves the graph paused. The graph is paused at once after
// each run, so the position read is where the run began.
TEST_F(ServerTapePlaybackTest, SeekAndRunRestartsWithinASecondOfTheEnd) {
  const unsigned Tape = makeTape(suiteStream(120));
  Graph.SetSource(3, 2);
  ASSERT_EQ(Graph.Open(std::to_string(Tape)), 1) << Graph.ErrorCode();
  Graph.Hide(1, 1);
  const double Length = Graph.Duration();
  ASSERT_GT(Length, 3.5);
  struct Case {
    double Before, Start, Began;
  } const Cases[] = {
      {1.0, -1, 1.0},         // the position stays
      {0.0, 2.0, 2.0},        // to the start given
      {0.0, Length - 0.5, 0}, // within a second of the end: from the beginning
      {Length - 0.2, -1, 0},  // left near the end: from the beginning
      {0.0, Length - 1.5, Length - 1.5},
  };
  for (const Case &C : Cases) {
    ASSERT_EQ(Graph.Pause(), 1);
    ASSERT_EQ(Graph.SetPosition(C.Before), 1);
    ASSERT_EQ(Graph.SeekAndRun(C.Start, 0), 1) << C.Start;
    ASSERT_EQ(Graph.Pause(), 1);
    EXPECT_NEAR(Graph.Position(), C.Began, 0.3) << C.Before << " " << C.Start;
  }
  EXPECT_EQ(Graph.Stop(), 1);
  EXPECT_EQ(Graph.State(), State_Paused);
  EXPECT_DOUBLE_EQ(Graph.Position(), 0.0);
  // And it plays from there.
  ASSERT_EQ(Graph.SeekAndRun(-1, 0), 1);
  for (int Wait = 0; Wait < 500 && Graph.Statistics().FramesDrawn < 10; ++Wait)
    Sleep(10);
  EXPECT_GE(Graph.Statistics().FramesDrawn, 10);
}

// A capsule the database does not have cannot be loaded.
TEST_F(ServerTapePlaybackTest, AnUnknownCapsuleFailsWithTheSourceCode) {
  Graph.SetSource(3, 2);
  EXPECT_EQ(Graph.Open("4242"), 0);
  EXPECT_EQ(Graph.ErrorCode(), 8192);
  EXPECT_EQ(Graph.IsBuilt(), 0);
}

} // namespace
} // namespace roamview
