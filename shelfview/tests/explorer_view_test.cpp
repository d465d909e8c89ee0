// The main view as a window: it registers the explorer as the database's
// client of type 0 (or fails to be made), lays out its panes, hears the
// database's notices and refreshes once per burst, and keeps its view mode.
#include "frame_machine.h"

#include "shelfview/app/explorer_flags.h"
#include "shelfview/lib/explorer_messages.h"
#include "shelfview/lib/explorer_text.h"

#include "platform/user/testing.h"
#include "vaultdb/kavo_codes.h"

#include <gtest/gtest.h>

namespace shelfview::test {
namespace {

class ExplorerViewTest : public ViewMachine {
protected:
  // Turns the pane's screen rectangle into the view's client coordinates, so the layout numbers
  // hold wherever the view stands on the screen.
  CRect paneRect(PaneKind Kind) {
    CRect R;
    View->Pane(Kind)->Window().GetWindowRect(&R);
    View->ScreenToClient(&R);
    return R;
  }
  // IsWindowVisible also looks at the parent windows, so a true result needs the view itself to be
  // visible too.
  bool shown(PaneKind Kind) { return View->Pane(Kind)->Window().IsWindowVisible() != FALSE; }
};

// The database refuses: it says why, and there is no view (so no program).
class RefusingDb : public CountingDb {
public:
  // The nonzero code makes the registration fail; the test below expects it to be shown as text
  // 826.
  DWORD DBInitialize(HWND, DWORD) override { return 10017; }
};

TEST_F(ExplorerViewTest, IsTheExplorersClientOfTypeZeroWithItsPanesNamedAndPlaced) {
  ASSERT_TRUE(makeView());
  const HWND W = View->GetSafeHwnd();
  EXPECT_EQ(GetProp(W, KAVO_CLIENT_PROPERTY), reinterpret_cast<HANDLE>(1));
  EXPECT_EQ(GetDlgCtrlID(W), 59648);
  EXPECT_FALSE(View->GetStyle() & WS_BORDER);
  // What the view's library layer changes, the other clients hear from a
  // client of type 0.
  const DWORD Tape = makeTape("Heard");
  ASSERT_NE(Tape, 0u);
  MSG M;
  // Takes out the notices caused by making the tape, so that the next one found must come from the
  // rename.
  while (PeekMessage(&M, client(), KAVO_MSG_NOTICE, KAVO_MSG_NOTICE, PM_REMOVE)) {
  }
  // The tape was made by the other client, so the view's own index is read again before the rename
  // is asked of it.
  ViewApi->RebuildIndex();
  ASSERT_TRUE(ViewApi->SetTapeName(Tape, "Renamed"));
  ASSERT_TRUE(PeekMessage(&M, client(), KAVO_MSG_NOTICE, KAVO_MSG_NOTICE, PM_REMOVE));
  // Type starts at 99 because the expected result is 0: an evaluation that wrote nothing would be
  // noticed.
  DWORD Type = 99, Code = 0, Value = 0;
  KavoEvalBroadcastMessage(DWORD(M.lParam), &Type, &Code, &Value);
  EXPECT_EQ(Type, 0u);
  EXPECT_EQ(Value, Tape);

  struct Expected {
    PaneKind Kind;
    const char *Name;
    bool Visible;
  } const Panes[] = {{PaneKind::Preview, "Preview Window", true},
                     {PaneKind::DiskInfo, "Disk Information", true},
                     {PaneKind::Icons, "IconViewContainaer", false},
                     {PaneKind::List, "ListViewContainaer", false},
                     {PaneKind::Calendar, "CalenderViewContainaer", false}};
  // All five panes are children of the view from the start, but the three containers stay hidden
  // until a mode is chosen, which matches the mode of -1 below.
  for (const Expected &P : Panes) {
    SCOPED_TRACE(P.Name);
    CString Name;
    View->Pane(P.Kind)->Window().GetWindowText(Name);
    EXPECT_EQ(std::string(Name), P.Name);
    EXPECT_EQ(shown(P.Kind), P.Visible);
    EXPECT_EQ(View->Pane(P.Kind)->Window().GetParent(), View.get());
  }
  EXPECT_EQ(View->ViewMode(), -1);
}

TEST_F(ExplorerViewTest, TheDiskPaneMovesDownOnlyPastItsThreshold) {
  ASSERT_TRUE(makeView());
  const int D = View->DiskPaneExtra();
  // Up to a height of D + 442 the disk pane stays at top 290 and bottom D + 440. From D + 443 on
  // it hangs from the lower edge: its top is the height less D + 164 and its bottom the height
  // less 2. So at D + 443 the top is 279 and the bottom D + 441, and the pane is D + 162 high
  // instead of D + 150.
  struct Case {
    int Height;
    CRect Disk;
  } const Cases[] = {
      {D + 300, CRect(2, 290, 118, 290 + D + 150)},
      {D + 442, CRect(2, 290, 118, 290 + D + 150)},
      {D + 443, CRect(2, 443 - 164, 118, D + 443 - 2)},
      {D + 700, CRect(2, 700 - 164, 118, D + 700 - 2)},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Height);
    View->MoveWindow(0, 0, 800, C.Height);
    EXPECT_EQ(paneRect(PaneKind::DiskInfo), C.Disk);
    EXPECT_EQ(paneRect(PaneKind::Preview), CRect(2, 4, 118, 275));
    // The containers share one place: everything right of x = 120 down to the view's lower edge,
    // whatever the disk pane does.
    for (PaneKind Kind : {PaneKind::Icons, PaneKind::List, PaneKind::Calendar})
      EXPECT_EQ(paneRect(Kind), CRect(120, 4, 800, C.Height));
  }
}

TEST_F(ExplorerViewTest, ARefusedRegistrationFailsTheViewWithTheDatabasesMessage) {
  RefusingDb Refusing;
  // The library layer is exchanged before makeView, so the view's registration runs into the
  // refusing DBInitialize.
  ViewApi = std::make_unique<CTapeApi>(Refusing);
  tavisk::kernel::takeShownMessageBoxes();
  EXPECT_FALSE(makeView());
  // The view object is still there after the failure; only its window was not made.
  EXPECT_EQ(View->GetSafeHwnd(), nullptr);
  const auto Shown = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Text, resText(826));
}

