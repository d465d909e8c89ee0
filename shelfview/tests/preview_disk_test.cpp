// The preview window, the memo pop-up and the disk information pane
// against the real database: each kind of capsule, the slide show on the
// test clock, the buttons and the slider, the memo hover; the pane's modes,
// figures, refresh and busy skip; and their renders.
#include "view_machine.h"

#include "shelfview/app/disk_info_pane.h"
#include "shelfview/app/explorer_flags.h"
#include "shelfview/app/preview_wnd.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/res/resource_ids.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/kernel/testing.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace shelfview::test {
namespace {

namespace kt = tavisk::kernel;

class PreviewTest : public ViewMachine {
protected:
  void SetUp() override {
    ViewMachine::SetUp();
    kt::setMonotonicClockRate(0);
  }
  void TearDown() override {
    kt::clearTestMonotonicClock();
    ViewMachine::TearDown();
  }
  std::unique_ptr<CPreviewWnd> makePreview() {
    auto Preview = std::make_unique<CPreviewWnd>(Host);
    EXPECT_TRUE(Preview->Create(Parent.get(), CRect(0, 0, 180, 290), 101));
    return Preview;
  }
  // Timer messages do not pile up: time moves in steps of at most 100 ms.
  static void elapse(int Ms) {
    for (; Ms > 0; Ms -= 100) {
      kt::stepMonotonicClock(int64_t(std::min(Ms, 100)) * 1'000'000);
      pump();
    }
  }
  static void click(CPreviewWnd &Preview, UINT Button) {
    Preview.SendMessage(WM_COMMAND, MAKEWPARAM(Button, BN_CLICKED), 0);
  }
  // A screen point in the preview's client area.
  static POINT onScreen(CPreviewWnd &Preview, int X, int Y) {
    CPoint P(X, Y);
    Preview.ClientToScreen(&P);
    return P;
  }
  static constexpr UINT StopButton = 40000, PlayButton = 40001, PauseButton = 40002;
};

TEST_F(PreviewTest, TwelveScenesPlayEvery500MsFromTheBestSceneAndBack) {
  const DWORD Tape = pictureTape("Twelve", 12, 2);
  Api->RebuildIndex();
  auto Preview = makePreview();
  Preview->SetCapsule(int(Tape), 0);
  EXPECT_EQ(Preview->kind(), 0);
  EXPECT_EQ(Preview->slider().GetRangeMax(), 11);
  EXPECT_TRUE(Preview->slider().IsWindowEnabled());
  EXPECT_EQ(Preview->playState(), PlayStopped);
  EXPECT_EQ(Preview->pictureScene(), -1); // the best scene before playing

  click(*Preview, PlayButton);
  EXPECT_EQ(Preview->playState(), PlayPlaying);
  std::vector<int> Shown;
  elapse(499);
  EXPECT_EQ(Preview->position(), 0);
  elapse(1);
  Shown.push_back(Preview->pictureScene());
  for (int Tick = 0; Tick < 10; ++Tick) {
    elapse(500);
    Shown.push_back(Preview->pictureScene());
  }
  EXPECT_EQ(Shown, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(Preview->slider().GetPos(), 11);
  elapse(500);
  EXPECT_EQ(Preview->playState(), PlayStopped);
  EXPECT_FALSE(Preview->slideShowRuns());
  EXPECT_EQ(Preview->position(), 0);
  EXPECT_EQ(Preview->slider().GetPos(), 0);
  EXPECT_EQ(Preview->pictureScene(), -1);
  elapse(2000);
  EXPECT_EQ(Preview->position(), 0);
}

TEST_F(PreviewTest, PauseStopAndTheSliderDriveTheScenes) {
  const DWORD Tape = pictureTape("Eight", 8, 1);
  Api->RebuildIndex();
  auto Preview = makePreview();
  Preview->SetCapsule(int(Tape), 0);
  // Pause while stopped: the paused look without a show; the next Pause
  // starts it.
  click(*Preview, PauseButton);
  EXPECT_EQ(Preview->playState(), PlayPaused);
  EXPECT_FALSE(Preview->slideShowRuns());
  click(*Preview, PauseButton);
  EXPECT_EQ(Preview->playState(), PlayPlaying);
  elapse(1000);
  EXPECT_EQ(Preview->position(), 2);
  click(*Preview, PauseButton);
  elapse(1000);
  EXPECT_EQ(Preview->position(), 2);
  click(*Preview, StopButton);
  EXPECT_EQ(Preview->playState(), PlayStopped);
  EXPECT_EQ(Preview->position(), 0);
  EXPECT_EQ(Preview->pictureScene(), -1);
  // The user drags the slider to scene 5.
  Preview->slider().SetPos(5);
  Preview->SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 5), LPARAM(Preview->slider().GetSafeHwnd()));
  EXPECT_EQ(Preview->position(), 5);
  EXPECT_EQ(Preview->pictureScene(), 5);
  // Another capsule stops the show and starts from its best scene.
  click(*Preview, PlayButton);
  Preview->SetCapsule(int(Tape), 0);
  EXPECT_FALSE(Preview->slideShowRuns());
  EXPECT_EQ(Preview->position(), 0);
}

