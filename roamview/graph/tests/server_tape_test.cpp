// A server tape played through the playback graph: the real server program
// in a machine root of its own serves a tape holding the built-in clip's
// bytes, and the source filter fetches it over the loopback.
#include "roamview/graph/playback_graph.h"

#include "common/secret_digest.h"
#include "data_client.h"
#include "netsrcfilt/clip_source.h"
#include "tvserver/tests/support/server_process.h"
#include "vaultdb/vaultdb.h"

#include "platform/com/com.h"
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

  HWND Me = nullptr;
  std::string Key;
  CPlaybackGraph Graph;
};

TEST_F(ServerTapePlaybackTest, TheTapePlaysEveryPicture) {
  std::vector<uint8_t> Clip;
  for (const netsrc::ClipPiece *P = netsrc::BuiltInClipPieces; P->Bytes; ++P)
    Clip.insert(Clip.end(), P->Bytes, P->Bytes + P->Length);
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
  ASSERT_EQ(Graph.SeekAndRun(0, 0), 1);
  for (int Wait = 0; Wait < 1000 && Graph.Statistics().FramesDrawn < 7; ++Wait)
    Sleep(10);
  Sleep(200);
  EXPECT_EQ(Graph.Statistics().FramesDrawn, 7);
}

} // namespace
} // namespace roamview
