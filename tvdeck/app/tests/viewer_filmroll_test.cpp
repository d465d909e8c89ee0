// The viewer's film roll as the application wires it: docked in a view
// stand-in and floating, over an index written by the fixture; it shows
// the capsule's index, and a double-click on the strip seeks the playback
// through the application's seek.
#include "tvdeck/app/viewer_filmroll.h"
#include "tvdeck/filmroll/tests/fake_index_store.h"

#include "platform/comctl/comctl.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/testing/temp_root.h"
#include "platform/user/testing.h"

#include <gtest/gtest.h>

namespace tvdeck::test {
namespace {

// Being at namespace scope, this is set before main, so the call has run before any test body; no
// test reads the reference.
[[maybe_unused]] const std::string &WiredRollRoot = tavisk::kernel::test::programTempRoot("tvdeck-viewer-filmroll");

constexpr DWORD kWiredTape = 33;
// At one record every 2.5 s, record 39 falls at 97.5 s, just inside the 100 s capsule.
constexpr uint32_t kWiredRecords = 40;

// Drains the queue without blocking: PeekMessage returns zero once nothing waits. Posted messages
// and timers reach the windows under test through this loop, as the test has no message loop of
// its own.
void pumpWiredRoll() {
  MSG Msg;
  while (PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&Msg);
    DispatchMessage(&Msg);
  }
}

class ViewerFilmrollTest : public ::testing::Test {
protected:
  void SetUp() override {
    Resources = LoadLibrary("Z:" TVDECK_RES_PATH);
    ASSERT_NE(Resources, nullptr) << GetLastError();
    AfxSetResourceHandle(Resources);
    INITCOMMONCONTROLSEX Classes{sizeof Classes, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&Classes);
    // With the clock's own rate at zero, the tests advance time through tick(), so the result does
    // not hang on how fast the machine runs.
    tavisk::kernel::setMonotonicClockRate(0);

    // A 100 s capsule of 100 MB with a record every 2.5 s.
    std::vector<uint8_t> Bytes = filmroll::test::indexHeader(kWiredRecords);
    for (uint32_t N = 0; N < kWiredRecords; ++N) {
      // Times are in microseconds: N = 20 gives 50,000,000, or 50 s. The last argument climbs by
      // 0x10 and starts again at 0 for N = 16, which keeps it within a byte.
      std::vector<uint8_t> Record = filmroll::test::indexRecord(uint64_t(N) * 2'500'000, 0, uint8_t(0x10 * (N % 16)));
      Bytes.insert(Bytes.end(), Record.begin(), Record.end());
    }
    Store->setIndex(Bytes);
    filmroll::TapeTotals Totals;
    // 100,000,000 bytes over 100,000 ms make 1000 bytes per ms, which is the divisor Byte2Time
    // uses below. Change one and the other must follow.
    Totals.MovieSize = 100'000'000;
    Totals.Length = 100'000;
    Store->setTotals(Totals);

    ASSERT_TRUE(View.CreateEx(0, nullptr, "view", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 640, 661, nullptr,
                              nullptr));
    FilmrollLinks Links;
    Links.Byte2Time = [](DWORD, uint64_t Bytes) { return DWORD(Bytes / 1000); };
    // The lambdas hold this, so the fixture has to outlive Roll; TearDown resets Roll while the
    // fixture still stands.
    Links.CurrentPos = [this](double &Seconds) {
      Seconds = PlaySeconds;
      return true;
    };
    Links.SeekPlay = [this](double Seconds) {
      Seeks.push_back(Seconds);
      return true;
    };
    Roll = std::make_unique<ViewerFilmroll>(Store, Links);
  }
  // The order matters: the roll's windows go before the View that owns or parents them, the queue
  // is drained of what their end left behind, and the resource library is freed last, once no
  // window can ask for its resources.
  void TearDown() override {
    Roll.reset();
    if (View.GetSafeHwnd())
      View.DestroyWindow();
    pumpWiredRoll();
    tavisk::kernel::clearTestMonotonicClock();
    if (Resources)
      FreeLibrary(Resources);
  }
  void tick(int Ms) {
    // Milliseconds become nanoseconds. The cast comes first because the product would overflow an
    // int from 2148 ms upwards.
    tavisk::kernel::stepMonotonicClock(int64_t(Ms) * 1'000'000);
    pumpWiredRoll();
  }
  // A double-click on the strip's point at Fraction of its width.
  void doubleClickStrip(double Fraction) {
    filmroll::CFilmrollWnd &Strip = Roll->panel()->strip();
    CRect Client;
    Strip.GetClientRect(&Client);
    // In a strip 640 wide, a Fraction of 0.5 gives x = 320. The point is in client coordinates, as
    // mouse messages expect.
    const LPARAM At = MAKELPARAM(int(Client.Width() * Fraction), Client.Height() / 3);
    // These are the four messages Windows delivers for a double-click. SendMessage calls the
    // window procedure directly, so they arrive even at a disabled window, and the pump afterwards
    // is for whatever the handlers posted.
    Strip.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At);
    Strip.SendMessage(WM_LBUTTONUP, 0, At);
    Strip.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, At);
    Strip.SendMessage(WM_LBUTTONUP, 0, At);
    pumpWiredRoll();
  }

  HMODULE Resources = nullptr;
  std::shared_ptr<filmroll::test::FakeIndexStore> Store = std::make_shared<filmroll::test::FakeIndexStore>();
  CWnd View;
  std::unique_ptr<ViewerFilmroll> Roll;
  double PlaySeconds = 0;
  std::vector<double> Seeks;
};