TEST_F(PreviewTest, EachKindShowsItsPictureAndRows) {
  recordOn(2030, 5, 6, 12);
  const DWORD Plain = pictureTape("Plain", 3, 0);
  ASSERT_EQ(KavoSetTapeMemo(client(), Plain, "A memo"), 0u);
  const DWORD Locked = pictureTape("Locked", 3, 1);
  ASSERT_EQ(KavoSetTapeMemo(client(), Locked, "Hidden memo"), 0u);
  ASSERT_EQ(KavoSetTapePassword(client(), Locked, "secret"), 0u);
  const DWORD Waiting = makeTape("Waiting");
  makeReservation(Waiting, localTime(2030, 5, 9, 20), localTime(2030, 5, 9, 21));
  const DWORD Empty = makeTape("No scenes");
  Api->RebuildIndex();
  auto Preview = makePreview();
  EXPECT_EQ(Preview->pictureResource(), ids::NonePicture);

  Preview->SetCapsule(int(Plain), 0);
  EXPECT_EQ(Preview->pictureResource(), 0u);
  EXPECT_EQ(Preview->value(0), "Plain");
  EXPECT_EQ(Preview->value(1), Api->GetRecordDateListText(Plain));
  EXPECT_EQ(Preview->value(6), Api->IsModelQuality(Plain) ? "A memo" : resText(ids::NotUserGradeMemo) + "A memo");

  // A password: the locked picture, but the rows (without the memo). The
  // database does not open the capsule to count its scenes, so the slider
  // stays off.
  Preview->SetCapsule(int(Locked), 0);
  EXPECT_EQ(Preview->pictureResource(), ids::LockedPicture);
  EXPECT_EQ(Preview->value(0), "Locked");
  EXPECT_EQ(Preview->value(6).find("Hidden"), std::string::npos);
  EXPECT_FALSE(Preview->slider().IsWindowEnabled());

  // Waiting for its recording, or without scenes: locked, no slider.
  for (const DWORD Tape : {Waiting, Empty}) {
    Preview->SetCapsule(int(Tape), 0);
    EXPECT_EQ(Preview->kind(), -1) << Tape;
    EXPECT_EQ(Preview->pictureResource(), ids::LockedPicture) << Tape;
    EXPECT_FALSE(Preview->slider().IsWindowEnabled()) << Tape;
    EXPECT_EQ(Preview->playState(), PlayUnavailable) << Tape;
    EXPECT_EQ(Preview->position(), -1) << Tape;
  }
  click(*Preview, PlayButton);
  EXPECT_EQ(Preview->playState(), PlayUnavailable);

  // Several capsules, none, and one the index does not hold.
  Preview->SetCapsule(int(Plain), -2);
  EXPECT_EQ(Preview->pictureResource(), ids::SeveralPicture);
  EXPECT_EQ(Preview->value(0), "");
  Preview->SetCapsule(-1, -3);
  EXPECT_EQ(Preview->pictureResource(), ids::NonePicture);
  Preview->SetCapsule(9999, 0);
  EXPECT_EQ(Preview->kind(), -3);
  EXPECT_EQ(Preview->capsule(), -3);
  EXPECT_EQ(Preview->pictureResource(), ids::NonePicture);

  // While several capsules are transferred the preview stays.
  Host.PreviewAllowed = [] { return false; };
  Preview->SetCapsule(int(Plain), 0);
  EXPECT_EQ(Preview->capsule(), -3);
}

TEST_F(PreviewTest, ANameWiderThanItsRowGetsATip) {
  const DWORD Short = pictureTape("Short", 1, 0);
  const DWORD Long = pictureTape("A very long name of a recording that does not fit", 1, 0);
  Api->RebuildIndex();
  auto Preview = makePreview();
  TOOLINFO Info{};
  Info.cbSize = sizeof Info;
  Preview->SetCapsule(int(Long), 0);
  ASSERT_TRUE(Preview->toolTips().GetToolInfo(Info, Preview.get(), 41000));
  CString Tip;
  Preview->toolTips().GetText(Tip, Preview.get(), 41000);
  EXPECT_STREQ(Tip.GetString(), "A very long name of a recording that does not fit");
  Preview->SetCapsule(int(Short), 0);
  EXPECT_FALSE(Preview->toolTips().GetToolInfo(Info, Preview.get(), 41000));
}

