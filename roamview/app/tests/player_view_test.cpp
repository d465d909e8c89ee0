// The player view and the connect dialog in the test's process: the title
// of each state, the monitor's cut border and sizes, connecting through the
// dialog (the history and the automatic connection it keeps, the password
// kept only as its key and never shown), a refused login, a lost
// connection; the capsule duration with a quality the tables do not know,
// and the "CapsuleInfo" history.
#include "player_window_fixture.h"

#include "roamview/app/capsule_history.h"
#include "roamview/app/capsule_timing.h"
#include "roamview/app/connect_dialog.h"
#include "roamview/app/frame_layout.h"
#include "roamview/app/live_control.h"
#include "roamview/res/resource_ids.h"

#include "common/secret_digest.h"
#include "platform/user/testing.h"

#include <optional>

namespace roamview::test {
namespace {

namespace uit = tavisk::user::testing;
using ViewTest = PlayerWindowTest;

std::string dialogText(HWND Dialog, int Id) {
  char Text[256] = "";
  GetDlgItemText(Dialog, Id, Text, sizeof Text);
  return Text;
}

// The change notification is sent by hand after the text is set, so the dialog's handler has run
// when this returns, as it would after a keystroke.
void typeComputer(HWND Dialog, const char *Name) {
  SetDlgItemText(Dialog, res::ConnectComputer, Name);
  SendMessage(Dialog, WM_COMMAND, MAKEWPARAM(res::ConnectComputer, CBN_EDITCHANGE),
              reinterpret_cast<LPARAM>(GetDlgItem(Dialog, res::ConnectComputer)));
}

// CB_GETLBTEXT takes no buffer size, so names listed in these tests must stay below 128
// characters.
std::vector<std::string> comboItems(HWND Dialog) {
  std::vector<std::string> Items;
  const int Count = int(SendDlgItemMessage(Dialog, res::ConnectComputer, CB_GETCOUNT, 0, 0));
  for (int I = 0; I < Count; ++I) {
    char Text[128] = "";
    SendDlgItemMessage(Dialog, res::ConnectComputer, CB_GETLBTEXT, WPARAM(I), reinterpret_cast<LPARAM>(Text));
    Items.push_back(Text);
  }
  return Items;
}

// SendMessage returns after the handler has finished, so a test can check the result on its next
// line.
void clickButton(HWND Dialog, int Id) {
  SendMessage(Dialog, WM_COMMAND, MAKEWPARAM(Id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(Dialog, Id)));
}

// Each password is built from its name, so a test can tell whether the two moved together. Slots
// beyond the given names stay empty, and the list must not be longer than RecentServers.
RecentServers recentOf(std::initializer_list<const char *> Names) {
  RecentServers R{};
  size_t I = 0;
  for (const char *N : Names) {
    R[I].Name = N;
    R[I++].Password = std::string("pw-") + N;
  }
  return R;
}

// Empty slots are included, which is why short histories below end in "".
std::vector<std::string> namesOf(const RecentServers &R) {
  std::vector<std::string> Names;
  for (const RecentServer &E : R)
    Names.push_back(E.Name);
  return Names;
}

TEST(ConnectHistoryTest, TheConnectedServerGoesFirstAndTheOthersKeepTheirOrder) {
  const RecentServers Five = recentOf({"A", "B", "C", "D", "E"});
  // The third recent server: it, the first, the second, the fourth, the fifth.
  EXPECT_EQ(namesOf(RecentAfterConnect(Five, {"C", "k"})), (std::vector<std::string>{"C", "A", "B", "D", "E"}));
  // D was fourth and stays fourth, still with its own password: an entry moves as a whole.
  EXPECT_EQ(RecentAfterConnect(Five, {"C", "k"})[3].Password, "pw-D");
  // A new server drops the fifth.
  EXPECT_EQ(namesOf(RecentAfterConnect(Five, {"N", "k"})), (std::vector<std::string>{"N", "A", "B", "C", "D"}));
  // Three hosts in turn from nothing: newest first.
  RecentServers R{};
  for (const char *Host : {"alpha", "beta", "gamma"})
    R = RecentAfterConnect(R, {Host, "k"});
  EXPECT_EQ(namesOf(R), (std::vector<std::string>{"gamma", "beta", "alpha", "", ""}));
  // The oldest of the three connects again and leaves its old place, so the list holds it once and
  // does not grow.
  R = RecentAfterConnect(R, {"alpha", "k"});
  EXPECT_EQ(namesOf(R), (std::vector<std::string>{"alpha", "gamma", "beta", "", ""}));
}

// Names match without regard to case. "tvroom" and "den" answered and come first in recent order
// and in their kept spelling, "gone" did not answer and is left out, and the full list of answers
// follows unchanged, repeats included.
TEST(ConnectHistoryTest, OnlyRecentServersThatAnsweredAreOfferedFirst) {
  const RecentServers Recent = recentOf({"tvroom", "gone", "den"});
  EXPECT_EQ(OfferedComputers(Recent, {"NEW", "DEN", "TVROOM"}), (std::vector<std::string>{"tvroom", "den", "NEW", "DEN", "TVROOM"}));
  // When nobody answered, even the recent servers are not offered.
  EXPECT_TRUE(OfferedComputers(Recent, {}).empty());
}

// The value is a count character, then "<source>text" for each entry with the newest first, then a
// space. The count goes from 9 straight to F, which stands for the full list of ten.
TEST(CapsuleHistoryTest, NineEntriesGainTheCountFAndTheEleventhDropsTheOldest) {
  EXPECT_EQ(CapsuleHistoryAfter("", "s1", "T1"), "1<s1>T1 ");
  std::string Value;
  for (int I = 1; I <= 9; ++I)
    Value = CapsuleHistoryAfter(Value, "s" + std::to_string(I), "T");
  EXPECT_EQ(Value[0], '9');
  Value = CapsuleHistoryAfter(Value, "s10", "T");
  EXPECT_EQ(Value.substr(0, 9), "F<s10>T<s");
  EXPECT_NE(Value.find("<s1>"), std::string::npos);
  Value = CapsuleHistoryAfter(Value, "s11", "T");
  EXPECT_EQ(Value[0], 'F');
  // The list was full, so adding s11 removes s1 from the end while the count stays F.
  EXPECT_EQ(Value.find("<s1>"), std::string::npos) << Value;
  EXPECT_NE(Value.find("<s2>"), std::string::npos);
  EXPECT_EQ(Value.back(), ' ');
  // A source already there moves to the front with its new text; the count stays.
  const std::string Again = CapsuleHistoryAfter("3<a>X<b>Y<c>Z ", "b", "NEW");
  EXPECT_EQ(Again, "3<b>NEW<a>X<c>Z ");
  // A stored F is kept as it is, even when no entries follow it.
  EXPECT_EQ(CapsuleHistoryAfter("F ", "x", "T"), "F<x>T ");
}

// tm_year counts from 1900 and tm_mon from 0, so 126 and 11 are December 2026. The position drops
// its fraction: 3723.9 becomes 3723 seconds, which is 1 hour, 2 minutes and 3 seconds. A negative
// position counts as 0. One backslash separates the two parts.
TEST(CapsuleHistoryTest, TheStopTextNamesTheTimeAndThePosition) {
  std::tm When{};
  When.tm_year = 126;
  When.tm_mon = 11;
  When.tm_mday = 18;
  When.tm_hour = 21;
  When.tm_min = 5;
  EXPECT_EQ(StopPositionText(When, 3723.9, "%m/%d/%Y  %I:%M %p", "%03d:%02d:%02d"),
            "12/18/2026  09:05 PM\\001:02:03");
  EXPECT_EQ(StopPositionText(When, -4, "%Y", "%03d:%02d:%02d"), "2026\\000:00:00");
}

TEST_F(ViewTest, AQualityWithoutAMuxRateHasNoDuration) {
  const int32_t Known = MuxBitrateOf(0);
  // The next check divides the rate by 8 to get bytes per second, so a smaller rate would make it
  // meaningless.
  ASSERT_GE(Known, 8);
  // Sixty times the bytes of one second must last 60000 ms.
  EXPECT_EQ(CapsuleDurationMs(uint64_t(Known / 8) * 60, 0), 60000);
  EXPECT_EQ(MuxBitrateOf(9999), 0);
  EXPECT_EQ(CapsuleDurationMs(123456789, 9999), 0);
  // Rates below 8 bits give no whole byte per second. The result is 0 instead of a division by
  // zero.
  for (int32_t Rate : {0, 1, 7, -8})
    EXPECT_EQ(DurationMsFor(1000000, Rate), 0) << Rate;
  // At 8 bits, or one byte, per second, 5000000000 bytes last 5000000000000 ms. Neither number
  // fits in 32 bits, so the whole calculation has to be 64 bits wide.
  EXPECT_EQ(DurationMsFor(5000000000ull, 8), 5000000000000ll);
  EXPECT_EQ(BytesForSeconds(10, 7), 0u);
  // 8000 bits are 1000 bytes per second, so 10 seconds take 10000 bytes.
  EXPECT_EQ(BytesForSeconds(10, 8000), 10000u);
}

// The first flag decides the "MPEG1 only" ending and the second the connection state; the four
// calls cover each combination.
TEST_F(ViewTest, TheTitleSaysWhetherConnectedAndWhetherMpeg2Plays) {
  EXPECT_EQ(TitleFor(false, false, ""), "NimbelPlayer(Disconnected) MPEG1 only");
  EXPECT_EQ(TitleFor(true, false, ""), "NimbelPlayer(Disconnected)");
  EXPECT_EQ(TitleFor(false, true, "TVROOM"), "NimbelPlayer(Connecting TVROOM) MPEG1 only");
  EXPECT_EQ(TitleFor(true, true, "TVROOM"), "NimbelPlayer(Connecting TVROOM)");
}

TEST_F(ViewTest, TheMonitorCutsItsBorderAndFollowsTheSize) {
  EXPECT_EQ(ClipMarginsFor(640, StandardSize, false).Horizontal, 15);
  EXPECT_EQ(ClipMarginsFor(640, StandardSize, false).Vertical, 16);
  EXPECT_EQ(ClipMarginsFor(320, CompactSize, false).Horizontal, 8);
  EXPECT_EQ(ClipMarginsFor(320, CompactSize, false).Vertical, 8);
  EXPECT_EQ(ClipMarginsFor(640, StandardSize, true).Horizontal, 0);

  CMainFrame &F = makeFrame();
  EXPECT_TRUE(F.view().timerRunning(TimerKeepAwake));
  // Converts the inner window's screen position to the monitor's own coordinates, so that it can
  // be compared with the margins.
  const auto innerRect = [&] {
    CRect R;
    ::GetWindowRect(F.view().monitor().inner(), &R);
    F.view().monitor().ScreenToClient(&R);
    return R;
  };
  CRect Monitor;
  F.view().monitor().GetClientRect(&Monitor);
  EXPECT_EQ(Monitor, CRect(0, 0, 320, 224));
  // The side margins of 8 are cut from the 320 pixels, leaving 8 to 312, while the inner window
  // keeps its full height of 224. In standard size the margin of 15 leaves 15 to 625 in the same
  // way.
  EXPECT_EQ(innerRect(), CRect(8, 0, 312, 224));
  F.SendMessage(WM_COMMAND, 32830);
  F.view().monitor().GetClientRect(&Monitor);
  EXPECT_EQ(Monitor, CRect(0, 0, 640, 448));
  EXPECT_EQ(innerRect(), CRect(15, 0, 625, 448));
  // Without the outside components the view is plain grey, the empty monitor blue.
  std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(F.view().GetSafeHwnd());
  ASSERT_TRUE(Shot.has_value());
  EXPECT_EQ(Shot->at(2, 2), 0xC0C0C0u);
  // The sample point is the middle of the 640 by 448 monitor, shifted by 5 and 1 for its place in
  // the view.
  EXPECT_EQ(Shot->at(5 + 320, 1 + 224), 0x0000FFu);
}

class ConnectViewTest : public PlayerWindowTest {
protected:
  void SetUp() override {
    PlayerWindowTest::SetUp();
    ::setenv("TAVISK_SERVER_PORT", std::to_string(Server.port()).c_str(), 1);
    Server.on("GetNimbelVersion",
              [](netline::test::ScriptedPeer &P, const std::string &) { P.reply({"NimbelVersion:5.1.0.0"}); });
    Server.on("GetChannel", [](netline::test::ScriptedPeer &P, const std::string &) { P.reply({"CH-DB:1,NHK,Tokyo"}); });
    App.State.componentsReady = 1;
  }
  void TearDown() override {
    // Cleared here as well, so that a test which stops the clock and returns early does not leave
    // it stopped for the next one.
    kt::clearTestMonotonicClock();
    ::unsetenv("TAVISK_SERVER_PORT");
    PlayerWindowTest::TearDown();
  }
  std::string profile(const char *Entry) {
    return std::string(App.GetProfileString(SettingsSection, Entry, "<none>"));
  }
  // Connects through the dialog, typing Host and Password, ticking the box.
  void connectThroughDialog(CMainFrame &F, const char *Host, const char *Password) {
    // The driver must be queued before the command is sent. The command opens a modal dialog and
    // does not return until it closes, so the typing and the click have to happen from inside it.
    uit::queueDialogDriver(WORD(res::ConnectDialog), [&, Host, Password](HWND D) {
      typeComputer(D, Host);
      SetDlgItemText(D, res::ConnectPassword, Password);
      CheckDlgButton(D, res::ConnectAutoCheck, BST_CHECKED);
      clickButton(D, IDOK);
    });
    F.SendMessage(WM_COMMAND, 32796);
  }
  netline::test::ScriptedServer Server;
};

TEST_F(ConnectViewTest, TheDialogConnectsAndKeepsTheServerWithItsKeyOnly) {
  CMainFrame &F = makeFrame();
  connectThroughDialog(F, "127.0.0.1", "secret");
  // The login continues after the dialog has closed, so messages are pumped until the title
  // reports the connection or 5 seconds have passed.
  ASSERT_TRUE(tavisk::testing::pumpUntil(5000, [&] { return frameTitle(F).find("Connecting") != std::string::npos; }))
      << frameTitle(F);
  EXPECT_EQ(frameTitle(F), "NimbelPlayer(Connecting 127.0.0.1) MPEG1 only");
  EXPECT_TRUE(App.ServerConnected());
  EXPECT_EQ(profile("SERVER0"), "127.0.0.1");
  EXPECT_EQ(profile("PASSWD0"), tavisk::deriveServerKey("secret"));
  EXPECT_EQ(profile("AutoConnectSrv"), "127.0.0.1");
  EXPECT_EQ(profile("AutoConnectPsw"), tavisk::deriveServerKey("secret"));
  EXPECT_TRUE(shownTexts().empty());

  // The server goes away: the player says so once and is disconnected.
  Server.stop();
  ASSERT_TRUE(tavisk::testing::pumpUntil(5000, [&] { return !App.ServerConnected(); }));
  // The title may follow the connection flag a little later. The result is not checked here
  // because the comparison below fails with the actual title.
  tavisk::testing::pumpUntil(1000, [&] { return frameTitle(F).find("Disconnected") != std::string::npos; });
  EXPECT_EQ(frameTitle(F), "NimbelPlayer(Disconnected) MPEG1 only");
  // A lost connection must also release the busy state and leave the frame enabled, or the user
  // could not connect again.
  EXPECT_EQ(F.Busy(), 0);
  EXPECT_TRUE(F.IsWindowEnabled());
  EXPECT_EQ(shownTexts(), (std::vector<std::string>{"(Nmb1107) Disconnect occurred with Connected Computer (127.0.0.1)."}));
}

TEST_F(ConnectViewTest, ARecentServerFillsItsKeptPasswordWithoutShowingIt) {
  // The entries are written before the frame is made. The first password is kept as a key and the
  // second as plain text, so both stored forms are tried.
  App.WriteProfileString(SettingsSection, "SERVER0", "127.0.0.1");
  App.WriteProfileString(SettingsSection, "PASSWD0", tavisk::deriveServerKey("secret").c_str());
  App.WriteProfileString(SettingsSection, "SERVER1", "other");
  App.WriteProfileString(SettingsSection, "PASSWD1", "clear-old");
  CMainFrame &F = makeFrame();
  bool Looked = false;
  uit::queueDialogDriver(WORD(res::ConnectDialog), [&](HWND D) {
    // Shows that the driver ran at all. Without this flag the checks inside it would be skipped
    // silently if no dialog opened.
    Looked = true;
    EXPECT_TRUE(comboItems(D).empty()) << "no server answered the search";
    // Connect stays disabled while the computer name is empty, and typing a name enables it.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(D, IDOK)));
    typeComputer(D, "other");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(D, IDOK)));
    EXPECT_EQ(dialogText(D, res::ConnectPassword).find("clear-old"), std::string::npos);
    typeComputer(D, "127.0.0.1");
    const std::string Shown = dialogText(D, res::ConnectPassword);
    EXPECT_EQ(Shown.find("k:"), std::string::npos) << "the kept key is not shown";
    // The field must still look filled, so the user can see that a password is kept for this
    // server.
    EXPECT_FALSE(Shown.empty());
    typeComputer(D, "127.0.0.12"); // one letter more keeps the filled password
    EXPECT_EQ(dialogText(D, res::ConnectPassword), Shown);
    typeComputer(D, "127.0.0.1");
    CheckDlgButton(D, res::ConnectAutoCheck, BST_UNCHECKED);
    ShowWindow(D, SW_SHOW);
    std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(D);
    ASSERT_TRUE(Shot.has_value());
    EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*Shot, std::string(ROAMVIEW_GOLDEN_DIR) + "/connect-dialog.png", {8, 40},
                                                   {RECT{0, 0, Shot->Width, 22}}));
    if (const char *Keep = std::getenv("TAVISK_KEEP_PNG"))
      tavisk::ui::renderWindowToPng(D, std::string(Keep) + "/connect-dialog.png");
    // No password was typed, so the login that follows can succeed only with the kept key.
    clickButton(D, IDOK);
  });
  F.SendMessage(WM_COMMAND, 32796);
  ASSERT_TRUE(Looked);
  ASSERT_TRUE(tavisk::testing::pumpUntil(5000, [&] { return frameTitle(F).find("Connecting") != std::string::npos; }))
      << frameTitle(F);
  EXPECT_EQ(profile("SERVER0"), "127.0.0.1");
  EXPECT_EQ(profile("SERVER1"), "other");
  // Connecting to the first server leaves the second entry as it was; its plain password is not
  // turned into a key.
  EXPECT_EQ(profile("PASSWD1"), "clear-old");
  EXPECT_EQ(profile("AutoConnectSrv"), "<none>") << "the box was not ticked";
}