TEST_F(ExplorerViewTest, ABurstOfCreatedCapsulesGivesOneRebuildAfterTheLastNotice) {
  ASSERT_TRUE(makeView());
  View->ScheduleRestore();
  advance(10); // the shortest timer the platform keeps
  ASSERT_EQ(View->ViewMode(), 0);
  // The restore has already refreshed the icons, so the burst is measured against this count and
  // not against zero.
  const int RefreshesBefore = pane(PaneKind::Icons).Refreshes;
  takeTrace();
  std::vector<DWORD> Made;
  for (int I = 0; I < 20; ++I)
    Made.push_back(makeTape("Burst " + std::to_string(I)));
  pumpView();
  // Every notice is traced as it comes, with its sender (the test's client
  // of type 1), code and capsule.
  const std::vector<std::string> Lines = takeTrace();
  EXPECT_NE(std::find(Lines.begin(), Lines.end(),
                      "Client Type:1\nAction Code:1\nObject ID:" + std::to_string(Made.back()) + "\n"),
            Lines.end());
  // One millisecond short of the 500 ms that run from the last notice: the new tapes are still
  // unknown to the view's index and nothing was redrawn.
  advance(499);
  EXPECT_FALSE(ViewApi->HasCapsule(Made.back()));
  EXPECT_EQ(pane(PaneKind::Icons).Refreshes, RefreshesBefore);
  advance(1);
  for (DWORD Tape : Made)
    EXPECT_TRUE(ViewApi->HasCapsule(Tape));
  EXPECT_EQ(pane(PaneKind::Icons).Refreshes, RefreshesBefore + 1);
  // One pair of start and end lines means one redraw for all twenty notices.
  EXPECT_EQ(takeTrace(), (std::vector<std::string>{"再描画　開始", "再描画　終了"}));
  // A long quiet time shows that the refresh timer was stopped and does not fire again.
  advance(5000);
  EXPECT_EQ(pane(PaneKind::Icons).Refreshes, RefreshesBefore + 1);
}