TEST_F(PreviewTest, TheMemoOpensOnAStillCursorAndHidesAfterSixTicksOutside) {
  const DWORD Tape = pictureTape("Memo", 1, 0);
  ASSERT_EQ(KavoSetTapeMemo(client(), Tape, "Recorded for the weekend, with the interview at the end."), 0u);
  Api->RebuildIndex();
  auto Preview = makePreview();
  Preview->ShowWindow(SW_SHOW);
  Preview->SetCapsule(int(Tape), 0);
  const RECT Memo = Preview->valueRect(6);
  const POINT Inside = onScreen(*Preview, Memo.left + 10, Memo.top + 5);
  CMemoPopupWnd &Popup = Preview->memoPopup();

  // A cursor that moved 11 pixels during the wait opens nothing.
  ASSERT_FALSE(Popup.IsWindowVisible());
  ::SetCursorPos(Inside.x, Inside.y);
  Preview->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(Memo.left + 10, Memo.top + 5));
  ::SetCursorPos(Inside.x + 11, Inside.y);
  elapse(100);
  EXPECT_FALSE(Popup.IsWindowVisible());

  ::SetCursorPos(Inside.x, Inside.y);
  Preview->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(Memo.left + 10, Memo.top + 5));
  ::SetCursorPos(Inside.x + 10, Inside.y + 10);
  elapse(100);
  ASSERT_TRUE(Popup.IsWindowVisible());
  EXPECT_EQ(Popup.text(), Preview->value(6));
  EXPECT_TRUE(Popup.field().GetStyle() & ES_READONLY);
  CRect Place;
  Popup.GetWindowRect(&Place);
  const POINT Corner = onScreen(*Preview, Memo.left, Memo.top);
  EXPECT_EQ(Place.left, Corner.x - 2);
  EXPECT_EQ(Place.top, Corner.y - 2);
  EXPECT_EQ(Place.Width(), 320);

  // Out for five ticks, back in: it stays; out for six: it hides.
  ::SetCursorPos(Place.right + 50, Place.bottom + 50);
  elapse(500);
  EXPECT_TRUE(Popup.IsWindowVisible());
  ::SetCursorPos(Place.left + 5, Place.top + 5);
  elapse(100);
  ::SetCursorPos(Place.right + 50, Place.bottom + 50);
  elapse(500);
  EXPECT_TRUE(Popup.IsWindowVisible());
  elapse(100);
  EXPECT_FALSE(Popup.IsWindowVisible());
  elapse(1000);
  EXPECT_FALSE(Popup.IsWindowVisible());
}

TEST_F(PreviewTest, EachStateRendersAsItsGolden) {
  recordOn(2030, 5, 6, 21);
  const DWORD Plain = pictureTape("Evening news", 6, 2);
  ASSERT_EQ(KavoSetTapeMemo(client(), Plain, "The interview with the mayor starts after the weather."), 0u);
  const DWORD Locked = pictureTape("Private", 2, 3);
  ASSERT_EQ(KavoSetTapePassword(client(), Locked, "secret"), 0u);
  Api->RebuildIndex();
  auto Preview = makePreview();
  Preview->ShowWindow(SW_SHOW);
  const struct {
    int Tape, Kind;
    const char *Golden;
  } States[] = {{int(Plain), 0, "preview_capsule.png"},
                {int(Locked), 0, "preview_locked.png"},
                {int(Plain), -2, "preview_several.png"},
                {-1, -3, "preview_none.png"}};
  for (const auto &S : States) {
    Preview->SetCapsule(S.Tape, S.Kind);
    EXPECT_TRUE(matchesGolden(Preview->GetSafeHwnd(), S.Golden)) << S.Golden;
  }
  Preview->SetCapsule(int(Plain), 0);
  click(*Preview, PlayButton);
  elapse(1500);
  EXPECT_TRUE(matchesGolden(Preview->GetSafeHwnd(), "preview_playing.png"));
}

TEST_F(PreviewTest, TheMemoPopupRendersAsItsGolden) {
  CMemoPopupWnd Popup;
  ASSERT_TRUE(Popup.CreatePopup(Parent.get(), Host.frameFont()));
  Popup.ShowMemo("Recorded for the weekend.\r\nThe interview with the mayor starts after the weather; "
                 "the second part follows the late news.");
  Popup.ShowWindow(SW_SHOW);
  EXPECT_TRUE(matchesGolden(Popup.GetSafeHwnd(), "memo_popup.png"));
}