TEST_F(ConnectViewTest, AWrongPasswordIsRefusedWithItsMessage) {
  CMainFrame &F = makeFrame();
  connectThroughDialog(F, "127.0.0.1", "wrong");
  std::vector<std::string> Texts;
  // The refusal arrives at some turn of the message loop, so the texts are collected inside the
  // wait and compared afterwards.
  ASSERT_TRUE(tavisk::testing::pumpUntil(5000, [&] {
    for (const std::string &T : shownTexts())
      Texts.push_back(T);
    return !Texts.empty();
  }));
  EXPECT_EQ(Texts, (std::vector<std::string>{"(Nmb1104) Failed to authenticate the Connected computer. \n"
                                             "Please make sure the password is correct and try again."}));
  EXPECT_FALSE(App.ServerConnected());
  EXPECT_EQ(frameTitle(F), "NimbelPlayer(Disconnected) MPEG1 only");
}

// The rate rises to 1.05 when more than 2.0 is buffered and returns to 1.0 once the buffer is down
// to 0.49. In between it stays as it is, so it does not flip back and forth around one limit. An
// empty result means no change, also when the wanted rate is already set.
TEST(LiveControlTest, TheBufferStaysShortAndTheDataWaitKeepsItsLimit) {
  const struct {
    double Buffered, Rate;
    std::optional<double> Wanted;
  } Cases[] = {{2.0, 1.0, std::nullopt}, {2.01, 1.0, 1.05}, {2.01, 1.05, std::nullopt},
               {0.49, 1.05, 1.0},        {0.49, 1.0, std::nullopt}, {1.0, 1.05, std::nullopt}};
  for (const auto &C : Cases)
    EXPECT_EQ(LiveRateFor(C.Buffered, C.Rate), C.Wanted) << C.Buffered << " " << C.Rate;
  const std::vector<unsigned> Waits = LiveDataWaits();
  ASSERT_FALSE(Waits.empty());
  // The waits begin at 10 ms, and doubling that nine times gives the last one, 5120 ms.
  EXPECT_EQ(Waits.front(), 10u);
  EXPECT_EQ(Waits.back(), 5120u) << "the next, 10240 ms, would pass 5499 ms";
  // A gap of 31 leads to a seek in either direction. With the first value ahead by 3 the notice is
  // dropped, and ahead by 1 it waits.
  EXPECT_EQ(NoticeStepAt(100, 131), NoticeStep::SeekToIt);
  EXPECT_EQ(NoticeStepAt(131, 100), NoticeStep::SeekToIt);
  EXPECT_EQ(NoticeStepAt(103, 100), NoticeStep::Drop);
  EXPECT_EQ(NoticeStepAt(101, 100), NoticeStep::Wait);
  EXPECT_FALSE(QueuedNotice(ProgrammeNotice{86400.0, 1, "x"}));
}