TEST_F(ExplorerViewTest, ARefreshWaitsWhileADropsTransferRuns) {
  ASSERT_TRUE(makeView());
  View->ScheduleRestore();
  advance(10); // the shortest timer the platform keeps
  const int Before = pane(PaneKind::Icons).Refreshes;
  // While this is set the refresh timer fires at 500 and 1000 ms without doing anything and stays
  // running. Once it is cleared, the next firing does the waiting work, in a single refresh.
  pane(PaneKind::Icons).Transfer = true;
  const DWORD Tape = makeTape("During a transfer");
  advance(500);
  advance(500);
  EXPECT_FALSE(ViewApi->HasCapsule(Tape));
  pane(PaneKind::Icons).Transfer = false;
  advance(500);
  EXPECT_TRUE(ViewApi->HasCapsule(Tape));
  EXPECT_EQ(pane(PaneKind::Icons).Refreshes, Before + 1);
}

TEST_F(ExplorerViewTest, WideNoticesRebuildForServersAndShowTheServerNotice) {
  ASSERT_TRUE(makeView());
  View->ScheduleRestore();
  advance(10); // the shortest timer the platform keeps
  const int Before = pane(PaneKind::Icons).Refreshes;
  // Code 42 (a server's tapes rebuilt), from a client of type 9.
  View->SendMessage(KAVO_MSG_NOTICE_WIDE, 5, LPARAM((9u << 26) | (42u << 16)));
  advance(500);
  EXPECT_EQ(pane(PaneKind::Icons).Refreshes, Before + 1);
  tavisk::user::testing::takeShownDialogs();
  // The sender's type is packed from bit 26 and the code from bit 16, so type 9 with code 47 gives
  // 0x242F0000. The value travels apart from them in wParam, here 5.
  View->SendMessage(KAVO_MSG_NOTICE_WIDE, 5, LPARAM((9u << 26) | (47u << 16)));
  const auto Dialogs = tavisk::user::testing::takeShownDialogs();
  ASSERT_EQ(Dialogs.size(), 1u);
  EXPECT_EQ(Dialogs[0].TemplateId, 8008);
}

TEST_F(ExplorerViewTest, TheSavedModeOpensAtTheFirstTimerAndIsSavedAgainAtTheEnd) {
  struct Case {
    int Mode, Sub;
    PaneKind Shown;
    // The sub mode after the restore. A saved 1 is taken up with mode 0 but not with mode 1, where
    // it ends as 0 and is then also saved as 0.
    int SubAfter;
  } const Cases[] = {
      {2, 0, PaneKind::Calendar, 0}, {0, 1, PaneKind::Icons, 1}, {1, 1, PaneKind::List, 0}, {0, 0, PaneKind::Icons, 0}};
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Mode * 10 + C.Sub);
    for (StandInPaneState &P : Panes)
      P = {};
    App.WriteProfileInt("Settings", "ViewMode", C.Mode);
    App.WriteProfileInt("Settings", "SubViewMode", C.Sub);
    ASSERT_TRUE(makeView());
    View->ScheduleRestore();
    // Scheduling alone changes nothing; the saved mode is applied when the timer fires.
    EXPECT_EQ(View->ViewMode(), -1);
    advance(10);
    EXPECT_EQ(View->ViewMode(), C.Mode);
    EXPECT_EQ(pane(PaneKind::Icons).SubMode, C.SubAfter);
    for (PaneKind Kind : {PaneKind::Icons, PaneKind::List, PaneKind::Calendar})
      EXPECT_EQ(shown(Kind), Kind == C.Shown);
    EXPECT_EQ(pane(C.Shown).Refreshes, 1);
    // The preview is emptied by the change.
    ASSERT_FALSE(pane(PaneKind::Preview).Shown.empty());
    EXPECT_EQ(pane(PaneKind::Preview).Shown.back(), std::make_pair(WPARAM(-1), LPARAM(-3)));
    // Overwrites the stored mode, so the value read back can only have been written by the view as
    // it was destroyed.
    App.WriteProfileInt("Settings", "ViewMode", 7);
    View->DestroyWindow();
    // The default of -5 is no expected mode, so a missing entry cannot pass for a saved one.
    EXPECT_EQ(int(App.GetProfileInt("Settings", "ViewMode", -5)), C.Mode);
    EXPECT_EQ(int(App.GetProfileInt("Settings", "SubViewMode", -5)), C.SubAfter);
    View.reset();
  }
}

