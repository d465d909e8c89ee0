// The bar's gestures as messages and seconds, the speed pop-up's steps and
// limits, the deck display's times and blinking caption.
#include "roamview/panel/deck_display_logic.h"
#include "roamview/panel/filmroll_bar_logic.h"
#include "roamview/panel/speed_popup_logic.h"

#include <gtest/gtest.h>

#include <vector>

namespace roamview::panel {
namespace {

// ---- Film-roll bar -------------------------------------------------------------------

class BarHostRecorder : public IFilmRollBarHost {
public:
  // Takes each centre it is offered; the bar's handling of a refusal is not exercised here.
  bool stripSetCentre(uint32_t Ms) override {
    Centre = Ms;
    return true;
  }
  uint32_t stripCentre() override { return Centre; }
  void stripRepaint() override {}
  void stripHold(unsigned Ms) override { HeldFor = Ms; }
  void stripActivate(bool On) override { Active = On; }
  void stripStartFollow() override { Following = true; }
  void stripShowCentreLine(bool On) override { CentreLine = On; }
  void stripFocus() override {}
  void enableSyncButtons(bool On) override { Buttons = On; }
  void postPlaySeek(uint32_t Seconds) override { Seeks.push_back(Seconds); }
  void showTimes(uint32_t Ms) override { Shown.push_back(Ms); }
  bool sourceLoaded() override { return Loaded; }

