// A deck strip's fields, its blinking on the timer ticks, its place and the
// click and drag between the strips.
#include "tvdeck/decks/deck_info.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace tvdeck;
using namespace tvdeck::deckinfo;

namespace {

// Stands in for the application and records what the strip asks of it. Timers mirrors the timers
// now running, since setting adds an entry and killing removes it, so a count of 0 means the blink
// stopped.
class DeckFakeHost : public IDeckInfoHost {
public:
  bool deckRecordingUnderWay() override { return Recording; }
  int deckActive() override { return Active; }
  bool deckCompactWindow() override { return Compact; }
  DWORD deckExtraWidth() override { return W; }
  DWORD deckExtraHeight() override { return H; }
  std::string deckString(UINT ID) override {
    // The two time formats differ on purpose in separators and padding, so a test can tell which
    // one each field used.
    static const std::map<UINT, std::string> Strings = {
        {62004, "%lu|%lu|%lu"}, {62005, "%lu:%02lu:%02lu"}, {62008, "TV"}, {62010, "--:--:--"}, {63504, "quality"}};
    auto It = Strings.find(ID);
    return It == Strings.end() ? "" : It->second;
  }
  std::string deckQualityCaption(int Code) override { return "Q" + std::to_string(Code); }
  void deckTrace(const std::string &Line) override { Trace.push_back(Line); }
  void deckInvalidate(const RECT &) override {}
  void deckSetTimer(UINT ID, UINT Ms) override { Timers[ID] = Ms; }
  void deckKillTimer(UINT ID) override { Timers.erase(ID); }
  void deckSendCommand(UINT C) override { Sent.push_back(C); }
  // Waits go into the same list as commands, raised by 100000, so one comparison checks their
  // order too: the 600 ms wait appears as 100600.
  void deckSleep(UINT Ms) override { Sent.push_back(100000 + Ms); }
  void deckSetCursor(UINT ID) override { Cursors.push_back(ID); }
  void deckCapture(bool) override {}

  bool Recording = false, Compact = false;
  int Active = 0;
  DWORD W = 0, H = 0;
  std::map<UINT, UINT> Timers;
  std::vector<std::string> Trace;
  std::vector<UINT> Sent, Cursors;
};

} // namespace

TEST(DeckInfoStrip, TimesShowHoursMinutesAndSeconds) {
  DeckFakeHost Host;
  CDeckInfo B(Host);
  B.InitAsDeckB();
  EXPECT_EQ(B.upperTimeText(), "--:--:--");
  EXPECT_EQ(B.lowerTimeText(), "--:--:--");
  B.SetUpperTime(3725999); // 1:02:05.999
  EXPECT_EQ(B.upperTimeText(), "1|2|5");
  B.SetLowerTime(3725999);
  EXPECT_EQ(B.lowerTimeText(), "1:02:05");
  B.SetLowerTime(0xFFFFFFFE); // the largest time is no time of -1
  // 1193 hours take 4294800000 ms and leave 167294, which is 2 minutes and 47 seconds.
  EXPECT_EQ(B.lowerTimeText(), "1193:02:47");

  // Deck A shows an upper time only while it records, and forgets it.
  CDeckInfo A(Host);
  A.InitAsDeckA();
  A.SetUpperTime(60000);
  // This read does more than check the text: it wipes the 60000 just set, which is why the next
  // check still finds no time although a recording now runs.
  EXPECT_EQ(A.upperTimeText(), "--:--:--");
  Host.Recording = true;
  EXPECT_EQ(A.upperTimeText(), "--:--:--");
  A.SetUpperTime(60000);
  EXPECT_EQ(A.upperTimeText(), "0|1|0");
}

TEST(DeckInfoStrip, DeckBStartsBlankAndDeckAHasItsDefaultTitle) {
  DeckFakeHost Host;
  CDeckInfo A(Host), B(Host);
  A.InitAsDeckA();
  B.InitAsDeckB();
  EXPECT_EQ(A.quality(), "quality");
  EXPECT_EQ(A.audioIcon(), 1);
  // The constructor gave both decks the quality string; InitAsDeckB replaced it with two spaces.
  EXPECT_EQ(B.quality(), "  ");
  EXPECT_EQ(B.audioIcon(), 0);
  A.SetTitle(nullptr);
  B.SetTitle(nullptr);
  EXPECT_EQ(A.title(), "TV");
  EXPECT_EQ(B.title(), "");
  A.SetChannelText("12 NHK");
  B.SetChannelText("12 NHK");
  EXPECT_EQ(A.channel(), "12 NHK");
  // Deck B ignores the text given and keeps its four spaces.
  EXPECT_EQ(B.channel(), "    ");
  A.SetRecMode(17);
  EXPECT_EQ(A.quality(), "Q17");
  EXPECT_EQ(Host.Trace.back(), "CDeckInfoWnd::SetRecMode(17)");
}