TEST_F(ExplorerViewTest, LeavingTheCalendarClearsItsDayAndCells) {
  ASSERT_TRUE(makeView());
  View->SetViewMode(2);
  pane(PaneKind::Calendar).Current = -3;
  View->SetViewMode(1);
  EXPECT_EQ(pane(PaneKind::Calendar).Clears, 1);
  EXPECT_FALSE(shown(PaneKind::Calendar));
  EXPECT_TRUE(shown(PaneKind::List));
  // The same mode again refills nothing but shows the container.
  View->SetViewMode(1);
  // The one refresh is from the first change to the list.
  EXPECT_EQ(pane(PaneKind::List).Refreshes, 1);
}

TEST_F(ExplorerViewTest, RegisteredMessagesSelectRedrawAndReachThePanes) {
  ASSERT_TRUE(makeView());
  View->SetViewMode(0);
  // Registered messages get their numbers at run time, so they are reached by their index in this
  // table.
  const UINT *Messages = explorerMessages();
  pane(PaneKind::Icons).Cabinet = 1;
  EXPECT_EQ(View->SendMessage(Messages[0], 0, LPARAM(-3)), 1);
  EXPECT_EQ(pane(PaneKind::Preview).Shown.back(), std::make_pair(WPARAM(0), LPARAM(-3)));
  ASSERT_EQ(pane(PaneKind::DiskInfo).Pages.size(), 1u);
  // The page carries the cabinet set on the icon pane above.
  EXPECT_EQ(pane(PaneKind::DiskInfo).Pages[0].second, 1u);
  EXPECT_EQ(View->SendMessage(Messages[1], 42, 100), 1);
  EXPECT_EQ(View->SendMessage(Messages[1], 43, 0), 1);
  // Any difference between the two calls' flags comes from lParam: 100 arrives as true, 0 as
  // false.
  EXPECT_EQ(pane(PaneKind::Icons).Selects,
            (std::vector<std::pair<DWORD, bool>>{{42, true}, {43, false}}));
  const int Before = pane(PaneKind::Icons).Refreshes;
  EXPECT_EQ(View->SendMessage(Messages[2], 0, 0), 1);
  EXPECT_EQ(View->SendMessage(Messages[10], 0, 0), 1);
  EXPECT_EQ(View->SendMessage(Messages[19], 0, 0), 1);
  // All three messages are answered with 1, but together they cause only two refreshes.
  EXPECT_EQ(pane(PaneKind::Icons).Refreshes, Before + 2);
}

TEST_F(ExplorerViewTest, ATimerRecordingHoldsTheRecordingStartFlagForItsLeadTime) {
  ASSERT_TRUE(makeView());
  // The flag is reached through a free function and not through the view, so it is cleared first
  // to keep an earlier value from passing the check.
  explorerFlags().RecordingStart = false;
  // Code 39 with a lead time of 3 s, through the notice a client sends.
  View->SendMessage(KAVO_MSG_NOTICE, 0, LPARAM((1u << 26) | (39u << 16) | 3u));
  EXPECT_TRUE(explorerFlags().RecordingStart);
  // The hold is the lead time plus five seconds: 3000 + 5000 = 8000 ms, so the flag is still set
  // at 7999 and falls with the next millisecond.
  advance(7999);
  EXPECT_TRUE(explorerFlags().RecordingStart);
  advance(1);
  EXPECT_FALSE(explorerFlags().RecordingStart);
}

} // namespace
} // namespace shelfview::test