  uint32_t Centre = 0;
  unsigned HeldFor = 0;
  // Loaded starts as true because without a source the bar would keep the buttons disabled in
  // every case.
  bool Active = false, Following = false, CentreLine = false, Buttons = false, Loaded = true;
  std::vector<uint32_t> Seeks, Shown;
};

TEST(FilmRollBarLogicTest, GesturesBecomeMessagesAndSeconds) {
  // A double click seeks one second before the whole second that was hit: 10400 / 1000 - 1 = 9. At
  // 300 ms that would be -1, so it stays at 0. For a single click the parameter is no time, and
  // the centre remains 40000.
  const struct {
    const char *Name;
    StripNotice Notice;
    int32_t Param;
    bool Synchronised, Buttons, CentreLine;
    std::vector<uint32_t> Seeks, Shown;
    uint32_t Centre;
  } Cases[] = {
      {"click stops following", StripNotice::SingleClick, 12, false, true, false, {}, {}, 40000},
      {"double click at 10.4 s seeks second 9", StripNotice::DoubleClick, 10400, true, false, true, {9}, {}, 10400},
      {"double click at 0.3 s seeks second 0", StripNotice::DoubleClick, 300, true, false, true, {0}, {}, 300},
      {"slider tracking only shows the time", StripNotice::SliderTrack, 70000, true, false, true, {}, {70000}, 40000},
      {"drag", StripNotice::Drag, 65000, false, true, false, {}, {65000}, 65000},
      {"slider end", StripNotice::SliderEnd, 5000, false, true, false, {}, {5000}, 5000},
  };
  for (const auto &C : Cases) {
    BarHostRecorder Host;
    FilmRollBarLogic Bar(Host);
    Bar.StartSync();
    // Puts the strip at 40000 first, so any other centre after the notice was set by the notice
    // itself.
    Bar.SetPlaybackTime(40000);
    ASSERT_EQ(Host.Centre, 40000u);
    Bar.onStrip(C.Notice, C.Param);
    EXPECT_EQ(Bar.synchronised(), C.Synchronised) << C.Name;
    EXPECT_EQ(Host.Buttons, C.Buttons) << C.Name;
    EXPECT_EQ(Host.CentreLine, C.CentreLine) << C.Name;
    EXPECT_EQ(Host.Seeks, C.Seeks) << C.Name;
    EXPECT_EQ(Host.Shown, C.Shown) << C.Name;
    EXPECT_EQ(Host.Centre, C.Centre) << C.Name;
  }
}

TEST(FilmRollBarLogicTest, ReflectingHoldsAndDeactivatesTheStripAndSyncReturnsToPlayback) {
  BarHostRecorder Host;
  FilmRollBarLogic Bar(Host);
  Bar.StartSync();
  EXPECT_FALSE(Host.Buttons) << "disabled while synchronised";
  EXPECT_FALSE(Bar.ReflectIfEnabled());
  Bar.SetPlaybackTime(30000);
  Bar.onStrip(StripNotice::Drag, 95600);
  EXPECT_EQ(Bar.playbackTime(), 30000u) << "the strip moved, playback did not";
  // 95600 ms becomes second 95 by truncation, without the second that a double click takes off.
  ASSERT_TRUE(Bar.ReflectIfEnabled());
  EXPECT_EQ(Host.Seeks, std::vector<uint32_t>{95});
  EXPECT_EQ(Host.HeldFor, ReflectHoldMs);
  EXPECT_FALSE(Host.Active);
  EXPECT_FALSE(Host.Buttons);
  // "M2F": the strip goes back to the playback time and follows it.
  Bar.onSyncToMonitor();
  EXPECT_EQ(Host.Centre, 30000u);
  EXPECT_TRUE(Host.Active && Host.Following && Host.CentreLine);
  // Without a source the buttons stay disabled.
  Host.Loaded = false;
  Bar.StopSync();
  // Asking for the buttons is not enough: the bar checks for a source at this call, even after
  // synchronising has stopped.
  Bar.EnableSyncButtons(true);
  EXPECT_FALSE(Host.Buttons);
}

TEST(FilmRollBarLogicTest, PositionTextsCarryTheirSignAndTwoBlanks) {
  // The sign is taken off before the time is split: 65000 ms are 1 minute and 5 seconds. A time
  // that is not negative gets a blank in its place, so the texts keep one width.
  EXPECT_EQ(formatBarTime(-65000), "-00:01:05  ");
  EXPECT_EQ(formatBarTime(3723000), " 01:02:03  ");
  EXPECT_EQ(formatBarTime(999), " 00:00:00  ");
}

// ---- Speed pop-up ---------------------------------------------------------------------

class RateRecorder : public IPlaybackRate {
public:
  double rate() override { return Rate; }
  void setRate(double Value) override {
    Rate = Value;
    ++Sets;
  }
  double Rate = 1.0;
  // Counts the calls, which shows a rate that was set again to the same value, or not set at all.
  int Sets = 0;
};

TEST(SpeedPopupLogicTest, TheWheelStepsATenthAndClampsAtTheEnds) {
  // One notch of 120 moves the slider by 10, and upwards means slower: -100 becomes -90, which is
  // 0.9x. 119 is no whole notch and moves nothing, while 360 is three, from -50 to -20. At the
  // ends the value stays at -20 or -200.
  const struct {
    double From;
    int Delta;
    int Slider;
  } Cases[] = {{1.0, 120, -90}, {1.0, -120, -110}, {0.2, 120, -20}, {2.0, -120, -200},
               {1.0, 119, -100}, {0.5, 360, -20},  {1.5, -240, -170}};
  for (const auto &C : Cases) {
    RateRecorder Graph;
    Graph.Rate = C.From;
    SpeedPopupLogic Popup(Graph);
    Popup.open(0);
    Popup.wheel(C.Delta, 0);
    EXPECT_EQ(Popup.sliderValue(), C.Slider) << C.From << " " << C.Delta;
    EXPECT_DOUBLE_EQ(Graph.Rate, C.Slider * -0.01) << C.From << " " << C.Delta;
  }
}

TEST(SpeedPopupLogicTest, SliderStepsReachTheGraphWhenTheActionEnds) {
  RateRecorder Graph;
  Graph.Rate = 1.5;
  SpeedPopupLogic Popup(Graph);
  Popup.open(0);
  EXPECT_EQ(Popup.sliderValue(), -150);
  // -157 / 10 x 10 is -150 in whole numbers, since integer division drops the fraction.
  Popup.scroll(SpeedThumbTrack, -157, 0);
  EXPECT_EQ(Popup.sliderValue(), -150) << "rounded toward zero to a multiple of 10";
  // The position passed in decides, not the value held: from -200 a step up would lead to -210, so
  // the value stays as it was.
  Popup.scroll(SpeedLineUp, -200, 0);
  EXPECT_EQ(Popup.sliderValue(), -150) << "no step past the top";
  Popup.scroll(SpeedLineDown, -150, 0);
  EXPECT_EQ(Popup.sliderValue(), -140);
  // Tracking and line steps change only the slider; the graph gets its new rate once, when the
  // action ends.
  EXPECT_EQ(Graph.Sets, 0);
  Popup.scroll(SpeedEndScroll, -140, 0);
  EXPECT_DOUBLE_EQ(Graph.Rate, 1.4);
  Popup.scroll(SpeedBottom, -140, 0);
  EXPECT_EQ(Popup.sliderValue(), -20);
  Popup.normalSpeed(0);
  EXPECT_DOUBLE_EQ(Graph.Rate, 1.0);
}

TEST(SpeedPopupLogicTest, ItClosesFourSecondsAfterOpeningOrOneAfterTheLastChange) {
  RateRecorder Graph;
  SpeedPopupLogic Popup(Graph);
  // The closing time becomes 14000, and the popup closes only after it, not at that tick.
  Popup.open(10000);
  EXPECT_FALSE(Popup.closesAt(14000));
  EXPECT_TRUE(Popup.closesAt(14001));
  // A change replaces the closing time instead of adding to it: 12000 + 1000 = 13000 is earlier
  // than the 14000 set on opening.
  Popup.wheel(120, 12000);
  EXPECT_FALSE(Popup.closesAt(13000));
  EXPECT_TRUE(Popup.closesAt(13500));
  // Near the bottom of the screen the top is the desktop height minus the
  // client height minus 40.
  EXPECT_EQ(speedPopupTop(300, 150, 768), 300 - 75 + 25);
  EXPECT_EQ(speedPopupTop(700, 150, 768), 768 - 150 - 40);
}

// ---- Deck display ---------------------------------------------------------------------

TEST(DeckDisplayLogicTest, TimesRedrawOnlyForMoreThanASecondAndBlanksForNoTime) {
  DeckDisplayLogic Deck(DeckPlayback);
  ASSERT_TRUE(Deck.SetElapsed(5400));
  // The time is kept in whole seconds, and the next one is compared with that: 6001 is 1001 past
  // 5000, though only 601 past the 5400 that was passed in.
  EXPECT_EQ(Deck.elapsed(), 5000u);
  EXPECT_FALSE(Deck.SetElapsed(6000)) << "+1,000 ms is ignored";
  EXPECT_TRUE(Deck.SetElapsed(6001)) << "+1,001 ms shows";
  EXPECT_EQ(Deck.elapsed(), 6000u);
  EXPECT_TRUE(Deck.SetElapsed(5999)) << "a step back shows at once";
  EXPECT_TRUE(Deck.SetElapsed(NoTime));
  EXPECT_EQ(formatElapsed(Deck.elapsed()), std::string(24, ' '));
  EXPECT_TRUE(Deck.SetElapsed(500)) << "a time after blanks shows at once";
  EXPECT_EQ(formatElapsed(3723000), "01:02:03");
  EXPECT_EQ(formatLength(3723000), "001:02:03");
  EXPECT_EQ(formatLength(NoTime), std::string(24, ' '));
}

TEST(DeckDisplayLogicTest, ANewCaptionShowsAtOnceThenBlinksFiveTimes) {
  DeckDisplayLogic Deck(DeckTv);
  ASSERT_TRUE(Deck.SetChannelText("4 News"));
  EXPECT_FALSE(Deck.SetChannelText("4 News"));
  std::string Seen;
  // The loop adds a letter only for ticks that return true, nine in all. The tick that ends the
  // blinking returns false and must leave the caption visible and the counter at 0.
  while (Deck.blinkTick())
    Seen += Deck.GetChannelText().empty() ? '_' : 'C';
  EXPECT_EQ(Seen, "C_C_C_C_C");
  EXPECT_EQ(Deck.GetChannelText(), "4 News");
  EXPECT_EQ(Deck.blinkCounter(), 0);
}

TEST(DeckDisplayLogicTest, AClickSwitchesToThePanelsDeckUnlessItIsCurrent) {
  // The constructor names the panel's own deck and the argument the deck that is current, so the
  // command leads to the panel's deck, and 0 stands for no command.
  EXPECT_EQ(DeckDisplayLogic(DeckTv).clickCommand(DeckPlayback), SwitchToTvDeck);
  EXPECT_EQ(DeckDisplayLogic(DeckTv).clickCommand(DeckTv), 0u);
  EXPECT_EQ(DeckDisplayLogic(DeckPlayback).clickCommand(DeckTv), SwitchToPlaybackDeck);
  EXPECT_EQ(DeckDisplayLogic(DeckPlayback).clickCommand(DeckPlayback), 0u);
  DeckDisplayLogic Deck(DeckPlayback);
  // One object goes through all the codes, so the empty text for 0, straight after 4, also shows
  // that an unknown code clears the earlier text.
  const struct {
    int Code;
    const char *Text;
  } Modes[] = {{1, "[LP]"}, {2, "[SP]"}, {3, "[SP]"}, {4, "[HQ]"}, {0, ""}, {7, ""}};
  for (const auto &M : Modes) {
    Deck.SetRecordingMode(M.Code);
    EXPECT_EQ(Deck.recordingModeText(), M.Text) << M.Code;
  }
}

} // namespace
} // namespace roamview::panel
