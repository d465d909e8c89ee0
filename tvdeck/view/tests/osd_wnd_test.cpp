// The on-screen display as a window: each notice drawn over a key-coloured
// owner (goldens), the volume row's bars counted in the render, the empty
// channel notice, and the notice timer on the stopped test clock.
#include "tvdeck/view/osd_wnd.h"
#include "osd_test_mixer.h"

#include "platform/mfc/dc.h"

#include "platform/kernel/testing.h"
#include "platform/kernel/testing/temp_root.h"
#include "platform/user/render.h"
#include "tools/testing/ui/image_compare.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Called for its effect while the program's statics are initialised, before a test runs; nothing
// reads the variable.
[[maybe_unused]] const std::string &OsdTestRoot = tavisk::kernel::test::programTempRoot("tvdeck-osd");

namespace osd = tvdeck::osd;
using tvdeck::COsdWnd;
using tvdeck::OsdFacts;

// Pixels are compared with this for equality, so an edge blended with the background does not
// count as green.
constexpr uint32_t OsdGreen = 0x00FF00;

// Takes the place of the string table. An Id that is not listed gives an empty string and no
// failure, so a new notice needs its text added here to be seen.
std::string osdText(unsigned Id) {
  static const std::map<unsigned, std::string> Texts = {
      {63000, "VOLUME"},         {63001, "MUTE"},       {63002, "TV"},          {63003, "PLAYBACK"},
      {63004, "MAIN"},           {63005, "SUB"},        {63006, "MAIN/SUB"},    {62086, "No tape"},
      {63512, "Recording starts"}, {63515, "Recording stops"}, {63524, "TV is shown again afterwards"}};
  const auto Found = Texts.find(Id);
  return Found == Texts.end() ? std::string() : Found->second;
}

// The picture's stand-in: a window painted in the colour key.
class OsdTestOwner : public CWnd {
public:
  // SetUp copies this into Facts.Key, so the display and the picture under it agree on the key
  // colour.
  COLORREF Key = RGB(16, 0, 16);

protected:
  afx_msg void OnPaint() {
    CPaintDC Dc(this);
    CRect Client;
    GetClientRect(&Client);
    Dc.FillSolidRect(&Client, Key);
  }
  // Reports the background as erased, since OnPaint fills the whole client area itself.
  afx_msg BOOL OnEraseBkgnd(CDC *) { return TRUE; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(OsdTestOwner, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void pumpOsd() {
  MSG Msg;
  // Runs until the queue is empty and does not wait, so a timer is delivered here only if it is
  // already due.
  while (PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&Msg);
    DispatchMessage(&Msg);
  }
}

class OsdWndTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A rate of 0 stops the clock: time passes only where a test steps it, and a slow drawing
    // cannot let a notice run out.
    tavisk::kernel::setMonotonicClockRate(0);
    Facts.Key = Owner.Key;
  }
  void TearDown() override {
    // The display goes first because it was created on Owner's window. The messages left over are
    // drained before the clock is released.
    Osd.reset();
    if (Owner.GetSafeHwnd())
      Owner.DestroyWindow();
    pumpOsd();
    tavisk::kernel::clearTestMonotonicClock();
  }
  // The full-screen display over a 1024 x 768 picture, or the view's over
  // 640 x 480.
  void make(bool Max) {
    const int W = Max ? 1024 : 640, H = Max ? 768 : 480;
    ASSERT_TRUE(Owner.CreateEx(0, nullptr, "picture", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, W, H, nullptr, nullptr));
    Facts.FullScreen = Max;
    // The display works on the fixture's Facts, so the tests can change fields after make() and
    // the next request sees them. MixerVolRead writes its result back into the same object.
    Osd = std::make_unique<COsdWnd>(Facts, osdText, Max);
    ASSERT_TRUE(Osd->CreateOsd(&Owner, &Owner));
    // A negative height asks for the character height in pixels, without the font's internal
    // leading.
    ASSERT_TRUE(Font.CreateFont(Max ? -32 : -20, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "VL Gothic"));
    Osd->setFont(&Font);
    Osd->setMixer(Mixer.mixer());
    pumpOsd(); // the picture's first paint
  }
  tavisk::ui::Image shotOf(CWnd &Window) {
    // Paints still waiting in the queue must be handled first, or the render would show the notice
    // before this one.
    pumpOsd();
    std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Window.GetSafeHwnd());
    EXPECT_TRUE(Shot);
    return Shot ? *Shot : tavisk::ui::Image{};
  }
  // Runs of green of exactly Width pixels on one row of the display.
  static int greenRuns(const tavisk::ui::Image &Shot, int Row, int Width) {
    int Runs = 0, Run = 0;
    // X goes one past the last column so that a run touching the right edge is closed too; the
    // width test comes first and keeps at() inside the image. A run of 20 counts for Width 20 and
    // not for Width 10.
    for (int X = 0; X <= Shot.Width; ++X) {
      if (X < Shot.Width && Shot.at(X, Row) == OsdGreen) {
        ++Run;
        continue;
      }
      Runs += Run == Width ? 1 : 0;
      Run = 0;
    }
    return Runs;
  }
  static int greenPixels(const tavisk::ui::Image &Shot) {
    int Count = 0;
    for (uint32_t P : Shot.Pixels)
      Count += P == OsdGreen ? 1 : 0;
    return Count;
  }

  // Members are destroyed in reverse order, so Osd goes before the font and the mixer it was given
  // pointers to. Keep it last.
  OsdFacts Facts;
  OsdTestOwner Owner;
  tvdeck::test::OsdMixerStandIn Mixer;
  CFont Font;
  std::unique_ptr<COsdWnd> Osd;
};

