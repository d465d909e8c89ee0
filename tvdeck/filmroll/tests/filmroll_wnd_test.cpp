// The film-roll strip as a window under a panel stand-in: its scroll codes
// and their limits, clicks, drags and double-clicks and the messages they
// post, following the playback on the stopped test clock, and what it draws
// (goldens of the strip with thumbnails and of the disabled strip).
#include "tvdeck/filmroll/filmroll_wnd.h"
#include "tvdeck/filmroll/tests/fake_index_store.h"
#include "tvdeck/filmroll/tests/thumbnail_wait.h"

#include "filters/common/capsule_format.h"
#include "platform/comctl/comctl.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/testing/temp_root.h"
#include "platform/user/render.h"
#include "tools/testing/ui/image_compare.h"

#include <gtest/gtest.h>

#include <thread>

namespace tvdeck::filmroll::test {
namespace {

// Puts a real strip window into a bare panel window, sends it scroll and mouse messages and reads
// its answers from the panel's queue. make() builds the capsule and both windows; setTape() then
// loads the tape and sets a span of 30 s. Sent messages have taken effect on return, but the
// strip's answers are posted, so posted() must run before step() or shot(), whose pumping would
// dispatch them away. The clock is stopped, and the strip's timers come due only through step().
[[maybe_unused]] const std::string &StripTestRoot = tavisk::kernel::test::programTempRoot("tvdeck-filmroll");

constexpr DWORD kStripTape = 11;
// With the 30 s span of setTape() one pixel is 50 ms, and the strip's centre at 300 stands for the
// current position.
constexpr int kStripWidth = 600;

void pumpStrip() {
  MSG Msg;
  while (PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&Msg);
    DispatchMessage(&Msg);
  }
}

// Record N's picture: blue across, green down, red by the record, and a
// white bar whose length counts the record in tens.
std::vector<uint8_t> pictureRecord(uint32_t N, int64_t Position) {
  std::vector<uint8_t> Record = indexRecord(uint64_t(Position), 0, 0);
  // The picture follows 20 bytes into the record and takes 7200 bytes: 80 x 60 pixels of 12 bits
  // each.
  uint8_t *Picture = Record.data() + 20;
  for (size_t Y = 0; Y < 60; ++Y) {
    for (size_t X = 0; X < 80; ++X) {
      // Each channel has 4 bits, so the ramps run from 0 at the first pixel to 15 at the last. The
      // third channel steps by 5 modulo 16 and repeats only after 16 records, which tells
      // neighbours apart.
      tavisk::capsule::Pixel12 P{uint8_t(X * 15 / 79), uint8_t(Y * 15 / 59), uint8_t((N * 5) % 16)};
      // The bar is (N % 8) x 9 pixels long: record 3 gets 27 pixels, record 8 gets none, and the
      // longest, 63, still ends inside the picture.
      if (Y >= 50 && Y < 54 && X >= 4 && X < 4 + (N % 8) * 9)
        P = {15, 15, 15};
      tavisk::capsule::setThumbnailPixel(Picture, X, Y, P);
    }
  }
  return Record;
}

// The panel: the strip's parent and notify window.
class StripPanel : public CWnd {};

class FilmrollWndTest : public ::testing::Test {
protected:
  void SetUp() override {
    Resources = LoadLibrary("Z:" TVDECK_RES_PATH);
    ASSERT_NE(Resources, nullptr) << GetLastError();
    AfxSetResourceHandle(Resources);
    INITCOMMONCONTROLSEX Classes{sizeof Classes, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&Classes);
    tavisk::kernel::setMonotonicClockRate(0);
    Viewer.m_bPlaybackDeck = true;
  }
  void TearDown() override {
    // The strip is a child of the panel, and destroying the panel would destroy the child's window
    // too, so the strip object goes first.
    Strip.reset();
    if (Panel.GetSafeHwnd())
      Panel.DestroyWindow();
    pumpStrip();
    tavisk::kernel::clearTestMonotonicClock();
    if (Resources)
      FreeLibrary(Resources);
  }
  // A panel with the strip of the normal layout; a capsule of 1 MB/s with
  // Records records, one each MsPerRecord.
  void make(uint32_t Records, int64_t MsPerRecord = 500) {
    // 1 MB/s is 1000 bytes a millisecond: the default of 500 ms puts the records 500,000 bytes
    // apart, and 200 of them make 100 MB and 100 s.
    const int64_t Step = MsPerRecord * 1000;
    std::vector<uint8_t> Bytes = indexHeader(Records);
    for (uint32_t N = 0; N < Records; ++N) {
      const std::vector<uint8_t> Record = pictureRecord(N, int64_t(N) * Step);
      Bytes.insert(Bytes.end(), Record.begin(), Record.end());
    }
    Store->setIndex(Bytes);
    TapeTotals Totals;
    Totals.MovieSize = int64_t(Records) * Step;
    Totals.Length = DWORD(Records * MsPerRecord);
    Store->setTotals(Totals);
    Viewer.m_dwCapsuleLength = Totals.Length;

    // WS_CLIPCHILDREN keeps the panel's own painting off the area of the strip, which fills the
    // panel.
    ASSERT_TRUE(Panel.CreateEx(0, nullptr, "panel", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, kStripWidth,
                               120, nullptr, nullptr));
    FilmrollServices Services;
    Services.Colour = [](int Index) -> std::optional<COLORREF> {
      return Index == 15 ? std::optional<COLORREF>(RGB(0x40, 0x48, 0x58)) : std::nullopt;
    };
    Strip = std::make_unique<CFilmrollWnd>(Viewer, Store, Services);
    const RECT Area = {0, 0, kStripWidth, 120};
    ASSERT_TRUE(Strip->CreateStrip(&Panel, Area));
    pumpStrip();
  }
  void setTape() {
    ASSERT_TRUE(Strip->SetTape(kStripTape));
    Strip->EnableStrip(TRUE);
    Strip->SetSpan(30000);
    // posted() looks only at messages for the panel, so the strip has to be told to notify it.
    Strip->SetNotifyWindow(Panel.GetSafeHwnd());
    Strip->ShowCursorLine(TRUE);
  }
  void scroll(UINT Code, int Pos = 0) {
    Strip->SendMessage(WM_HSCROLL, MAKEWPARAM(Code, Pos), 0);
  }
  // X travels as a 16-bit word, so a negative X arrives in two's complement, as when a drag leaves
  // the strip on the left. wParam is 0: no button or key flags are passed.
  void mouse(UINT Message, int X, int Y = 30) { Strip->SendMessage(Message, 0, MAKELPARAM(X, Y)); }
  // The last Message posted to the panel, with its lParam; none when none.
  std::optional<LPARAM> posted(UINT Message) {
    std::optional<LPARAM> Last;
    MSG Msg;
    // Takes out all messages of this one kind and leaves the others queued. A second call finds
    // only what was posted since, so one case does not see the answer of the case before.
    while (PeekMessage(&Msg, Panel.GetSafeHwnd(), Message, Message, PM_REMOVE))
      Last = Msg.lParam;
    return Last;
  }
  void step(int Ms) {
    tavisk::kernel::stepMonotonicClock(int64_t(Ms) * 1'000'000);
    pumpStrip();
  }
  tavisk::ui::Image shot() {
    pumpStrip();
    std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Panel.GetSafeHwnd());
    // An ASSERT cannot be used in a function that returns a value; a failed rendering is recorded
    // here and an empty image goes to the comparison.
    EXPECT_TRUE(Shot);
    return Shot ? *Shot : tavisk::ui::Image{};
  }

