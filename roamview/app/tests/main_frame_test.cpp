// The player's main frame in this process, with the resource library and
// an application object of its own: where a stored "WindowPos" puts it and
// in which size, the client area of each size, the menu's update rules, the
// power and session answers (the refusal's notice shown once), the
// question a programme import asks, and the frame rendered to look at.
#include "player_window_fixture.h"

#include "roamview/app/frame_layout.h"
#include "roamview/res/resource_ids.h"

#include "platform/shell/system_events.h"
#include "platform/user/testing.h"

#include <optional>

namespace roamview::test {
namespace {

using MainFrameTest = PlayerWindowTest;

// The last four numbers are left, top, right and bottom. A width above 640 means standard size:
// 651 - 10 = 641 is standard, 650 - 10 = 640 is compact. The film roll is shown when the height
// exceeds 574 in standard or 397 in compact size, which is why the second case, 554 tall, has a
// roll and the first, equally tall, has none.
TEST(FrameLayoutTest, AStoredPlacementChoosesTheSizeAndTheFilmRoll) {
  const struct {
    const char *Stored;
    bool Valid;
    int SizeMode, FilmRoll;
  } Cases[] = {
      {"0:1:-1:-1:-1:-1:10:20:651:574", true, StandardSize, 0},   // 641 wide
      {"0:1:-1:-1:-1:-1:10:20:650:574", true, CompactSize, 1},    // 640 wide, 554 tall
      {"0:1:-1:-1:-1:-1:0:0:656:574", true, StandardSize, 0},     // 574 tall: no roll
      {"0:1:-1:-1:-1:-1:0:0:656:575", true, StandardSize, 1},
      {"0:1:-1:-1:-1:-1:0:0:336:397", true, CompactSize, 0},      // 363 + 34
      {"0:1:-1:-1:-1:-1:0:0:336:398", true, CompactSize, 1},
      {"0x2:1:-1:-1:-1:-1:0:0:0x290:10", true, StandardSize, 0},  // read as %i reads
      {"0:1:-1:-1:-1:-1:10:20:651", false, CompactSize, 0},       // nine numbers
      {"", false, CompactSize, 0},
      {"0:1:-1:-1:-1:-1:10:20:x:574", false, CompactSize, 0},
      {"0:1:-1:-1:-1:-1:10:20:99999999999:574", false, CompactSize, 0},
  };
  for (const auto &C : Cases) {
    const std::optional<WINDOWPLACEMENT> Placement = ParseWindowPos(C.Stored);
    EXPECT_EQ(Placement.has_value(), C.Valid) << C.Stored;
    // Text that does not parse gives no placement, and the choice is then compact size with the
    // film roll value passed in, here 0.
    const SizeChoice Size = SizeChoiceFor(Placement, 0);
    EXPECT_EQ(Size.sizeMode, C.SizeMode) << C.Stored;
    EXPECT_EQ(Size.filmRollShown, C.FilmRoll) << C.Stored;
    if (Placement) {
      // Formatting and parsing again must keep the right edge, because the next run derives the
      // size from it.
      EXPECT_EQ(ParseWindowPos(FormatWindowPos(*Placement))->rcNormalPosition.right,
                Placement->rcNormalPosition.right);
    }
  }
  // Without a placement the film roll stays as it was.
  EXPECT_EQ(SizeChoiceFor(std::nullopt, 1).filmRollShown, 1);
}

// A lock posts 0 at once. A 1 is posted when the session becomes both unlocked and attached to the
// console, and a console disconnect alone posts nothing. In the fourth case the unlock comes while
// disconnected, so the 1 waits for the connect.
TEST(FrameLayoutTest, ConsoleSessionChangesReachTheViewOnlyWhenUsable) {
  const struct {
    std::vector<UINT> Events;
    std::vector<WPARAM> Posted;
  } Cases[] = {
      {{WTS_SESSION_LOCK, WTS_SESSION_UNLOCK}, {0, 1}},
      {{WTS_CONSOLE_DISCONNECT, WTS_CONSOLE_CONNECT}, {1}},
      {{WTS_SESSION_LOCK, WTS_CONSOLE_CONNECT, WTS_SESSION_UNLOCK}, {0, 1}},
      {{WTS_CONSOLE_DISCONNECT, WTS_SESSION_LOCK, WTS_SESSION_UNLOCK, WTS_CONSOLE_CONNECT}, {0, 1}},
      {{WTS_SESSION_LOGON, WTS_REMOTE_CONNECT}, {}},
  };
  for (const auto &C : Cases) {
    // The watch remembers earlier events, so each case needs a fresh one.
    SessionWatch Watch;
    std::vector<WPARAM> Posted;
    for (UINT Event : C.Events)
      if (std::optional<WPARAM> P = Watch.onChange(Event))
        Posted.push_back(*P);
    EXPECT_EQ(Posted, C.Posted) << C.Events.size();
  }
}

// The film roll adds 130 pixels to the standard client height, 510 to 640, and 100 to the compact
// one, 319 to 419. The third case is 800 - 40 = 760 tall, above 574, and so gets the roll. A top
// left of -1 marks a case whose position is not checked.
TEST_F(MainFrameTest, TheStoredWidthChoosesTheSizeAndTheClientAreaIsTheViews) {
  const struct {
    const char *Stored;
    int SizeMode;
    CSize Client;
    CPoint TopLeft;
  } Cases[] = {
      {"0:1:-1:-1:-1:-1:30:40:671:574", StandardSize, CSize(650, 510), CPoint(30, 40)},
      {"0:1:-1:-1:-1:-1:30:40:670:574", CompactSize, CSize(330, 419), CPoint(30, 40)},
      {"0:1:-1:-1:-1:-1:30:40:671:800", StandardSize, CSize(650, 640), CPoint(30, 40)},
      {"0:1:-1:-1:-1:-1:30:40:671", CompactSize, CSize(330, 319), CPoint(-1, -1)},
  };
  for (const auto &C : Cases) {
    // The placement must be stored before the frame is made, since the frame takes its size from
    // it while being created.
    storeWindowPos(C.Stored);
    // A fresh state keeps the film roll of the case before out of the last one, whose nine numbers
    // give no placement to decide it.
    App.State = PlayerState{};
    CMainFrame &F = makeFrame();
    EXPECT_EQ(App.State.sizeMode, C.SizeMode) << C.Stored;
    EXPECT_EQ(clientSize(), C.Client) << C.Stored;
    char Class[64] = "";
    GetClassName(F.GetSafeHwnd(), Class, sizeof Class);
    EXPECT_STREQ(Class, "NimbelPlayerFrame");
    const LONG Style = F.GetStyle();
    EXPECT_TRUE(Style & WS_MINIMIZEBOX);
    // Without these styles a user cannot drag the frame to a size between the two modes.
    EXPECT_FALSE(Style & (WS_MAXIMIZEBOX | WS_THICKFRAME));
    CRect Window;
    F.GetWindowRect(&Window);
    if (C.TopLeft.x >= 0) {
      EXPECT_EQ(Window.TopLeft(), C.TopLeft) << C.Stored;
    }
    EXPECT_EQ(F.view().GetDlgCtrlID(), AFX_IDW_PANE_FIRST);
    // Closing keeps the place for the next run.
    F.SendMessage(WM_CLOSE);
    Frame.reset();
    const std::optional<WINDOWPLACEMENT> Kept =
        ParseWindowPos(std::string(App.GetProfileString(SettingsSection, "WindowPos", "")));
    ASSERT_TRUE(Kept.has_value());
    // The window is 6 pixels wider than its client area. A standard frame is therefore kept as 656
    // wide and a compact one as 336, on either side of the 640 limit, so the next run chooses the
    // same size again.
    EXPECT_EQ(Kept->rcNormalPosition.right - Kept->rcNormalPosition.left, C.Client.cx + 6) << C.Stored;
    // The default of 7 would show up here if closing had not written the entry.
    EXPECT_EQ(App.GetProfileInt(SettingsSection, "LastAudioMix", 7), 1u);
  }
}

// The menu item toggles between the sizes, while the two key commands each set one fixed size. The
// item's text is renewed when the menu opens and not when the size changes, so right after a
// choice it names the size just switched to.
TEST_F(MainFrameTest, TheSizeItemNamesTheOtherSizeAndTheKeysSwitch) {
  CMainFrame &F = makeFrame();
  // With no stored placement the frame starts compact, which the first toggle below relies on.
  ASSERT_EQ(App.State.sizeMode, CompactSize);
  namespace ut = tavisk::user::testing;
  char Text[64] = "";
  EXPECT_TRUE(ut::chooseMenu(F.GetSafeHwnd(), 32783)); // compact: acts as Ctrl+2
  EXPECT_EQ(App.State.sizeMode, StandardSize);
  EXPECT_EQ(clientSize(), CSize(650, 510));
  ::GetMenuString(::GetMenu(F.GetSafeHwnd()), 32783, Text, sizeof Text, MF_BYCOMMAND);
  EXPECT_STREQ(Text, "Stan&dard Size"); // as it read while compact
  F.SendMessage(WM_COMMAND, 32828);     // Ctrl+1
  EXPECT_EQ(App.State.sizeMode, CompactSize);
  EXPECT_EQ(clientSize(), CSize(330, 319));
  F.SendMessage(WM_COMMAND, 32830); // Ctrl+2
  EXPECT_EQ(App.State.sizeMode, StandardSize);
  EXPECT_TRUE(ut::chooseMenu(F.GetSafeHwnd(), 32783));
  EXPECT_EQ(App.State.sizeMode, CompactSize);
  ::GetMenuString(::GetMenu(F.GetSafeHwnd()), 32783, Text, sizeof Text, MF_BYCOMMAND);
  EXPECT_STREQ(Text, "Compact &Size");
}

TEST_F(MainFrameTest, CancelAutoConnectingIsOfferedOnlyWithAnAutomaticServer) {
  CMainFrame &F = makeFrame();
  namespace ut = tavisk::user::testing;
  // chooseMenu reports false when the item cannot be chosen, as here with no automatic server
  // stored.
  EXPECT_FALSE(ut::chooseMenu(F.GetSafeHwnd(), 32812));
  App.WriteProfileString(SettingsSection, "AutoConnectSrv", "TVROOM");
  App.WriteProfileString(SettingsSection, "AutoConnectPsw", "k:0123");
  EXPECT_TRUE(ut::chooseMenu(F.GetSafeHwnd(), 32812));
  // Cancelling leaves both entries present but empty; a removed entry would return the default
  // "x".
  EXPECT_EQ(std::string(App.GetProfileString(SettingsSection, "AutoConnectSrv", "x")), "");
  EXPECT_EQ(std::string(App.GetProfileString(SettingsSection, "AutoConnectPsw", "x")), "");
  EXPECT_FALSE(ut::chooseMenu(F.GetSafeHwnd(), 32812));
}

TEST_F(MainFrameTest, DisconnectedTheFrameAllowsSuspendAndAnswersNoServer) {
  CMainFrame &F = makeFrame();
  App.WriteProfileString(SettingsSection, "ServerName", "BEFORE");
  const UINT Query = PlayerMessageId(MsgQueryConnectedServer);
  EXPECT_EQ(F.SendMessage(Query, 0, 0), 0);
  // With no server the query must leave the stored name alone; the connected case overwrites it
  // with the host.
  EXPECT_EQ(std::string(App.GetProfileString(SettingsSection, "ServerName", "")), "BEFORE");
  EXPECT_EQ(F.SendMessage(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0), TRUE);
  // Notices are posted rather than shown during the query, so the queue is emptied before their
  // absence is checked.
  tavisk::testing::pumpWaiting();
  EXPECT_TRUE(shownTexts().empty());
  EXPECT_EQ(frameTitle(F), "NimbelPlayer(Disconnected) MPEG1 only");
  matchGolden("frame-disconnected.png");
}

TEST_F(MainFrameTest, ConnectedASuspendIsRefusedAndItsNoticeShownOnce) {
  netline::test::ScriptedServer Server;
  CMainFrame &F = makeFrame();
  connect(Server);
  EXPECT_EQ(F.SendMessage(PlayerMessageId(MsgQueryConnectedServer), 0, 0), 1);
  // The answer itself is just 1, so the asking program finds the server's name in this setting.
  EXPECT_EQ(std::string(App.GetProfileString(SettingsSection, "ServerName", "")), "127.0.0.1");

  // While the notice is open the system asks again: refused, nothing more shown.
  int Boxes = 0;
  LRESULT Second = 0;
  kt::setMessageBoxBackend([&](HWND, const char *, const char *, UINT) {
    // The first box sends the nested query, and later boxes only count. If the frame did show a
    // second notice, the test would fail on the count instead of recursing without end.
    if (++Boxes == 1) {
      Second = F.SendMessage(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0);
      tavisk::testing::pumpWaiting();
    }
    return IDOK;
  });
  EXPECT_EQ(F.SendMessage(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0), LRESULT(BROADCAST_QUERY_DENY));
  EXPECT_TRUE(Boxes == 0) << "the notice waits until the query was answered";
  tavisk::testing::pumpWaiting();
  EXPECT_EQ(Second, LRESULT(BROADCAST_QUERY_DENY));
  EXPECT_EQ(Boxes, 1);
  const std::vector<std::string> Texts = shownTexts();
  ASSERT_EQ(Texts.size(), 1u);
  EXPECT_EQ(Texts[0], "(Nmb1101) Cannot stand by because NimbelPlayer is connected to computer(127.0.0.1). \n"
                      "Please stand by after disconnect.");
  // Other power events pass.
  EXPECT_EQ(F.SendMessage(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0), TRUE);
  EXPECT_EQ(frameTitle(F), "NimbelPlayer(Connecting 127.0.0.1) MPEG1 only");
  matchGolden("frame-connected.png");
}

TEST_F(MainFrameTest, WhileACopyRunsTheSessionMayNotEndAndTheNoticeIsShownOnce) {
  CMainFrame &F = makeFrame();
  EXPECT_TRUE(F.SendMessage(WM_QUERYENDSESSION, 0, 0));
  tavisk::testing::pumpWaiting();
  EXPECT_TRUE(shownTexts().empty());
  // Zero stands for a running copy and is the one thing that changes between the allowed query
  // above and the refused one below.
  App.State.mayEndSession = 0;
  int Boxes = 0;
  kt::setMessageBoxBackend([&](HWND, const char *, const char *, UINT) {
    // As with the suspend notice, the session end is asked for again while the first box is open,
    // and that must not add a second one.
    if (++Boxes == 1) {
      F.SendMessage(WM_QUERYENDSESSION, 0, 0);
      tavisk::testing::pumpWaiting();
    }
    return IDOK;
  });
  EXPECT_FALSE(F.SendMessage(WM_QUERYENDSESSION, 0, 0));
  tavisk::testing::pumpWaiting();
  EXPECT_EQ(Boxes, 1);
  const std::vector<std::string> Texts = shownTexts();
  ASSERT_EQ(Texts.size(), 1u);
  EXPECT_EQ(Texts[0].substr(0, 10), "(Nmb1113) ");
}

} // namespace
} // namespace roamview::test
