// The player's view against the real server program in a machine of its
// own: a login to a server without live TV, a server capsule of four
// seconds from the suite's encoder that plays through the source filter's
// server mode with its index copied beside, pause holding the stream, the
// capsule chosen again going on from where it was, and the server killed
// mid-play: the lost connection's message, the index copy deleted, the
// place kept in "CapsuleInfo" and the player usable again.
#include "player_window_fixture.h"

#include "roamview/app/capsule_history.h"
#include "roamview/app/full_screen_dialog.h"
#include "roamview/store/tape_file.h"
#include "roamview/res/resource_ids.h"

#include "platform/user/testing.h"

#include "codec/psmux/tests/encoder_harness.h"
#include "data_client.h"
#include "tvserver/tests/support/server_process.h"
#include "vaultdb/vaultdb.h"

#include "platform/com/com.h"

#include <csignal>
#include <sys/types.h>

namespace roamview::test {
namespace {

class ServerPlaybackTest : public PlayerWindowFixture<tvserver::test::ServerTest> {
protected:
  void SetUp() override {
    PlayerWindowFixture::SetUp();
    if (HasFatalFailure())
      return;
    setPassword("secret");
    WNDCLASS Class{};
    Class.lpfnWndProc = DefWindowProc;
    Class.lpszClassName = "ServerPlaybackTestClient";
    RegisterClass(&Class);
    Me = CreateWindowEx(0, "ServerPlaybackTestClient", "test", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SetProp(Me, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
    ASSERT_EQ(KavoDBInitialize(Me, 0), 0u);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    if (Frame && Frame->GetSafeHwnd())
      Frame->DestroyWindow();
    Frame.reset();
    App.playbackGraph.TearDown();
    CoFreeUnusedLibraries();
    CoUninitialize();
    if (serverRunning())
      stopServer();
    if (Me) {
      KavoDBClose(Me);
      DestroyWindow(Me);
    }
    PlayerWindowFixture::TearDown();
  }

  // Four seconds of pictures with their sound, as the capture filter hands
  // them to the suite's encoder and multiplexer, kept as a tape.
  unsigned makeTape(uint32_t Pictures) {
    const std::vector<uint8_t> Stream = suiteStream(Pictures);
    DWORD Id = 0;
    EXPECT_EQ(KavoCreateTape(Me, &Id, "four seconds", 1, "tests", 0, 1), 0u);
    TapeInfo *Tape = nullptr;
    EXPECT_EQ(KavoOpenTape(Me, &Tape, Id, 1), 0u);
    tvserver::transfertest::writeMovie(Me, Tape, Stream);
    EXPECT_EQ(KavoCloseTape(Me, Tape), 0u);
    return Id;
  }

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

  static bool fileThere(const std::string &Path) { return GetFileAttributes(Path.c_str()) != INVALID_FILE_ATTRIBUTES; }

  HWND Me = nullptr;
};

TEST_F(ServerPlaybackTest, AServerCapsulePlaysPausesResumesAndSurvivesTheServersEnd) {
  const unsigned Tape = makeTape(120);
  ASSERT_TRUE(startServer());
  CMainFrame &F = makeFrame();
  CPlayerView &View = F.view();
  App.Server().SetOwner(View.GetSafeHwnd());
  ASSERT_TRUE(App.Server().Connect("127.0.0.1", "secret", TRUE, port()));
  ASSERT_TRUE(tavisk::testing::pumpUntil(10000, [&] { return frameTitle(F).find("Connecting") != std::string::npos; }))
      << frameTitle(F);
  EXPECT_EQ(App.State.deck, 2) << "the real server has no live TV";

  ASSERT_TRUE(App.Server().RequestTapeInfo(int32_t(Tape)));
  ASSERT_TRUE(tavisk::testing::pumpUntil(5000, [&] { return App.Server().capsuleInfo().Id == int32_t(Tape); }));
  ASSERT_TRUE(View.PlayServerCapsule());
  EXPECT_EQ(App.State.sourceKind, 2);
  const std::string Source = App.State.sourceName;
  EXPECT_NE(Source.find("127.0.0.1 (" + std::to_string(Tape) + ")"), std::string::npos) << Source;
  EXPECT_EQ(App.State.playState, 0);
  // The index comes over beside the playing stream.
  EXPECT_TRUE(tavisk::testing::pumpUntil(5000, [&] { return fileThere(Source + ".SSX"); }));
  ASSERT_TRUE(tavisk::testing::pumpUntil(8000, [&] { return App.playbackGraph.Position() > 0.5; }))
      << App.playbackGraph.Position();
  matchGolden("frame-playing.png", {RECT{6, 38, 330, 272}}); // the picture itself moves
  // Full screen while it plays: the picture fills the desktop, Esc brings it back.
  bool FullScreenShown = false;
  tavisk::user::testing::queueDialogDriver(WORD(res::FullScreenDialog), [&](HWND D) {
    FullScreenShown = true;
    EXPECT_EQ(App.playbackGraph.VideoOwner(), FindWindowEx(D, nullptr, nullptr, "CLIP"));
    tavisk::testing::pumpUntil(300, [] { return false; });
    EXPECT_TRUE(tavisk::ui::renderWindowToPng(D, rootHostPath() + "/full-screen.png"));
    if (const char *Keep = std::getenv("TAVISK_KEEP_PNG"))
      tavisk::ui::renderWindowToPng(D, std::string(Keep) + "/full-screen.png");
    SendMessage(D, WM_COMMAND, IDCANCEL, 0);
  });
  F.SendMessage(WM_COMMAND, 32815);
  EXPECT_TRUE(FullScreenShown);
  EXPECT_EQ(App.playbackGraph.VideoOwner(), View.monitor().inner());

  F.SendMessage(WM_COMMAND, 32773);
  EXPECT_EQ(App.State.playState, 1);
  const double Paused = App.playbackGraph.Position();
  tavisk::testing::pumpUntil(300, [] { return false; });
  EXPECT_NEAR(App.playbackGraph.Position(), Paused, 0.1) << "paused holds";

  // Chosen again: it goes on from where it was.
  ASSERT_TRUE(View.PlayServerCapsule());
  EXPECT_EQ(App.State.playState, 0);
  EXPECT_GE(App.playbackGraph.Position(), Paused - 0.1);

  // The server ends mid-play.
  ::kill(serverPid(), SIGKILL);
  std::vector<std::string> Texts;
  ASSERT_TRUE(tavisk::testing::pumpUntil(10000, [&] {
    for (const std::string &T : shownTexts())
      Texts.push_back(T);
    return !Texts.empty();
  }));
  EXPECT_EQ(Texts, (std::vector<std::string>{"(Nmb1107) Disconnect occurred with Connected Computer (127.0.0.1)."}));
  EXPECT_FALSE(fileThere(Source + ".SSX"));
  EXPECT_TRUE(App.State.sourceName.empty());
  EXPECT_EQ(App.State.playState, 2);
  EXPECT_FALSE(App.playbackGraph.IsBuilt());
  EXPECT_TRUE(F.IsWindowEnabled());
  const std::string History(App.GetProfileString(SettingsSection, CapsuleHistoryEntry, ""));
  EXPECT_EQ(History.rfind("1<" + Source + ">", 0), 0u) << History;
  // Usable again: the clip plays.
  View.RunStartAction(44);
  EXPECT_TRUE(App.playbackGraph.IsBuilt());
}

// A capsule's files on this computer: its tape file gives the movie size,
// the movie file plays; its place is kept when the player closes.
TEST_F(ServerPlaybackTest, ACapsuleFromDiskPlaysAndItsPlaceIsKept) {
  const std::vector<uint8_t> Stream = suiteStream(60);
  ASSERT_TRUE(CreateDirectory("C:\\caps", nullptr));
  HANDLE Movie = CreateFile("C:\\caps\\film.MPG", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(Movie, INVALID_HANDLE_VALUE);
  DWORD Written = 0;
  WriteFile(Movie, Stream.data(), DWORD(Stream.size()), &Written, nullptr);
  CloseHandle(Movie);
  TapeFileInfo Info;
  Info.TapeID = 7;
  Info.TapeName = "film";
  Info.Quality = 1;
  ASSERT_EQ(WriteTapeFile(Info, int64_t(Stream.size()), 0, "C:\\caps\\film.SDB"), 0);

  CMainFrame &F = makeFrame();
  ASSERT_TRUE(F.view().PlayFileCapsule("C:\\caps\\film"));
  EXPECT_EQ(App.State.sourceKind, 1);
  EXPECT_EQ(App.localCapsuleInfo.MovieBytes, Stream.size());
  EXPECT_TRUE(tavisk::testing::pumpUntil(8000, [&] { return App.playbackGraph.Position() > 0.3; }))
      << App.playbackGraph.Position();
  F.SendMessage(WM_COMMAND, 32773);
  EXPECT_EQ(App.State.playState, 1);
  F.DestroyWindow();
  const std::string History(App.GetProfileString(SettingsSection, CapsuleHistoryEntry, ""));
  EXPECT_EQ(History.rfind("1<C:\\caps\\film>", 0), 0u) << History;
}

// A capsule of the local database plays through the database access server;
// its place is the database's, so "CapsuleInfo" stays as it was.
TEST_F(ServerPlaybackTest, ALocalCapsulePlaysAndLeavesTheHistoryAlone) {
  const unsigned Tape = makeTape(60);
  CMainFrame &F = makeFrame();
  ASSERT_TRUE(F.view().PlayLocalCapsule(Tape));
  EXPECT_EQ(App.State.sourceKind, 3);
  EXPECT_TRUE(tavisk::testing::pumpUntil(8000, [&] { return App.playbackGraph.Position() > 0.3; }))
      << App.playbackGraph.Position();
  F.SendMessage(WM_COMMAND, 32832);
  EXPECT_EQ(App.State.playState, 2);
  F.DestroyWindow();
  EXPECT_EQ(std::string(App.GetProfileString(SettingsSection, CapsuleHistoryEntry, "none")), "none");
}

} // namespace
} // namespace roamview::test