TEST_F(ConnectViewTest, AServerLendingItsTunerTakesTheViewToTheTvDeckAndItsRefusalsBack) {
  // The function value must be set before connecting, because it decides whether the view goes to
  // the TV deck, deck 1.
  Server.Function = 0x2A0;
  CMainFrame &F = makeFrame();
  connectThroughDialog(F, "127.0.0.1", "secret");
  ASSERT_TRUE(tavisk::testing::pumpUntil(5000, [&] { return App.State.deck == 1; })) << frameTitle(F);
  const UINT Code = PlayerMessageId(MsgSequenceStateChange);
  // The granted quality does not play here: the playback deck again.
  F.view().SendMessage(Code, 1801, -1);
  EXPECT_EQ(App.State.deck, 2);
  EXPECT_EQ(shownTexts(), (std::vector<std::string>{"(Nmb1301) Cannot watch TV.  Another user is watching TV using a "
                                                    "mode that cannot display on this computer."}));
  // The server records: the caution names it, the deck stays.
  ASSERT_TRUE(F.view().SwitchToTvDeck());
  F.view().SendMessage(Code, 1801, -2);
  EXPECT_EQ(App.State.deck, 1);
  EXPECT_EQ(F.view().cautionText(), "(Nmb1302) Cannot watch TV since the Connected Computer(127.0.0.1) is video recording.");
  // A refusal must end the busy state, or the frame would keep waiting for a stream that does not
  // come.
  EXPECT_EQ(F.Busy(), 0);
  F.view().BackToPlaybackDeck(3);
  EXPECT_EQ(App.State.deck, 2);
}