TEST_F(ViewerFilmrollTest, TheDockedFilmRollShowsThePlayedTapesIndexAndADoubleClickSeeks) {
  ASSERT_TRUE(Roll->createDocked(View));
  filmroll::CFilmrollAreaWnd *Panel = Roll->panel();
  ASSERT_NE(Panel, nullptr);
  EXPECT_EQ(::GetParent(Panel->GetSafeHwnd()), View.GetSafeHwnd());
  CRect Placed;
  Panel->GetWindowRect(&Placed);
  // GetWindowRect answers in screen coordinates; the expected top is counted from the View's
  // client area.
  View.ScreenToClient(&Placed);
  EXPECT_EQ(Placed.top, 437) << "docked under the standard layout's video";

  Roll->setPlaybackDeck(true);
  ASSERT_TRUE(Roll->setTape(kWiredTape));
  tick(1000);
  EXPECT_EQ(Panel->strip().model().recordCount(), size_t(kWiredRecords));
  EXPECT_EQ(Panel->strip().model().length(), 100'000u);
  EXPECT_EQ(Roll->state().m_dwCapsuleLength, 100'000u);

  // The middle of the strip is the film-roll position.
  Panel->StopFollowPlayback();
  // Positions are in ms while SeekPlay takes seconds, so 50,000 here is expected back as 50.0.
  // Following is stopped first because CurrentPos reports 0 s, and a strip that follows playback
  // would not stay where the test puts it.
  Panel->strip().SetPosition(50'000);
  doubleClickStrip(0.5);
  ASSERT_EQ(Seeks.size(), 1u) << "the double-click reaches the application's seek";
  EXPECT_NEAR(Seeks[0], 50.0, 0.2);
}

TEST_F(ViewerFilmrollTest, OnDeckAOrWithoutATapeTheFilmRollNeverSeeks) {
  ASSERT_TRUE(Roll->createDocked(View));
  Roll->setPlaybackDeck(false);
  // Both clicks happen with the playback deck off: this one before a tape is set, the next one
  // after. Neither may add to Seeks.
  doubleClickStrip(0.5);
  ASSERT_TRUE(Roll->setTape(kWiredTape));
  doubleClickStrip(0.5);
  EXPECT_TRUE(Seeks.empty());
}

TEST_F(ViewerFilmrollTest, TheFloatingFilmRollCarriesThePanelAndSeeksToo) {
  const RECT Rect = {40, 40, 680, 180};
  ASSERT_TRUE(Roll->createFloating(View, Rect));
  ASSERT_NE(Roll->floating(), nullptr);
  filmroll::CFilmrollAreaWnd *Panel = Roll->panel();
  // With nothing docked, panel() hands out the panel inside the tool window, so the rest of the
  // test drives the same object the floating window shows.
  ASSERT_EQ(Panel, &Roll->floating()->panel());
  Roll->setPlaybackDeck(true);
  ASSERT_TRUE(Roll->setTape(kWiredTape));
  tick(1000);
  EXPECT_EQ(Panel->strip().model().recordCount(), size_t(kWiredRecords));
  Panel->StopFollowPlayback();
  Panel->strip().SetPosition(20'000);
  doubleClickStrip(0.5);
  ASSERT_EQ(Seeks.size(), 1u);
  EXPECT_NEAR(Seeks[0], 20.0, 0.2);

  // Hiding acts on the tool window and leaves it in existence, so the same window can be shown
  // again.
  Roll->show(false);
  EXPECT_FALSE(Roll->floating()->IsWindowVisible());
  Roll->show(true);
  EXPECT_TRUE(Roll->floating()->IsWindowVisible());
}

} // namespace
} // namespace tvdeck::test
