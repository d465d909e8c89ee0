// The view's layouts as a table: the frame's size by layout, film roll
// place and component, the video window and the plain children; the frame
// sized so its client area keeps the layout's size; layout messages that
// come too soon.
#include "tvdeck/view/view_layout.h"
#include "tvdeck/layout/screen_layout.h"
#include "tvdeck/view/video_area_wnd.h"

#include <gtest/gtest.h>

namespace {

using tvdeck::FilmrollPlace;
using tvdeck::guiLayout;

TEST(ViewLayout, TheFrameSizeFollowsTheLayoutTheFilmrollAndTheComponent) {
  struct Case {
    bool Compact;
    FilmrollPlace Filmroll;
    bool Current;
    int eW, eH;
    SIZE Frame;
  } Cases[] = {
      {true, FilmrollPlace::Hidden, true, 0, 0, {340, 379}},
      {true, FilmrollPlace::Hidden, true, 10, 16, {350, 395}},
      {true, FilmrollPlace::Docked, true, 10, 16, {350, 528}},
      {true, FilmrollPlace::Docked, false, 10, 16, {350, 482}}, // no extra height
      {true, FilmrollPlace::Separate, true, 0, 16, {340, 528}},
      {true, FilmrollPlace::Separate, false, 0, 16, {340, 501}},
      {false, FilmrollPlace::Hidden, true, 0, 0, {646, 571}},
      {false, FilmrollPlace::Separate, false, 0, 16, {646, 587}},
      {false, FilmrollPlace::Docked, true, 10, 16, {656, 721}},
      {false, FilmrollPlace::Docked, false, 0, 0, {646, 705}},
  };
  for (const Case &C : Cases) {
    const tvdeck::GuiLayout L = guiLayout(C.Compact, C.Filmroll, C.Current, C.eW, C.eH);
    EXPECT_EQ(L.Frame.cx, C.Frame.cx) << C.Compact << int(C.Filmroll) << C.Current;
    EXPECT_EQ(L.Frame.cy, C.Frame.cy) << C.Compact << int(C.Filmroll) << C.Current;
  }
}

TEST(ViewLayout, TheVideoWindowButtonAndSeparatorsOfEachLayout) {
  const tvdeck::GuiLayout Small = guiLayout(true, FilmrollPlace::Hidden, true, 0, 0);
  EXPECT_EQ(Small.Video.cx, 306);
  EXPECT_EQ(Small.Video.cy, 224);
  const tvdeck::GuiLayout Wide = guiLayout(true, FilmrollPlace::Hidden, true, 10, 16);
  EXPECT_EQ(Wide.Video.cx, 316);
  EXPECT_EQ(Wide.Video.cy, 240);
  EXPECT_EQ(Wide.FilmButton.x, 298);
  EXPECT_EQ(Wide.FilmButton.y, 325);
  EXPECT_EQ(Wide.Separator1.top, 315);
  EXPECT_EQ(Wide.Separator1.right - Wide.Separator1.left, 332);
  EXPECT_EQ(Wide.Separator2.top, 351);
  EXPECT_EQ(Wide.Separator2.bottom - Wide.Separator2.top, 2);

  const tvdeck::GuiLayout Standard = guiLayout(false, FilmrollPlace::Hidden, true, 0, 0);
  EXPECT_EQ(Standard.Video.cx, 612);
  EXPECT_EQ(Standard.Video.cy, 448);
  EXPECT_EQ(Standard.FilmButton.x, 594);
  EXPECT_EQ(Standard.FilmButton.y, 501);
  EXPECT_EQ(Standard.Separator1.left, 6);
  EXPECT_EQ(Standard.Separator1.top, 491);
  EXPECT_EQ(Standard.Separator1.right, 634);
  EXPECT_EQ(Standard.Separator2.right, 640);
  EXPECT_EQ(Standard.Separator2.top, 527);
}

// The client area must be 6 narrower and 44 lower than the layout's frame
// size: other borders are made up for.
TEST(ViewLayout, AFrameWithOtherBordersIsSizedSoItsClientAreaKeepsTheLayout) {
  struct Case {
    SIZE NonClient, Want;
  } Cases[] = {{{6, 44}, {340, 379}}, {{8, 50}, {342, 385}}, {{2, 30}, {336, 365}}};
  for (const Case &C : Cases) {
    const SIZE Got = tvdeck::frameSizeFor(SIZE{340, 379}, C.NonClient);
    EXPECT_EQ(Got.cx, C.Want.cx);
    EXPECT_EQ(Got.cy, C.Want.cy);
    // The client area then is the layout's less 6 by 44.
    EXPECT_EQ(Got.cx - C.NonClient.cx, 340 - 6);
    EXPECT_EQ(Got.cy - C.NonClient.cy, 379 - 44);
  }
}

TEST(ViewLayout, ALayoutMessageWithin500msOfTheLastOneThatRanIsDropped) {
  EXPECT_FALSE(tvdeck::layoutMessageRuns(1000, 1000));
  EXPECT_FALSE(tvdeck::layoutMessageRuns(1500, 1000));
  EXPECT_TRUE(tvdeck::layoutMessageRuns(1501, 1000));
  EXPECT_TRUE(tvdeck::layoutMessageRuns(600, 0xFFFFFF00)); // across the tick count's wrap
  EXPECT_FALSE(tvdeck::layoutMessageRuns(100, 0xFFFFFF00));
}

// The video window's colour: the display mode's colour only while a mode
// hides live TV on deck A outside full screen; the colour key otherwise.
TEST(VideoAreaColour, TheModesColourOnlyHidesLiveTVInAWindow) {
  const COLORREF Key = RGB(16, 0, 16);
  struct Case {
    bool Playback, Requested, Full;
    int Mode;
    bool ModeColour;
  } Cases[] = {
      {false, false, false, 0, false}, {false, false, false, 1, true}, {false, false, false, 2, true},
      {false, false, false, 3, true},  {false, false, false, 4, false}, {true, false, false, 3, false},
      {false, true, false, 3, false},  {false, false, true, 3, false},
  };
  for (const Case &C : Cases) {
    const COLORREF Got = tvdeck::CVideoAreaWnd::fillColour(C.Playback, C.Requested, C.Full, C.Mode, Key);
    EXPECT_EQ(Got, C.ModeColour ? tvdeck::backColor(C.Mode) : Key) << C.Playback << C.Requested << C.Full << C.Mode;
  }
  EXPECT_NE(tvdeck::backColor(3), Key);
}

} // namespace