TEST_F(OsdWndTest, EachNoticeOfTheFullScreenDisplayDrawsAsItsGolden) {
  make(true);
  Facts.Volume = 16380;
  Facts.TVAudioMode = 18;
  Facts.Caption = "Channel 4  Evening news";
  Facts.Digits = {1, 2, 3};
  Facts.DigitCount = 2;
  Mixer.Muted = 1;
  // The facts for all kinds are set beforehand, so each pass changes only the notice. The shot is
  // of the owner, which makes the notice's place in the picture part of the golden.
  for (int Kind = 1; Kind <= 8; ++Kind) {
    SCOPED_TRACE(Kind);
    Osd->PutOsdNoTimer(Kind);
    const std::string Golden = std::string(TVDECK_VIEW_GOLDEN_DIR) + "/osd_kind" + std::to_string(Kind) + ".png";
    EXPECT_TRUE(tavisk::testing::ui::matchesGolden(shotOf(Owner), Golden, {8, 40}));
  }
}

TEST_F(OsdWndTest, TheViewsVolumeRowDrawsAsItsGolden) {
  make(false);
  // 8190 is 5 * 1638, so the row has five full bars and fifteen squares.
  Facts.Volume = 8190;
  Osd->PutOsdNoTimer(osd::RequestVolume);
  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(shotOf(Owner), TVDECK_VIEW_GOLDEN_DIR "/osd_view_volume.png",
                                                 {8, 40}));
}

TEST_F(OsdWndTest, FullVolumeDrawsTwentyBarsAndVolumeBelowOneStepNone) {
  make(true);
  struct Case {
    int Volume, Bars;
  } Cases[] = {{32767, 20}, {1637, 0}, {16380, 10}};
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Volume);
    Facts.Volume = C.Volume;
    Osd->PutOsdNoTimer(osd::RequestVolume);
    const tavisk::ui::Image Shot = shotOf(*Osd);
    // Full bars are 20 wide and reach the top row; the rest are 10-pixel
    // squares across the middle.
    EXPECT_EQ(greenRuns(Shot, 0, 20), C.Bars);
    // Full bars cross this row as well, but as runs of 20, so only the squares match 10. At 16380
    // that is ten of each.
    EXPECT_EQ(greenRuns(Shot, Shot.Height / 2, 10), 20 - C.Bars);
  }
}

TEST_F(OsdWndTest, TheMuteTextShowsOnlyWhileTheMixerSaysMute) {
  make(true);
  // With the volume at 0 the bars are the same in both shots, so additional green can only come
  // from the mute text.
  Facts.Volume = 0;
  Osd->PutOsdNoTimer(osd::RequestVolume);
  const int Unmuted = greenPixels(shotOf(*Osd));
  Osd->Mute();
  EXPECT_EQ(Mixer.Muted, 1u);
  Osd->PutOsdNoTimer(osd::RequestVolume);
  EXPECT_GT(greenPixels(shotOf(*Osd)), Unmuted);
  Mixer.Volume = 20000;
  EXPECT_EQ(Osd->MixerVolRead(), 20000);
  EXPECT_EQ(Facts.Volume, 20000);
  // Without a mixer the display reports not muted and reads 0, but that 0 is not stored: Facts
  // keeps the 20000 read before.
  Osd->setMixer(nullptr);
  EXPECT_FALSE(Osd->IsMute());
  EXPECT_EQ(Osd->MixerVolRead(), 0);
  EXPECT_EQ(Facts.Volume, 20000);
}

