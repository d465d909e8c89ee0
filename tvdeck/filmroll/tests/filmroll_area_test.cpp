// The film-roll panel in a view stand-in: rolls, the jump buttons, double
// clicks with and without a recording shown, the time texts, undocking by
// a drag of a grab area, and the docked panel's goldens.
#include "tvdeck/filmroll/filmroll_area.h"
#include "tvdeck/filmroll/tests/fake_index_store.h"
#include "tvdeck/filmroll/tests/thumbnail_wait.h"

#include "platform/comctl/comctl.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/testing/temp_root.h"
#include "platform/user/render.h"
#include "platform/user/testing.h"
#include "tools/testing/ui/image_compare.h"

#include <gtest/gtest.h>

#include <thread>

namespace tvdeck::filmroll::test {
namespace {

// Initialised before main runs, so the call is made ahead of the first test; the reference itself
// is not read here.
[[maybe_unused]] const std::string &PanelTestRoot = tavisk::kernel::test::programTempRoot("tvdeck-filmroll-panel");

constexpr DWORD kPanelTape = 21;

// Dispatches until the queue is empty and returns without waiting, so posted messages have reached
// their windows before a test checks anything.
void pumpPanel() {
  MSG Msg;
  while (PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&Msg);
    DispatchMessage(&Msg);
  }
}

// The view: records the commands and messages it receives.
class PanelView : public CWnd {
public:
  std::vector<UINT> Commands;
  std::vector<std::pair<UINT, LPARAM>> Messages;

protected:
  // Notes the message and still passes it on to CWnd. The low word of WParam is the command id;
  // the high word, a notification code, is dropped so that tests can compare plain ids.
  LRESULT WindowProc(UINT Message, WPARAM WParam, LPARAM LParam) override {
    if (Message == WM_COMMAND)
      Commands.push_back(LOWORD(WParam));
    else if (Message == WM_FILMROLL_JUMPED)
      Messages.emplace_back(Message, LParam);
    return CWnd::WindowProc(Message, WParam, LParam);
  }
};

class FilmrollAreaTest : public ::testing::Test {
protected:
  void SetUp() override {
    Resources = LoadLibrary("Z:" TVDECK_RES_PATH);
    ASSERT_NE(Resources, nullptr) << GetLastError();
    AfxSetResourceHandle(Resources);
    INITCOMMONCONTROLSEX Classes{sizeof Classes, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&Classes);
    // Stops the clock: time moves only when step() advances it, so the tests can check timeouts to
    // the millisecond.
    tavisk::kernel::setMonotonicClockRate(0);
    Viewer.m_bPlaybackDeck = true;
    Viewer.m_bFilmrollDocked = true;
  }
  // The panel goes before the view that is its parent, and the resource library is freed last,
  // after the windows are gone. The view is destroyed only if it has a window, since a test may
  // have ended before make() created one.
  void TearDown() override {
    Panel.reset();
    if (View.GetSafeHwnd())
      View.DestroyWindow();
    pumpPanel();
    tavisk::kernel::clearTestMonotonicClock();
    if (Resources)
      FreeLibrary(Resources);
  }
  // A 100 s capsule with a record every 2.5 s, in a 640 x 560 view.
  void make() {
    std::vector<uint8_t> Bytes = indexHeader(40);
    // Records lie 2,500,000 bytes apart. Picture bytes step by 0x10 and repeat after 16 records
    // (record 9 has 0x98, record 17 has 0x18), so up to 16 neighbours in a golden can be told
    // apart.
    for (uint32_t N = 0; N < 40; ++N) {
      std::vector<uint8_t> Record = indexRecord(uint64_t(N) * 2'500'000, 0, uint8_t(0x10 * (N % 16) + 0x08));
      Bytes.insert(Bytes.end(), Record.begin(), Record.end());
    }
    Store->setIndex(Bytes);
    TapeTotals Totals;
    // 100,000,000 bytes over 100,000 ms make 1,000,000 bytes a second, which puts record 1 at 2.5
    // s and the last, record 39, at 97.5 s.
    Totals.MovieSize = 100'000'000;
    Totals.Length = 100'000;
    Store->setTotals(Totals);
    Viewer.m_dwCapsuleLength = 100'000;

    ASSERT_TRUE(View.CreateEx(0, nullptr, "view", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 640, 560, nullptr,
                              nullptr));
    Viewer.m_hViewWnd = View.GetSafeHwnd();
    PanelServices Services;
    // Fixed colours for four indices, so the goldens do not hang on a colour setup of the
    // application; other indices report that there is none.
    Services.Strip.Colour = [](int Index) -> std::optional<COLORREF> {
      switch (Index) {
      case 15:
        return RGB(0x40, 0x48, 0x58);
      case 18:
        return RGB(0xF0, 0xF0, 0xF0);
      case 234:
        return RGB(0x90, 0x98, 0xA8);
      case 91:
        return RGB(0x20, 0x24, 0x2C);
      default:
        return std::nullopt;
      }
    };
    // Reads the fixture's fields at the time of the call, so a test can change the playback
    // position between two commands after the panel is built.
    Services.CurrentPos = [this](double &Seconds) {
      Seconds = PlaybackSeconds;
      return PlaybackKnown;
    };
    // Only logs the seek and reports success; the playback position stays as the test set it.
    Services.SeekPlay = [this](double Seconds) {
      Seeks.push_back(Seconds);
      return true;
    };
    Panel = std::make_unique<CFilmrollAreaWnd>(Viewer, Store, Services);
    const RECT Area = {0, 0, 638, 112};
    ASSERT_TRUE(Panel->CreatePanel(&View, Area));
    Panel->SetViewWindow(View.GetSafeHwnd());
    Panel->SetDockTargetWindow(View.GetSafeHwnd());
    Panel->LayoutPanel();
    pumpPanel();
  }
  void command(UINT Id) { Panel->SendMessage(WM_COMMAND, Id, 0); }
  void roll(WPARAM Direction, LPARAM Step) { Panel->SendMessage(filmrollRollMessage(), Direction, Step); }
  // The test clock counts in nanoseconds, hence the factor: 1999 ms become 1,999,000,000. The pump
  // afterwards delivers the timers that have fallen due.
  void step(int Ms) {
    tavisk::kernel::stepMonotonicClock(int64_t(Ms) * 1'000'000);
    pumpPanel();
  }
  // Pumps first so that pending paints and posted messages are in the picture. A failed rendering
  // fails the test and yields an empty image instead of reading an empty optional.
  tavisk::ui::Image shot(CWnd &Window) {
    pumpPanel();
    std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Window.GetSafeHwnd());
    EXPECT_TRUE(Shot);
    return Shot ? *Shot : tavisk::ui::Image{};
  }