TEST(DeckInfoStrip, ABlinkShowsBlankAndValueThreeTimesAndARestartTakesTheNewValue) {
  DeckFakeHost Host;
  CDeckInfo A(Host);
  A.InitAsDeckA();
  A.BlinkLowerTime(1000);
  EXPECT_EQ(Host.Timers[TimerLowerTime], 200u);
  std::vector<DWORD> Seen;
  // The counter goes 7, 6, 5 here: value, blank, value.
  for (int N = 0; N < 3; ++N) {
    A.OnTimer(TimerLowerTime);
    Seen.push_back(A.lowerTime());
  }
  // Restarted after three ticks with a new value: seven more ticks.
  A.BlinkLowerTime(2000);
  EXPECT_EQ(A.lowerTime(), 2000u);
  // The restart puts the counter back to 7, so the four ticks left from the first blink are gone
  // and a full run follows.
  for (int N = 0; N < 7; ++N) {
    A.OnTimer(TimerLowerTime);
    Seen.push_back(A.lowerTime());
  }
  // The first three entries come from the blink of 1000, the other seven from the blink of 2000,
  // which ends on its value.
  EXPECT_EQ(Seen, (std::vector<DWORD>{1000, NoTime, 1000, 2000, NoTime, 2000, NoTime, 2000, NoTime, 2000}));
  EXPECT_EQ(Host.Timers.count(TimerLowerTime), 0u);
  A.OnTimer(TimerLowerTime); // a late tick changes nothing
  EXPECT_EQ(A.lowerTime(), 2000u);

  // The quality blinks through four spaces, the title through deck A's
  // default title.
  A.BlinkRecMode(3);
  A.OnTimer(TimerQuality);
  // The first tick shows the value again; only the second shows the blank.
  A.OnTimer(TimerQuality);
  EXPECT_EQ(A.quality(), "    ");
  A.BlinkTitle("News");
  A.OnTimer(TimerTitle);
  A.OnTimer(TimerTitle);
  EXPECT_EQ(A.title(), "TV");
  // Two ticks have passed, so five more complete the seven, leaving the real title in place and
  // the timer killed.
  for (int N = 0; N < 5; ++N)
    A.OnTimer(TimerTitle);
  EXPECT_EQ(A.title(), "News");
  EXPECT_EQ(Host.Timers.count(TimerTitle), 0u);
}

TEST(DeckInfoStrip, PlacesInBothWindowSizes) {
  // Expected places follow from the extra size. With 129 x 96 in the normal window, deck B starts
  // at 64 + 320 = 384, ends at 384 + 64 + 306 = 754 and has its top at 96 + 453 = 549. With 128 x
  // 96 in the compact one, deck A ends at 14 + 128 + 306 = 448.
  struct Case {
    bool Compact;
    int Deck;
    DWORD W, H;
    RECT Place;
  } Cases[] = {
      {true, 0, 0, 0, {14, 229, 320, 262}},      {true, 1, 0, 0, {14, 262, 320, 295}},
      {false, 0, 0, 0, {14, 453, 320, 486}},     {false, 1, 0, 0, {320, 453, 626, 486}},
      {false, 1, 129, 96, {384, 549, 754, 582}}, {true, 0, 128, 96, {14, 325, 448, 358}},
  };
  for (const Case &C : Cases) {
    DeckFakeHost Host;
    Host.Compact = C.Compact;
    Host.W = C.W;
    Host.H = C.H;
    CDeckInfo Strip(Host);
    C.Deck ? Strip.InitAsDeckB() : Strip.InitAsDeckA();
    const RECT R = Strip.PlaceDeckWindow();
    EXPECT_EQ(std::vector<long>({R.left, R.top, R.right, R.bottom}),
              std::vector<long>({C.Place.left, C.Place.top, C.Place.right, C.Place.bottom}))
        << C.Compact << C.Deck << " " << C.W;
  }
}

TEST(DeckInfoStrip, DraggingDeckAOntoDeckBStartsChasing) {
  // Points are in deck A's coordinates with no extra width. In the normal window deck B covers X
  // from 307 to 612, so 400 hits and 200 misses; in the compact one it covers Y from 34 to 66, so
  // 50 hits and 70 misses. The short drag moves 3 across and 2 down, which leaves the cursor
  // alone, yet ends at 308 and still chases. Without a recording the press arms nothing, so the
  // release only selects.
  struct Case {
    const char *What;
    bool Compact, Recording;
    POINT Down, Move, Up;
    std::vector<UINT> Sent;
    std::vector<UINT> Cursors;
  } Cases[] = {
      {"a long drag", false, true, {100, 10}, {400, 10}, {400, 10}, {33000, 100600, 32851}, {195, 0}},
      {"under 4 px", false, true, {305, 10}, {308, 12}, {308, 12}, {33000, 100600, 32851}, {}},
      {"onto deck A itself", false, true, {100, 10}, {200, 10}, {200, 10}, {33000}, {195, 0}},
      {"without a recording", false, false, {100, 10}, {400, 10}, {400, 10}, {33000}, {}},
      {"compact: down onto B", true, true, {100, 10}, {100, 50}, {100, 50}, {33000, 100600, 32851}, {195, 0}},
      {"compact: below B", true, true, {100, 10}, {100, 70}, {100, 70}, {33000}, {195, 0}},
  };
  for (const Case &C : Cases) {
    // The armed flag outlives each case's objects, but every press sets or clears it, so no case
    // depends on the one before.
    DeckFakeHost Host;
    Host.Compact = C.Compact;
    Host.Recording = C.Recording;
    CDeckInfo A(Host);
    A.InitAsDeckA();
    A.OnLButtonDown(C.Down);
    A.OnMouseMove(C.Move);
    A.OnLButtonUp(C.Up);
    EXPECT_EQ(Host.Sent, C.Sent) << C.What;
    EXPECT_EQ(Host.Cursors, C.Cursors) << C.What;
  }
  // A click on deck B's strip only selects deck B, even after a drag armed
  // on deck A was left behind.
  DeckFakeHost Host;
  Host.Recording = true;
  CDeckInfo A(Host), B(Host);
  A.InitAsDeckA();
  B.InitAsDeckB();
  A.OnLButtonDown({100, 10});
  // This press clears the flag deck A had armed, so the release at 400, though over deck B, sends
  // only the select command for deck A.
  B.OnLButtonDown({10, 10});
  A.OnLButtonUp({400, 10});
  EXPECT_EQ(Host.Sent, (std::vector<UINT>{33000}));
  // Deck B always answers false, since the test is defined from deck A's strip.
  EXPECT_FALSE(B.IsOverDeckB(400, 10));
}
