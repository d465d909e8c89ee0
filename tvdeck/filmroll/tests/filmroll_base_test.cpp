// The floating film-roll window: wheel rolls, the close button and the keys
// it swallows, docking by a caption drag or double-click, and its goldens
// with the normal and the large film roll.
#include "tvdeck/filmroll/filmroll_base.h"
#include "tvdeck/filmroll/tests/fake_index_store.h"
#include "tvdeck/filmroll/tests/thumbnail_wait.h"

#include "platform/comctl/comctl.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/testing/temp_root.h"
#include "platform/user/render.h"
#include "platform/user/testing.h"
#include "tools/testing/ui/image_compare.h"

#include <gtest/gtest.h>

namespace tvdeck::filmroll::test {
namespace {

// Shows a real floating window beside a plain view window, feeds it window messages and checks
// which commands come back to the view. A test calls make() before it touches Base; viewer
// settings that shape the layout, such as the large screen, are set before that call. SetUp stops
// the monotonic clock, so time passes only through step(), which also pumps the message queue.
// Base is given the view's window handle, so TearDown drops Base first and the view second.
[[maybe_unused]] const std::string &BaseTestRoot = tavisk::kernel::test::programTempRoot("tvdeck-filmroll-base");

constexpr DWORD kBaseTape = 31;

// Dispatches what is queued for this thread's windows and returns once the queue is empty;
// PeekMessage does not wait, so a test cannot hang here for want of messages.
void pumpBase() {
  MSG Msg;
  while (PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&Msg);
    DispatchMessage(&Msg);
  }
}

// Stands in for the viewer's main window: it keeps the low word of wParam, the command ID, for
// each WM_COMMAND in order of arrival and then lets CWnd handle the message. It carries out no
// command, so nothing is really hidden or docked.
class BaseView : public CWnd {
public:
  std::vector<UINT> Commands;

protected:
  LRESULT WindowProc(UINT Message, WPARAM WParam, LPARAM LParam) override {
    if (Message == WM_COMMAND)
      Commands.push_back(LOWORD(WParam));
    return CWnd::WindowProc(Message, WParam, LParam);
  }
};

class FilmrollBaseTest : public ::testing::Test {
protected:
  void SetUp() override {
    Resources = LoadLibrary("Z:" TVDECK_RES_PATH);
    ASSERT_NE(Resources, nullptr) << GetLastError();
    AfxSetResourceHandle(Resources);
    INITCOMMONCONTROLSEX Classes{sizeof Classes, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&Classes);
    tavisk::kernel::setMonotonicClockRate(0);
    Viewer.m_bPlaybackDeck = true;
    Viewer.m_bDeckReady = true;
    Viewer.m_dwLastTapeID = kBaseTape;
    Viewer.m_bFilmrollDocked = false;
  }
  void TearDown() override {
    Base.reset();
    // The view has no window if SetUp failed or the test stopped before make() created it;
    // googletest runs TearDown after a failed SetUp too.
    if (View.GetSafeHwnd())
      View.DestroyWindow();
    pumpBase();
    tavisk::kernel::clearTestMonotonicClock();
    if (Resources)
      FreeLibrary(Resources);
  }
  // Builds a capsule of 120 MB and 120 s, which is 1000 bytes a millisecond. Record N lies at N x
  // 4,000,000 bytes, so the 30 records are 4 s apart. It returns void because the ASSERT macros
  // need that.
  void make() {
    std::vector<uint8_t> Bytes = indexHeader(30);
    for (uint32_t N = 0; N < 30; ++N) {
      // The last argument wraps at 256 (record 12 gets 0x01), but 0x11 is odd, so no two of the 30
      // records share a value.
      std::vector<uint8_t> Record = indexRecord(uint64_t(N) * 4'000'000, 0, uint8_t(0x35 + N * 0x11));
      Bytes.insert(Bytes.end(), Record.begin(), Record.end());
    }
    Store->setIndex(Bytes);
    TapeTotals Totals;
    Totals.MovieSize = 120'000'000;
    Totals.Length = 120'000;
    Store->setTotals(Totals);
    Viewer.m_dwCapsuleLength = 120'000;
    ASSERT_TRUE(View.CreateEx(0, nullptr, "view", WS_POPUP | WS_VISIBLE, 0, 0, 640, 600, nullptr, nullptr));
    PanelServices Services;
    Services.Strip.Colour = [](int Index) -> std::optional<COLORREF> {
      if (Index == 15)
        return RGB(0x40, 0x48, 0x58);
      if (Index == 234)
        return RGB(0x90, 0x98, 0xA8);
      if (Index == 91)
        return RGB(0x20, 0x24, 0x2C);
      return std::nullopt;
    };
    Base = std::make_unique<CFilmrollBaseWnd>(Viewer, Store, Services, View.GetSafeHwnd(), View.GetSafeHwnd());
    // 640 by 130 pixels, below the view's bottom edge at 600. The caption tests use y 710 and the
    // wheel y 750, both inside this rectangle.
    const RECT Place = {100, 700, 740, 830};
    ASSERT_TRUE(Base->CreateFloatingWindow(Place, nullptr));
    Base->ShowWindow(SW_SHOW);
    Base->panel().LayoutPanel();
    // The view places the floating panel at the window's top left.
    RECT Panel{};
    // GetWindowRect answers in screen coordinates, so only the differences, the width and height,
    // are passed on.
    Base->panel().GetWindowRect(&Panel);
    Base->SetPanelRect(0, 0, Panel.right - Panel.left, Panel.bottom - Panel.top);
    ASSERT_TRUE(Base->panel().SetTape(kBaseTape));
    Base->panel().Enable(TRUE);
    pumpBase();
  }
  void wheel(short Delta) { Base->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(Delta)), MAKELPARAM(300, 750)); }
  // Milliseconds become nanoseconds. The cast comes before the product because 4999 ms is already
  // 4,999,000,000 ns, too much for a 32-bit int.
  void step(int Ms) {
    tavisk::kernel::stepMonotonicClock(int64_t(Ms) * 1'000'000);
    pumpBase();
  }

  HMODULE Resources = nullptr;
  // Shared with the window rather than copied: a test can change a flag after make() and the next
  // message already obeys it.
  FilmrollViewer Viewer;
  std::shared_ptr<FakeIndexStore> Store = std::make_shared<FakeIndexStore>();
  BaseView View;
  std::unique_ptr<CFilmrollBaseWnd> Base;
};