  HMODULE Resources = nullptr;
  FilmrollViewer Viewer;
  // Shared with the panel, so a test can still change the store once the panel exists.
  std::shared_ptr<FakeIndexStore> Store = std::make_shared<FakeIndexStore>();
  PanelView View;
  std::unique_ptr<CFilmrollAreaWnd> Panel;
  double PlaybackSeconds = 0;
  bool PlaybackKnown = true;
  std::vector<double> Seeks;
};

TEST_F(FilmrollAreaTest, ARollStopsAtTheStartAndAtTheLength) {
  make();
  ASSERT_TRUE(Panel->SetTape(kPanelTape));
  Panel->strip().SetPosition(30000);
  struct Case {
    WPARAM Direction;
    LPARAM Step;
    DWORD Position;
  } Cases[] = {
      {0, 10000, 20000}, {0, 20000, 0}, {1, 10000, 10000}, {1, 200000, 100000}, {1, 10000, 100000},
      {0, 0, 100000},    {7, 5000, 100000},
  };
  // The rows share one strip, so each starts where the last one ended. 30000 goes back to 20000
  // and then 0; forward it reaches 10000, stops at the length of 100000 and stays there. A step of
  // 0 and the unknown direction 7 change nothing.
  for (const Case &C : Cases) {
    roll(C.Direction, C.Step);
    EXPECT_EQ(Panel->strip().GetPosition(), C.Position) << C.Direction << " by " << C.Step;
    // Checked after each row: even a roll that cannot move the strip leaves it not following
    // playback.
    EXPECT_FALSE(Panel->following());
  }
}

TEST_F(FilmrollAreaTest, F2MJumpsHalfASecondBeforeTheFilmRollAndNeverBeforeTheStart) {
  make();
  ASSERT_TRUE(Panel->SetTape(kPanelTape));
  struct Case {
    DWORD Position;
    DWORD Jump;
  } Cases[] = {{499, 0}, {500, 0}, {0, 0}, {12345, 11845}};
  // The jump goes 500 ms back: 12345 gives 11845. Positions 499 and 0 must give 0, where a plain
  // unsigned subtraction would wrap to a huge time.
  for (const Case &C : Cases) {
    Panel->strip().SetPosition(C.Position);
    View.Commands.clear();
    command(IdF2M);
    pumpPanel();
    EXPECT_EQ(Viewer.m_dwJumpPos, C.Jump) << C.Position;
    // Integer division on purpose: the play time is in whole seconds, 11845 ms giving 11.0, while
    // the jump position keeps its milliseconds.
    EXPECT_EQ(Viewer.m_dPlaySeconds, double(C.Jump / 1000));
    EXPECT_EQ(View.Commands, std::vector<UINT>{CommandJump});
    EXPECT_TRUE(Panel->following());
    EXPECT_TRUE(Panel->strip().frozen());
  }
}