  HMODULE Resources = nullptr;
  FilmrollViewer Viewer;
  std::shared_ptr<FakeIndexStore> Store = std::make_shared<FakeIndexStore>();
  StripPanel Panel;
  std::unique_ptr<CFilmrollWnd> Strip;
};

TEST_F(FilmrollWndTest, ScrollCodesStepTheBoxAndStopAtTheirLimits) {
  make(200); // 100 s
  setTape();
  struct Case {
    DWORD From;
    UINT Code;
    DWORD To;
  } Cases[] = {
      {32439, SB_PAGERIGHT, 32766}, {32440, SB_PAGERIGHT, 32440}, {32500, SB_PAGERIGHT, 32500},
      {328, SB_PAGELEFT, 1},        {327, SB_PAGELEFT, 327},      {32734, SB_LINERIGHT, 32766},
      {32735, SB_LINERIGHT, 32735}, {33, SB_LINELEFT, 1},         {32, SB_LINELEFT, 32},
  };
  for (const Case &C : Cases) {
    Strip->model().setScrollPos(C.From);
    // Following is switched on for each case, so that its state afterwards shows whether this very
    // step stopped it.
    Strip->StartFollow();
    scroll(C.Code);
    EXPECT_EQ(Strip->model().scrollPos(), C.To) << C.From << " code " << C.Code;
    EXPECT_EQ(Strip->following(), C.To == C.From) << "a change stops following";
    // The position is recomputed from the box and truncated: 32766 gives 99996 ms of the 100 s,
    // and 1 gives 3 ms.
    EXPECT_EQ(Strip->GetPosition(), DWORD(100000.0 * (C.To / 32767.0))) << C.From;
    EXPECT_EQ(Strip->controlPos(), int(C.To));
  }
}

