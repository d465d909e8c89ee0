// The on-screen display's notices and layouts: which notice a request makes,
// the typed channel's line, and the volume row's marks and place.
#include "tvdeck/view/osd_layout.h"

#include <gtest/gtest.h>

namespace {

namespace osd = tvdeck::osd;

// Kinds 0 and 9 lie just outside the range 1 to 8 and must give ShowsNothing with no text. Kind 2
// has two rows because Playback changes its first line, 63002 for false and 63003 for true.
TEST(OsdNotices, EachRequestKindMakesItsNotice) {
  struct Case {
    int Kind;
    bool Playback;
    osd::Notice Want;
  } Cases[] = {
      {1, false, {osd::ShowsVolume, true, 0, 0}},
      {2, false, {osd::ShowsDeck, false, 63002, 0}},
      {2, true, {osd::ShowsDeck, false, 63003, 0}},
      {3, false, {osd::ShowsAudio, false, 0, 0}},
      {4, false, {osd::ShowsMessage, true, 62086, 0}},
      {5, false, {osd::ShowsCaption, true, 0, 0}},
      {6, false, {osd::ShowsCaption, true, 0, 0}},
      {7, false, {osd::ShowsMessage, true, 63512, 63524}},
      {8, true, {osd::ShowsMessage, true, 63515, 63524}},
      {0, false, {osd::ShowsNothing, true, 0, 0}},
      {9, false, {osd::ShowsNothing, true, 0, 0}},
  };
  for (const Case &C : Cases) {
    const osd::Notice Got = osd::noticeFor(C.Kind, C.Playback);
    EXPECT_EQ(Got.What, C.Want.What) << C.Kind;
    EXPECT_EQ(Got.Corner, C.Want.Corner) << C.Kind;
    EXPECT_EQ(Got.Line1, C.Want.Line1) << C.Kind;
    EXPECT_EQ(Got.Line2, C.Want.Line2) << C.Kind;
  }
  // A model that shows TV while recording needs no record notices.
  EXPECT_FALSE(osd::requestShows(7, true));
  EXPECT_FALSE(osd::requestShows(8, true));
  // The model flag holds back just the record kinds: 7 passes once it is false, and kind 1 passes
  // even while it is true. Kind 0 is refused with the flag off, so an unknown kind never counts as
  // shown.
  EXPECT_TRUE(osd::requestShows(7, false));
  EXPECT_TRUE(osd::requestShows(1, true));
  EXPECT_FALSE(osd::requestShows(0, false));
  // Kind 6 lasts as long as the time passed in, here 2500 ms, while kind 1 ignores that argument
  // and keeps its fixed 3000 ms.
  EXPECT_EQ(osd::noticeTimeoutMs(6, 2500), 2500);
  EXPECT_EQ(osd::noticeTimeoutMs(1, 2500), 3000);
}

// The same mode can name different texts: 18 gives 63545 when Other is true and 63004 when it is
// false. A mode that belongs to the opposite coding, such as 66 with Other or 1 without it, gives
// 0, which means no text.
TEST(OsdNotices, TheAudioTextFollowsTheRegionsCoding) {
  struct Case {
    bool Other;
    int Mode;
    unsigned Id;
  } Cases[] = {{true, 1, 63004},  {true, 2, 63005},  {true, 18, 63545}, {true, 34, 63546}, {true, 66, 0},
               {false, 18, 63004}, {false, 34, 63005}, {false, 66, 63006}, {false, 1, 0},     {false, 0, 0}};
  for (const Case &C : Cases)
    EXPECT_EQ(osd::audioTextId(C.Other, C.Mode), C.Id) << C.Other << " " << C.Mode;
}

TEST(OsdNotices, TheTypedChannelIsRightAlignedAndACountOutsideOneToThreeShowsNothing) {
  const std::array<int, 3> Digits{1, 2, 3};
  // The count decides how many digits are used, whatever the array holds. Places not typed yet
  // become leading spaces, so the text stays three characters wide.
  EXPECT_EQ(osd::channelText(Digits, 1), "  1");
  EXPECT_EQ(osd::channelText(Digits, 2), " 12");
  EXPECT_EQ(osd::channelText(Digits, 3), "123");
  EXPECT_EQ(osd::channelText(Digits, 0), "");
  EXPECT_EQ(osd::channelText(Digits, 4), "");
  EXPECT_EQ(osd::channelText(Digits, -1), "");
  // A typed zero is a digit and is kept; only missing digits turn into spaces.
  EXPECT_EQ(osd::channelText({0, 0, 7}, 3), "007");
}

TEST(OsdLayout, TextNoticesSitAtTheCornerOrAboveTheMiddle) {
  const osd::Extent Text{100, 40}, Reference{640, 480};
  EXPECT_EQ(osd::textBox(true, true, Text, Reference), (osd::Box{40, 40, 100, 40}));
  EXPECT_EQ(osd::textBox(true, false, Text, Reference), (osd::Box{20, 20, 100, 40}));
  // The odd width pins the rounding: 640 / 2 - 101 / 2 is 320 - 50 = 270, whereas (640 - 101) / 2
  // would give 269. The top is 480 / 2 - 40 = 200, so the text ends at the middle line.
  EXPECT_EQ(osd::textBox(false, false, {101, 40}, Reference), (osd::Box{270, 200, 101, 40}));
}

// The pairs sit on either side of a step: 20 * 1638 = 32760 gives 20 bars and 32759 gives 19. A
// negative volume is held at 0, and 40000, which would divide to 24, is held at 20.
TEST(OsdLayout, TheVolumeGivesOneFullBarPer1638UpToTwenty) {
  struct Case {
    int Volume, Level;
  } Cases[] = {{32767, 20}, {32760, 20}, {32759, 19}, {1638, 1}, {1637, 0}, {0, 0}, {-5, 0}, {40000, 20}};
  for (const Case &C : Cases) {
    const osd::VolumeLayout L =
        osd::volumeLayout(osd::Display::Normal, C.Volume, {60, 20}, {50, 20}, {640, 480}, {640, 480}, 0);
    EXPECT_EQ(L.Level, C.Level) << C.Volume;
    // A full bar is as high as the label, 20, while the other marks are squares of half the bar
    // width, so height alone tells them apart.
    int Full = 0;
    for (const osd::Box &Mark : L.Marks)
      Full += Mark.Height == 20 ? 1 : 0;
    EXPECT_EQ(Full, C.Level) << C.Volume;
  }
}

TEST(OsdLayout, TheVolumeRowPlacesItsMarksPerDisplay) {
  struct Case {
    osd::Display Where;
    osd::Extent Reference;
    int Raise;
    int Step, BarWidth, Gap, BottomOffset;
  } Cases[] = {
      {osd::Display::FullScreen, {1024, 768}, 0, 30, 20, 40, 200},
      {osd::Display::Small, {320, 240}, 0, 10, 6, 10, 30},
      {osd::Display::Normal, {640, 480}, 0, 20, 12, 20, 50},
      {osd::Display::Normal, {640, 480}, 90, 20, 12, 20, 140},
  };
  const osd::Extent Label{60, 24}, Mute{50, 24}, Owner{800, 600};
  for (const Case &C : Cases) {
    // Half the volume: ten full bars, ten squares of half the bar width.
    const osd::VolumeLayout L = osd::volumeLayout(C.Where, 16380, Label, Mute, C.Reference, Owner, C.Raise);
    // For the full screen this is 60 + 40 = 100, which puts the mute text at 100 + 20 * 30 = 700.
    const int BarStart = Label.Width + C.Gap;
    EXPECT_EQ(L.MuteX, BarStart + 20 * C.Step);
    const int Width = L.MuteX + Mute.Width;
    // The row is centred on the owner's width but placed by the reference's height. Full screen:
    // the width is 700 + 50 = 750, so X is 400 - 375 = 25 and Y is 768 - 200 = 568. A Raise of 90
    // adds to the normal offset of 50, hence the 140 in the last case.
    EXPECT_EQ(L.Window, (osd::Box{Owner.Width / 2 - Width / 2, C.Reference.Height - C.BottomOffset, Width, 24}));
    // Marks are measured from the row's own window, so Y is 0 here although the window itself lies
    // far down the picture.
    EXPECT_EQ(L.Marks[0], (osd::Box{BarStart, 0, C.BarWidth, 24}));
    EXPECT_EQ(L.Marks[9].X, BarStart + 9 * C.Step);
    const int Square = C.BarWidth / 2;
    const int Centre = BarStart + 10 * C.Step + C.BarWidth / 2;
    // Index 10 is the first square after ten bars, centred where its bar would have stood. Small
    // display: the square is 6 / 2 = 3, the centre 70 + 100 + 3 = 173, so X is 173 - 1 = 172 and Y
    // is (24 - 3) / 2 = 10.
    EXPECT_EQ(L.Marks[10], (osd::Box{Centre - Square / 2, (24 - Square) / 2, Square, Square}));
    // Every mark stays between the label and the mute text.
    for (const osd::Box &Mark : L.Marks) {
      EXPECT_GE(Mark.X, BarStart);
      EXPECT_LE(Mark.X + Mark.Width, L.MuteX);
    }
  }
}

} // namespace