// Start action 1 asks who serves on the network; the search ends on its
// 500 ms timer of the test's clock and start action 2 then connects to the
// automatic server. The keep-awake timer runs from the view's creation.
TEST_F(ConnectViewTest, TheServerSearchEndsOnItsTimerAndTheAutomaticServerIsAskedFor) {
  App.WriteProfileString(SettingsSection, "AutoConnectSrv", "127.0.0.1");
  App.WriteProfileString(SettingsSection, "AutoConnectPsw", tavisk::deriveServerKey("secret").c_str());
  CMainFrame &F = makeFrame();
  EXPECT_TRUE(F.view().timerRunning(TimerKeepAwake));
  // At rate 0 the test's clock stands still and moves only by the steps below, so the timer's
  // limit can be checked exactly, however slow the machine is.
  kt::setMonotonicClockRate(0);
  F.view().RunStartAction(1);
  EXPECT_TRUE(F.view().timerRunning(TimerBrowseEnd));
  kt::stepMonotonicClock(int64_t(490) * 1000000);
  tavisk::testing::pumpWaiting();
  EXPECT_TRUE(F.view().timerRunning(TimerBrowseEnd)) << "not before its 500 ms";
  // The automatic server must not be contacted while the search is still running.
  EXPECT_EQ(Server.connections(), 0);
  // 490 + 20 = 510 ms, just past the limit of 500.
  kt::stepMonotonicClock(int64_t(20) * 1000000);
  tavisk::testing::pumpWaiting();
  // The clock runs normally again before the login is awaited, since that wait depends on time
  // passing.
  kt::clearTestMonotonicClock();
  EXPECT_FALSE(F.view().timerRunning(TimerBrowseEnd));
  EXPECT_TRUE(tavisk::testing::pumpUntil(5000, [&] { return frameTitle(F).find("Connecting") != std::string::npos; }))
      << frameTitle(F);
}