// The cases build on each other: each starts at the position the case before left. Less than 120
// moves nothing, a positive delta goes back in time, and -360 is three notches, from 60000 to
// 90000.
TEST_F(FilmrollBaseTest, EachWheelNotchRollsTenSeconds) {
  make();
  CFilmrollWnd &Strip = Base->panel().strip();
  Strip.SetPosition(60000);
  struct Case {
    short Delta;
    DWORD Position;
  } Cases[] = {{119, 60000}, {-119, 60000}, {120, 50000}, {-120, 60000}, {-360, 90000}, {240, 70000}};
  for (const Case &C : Cases) {
    wheel(C.Delta);
    EXPECT_EQ(Strip.GetPosition(), C.Position) << C.Delta;
  }
  // Not while the deck is not ready.
  Viewer.m_bDeckReady = false;
  wheel(120);
  EXPECT_EQ(Strip.GetPosition(), 70000u);
}

TEST_F(FilmrollBaseTest, TheCloseButtonHidesTheFilmRollThroughTheView) {
  make();
  Base->SendMessage(WM_CLOSE);
  EXPECT_EQ(View.Commands, std::vector<UINT>{CommandHideFilmroll});
  // Default handling of WM_CLOSE would have destroyed the window; it must survive so that it can
  // be shown again.
  EXPECT_TRUE(::IsWindow(Base->GetSafeHwnd()));
}

TEST_F(FilmrollBaseTest, EnterEscapeAndAltF4AreSwallowed) {
  make();
  struct Case {
    UINT Message;
    WPARAM Key;
    BOOL Swallowed;
  } Cases[] = {{WM_KEYDOWN, VK_RETURN, TRUE}, {WM_KEYDOWN, VK_ESCAPE, TRUE}, {WM_SYSKEYDOWN, VK_F4, TRUE},
               {WM_KEYDOWN, 'A', FALSE}};
  for (const Case &C : Cases) {
    // The message is handed straight to PreTranslateMessage and not dispatched. TRUE means that it
    // goes no further, which for Alt+F4 keeps the default handling from closing the window.
    MSG Msg{Base->GetSafeHwnd(), C.Message, C.Key, 0, 0, {}};
    EXPECT_EQ(Base->PreTranslateMessage(&Msg), C.Swallowed) << C.Key;
  }
  EXPECT_TRUE(View.Commands.empty());
}