// ---- The disk information pane ------------------------------------------

constexpr uint64_t PaneGiB = 1024ull * 1024 * 1024;

// The media figures a test chooses, for the whole library and for any
// cabinet; the rest of the database is real.
class FixedMediaDb : public CountingDb {
public:
  int64_t Total = 0, Free = 0;
  DWORD Milliseconds = 0;
  int calls = 0;
  DWORD GetTotalMediaInfo4(HWND, DWORD, MediaInfo *Info, DWORD *Time) override {
    ++calls;
    Info->TotalBytes = Total;
    Info->FreeBytes = Free;
    *Time = Milliseconds;
    return 0;
  }
  DWORD GetTotalMediaInfo3(HWND W, DWORD Quality, MediaInfo *Info, DWORD *Time, DWORD) override {
    return GetTotalMediaInfo4(W, Quality, Info, Time);
  }
};

class PaneApp : public CWinApp {
public:
  PaneApp() : CWinApp("Library Explorer") {}
};

class DiskPaneTest : public ViewMachine {
protected:
  void SetUp() override {
    ViewMachine::SetUp();
    if (HasFatalFailure())
      return;
    App.SetRegistryKey("Tavisk");
    kt::setMonotonicClockRate(0);
    explorerFlags().Busy = false;
  }
  void TearDown() override {
    explorerFlags().Busy = false;
    kt::clearTestMonotonicClock();
    ViewMachine::TearDown();
  }
  // The library layer over the chosen figures.
  void useFixedFigures() {
    Api.reset();
    Api = std::make_unique<CTapeApi>(Fixed);
    ASSERT_TRUE(Api->InitializeClient(explorer()));
    Api->RebuildIndex();
    Host.Api = Api.get();
  }
  std::unique_ptr<CDiskInfoPane> makePane() {
    auto Pane = std::make_unique<CDiskInfoPane>(Host);
    EXPECT_TRUE(Pane->Create(Parent.get(), CRect(0, 0, 180, 200), 102));
    pump();
    return Pane;
  }
  int storedMode() { return int(App.GetProfileInt("Settings", "DiskInformationMode", -7)); }
  static void elapse(int Ms) {
    for (; Ms > 0; Ms -= 1000) {
      kt::stepMonotonicClock(int64_t(std::min(Ms, 1000)) * 1'000'000);
      pump();
    }
  }
  PaneApp App;
  FixedMediaDb Fixed;
};

TEST_F(DiskPaneTest, TheFiguresAreTheDatabasesMediaTotals) {
  pictureTape("Some", 2, 0);
  Api->RebuildIndex();
  // The library's drive is the host's, which other programs write to: the
  // figures are compared once the drive held still while the pane read it.
  struct Figures {
    uint64_t Total = 0, Used = 0, Time = 0;
    bool operator==(const Figures &) const = default;
  };
  auto readFigures = [&] {
    Figures F;
    EXPECT_TRUE(Api->GetCabinetSpace(F.Total, 0, -1));
    EXPECT_TRUE(Api->GetCabinetSpace(F.Used, 0, -2));
    EXPECT_TRUE(Api->GetCabinetSpace(F.Time, 0, Api->m_anQuality[0]));
    return F;
  };
  std::unique_ptr<CDiskInfoPane> Pane;
  Figures Read;
  for (int Attempt = 0; Attempt < 20; ++Attempt) {
    const Figures Before = readFigures();
    Pane = makePane();
    Read = readFigures();
    if (Read == Before)
      break;
  }
  EXPECT_EQ(Pane->GetMode(), 1000);
  EXPECT_EQ(Pane->cabinet(), 0u);
  EXPECT_EQ(Pane->title(), resText(ids::DiskTitleLibrary));
  const uint64_t Total = Read.Total, Used = Read.Used, Time = Read.Time;
  ASSERT_GT(Total, 0u);
  EXPECT_EQ(Pane->usedShare(), usedShareOf(Total, Used));
  const HoursMinutes T = hoursMinutesOf(Time);
  EXPECT_EQ(Pane->rowValue(0), resFormat(ids::DiskTimeLeft, {T.Hours, T.Minutes}));
  char Caption[1024] = "";
  QualtabGetCaptionFromTQ(Caption, Api->m_anQuality[0]);
  EXPECT_EQ(Pane->rowLabel(0), Caption);

  // The default cabinet, then the chosen one with its name.
  Pane->SetMode(1001);
  pump();
  EXPECT_EQ(Pane->cabinet(), Api->GetDefaultCabinet());
  EXPECT_EQ(Pane->title(), resText(ids::DiskTitleDefault));
  EXPECT_EQ(storedMode(), 1001);
  const DWORD Other = makeCabinet("Films");
  Api->RebuildIndex();
  Pane->SetCabinet(Other); // not in mode 1002: nothing
  pump();
  EXPECT_EQ(Pane->cabinet(), Api->GetDefaultCabinet());
  Pane->SetMode(1002);
  Pane->SetCabinet(Other);
  pump();
  EXPECT_EQ(Pane->cabinet(), Other);
  EXPECT_EQ(Pane->title(), resText(ids::DiskTitleCabinet) + Api->GetCabinetDbName(Other));
  EXPECT_EQ(storedMode(), 1002);
  // A cabinet whose figures cannot be read (no longer local): the default
  // cabinet instead.
  Pane->SetCabinet(4711);
  pump();
  EXPECT_EQ(Pane->cabinet(), Api->GetDefaultCabinet());
  EXPECT_EQ(Pane->usedShare(), usedShareOf(Total, Used));
}