TEST_F(FilmrollAreaTest, M2FShowsThePlaybackPositionOrTheLastFiveSeconds) {
  make();
  ASSERT_TRUE(Panel->SetTape(kPanelTape));
  struct Case {
    double Playback;
    DWORD Shown;
  } Cases[] = {{42.7, 42000}, {100.0, 95000}, {250.0, 95000}, {99.9, 99000}};
  // Playback time is cut to whole seconds, 42.7 giving 42000. At or past the end the strip shows
  // the length less 5 s, 95000; 99.9 is still inside and gives 99000, so the five seconds apply
  // only from the end on.
  for (const Case &C : Cases) {
    PlaybackSeconds = C.Playback;
    // Starts from a position no row expects, so a command that does nothing cannot pass.
    Panel->strip().SetPosition(1);
    command(IdM2F);
    EXPECT_EQ(Panel->strip().GetPosition(), C.Shown) << C.Playback;
    EXPECT_TRUE(Panel->following());
  }
  // A position that cannot be read leaves the film roll following where it was.
  PlaybackKnown = false;
  Panel->strip().SetPosition(7000);
  command(IdM2F);
  EXPECT_EQ(Panel->strip().GetPosition(), 7000u);
  EXPECT_TRUE(Panel->following());
}

TEST_F(FilmrollAreaTest, ADoubleClickSeeksItselfOnlyWhenNoRecordingIsShown) {
  make();
  ASSERT_TRUE(Panel->SetTape(kPanelTape));
  Panel->SendMessage(filmrollMessages().DoubleClick, 0, 45000);
  pumpPanel();
  // The message carries milliseconds and the seek takes seconds: 45000 becomes 45.0.
  EXPECT_EQ(Seeks, std::vector<double>{45.0});
  ASSERT_EQ(View.Messages.size(), 1u);
  EXPECT_EQ(View.Messages[0].second, 45000);
  EXPECT_TRUE(View.Commands.empty());
  EXPECT_TRUE(Panel->GetJumpLock());

  // With a recording shown the panel leaves the jump to the view: it stores the position, sends
  // the jump command and adds no seek of its own.
  Viewer.m_bRecLock = true;
  Panel->SendMessage(filmrollMessages().DoubleClick, 0, 30500);
  pumpPanel();
  EXPECT_EQ(Seeks.size(), 1u) << "the view jumps while a recording is shown";
  EXPECT_EQ(View.Commands, std::vector<UINT>{CommandJump});
  EXPECT_EQ(Viewer.m_dwJumpPos, 30500u);
  // Whole seconds here too, 30500 giving 30.0, although the jump position above keeps the half
  // second.
  EXPECT_EQ(Viewer.m_dPlaySeconds, 30.0);
  EXPECT_TRUE(Panel->following());
  EXPECT_TRUE(Panel->button(IdFwd).IsWindowEnabled());
}

TEST_F(FilmrollAreaTest, AServerTapeNeverEnablesTheSkipButtons) {
  make();
  // Set before SetTape, which looks up the tape's server; the fake's default of 0 stands for a
  // local tape.
  Store->setServer(4);
  ASSERT_TRUE(Panel->SetTape(kPanelTape));
  Viewer.m_bRecLock = true;
  // Three ways to enable a button are tried in turn: Enable, a direct SetButtonState and a double
  // click. The server tape has to win over each.
  Panel->Enable(TRUE);
  EXPECT_FALSE(Panel->button(IdFwd).IsWindowEnabled());
  Panel->SetButtonState(IdBwd, TRUE, TRUE);
  EXPECT_FALSE(Panel->button(IdBwd).IsWindowEnabled());
  Panel->SendMessage(filmrollMessages().DoubleClick, 0, 1000);
  EXPECT_FALSE(Panel->button(IdBwd).IsWindowEnabled());
}

TEST_F(FilmrollAreaTest, TimeTextsShowTheDraggedPositionForTwoSeconds) {
  make();
  ASSERT_TRUE(Panel->SetTape(kPanelTape));
  Viewer.m_dPlaySeconds = 3725.0;
  // 3723000 ms are 3600 + 120 + 3 seconds, shown as 1:02:03. Playback stands at 3725 s, so the
  // offset is 3723 - 3725 = -2 s.
  Panel->SendMessage(filmrollMessages().Drag, 0, 3723000);
  EXPECT_EQ(Panel->timeText(0), "Film roll  1:02:03");
  EXPECT_EQ(Panel->timeText(1), "Offset -0:00:02");
  EXPECT_FALSE(Panel->following());
  // One millisecond short of two seconds the text must still stand; the next step completes the
  // 2000 ms and leaves a single space.
  step(1999);
  EXPECT_EQ(Panel->timeText(0), "Film roll  1:02:03");
  step(1);
  EXPECT_EQ(Panel->timeText(0), " ");
}

