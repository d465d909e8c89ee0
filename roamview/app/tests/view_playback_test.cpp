// The player view's playback deck over the source filter's built-in clip,
// in a machine with the suite's filters registered: the start action that
// shows the clip, play, pause (the source held), stop with the place kept
// in "CapsuleInfo", the menu items' texts in each state, and a session lock
// that stops playback where it is and an unlock that goes on from there.
#include "player_window_fixture.h"

#include "roamview/app/capsule_history.h"
#include "roamview/app/full_screen_dialog.h"
#include "roamview/res/resource_ids.h"

#include "platform/com/com.h"
#include "platform/shell/testing.h"
#include "platform/user/testing.h"

namespace roamview::test {
namespace {

class ViewPlaybackTest : public PlayerWindowTest {
protected:
  void SetUp() override {
    PlayerWindowTest::SetUp();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    if (Frame && Frame->GetSafeHwnd())
      Frame->DestroyWindow();
    Frame.reset();
    App.playbackGraph.TearDown();
    CoFreeUnusedLibraries();
    CoUninitialize();
    PlayerWindowTest::TearDown();
  }
};

TEST_F(ViewPlaybackTest, TheClipPlaysPausesStopsAndItsPlaceIsKept) {
  CMainFrame &F = makeFrame();
  CPlayerView &View = F.view();
  View.RunStartAction(44);
  ASSERT_EQ(View.loadedSource(), "SAMPLE");
  ASSERT_TRUE(App.playbackGraph.IsBuilt());
  EXPECT_EQ(App.State.playState, 1);
  EXPECT_EQ(App.State.sourceKind, 5);

  F.SendMessage(WM_COMMAND, 32772); // start playback
  EXPECT_EQ(App.State.playState, 0);
  F.SendMessage(WM_COMMAND, 32773); // pause
  EXPECT_EQ(App.State.playState, 1);
  const double Held = View.ResumePosition();
  EXPECT_GE(Held, 0.05);
  F.SendMessage(WM_COMMAND, 32773); // cancel the pause: on from the same place
  EXPECT_EQ(App.State.playState, 0);
  EXPECT_GE(App.playbackGraph.Position(), Held - 0.06);

  // A session lock stops the picture where it is; the unlock goes on there.
  View.SendMessage(PlayerMessageId(MsgSessionConnectionChanged), 0, 0);
  const double Locked = View.ResumePosition();
  View.SendMessage(PlayerMessageId(MsgSessionConnectionChanged), 1, 0);
  EXPECT_GE(App.playbackGraph.Position(), Locked - 0.06);
  EXPECT_EQ(App.State.playState, 0);

  F.SendMessage(WM_COMMAND, 32832); // Ctrl+T stops
  EXPECT_EQ(App.State.playState, 2);
  EXPECT_EQ(View.ResumePosition(), 0.0);
  // The clip's place is written when the view closes with it.
  F.DestroyWindow();
  const std::string History(App.GetProfileString(SettingsSection, CapsuleHistoryEntry, ""));
  EXPECT_EQ(History.substr(0, 9), "1<SAMPLE>") << History;
  EXPECT_EQ(History.back(), ' ');
  EXPECT_NE(History.find("\\000:00:00"), std::string::npos) << History;
}

TEST_F(ViewPlaybackTest, ThePlaybackItemsNameWhatTheyWillDo) {
  CMainFrame &F = makeFrame();
  namespace ut = tavisk::user::testing;
  EXPECT_FALSE(ut::chooseMenu(F.GetSafeHwnd(), 32772)) << "nothing loaded";
  F.view().RunStartAction(45);
  ASSERT_TRUE(App.playbackGraph.IsBuilt());
  EXPECT_TRUE(ut::chooseMenu(F.GetSafeHwnd(), 32772)); // paused: plays
  EXPECT_EQ(App.State.playState, 0);
  char Text[64] = "";
  EXPECT_TRUE(ut::chooseMenu(F.GetSafeHwnd(), 32773)); // pauses; the menu read "&Pause Playback"
  ::GetMenuString(::GetMenu(F.GetSafeHwnd()), 32773, Text, sizeof Text, MF_BYCOMMAND);
  EXPECT_STREQ(Text, "&Pause Playback\tCtrl+P");
  ::GetMenuString(::GetMenu(F.GetSafeHwnd()), 32772, Text, sizeof Text, MF_BYCOMMAND);
  EXPECT_STREQ(Text, "&Stop Playback\tCtrl+T");
  EXPECT_TRUE(ut::chooseMenu(F.GetSafeHwnd(), 32804));
  EXPECT_EQ(App.State.repeatPlayback, 1);
  ASSERT_TRUE(App.playbackGraph.IsBuilt());
  EXPECT_TRUE(ut::chooseMenu(F.GetSafeHwnd(), 32806));
  EXPECT_DOUBLE_EQ(App.playbackGraph.Rate(), 1.5);
  // The sound channel: chosen, kept for the next source, marked in the menu.
  EXPECT_TRUE(ut::chooseMenu(F.GetSafeHwnd(), 32805));
  EXPECT_EQ(App.State.audioMix, 1);
  EXPECT_EQ(App.playbackGraph.AudioChannel(), 1);
  EXPECT_TRUE(ut::chooseMenu(F.GetSafeHwnd(), 32810));
  EXPECT_EQ(App.GetProfileInt(SettingsSection, "AutoSAP", 5), 1u);
  EXPECT_TRUE(::GetMenuState(::GetMenu(F.GetSafeHwnd()), 32805, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_FALSE(::GetMenuState(::GetMenu(F.GetSafeHwnd()), 32801, MF_BYCOMMAND) & MF_CHECKED);
}

TEST_F(ViewPlaybackTest, TheMonitorsStripsShowTheStatisticsWhenAskedFor) {
  CMainFrame &F = makeFrame();
  F.view().RunStartAction(44);
  CMonitorWnd &Monitor = F.view().monitor();
  Monitor.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(2, 100));
  EXPECT_TRUE(shownTexts().empty()) << "not without \"FramePerSec\"";
  App.WriteProfileInt(SettingsSection, "FramePerSec", 1);
  Monitor.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(2, 100));
  const std::vector<std::string> Texts = shownTexts();
  ASSERT_EQ(Texts.size(), 1u);
  EXPECT_EQ(Texts[0].rfind("Frames played             \t\t: ", 0), 0u) << Texts[0];
  EXPECT_NE(Texts[0].find("std dev sync offset [mSec]\t\t: "), std::string::npos);
}

TEST(FullScreenFitTest, TheLargestCentredFourByThreeArea) {
  const struct {
    int W, H;
    RECT Fit;
  } Cases[] = {{1024, 768, {0, 0, 1024, 768}},
               {1280, 720, {160, 0, 1120, 720}},
               {1000, 1000, {0, 125, 1000, 875}},
               {1366, 768, {171, 0, 1195, 768}},
               {0, 0, {0, 0, 0, 0}}};
  for (const auto &C : Cases) {
    const RECT R = FitFourThree(C.W, C.H);
    EXPECT_EQ(CRect(R), CRect(C.Fit)) << C.W << "x" << C.H;
  }
}

TEST_F(ViewPlaybackTest, FullScreenTakesTheVideoAndEscGivesItBack) {
  CMainFrame &F = makeFrame();
  F.view().RunStartAction(69);
  ASSERT_TRUE(App.playbackGraph.IsBuilt());
  const HWND Inner = F.view().monitor().inner();
  ASSERT_EQ(App.playbackGraph.VideoOwner(), Inner);
  render("frame-clip.png");
  tavisk::shell::testing::resetShellRecords();
  bool Shown = false;
  tavisk::user::testing::queueDialogDriver(WORD(res::FullScreenDialog), [&](HWND D) {
    Shown = true;
    RECT Desktop{};
    ::GetClientRect(GetDesktopWindow(), &Desktop);
    const HWND Clip = FindWindowEx(D, nullptr, nullptr, "CLIP");
    ASSERT_NE(Clip, nullptr);
    CRect At;
    ::GetWindowRect(Clip, &At);
    EXPECT_EQ(At, CRect(FitFourThree(Desktop.right, Desktop.bottom)));
    EXPECT_EQ(App.playbackGraph.VideoOwner(), Clip);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(D, IDCANCEL)));
    // F1 is no key of the full screen: no help is asked for.
    SendMessage(GetDlgItem(D, 1017), WM_KEYDOWN, VK_F1, 0);
    EXPECT_TRUE(tavisk::shell::testing::takeHelpCalls().empty());
    tavisk::testing::pumpWaiting();
    if (const char *Keep = std::getenv("TAVISK_KEEP_PNG"))
      tavisk::ui::renderWindowToPng(D, std::string(Keep) + "/full-screen.png");
    SendMessage(D, WM_COMMAND, IDCANCEL, 0);
  });
  F.SendMessage(WM_COMMAND, 32815);
  EXPECT_TRUE(Shown);
  EXPECT_EQ(App.playbackGraph.VideoOwner(), Inner);
}

} // namespace
} // namespace roamview::test