TEST_F(FilmrollWndTest, AThumbDragBeyondTheOutMarkSnapsBackToIt) {
  make(200);
  setTape();
  Strip->SetInOutTime(10000, 60000);
  // 32000 of 32767 is about 97.7 s, far beyond the out mark at 60 s. The box itself must go back
  // too, to 19660.
  scroll(SB_THUMBTRACK, 32000);
  EXPECT_EQ(Strip->GetPosition(), 60000u);
  EXPECT_EQ(Strip->model().scrollPos(), Strip->model().scrollOfTime(60000));
  EXPECT_EQ(posted(filmrollMessages().ScrollTrack), LPARAM(60000));
  EXPECT_FALSE(Strip->cursorLine()) << "the first track event hides the centre line";
  EXPECT_EQ(Strip->SetPosition(5000), FALSE) << "the drag holds the position";
  // 100 is about 305 ms, before the in mark at 10 s.
  scroll(SB_THUMBTRACK, 100);
  EXPECT_EQ(Strip->GetPosition(), 10000u) << "and before the in mark to the in mark";
  scroll(SB_ENDSCROLL);
  EXPECT_EQ(posted(filmrollMessages().ScrollEnd), LPARAM(10000));
}

// The drag has its own scale, 32767 ms for the strip's width, although setTape() has set a span of
// 30000 ms.
TEST_F(FilmrollWndTest, DraggingAWholeWidthToTheRightMoves32767MsEarlier) {
  make(200);
  setTape();
  Strip->SetPosition(50000);
  mouse(WM_LBUTTONDOWN, 0);
  // This move stays at the press point, so the whole distance comes from the next one.
  mouse(WM_MOUSEMOVE, 0);
  mouse(WM_MOUSEMOVE, kStripWidth);
  EXPECT_EQ(Strip->GetPosition(), DWORD(50000 - 32767));
  EXPECT_EQ(Strip->mouseState(), 2);
  mouse(WM_LBUTTONUP, kStripWidth);
  EXPECT_EQ(posted(filmrollMessages().Drag), LPARAM(50000 - 32767));
  // Beyond the start it stops at 0, beyond the length at the length.
  mouse(WM_LBUTTONDOWN, 0);
  mouse(WM_MOUSEMOVE, 0);
  mouse(WM_MOUSEMOVE, kStripWidth);
  EXPECT_EQ(Strip->GetPosition(), 0u);
  // Five widths left of the press is 163835 ms later, well past the end of the 100 s capsule.
  mouse(WM_MOUSEMOVE, -5 * kStripWidth);
  EXPECT_EQ(Strip->GetPosition(), 100000u);
  mouse(WM_LBUTTONUP, 0);
}

TEST_F(FilmrollWndTest, AClickPostsTheRecordUnderTheCursor) {
  make(200);
  setTape();
  Strip->SetPosition(20000);
  Strip->SetInOutTime(0, 40000);
  struct Case {
    DWORD Position;
    int X;
    LPARAM Record;
  } Cases[] = {
      {20000, kStripWidth / 2, 40},           // the centre: the position itself
      {20000, kStripWidth / 2 + 20, 42},      // 20 pixels of 30 s over 600: 1 s later
      {1000, 0, -1},                          // before 0
      {39000, kStripWidth, -1},               // beyond the out mark
  };
  for (const Case &C : Cases) {
    Strip->SetPosition(C.Position);
    // Press and release at the same X with no move between them make a click. The record is the
    // time under the cursor divided by 500 ms: 20 s + 1 s gives 42.
    mouse(WM_LBUTTONDOWN, C.X);
    mouse(WM_LBUTTONUP, C.X);
    EXPECT_EQ(posted(filmrollMessages().SingleClick), C.Record) << C.Position << " at " << C.X;
  }
}