// A live peer that grants a stream on a port where nothing streams: the
// view stays on the TV deck without a picture; a session lock pauses the
// stream, the unlock resumes it; the channel keys select on the TV deck.
TEST_F(ConnectViewTest, OnTheTvDeckALockPausesTheStreamAndTheChannelKeysSelect) {
  using netline::test::ScriptedPeer;
  Server.Function = 0x3F;
  Server.on("ChatActive", [](ScriptedPeer &P, const std::string &) { P.reply({"ChatActive"}); });
  // Long play: this computer does not play MPEG-2.
  Server.on("LiveStart L", [](ScriptedPeer &P, const std::string &) { P.reply({"Live:L 9 7"}); });
  Server.on("LivePause", [](ScriptedPeer &P, const std::string &) { P.reply({"Live Pause"}); });
  Server.on("LiveResume", [](ScriptedPeer &P, const std::string &) { P.reply({"Live Resume:L 9 7"}); });
  Server.on("LiveSelectCH", [](ScriptedPeer &P, const std::string &) { P.reply({"Live SelectCH"}); });
  Server.on("LiveQueryCH", [](ScriptedPeer &P, const std::string &) { P.reply({"Channel: 1 CH=NHK"}); });
  // Counts the lines the server received that begin with Prefix; rfind with position 0 compares at
  // the start alone.
  const auto sent = [&](const std::string &Prefix) {
    size_t N = 0;
    for (const std::string &L : Server.lines())
      N += L.rfind(Prefix, 0) == 0;
    return N;
  };
  CMainFrame &F = makeFrame();
  connectThroughDialog(F, "127.0.0.1", "secret");
  ASSERT_TRUE(tavisk::testing::pumpUntil(5000, [&] { return App.State.deck == 1 && App.Server().IsLiveConnected(); }));
  // Waiting for the channel query and for an idle frame lets the start of live TV finish, so the
  // pause and resume counted below come from the lock and unlock.
  ASSERT_TRUE(tavisk::testing::pumpUntil(5000, [&] { return sent("LiveQueryCH") > 0 && F.Busy() == 0; }));
  EXPECT_FALSE(App.liveGraph.IsBuilt()) << "nothing streams on that port";
  EXPECT_EQ(App.State.deck, 1);

  // 0 is the lock and 1 the unlock, the same values SessionWatch gives. The pause is awaited
  // before the unlock is sent, so the two requests cannot overlap.
  F.view().SendMessage(PlayerMessageId(MsgSessionConnectionChanged), 0, 0);
  EXPECT_TRUE(tavisk::testing::pumpUntil(5000, [&] { return sent("LivePause") == 1; }));
  F.view().SendMessage(PlayerMessageId(MsgSessionConnectionChanged), 1, 0);
  EXPECT_TRUE(tavisk::testing::pumpUntil(5000, [&] { return sent("LiveResume") == 1; }));

  F.SendMessage(WM_COMMAND, 32774);
  EXPECT_TRUE(tavisk::testing::pumpUntil(5000, [&] { return sent("LiveSelectCH") == 1; }));
  F.view().BackToPlaybackDeck(3);
  F.SendMessage(WM_COMMAND, 32775);
  // The condition is never true, so this pumps for the full 300 ms and gives a wrongly sent
  // channel command time to reach the server. The count must still be the 1 from the TV deck.
  tavisk::testing::pumpUntil(300, [] { return false; });
  EXPECT_EQ(sent("LiveSelectCH"), 1u) << "no channel keys on the playback deck";
}

} // namespace
} // namespace roamview::test