TEST_F(FilmrollBaseTest, ACaptionDragIntoTheViewsLowerThirdDocks) {
  make();
  // The drag is played by hand: the press arms it, and each hit test that follows reports a cursor
  // position in screen coordinates.
  Base->SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(300, 710));
  ASSERT_TRUE(Base->captionPressed());
  // The view is 600 high: its lower third starts at 400.
  Base->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(300, 300));
  EXPECT_TRUE(View.Commands.empty());
  EXPECT_TRUE(Base->captionPressed()) << "the test repeats while the drag goes on";
  Base->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(300, 400));
  EXPECT_TRUE(View.Commands.empty()) << "the edge does not count while floating";
  Base->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(300, 450));
  EXPECT_EQ(View.Commands, std::vector<UINT>{CommandToggleDocking});
  EXPECT_FALSE(Base->captionPressed());
  // In full-screen mode a floating panel does not dock by dragging.
  View.Commands.clear();
  Viewer.m_bFullScreen = true;
  Base->SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(300, 710));
  Base->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(300, 450));
  EXPECT_TRUE(View.Commands.empty());
}

// The first double-click counts at once and the next three, at the same clock time, are dropped.
// The click dropped at 4999 ms does not restart the wait, as the one at 5000 ms is taken.
TEST_F(FilmrollBaseTest, ACaptionDoubleClickStormTogglesOnceEveryFiveSeconds) {
  make();
  for (int Click = 0; Click < 4; ++Click)
    Base->SendMessage(WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(300, 710));
  EXPECT_EQ(View.Commands.size(), 1u);
  step(4999);
  Base->SendMessage(WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(300, 710));
  EXPECT_EQ(View.Commands.size(), 1u);
  step(1);
  Base->SendMessage(WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(300, 710));
  EXPECT_EQ(View.Commands.size(), 2u);
}

TEST_F(FilmrollBaseTest, TheCaptionMenuDocksOrHides) {
  make();
  struct Case {
    UINT Item;
    bool FullScreen;
    std::vector<UINT> Sent;
  } Cases[] = {
      {MenuDocking, false, {CommandToggleDocking}},
      {MenuDocking, true, {}},
      {MenuHide, false, {CommandHideFilmroll}},
      {MenuHide, true, {CommandHideFilmroll}},
  };
  for (const Case &C : Cases) {
    View.Commands.clear();
    Viewer.m_bFullScreen = C.FullScreen;
    // The choice is queued first because the menu opens and closes inside the SendMessage below.
    tavisk::user::testing::queueMenuChoice(C.Item);
    Base->SendMessage(WM_NCRBUTTONDOWN, HTCAPTION, MAKELPARAM(300, 710));
    EXPECT_EQ(View.Commands, C.Sent) << C.Item << " full screen " << C.FullScreen;
  }
}

TEST_F(FilmrollBaseTest, TheFloatingFilmRollDrawsAsItsGolden) {
  make();
  Base->panel().strip().SetPositionAndScroll(40000);
  pumpBase();
  // At 4 s a record, 40000 ms is record 10, so this waits for the thumbnails of the records around
  // it. The repaint that follows brings them into the picture.
  ASSERT_TRUE(thumbnailsHeld(Base->panel().strip().loader(), 6, 14));
  Base->panel().strip().Invalidate(FALSE);
  pumpBase();
  std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Base->GetSafeHwnd());
  ASSERT_TRUE(Shot);
  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*Shot, TVDECK_FILMROLL_GOLDEN_DIR "/floating.png", {0, 0},
                                                 {RECT{0, 0, Shot->Width, 24}}));
}

TEST_F(FilmrollBaseTest, TheLargeFilmRollDrawsAsItsGolden) {
  Viewer.m_bLargeScreen = true;
  CFont TimeFont;
  ASSERT_TRUE(TimeFont.CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "VL Gothic"));
  Viewer.m_fontTime = HFONT(TimeFont.GetSafeHandle());
  make();
  Base->panel().strip().SetPositionAndScroll(40000);
  // The offset is the tracked position less the playback: 40 s - 31 s = 9 s.
  Viewer.m_dPlaySeconds = 31;
  Base->panel().SendMessage(filmrollMessages().ScrollTrack, 0, 40000);
  EXPECT_EQ(Base->panel().timeText(1), "Offset  0:00:09");
  pumpBase();
  ASSERT_TRUE(thumbnailsHeld(Base->panel().strip().loader(), 6, 14));
  Base->panel().strip().Invalidate(FALSE);
  pumpBase();
  std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Base->GetSafeHwnd());
  ASSERT_TRUE(Shot);
  // The caption and the time texts are glyphs: masked.
  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*Shot, TVDECK_FILMROLL_GOLDEN_DIR "/large.png", {0, 0},
                                                 {RECT{0, 0, Shot->Width, 24}, RECT{100, 24, 400, 58}}));
  step(2000);
  EXPECT_EQ(Base->panel().timeText(0), " ") << "cleared two seconds later";
}

} // namespace
} // namespace tvdeck::filmroll::test