TEST_F(FilmrollWndTest, ADoubleClickLandsWhereTheCursorIs) {
  make(200);
  setTape();
  struct Case {
    DWORD Position;
    int X;
    bool ListWhileRecording;
    DWORD Time;
  } Cases[] = {
      {40000, 450, false, 47500},        // 40 s + 30 s x 0.75 - 15 s
      {40000, 0, false, 25000},
      {5000, 0, false, 0},               // before the start
      {95000, 600, false, 100000},       // beyond the end: the length
      {95000, 600, true, 97000},         // a list this viewer records: 3 s before the end
      {90000, 330, true, 91500},
  };
  for (const Case &C : Cases) {
    // Both flags are written for each case, false included, so that none inherits the recording
    // state of the case before. The limit of 3 s before the end leaves 91500 alone and cuts 110000
    // to 97000.
    Viewer.m_bListPlay = Viewer.m_bRecRequested = C.ListWhileRecording;
    Strip->SetPosition(C.Position);
    mouse(WM_LBUTTONDBLCLK, C.X);
    EXPECT_EQ(posted(filmrollMessages().DoubleClick), LPARAM(C.Time)) << C.Position << " at " << C.X;
    EXPECT_EQ(Strip->doubleClickBytes(), int64_t(C.Time) * 1000);
  }
}

TEST_F(FilmrollWndTest, FollowingTracksThePlaybackOnItsTimer) {
  make(200);
  setTape();
  Strip->StartFollow();
  Viewer.m_dPlaySeconds = 12.5;
  step(100);
  EXPECT_EQ(Strip->GetPosition(), 12500u);
  EXPECT_EQ(Strip->model().scrollPos(), Strip->model().scrollOfTime(12500));
  EXPECT_TRUE(Strip->timerRunning(TimerFollowScroll));
  step(100);
  EXPECT_EQ(Strip->controlPos(), int(Strip->model().scrollPos()));
  // A press in the strip holds the position against the playback.
  mouse(WM_LBUTTONDOWN, 300);
  Viewer.m_dPlaySeconds = 30;
  step(100);
  EXPECT_EQ(Strip->GetPosition(), 12500u);
  mouse(WM_LBUTTONUP, 300);
}

TEST_F(FilmrollWndTest, TheLoadersRunOnTheStripsTimers) {
  // SetTape loads the first 100 records itself. The other 350 come a hundred a tick, so the fourth
  // tick brings the last 50 and stops the timer.
  make(450);
  setTape();
  EXPECT_EQ(Strip->model().recordCount(), 100u);
  for (int Tick = 0; Tick < 4; ++Tick)
    step(1000);
  EXPECT_EQ(Strip->model().recordCount(), 450u);
  EXPECT_FALSE(Strip->timerRunning(TimerCompleteIndex));
  EXPECT_EQ(Viewer.m_nIndexCount, 450);
}

TEST_F(FilmrollWndTest, AFrozenStripPaintsNothingUntilTheFreezeEnds) {
  make(200);
  setTape();
  const tavisk::ui::Image Before = shot();
  Strip->FreezePaint(2000);
  Strip->SetPosition(60000);
  Strip->Invalidate(FALSE);
  // The tolerance is 0: although the position has moved and a repaint was asked for, not one pixel
  // may change during the freeze.
  EXPECT_EQ(tavisk::testing::ui::compareImages(shot(), Before, 0).Differing, 0);
  step(2000);
  EXPECT_FALSE(Strip->frozen());
  Strip->Invalidate(FALSE);
  EXPECT_GT(tavisk::testing::ui::compareImages(shot(), Before, 0).Differing, 0);
}

TEST_F(FilmrollWndTest, TheStripDrawsFramesThumbnailsMarksAndTheCentreLine) {
  make(60, 3500);
  setTape();
  // At 3.5 s a record, 70000 ms is record 20, the one highlighted below. The 30 s span shows 55 s
  // to 85 s, records 15 to 24, which the wait for thumbnails covers; the marks at 60 s and 80 s
  // fall inside it as well.
  Strip->SetPositionAndScroll(70000);
  Strip->SetInOutTime(60000, 80000);
  Strip->SetHighlight(20);
  // The first paint tells the loader which record is visible first.
  shot();
  ASSERT_TRUE(thumbnailsHeld(Strip->loader(), 15, 25));
  Strip->Invalidate(FALSE);
  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(shot(), TVDECK_FILMROLL_GOLDEN_DIR "/strip_normal.png", {0, 0}));
}

TEST_F(FilmrollWndTest, WithoutTheCapsuleDeckTheStripIsDisabled) {
  // Set before make(), so the strip is created without the deck. No tape is set, and there are no
  // thumbnails to wait for.
  Viewer.m_bPlaybackDeck = false;
  make(20);
  Strip->EnableStrip(FALSE);
  Strip->Invalidate(FALSE);
  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(shot(), TVDECK_FILMROLL_GOLDEN_DIR "/strip_disabled.png", {0, 0}));
}

} // namespace
} // namespace tvdeck::filmroll::test