TEST_F(DiskPaneTest, AnUnknownStoredModeIsWrittenBackAsTheDefaultCabinets) {
  App.WriteProfileInt("Settings", "DiskInformationMode", 1005);
  auto Pane = makePane();
  EXPECT_EQ(Pane->GetMode(), 1001);
  EXPECT_EQ(storedMode(), 1001);
  EXPECT_EQ(Pane->title(), resText(ids::DiskTitleDefault));
  // The figures are the default cabinet's, as the title says (they were
  // the whole library's).
  EXPECT_EQ(Pane->cabinet(), Api->GetDefaultCabinet());
  // From the chosen cabinet an unknown mode keeps that cabinet.
  const DWORD Other = makeCabinet("Films");
  Api->RebuildIndex();
  Pane->SetMode(1002);
  Pane->SetCabinet(Other);
  Pane->SetMode(77);
  pump();
  EXPECT_EQ(Pane->GetMode(), 1001);
  EXPECT_EQ(Pane->cabinet(), Other);
}

TEST_F(DiskPaneTest, SharesTimesAndTheTenSecondRefreshThatSkipsWhileBusy) {
  useFixedFigures();
  Fixed.Total = int64_t(100 * PaneGiB);
  Fixed.Free = int64_t(25 * PaneGiB);
  Fixed.Milliseconds = (5 * 3600 + 59 * 60 + 59) * 1000 + 999;
  auto Pane = makePane();
  EXPECT_EQ(Pane->usedShare(), 7500);
  EXPECT_EQ(Pane->rowValue(0), resFormat(ids::DiskTimeLeft, {5, 59}));
  const int Refreshes = Pane->refreshes();

  Fixed.Total = 0;
  Fixed.Free = 0;
  elapse(9999);
  EXPECT_EQ(Pane->refreshes(), Refreshes);
  elapse(1);
  EXPECT_EQ(Pane->refreshes(), Refreshes + 1);
  EXPECT_EQ(Pane->usedShare(), 10000); // no space at all: a full pie

  // While a long operation runs the figures stay.
  explorerFlags().Busy = true;
  Fixed.Total = int64_t(100 * PaneGiB);
  Fixed.Free = int64_t(50 * PaneGiB);
  elapse(10000);
  EXPECT_EQ(Pane->refreshes(), Refreshes + 1);
  EXPECT_EQ(Pane->usedShare(), 10000);
  explorerFlags().Busy = false;
  elapse(10000);
  EXPECT_EQ(Pane->usedShare(), 5000);
}

TEST_F(DiskPaneTest, EachModeRendersAsItsGoldenWithThePie) {
  useFixedFigures();
  Fixed.Total = int64_t(100 * PaneGiB);
  Fixed.Free = int64_t(25 * PaneGiB);
  Fixed.Milliseconds = (12 * 3600 + 34 * 60) * 1000;
  auto Pane = makePane();
  Pane->ShowWindow(SW_SHOW);
  EXPECT_TRUE(matchesGolden(Pane->GetSafeHwnd(), "disk_pane_library.png"));
  Fixed.Free = int64_t(80 * PaneGiB);
  Pane->SetMode(1001);
  pump();
  EXPECT_TRUE(matchesGolden(Pane->GetSafeHwnd(), "disk_pane_default.png"));
  Fixed.Free = 0;
  Pane->SetMode(1002);
  pump();
  EXPECT_TRUE(matchesGolden(Pane->GetSafeHwnd(), "disk_pane_cabinet.png"));
}

} // namespace
} // namespace shelfview::test