TEST_F(FilmrollAreaTest, DraggingAGrabAreaOutOfTheLowerThirdUndocksThePanel) {
  make();
  RECT PanelPlace{};
  Panel->GetWindowRect(&PanelPlace);
  const CPoint Grab(PanelPlace.left + 60, PanelPlace.top + 9);
  ASSERT_TRUE(Panel->IsInGrabArea(Grab));
  EXPECT_FALSE(Panel->IsInGrabArea(CPoint(PanelPlace.left + 60, PanelPlace.top + 4))) << "edges are outside";
  // Takes screen points, because the view's borders are known there, and converts them to the
  // panel's client coordinates, which mouse button messages carry.
  const auto dragTo = [&](CPoint Screen) {
    CPoint Down = Grab, Up = Screen;
    Panel->ScreenToClient(&Down);
    Panel->ScreenToClient(&Up);
    Panel->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(Down.x, Down.y));
    EXPECT_TRUE(Panel->dragging());
    Panel->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(Up.x, Up.y));
    EXPECT_FALSE(Panel->dragging());
  };
  // The view is 560 high: its lower third starts at 374.
  dragTo(CPoint(300, 400));
  EXPECT_TRUE(View.Commands.empty()) << "released in the lower third: stays docked";
  // The grab point is kept relative to the panel's left edge, 60 as chosen above, not as a screen
  // position.
  EXPECT_EQ(Viewer.m_ptFilmrollDrag.x, 60);
  dragTo(CPoint(300, 300));
  EXPECT_EQ(View.Commands, std::vector<UINT>{CommandToggleDocking});
  View.Commands.clear();
  // At y 500 this would count as the lower third, but x 700 lies right of the 640 wide view, so
  // the panel undocks all the same.
  dragTo(CPoint(700, 500));
  EXPECT_EQ(View.Commands, std::vector<UINT>{CommandToggleDocking}) << "beside the view";
}

TEST_F(FilmrollAreaTest, TheStripsMenuSendsItsCommandToTheView) {
  make();
  ASSERT_TRUE(Panel->SetTape(kPanelTape));
  // Queued before the click, so that the choice is waiting when the right button opens the menu.
  tavisk::user::testing::queueMenuChoice(CommandKeyPicture);
  Panel->strip().SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(200, 30));
  pumpPanel();
  EXPECT_EQ(View.Commands, std::vector<UINT>{CommandKeyPicture});
}

TEST_F(FilmrollAreaTest, TheDockedPanelDrawsAsItsGolden) {
  make();
  ASSERT_TRUE(Panel->SetTape(kPanelTape));
  Panel->Enable(TRUE);
  Panel->StartFollowPlayback();
  Viewer.m_dPlaySeconds = 40;
  step(100); // the strip follows
  step(100);
  Panel->SendMessage(filmrollMessages().ScrollTrack, 0, 40000);
  // The strip shows records 9 to 21; the first paint set the loader's window.
  shot(*Panel);
  // The pictures arrive from the loader's thread, so the test waits for them; the end is
  // exclusive, 22 for a last record of 21.
  ASSERT_TRUE(thumbnailsHeld(Panel->strip().loader(), 9, 22));
  // Forces a second paint, as the first one may have drawn the strip before its pictures were
  // loaded.
  Panel->Invalidate(FALSE);
  const tavisk::ui::Image Shot = shot(*Panel);
  // The time texts are glyphs: masked.
  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(Shot, TVDECK_FILMROLL_GOLDEN_DIR "/panel_docked.png", {0, 0},
                                                 {RECT{114, 0, 441, 16}}));
}

TEST_F(FilmrollAreaTest, TheSmallLayoutDrawsAsItsGolden) {
  // Must be set before make(), which creates the panel and lays it out.
  Viewer.m_bSmallLayout = true;
  make();
  ASSERT_TRUE(Panel->SetTape(kPanelTape));
  Panel->Enable(TRUE);
  Panel->SendMessage(filmrollMessages().ScrollTrack, 0, 61000);
  shot(*Panel);
  ASSERT_TRUE(thumbnailsHeld(Panel->strip().loader(), 0, 6));
  Panel->Invalidate(FALSE);
  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(shot(*Panel), TVDECK_FILMROLL_GOLDEN_DIR "/panel_small.png", {0, 0},
                                                 {RECT{0, 0, 198, 34}}));
}

} // namespace
} // namespace tvdeck::filmroll::test
