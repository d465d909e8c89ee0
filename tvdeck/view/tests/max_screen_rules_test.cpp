// The full-screen window's arithmetic and rules: the video's place in the
// picture host, the windowed rectangle full screen ends into, and when the
// wheel changes the channel.
#include "tvdeck/view/max_screen_dlg.h"

#include "tvdeck/layout/screen_layout.h"

#include <gtest/gtest.h>

namespace {

using tvdeck::CMaxScreenDlg;

TEST(MaxScreenRules, TheVideoReachesAsFarBeyondTheHostAsTheSourceBeginsBeforeIt) {
  // A source 20 left and 12 above the visible part of a 1024 x 768 desktop.
  const RECT Video = CMaxScreenDlg::videoRectOf(RECT{-20, -12, 1044, 780}, RECT{0, 0, 1024, 768});
  EXPECT_EQ(Video.left, -20);
  EXPECT_EQ(Video.top, -12);
  EXPECT_EQ(Video.right, 1044);
  EXPECT_EQ(Video.bottom, 780);
  // A source inside the destination (a pattern with borders).
  const RECT Inside = CMaxScreenDlg::videoRectOf(RECT{128, 0, 896, 768}, RECT{0, 0, 1024, 768});
  EXPECT_EQ(Inside.left, 128);
  EXPECT_EQ(Inside.right, 1152);
}

// The exit keys put the video back on (612 + E) x (448 + G), or the small
// layout's (306 + E) x (224 + G), grown by the overscan margins.
TEST(MaxScreenRules, FullScreenEndsIntoTheWindowedLayoutsVideoRectangle) {
  struct Case {
    bool Small;
    int ClipW, ClipH;
    RECT Want;
  } Cases[] = {{false, 0, 0, {0, 0, 612, 448}},
               {false, 10, 16, {0, 0, 622, 464}},
               {true, 0, 0, {0, 0, 306, 224}},
               {true, 6, 8, {0, 0, 312, 232}}};
  for (const Case &C : Cases) {
    const RECT R = CMaxScreenDlg::windowedVideoRect(C.Small, C.ClipW, C.ClipH);
    EXPECT_EQ(R.right, C.Want.right) << C.Small << C.ClipW;
    EXPECT_EQ(R.bottom, C.Want.bottom) << C.Small << C.ClipH;
    EXPECT_EQ(R.left, 0);
    EXPECT_EQ(R.top, 0);
    // The overscan margins then push the picture's edges outside it.
    const RECT Grown = tvdeck::overscanRect(R, C.Small, false, 1, C.ClipW, C.ClipH);
    EXPECT_LE(Grown.left, R.left);
    EXPECT_GE(Grown.right, R.right);
  }
}

TEST(MaxScreenRules, TheWheelChangesTheChannelOnlyWhenNothingElseHoldsIt) {
  struct Case {
    bool Changing, Playback, Requested, Wheel;
    short Delta;
    UINT Command;
  } Cases[] = {
      {false, false, false, true, 120, CMaxScreenDlg::ID_CHANNEL_DOWN},
      {false, false, false, true, -120, CMaxScreenDlg::ID_CHANNEL_UP},
      {true, false, false, true, 120, 0},  // another program changes the channel
      {false, true, false, true, 120, 0},  // the playback deck
      {false, false, true, true, -120, 0}, // a recording was asked for
      {false, false, false, false, 120, 0}, // the wheel's channel setting is off
  };
  for (const Case &C : Cases)
    EXPECT_EQ(CMaxScreenDlg::wheelCommand(C.Changing, C.Playback, C.Requested, C.Wheel, C.Delta), C.Command)
        << C.Changing << C.Playback << C.Requested << C.Wheel << C.Delta;
}

} // namespace