TEST_F(OsdWndTest, AChannelCountOfZeroOrFourShowsAnEmptyNotice) {
  make(true);
  Facts.Digits = {4, 5, 6};
  // The count is refused in the text and not in the request: the notice still counts as shown,
  // with an empty line and nothing drawn.
  for (int Count : {0, 4}) {
    SCOPED_TRACE(Count);
    Facts.DigitCount = Count;
    Osd->PutOsd(osd::RequestChannel);
    EXPECT_EQ(Osd->shown(), osd::ShowsCaption);
    EXPECT_EQ(Osd->line1(), "");
    EXPECT_EQ(greenPixels(shotOf(Owner)), 0);
  }
  Facts.DigitCount = 3;
  Osd->PutOsd(osd::RequestChannel);
  EXPECT_EQ(Osd->line1(), "456");
  EXPECT_GT(greenPixels(shotOf(Owner)), 0);
}

TEST_F(OsdWndTest, ANoticeGoesThreeSecondsAfterTheLastOneAndTheTypedChannelAfterTheModelsTime) {
  make(true);
  const auto step = [](int Ms) {
    // Milliseconds become nanoseconds. The widening comes before the product, since 2900 * 1000000
    // does not fit a 32-bit int.
    tavisk::kernel::stepMonotonicClock(int64_t(Ms) * 1000000);
    pumpOsd();
  };
  Osd->PutOsd(osd::RequestDeck);
  step(2900);
  ASSERT_EQ(Osd->shown(), osd::ShowsDeck);
  Osd->PutOsd(osd::RequestAudio); // replaces it and starts the 3 s again
  // This is 5800 ms after the first notice, whose own time would have ended at 3000. The second
  // began at 2900 and ends at 5900, so the next 200 ms take it away.
  step(2900);
  EXPECT_EQ(Osd->shown(), osd::ShowsAudio);
  step(200);
  EXPECT_EQ(Osd->shown(), osd::ShowsNothing);
  EXPECT_FALSE(Osd->IsWindowVisible());

  // The typed channel uses this time in place of the 3 s: still there at 1400 ms, gone at 1600.
  Facts.ThreeDigitMs = 1500;
  Facts.DigitCount = 1;
  Osd->PutOsd(osd::RequestChannel);
  step(1400);
  EXPECT_EQ(Osd->shown(), osd::ShowsCaption);
  step(200);
  EXPECT_EQ(Osd->shown(), osd::ShowsNothing);
}

TEST_F(OsdWndTest, RecordNoticesOnAModelThatShowsTvWhileRecordingShowNothingAndStopTheTimer) {
  make(true);
  Facts.CanPreviewWhenRecording = true;
  Osd->PutOsd(osd::RequestDeck);
  Osd->PutOsd(osd::RequestRecStart);
  // Ten seconds is well past the 3 s a running timer would have needed.
  tavisk::kernel::stepMonotonicClock(int64_t(10000) * 1000000);
  pumpOsd();
  EXPECT_EQ(Osd->shown(), osd::ShowsDeck); // the deck notice stays: its timer was stopped
  // The flag is looked at on each request, so the same display takes the next record notice.
  Facts.CanPreviewWhenRecording = false;
  Osd->PutOsd(osd::RequestRecStop);
  EXPECT_EQ(Osd->line1(), "Recording stops");
  EXPECT_EQ(Osd->line2(), "TV is shown again afterwards");
}

TEST_F(OsdWndTest, TheViewsDisplayIgnoresCaptions) {
  make(false);
  Facts.Caption = "Channel 4";
  Osd->PutOsd(osd::RequestCaption);
  // The request is dropped although a caption text is set; the full-screen display draws the same
  // kind in its golden test.
  EXPECT_EQ(Osd->shown(), osd::ShowsNothing);
  EXPECT_FALSE(Osd->IsWindowVisible());
}

} // namespace
