// The key routing with stand-in targets and a stand-in feedback window, and
// the key entry points with the repeat timer on the test clock.
#include "irremote/dispatcher.h"
#include "irremote/key_input.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/testing/temp_root.h"
#include "platform/user/user.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace irremote;
using Records = std::vector<std::string>;

// Answers the dispatcher's queries from plain fields and records each requested action as text,
// such as "viewer 16", in call order. A test can so compare one list and catch a missing, extra or
// misordered action at once.
class RecordingTargets : public DispatchTargets {
public:
  bool Viewer = false, Dvd = false, Jukebox = false, Media = false, SheetOpen = false;
  int Country = 0;
  Records Done;

  bool viewerRunning() override { return Viewer; }
  bool dvdPlayerFound() override { return Dvd; }
  bool melodromRunning() override { return Jukebox; }
  bool orvoMediaRunning() override { return Media; }
  int countryCode() override { return Country; }
  void viewerKeyAction(int K) override { Done.push_back("viewer " + std::to_string(K)); }
  void dvdKeyAction(int K) override { Done.push_back("dvd " + std::to_string(K)); }
  void melodromKeyAction(int K) override { Done.push_back("jukebox " + std::to_string(K)); }
  void orvoMediaKeyAction(int K) override { Done.push_back("media " + std::to_string(K)); }
  void zqrLaunch() override { Done.push_back("launch viewer"); }
  void dvdLaunch() override { Done.push_back("launch dvd"); }
  void melodromLaunch() override { Done.push_back("launch jukebox"); }
  void orvoMediaLaunch() override { Done.push_back("launch media"); }
  void zqrExit() override { Done.push_back("exit viewer"); }
  void dvdClose() override { Done.push_back("close dvd"); }
  void melodromClose() override { Done.push_back("close jukebox"); }
  void orvoMediaClose() override { Done.push_back("close media"); }
  void volumeUp() override { Done.push_back("volume up"); }
  void volumeDown() override { Done.push_back("volume down"); }
  void muteToggle() override { Done.push_back("mute"); }
  bool padmoteSheetOpen() override { return SheetOpen; }
  void padmoteSheetKey(uint16_t C, int K) override {
    Done.push_back("sheet " + std::to_string(C) + " " + std::to_string(K));
  }
  void padmoteVideoKey(uint16_t C, int K) override {
    Done.push_back("video " + std::to_string(C) + " " + std::to_string(K));
  }
};

// The queries return fixed fields, and the recorded requests do not change them: after
// requestDisplay(2) displayState() still gives the old State. Each test therefore sees the
// dispatcher's reaction to one given state.
class RecordingFeedback : public FeedbackMenu {
public:
  int State = 0, Row = 0, Target = 0;
  Records Done;

  int displayState() override { return State; }
  int selectedRow() override { return Row; }
  int currentTarget() override { return Target; }
  void setCurrentTarget(int T) override { Done.push_back("target " + std::to_string(T)); }
  void moveSelectionUp() override { Done.push_back("up"); }
  void moveSelectionDown() override { Done.push_back("down"); }
  void requestDisplay(int S) override { Done.push_back("display " + std::to_string(S)); }
  void selectRow() override { Done.push_back("select"); }
  void cancelMenu() override { Done.push_back("cancel"); }
  void confirmRowAction() override { Done.push_back("confirm"); }
  void startFadeTimer() override { Done.push_back("fade"); }
  // Left out of the record, so the expected lists show the start of the fade timer but say nothing
  // about its stopping.
  void stopFadeTimer() override {}
  void setStatusText(unsigned Id) override {
    // The "key received" status is dropped, which leaves lists such as "status 8069" with the
    // other texts alone.
    if (Id != StatusKeyReceived)
      Done.push_back("status " + std::to_string(Id));
  }
};

// One key through the routing: the machine, the key, what the targets and
// the feedback window were asked to do.
struct RouteCase {
  const char *Name;
  bool Menu;       // the receiver has the PC-category setting
  int PcIndex;     // "PcCategoryCode"
  bool Viewer, Dvd, Jukebox;
  int Country;
  bool Simulate;
  // In the cases 0 is the hidden window, 1 the indicator and 2 the open menu.
  int FeedbackState; // -1: no feedback window
  // Rows and targets share their numbers: 0 is the viewer, 1 the DVD player and 2 the jukebox.
  int Row, Target;
  int Key;
  uint16_t Category;
  // Each list is in call order, but the two recorders are separate, so the order between a target
  // action and a window request is not checked.
  Records Targets;
  Records Window;
};

// Rows are positional, in the field order of RouteCase. PcIndex picks the PC category that drives
// the targets when the receiver has the setting: index 0 takes 5722 and index 1 takes 1658, while
// 890 drives with either. Without the setting 1658 does nothing, even at index 1. The remap rows
// turn key 9 into 61 when simulating, key 9 of category 890 into 62 for country 1, and key 10 into
// 62 when both apply.
const std::vector<RouteCase> RouteCases = {
    {"PlainBothRunningNothing", false, 0, true, true, false, 0, false, -1, 0, 0, 1, 5722, {}, {}},
    {"PlainViewer", false, 0, true, false, false, 0, false, -1, 0, 0, 16, 5722, {"viewer 16"}, {}},
    {"PlainDvd", false, 0, false, true, false, 0, false, -1, 0, 0, 26, 890, {"dvd 26"}, {}},
    {"PlainNoneStartsViewer", false, 0, false, false, false, 0, false, -1, 0, 0, 35, 5722, {"viewer 35"}, {}},
    {"PlainNoneStartsDvd", false, 0, false, false, false, 0, false, -1, 0, 0, 58, 5722, {"dvd 58"}, {}},
    {"PlainNoneVolumeUp", false, 0, false, false, false, 0, false, -1, 0, 0, 18, 5722, {"volume up"}, {}},
    {"PlainNoneVolumeDown", false, 0, false, false, false, 0, false, -1, 0, 0, 19, 5722, {"volume down"}, {}},
    {"PlainNoneMute", false, 0, false, false, false, 0, false, -1, 0, 0, 20, 5722, {"mute"}, {}},
    {"PlainNoneDigitNothing", false, 0, false, false, false, 0, false, -1, 0, 0, 0, 5722, {}, {}},
    {"PlainCategory1658Nothing", false, 1, true, false, false, 0, false, -1, 0, 0, 16, 1658, {}, {}},
    {"PlainTvCategoryNothing", false, 0, true, false, false, 0, false, -1, 0, 0, 16, 1, {}, {}},
    {"PlainVideoCategory", false, 0, true, false, false, 0, false, -1, 0, 0, 21, 1209, {"video 1209 21"}, {}},
    {"PlainSimulateRemaps", false, 0, true, false, false, 0, true, -1, 0, 0, 9, 5722, {"viewer 61"}, {}},
    {"PlainCountry1RemapsOtherModel", false, 0, true, false, false, 1, false, -1, 0, 0, 9, 890, {"viewer 62"}, {}},
    {"PlainCountry1BothRemaps", false, 0, true, false, false, 1, true, -1, 0, 0, 10, 5722, {"viewer 62"}, {}},
    {"MenuIndex1Drives1658", true, 1, true, false, false, 0, false, 0, 0, 0, 16, 1658, {"viewer 16"}, {"fade"}},
    {"MenuIndex1Ignores5722WithWindow", true, 1, true, false, false, 0, false, 0, 0, 0, 16, 5722, {}, {"fade"}},
    {"MenuIndex1Ignores5722", true, 1, false, false, false, 0, false, -1, 0, 0, 18, 5722, {}, {}},
    {"MenuIndex1NoWindowVolume", true, 1, false, false, false, 0, false, -1, 0, 0, 18, 1658, {"volume up"}, {}},
    {"MenuShownDigitOnlyStatus", true, 0, true, false, false, 0, false, 2, 0, 0, 1, 5722, {}, {"status 8069"}},
    {"MenuShownUp", true, 0, true, false, false, 0, false, 2, 0, 0, 48, 5722, {}, {"up", "fade"}},
    {"MenuShownDown", true, 0, true, false, false, 0, false, 2, 0, 0, 49, 5722, {}, {"down", "fade"}},
    {"MenuShownEnterLaunches", true, 0, false, false, false, 0, false, 2, 2, 0, 52, 5722,
     {"launch jukebox"}, {"select", "fade"}},
    {"MenuShownCancel", true, 0, true, false, false, 0, false, 2, 0, 0, 53, 5722, {}, {"cancel", "fade"}},
    {"Menu67FromHidden", true, 0, true, false, false, 0, false, 0, 0, 0, 67, 5722, {}, {"display 1", "fade"}},
    {"Menu68FromIndicator", true, 0, true, false, false, 0, false, 1, 0, 0, 68, 5722, {}, {"display 2", "fade"}},
    {"Menu67InMenuMovesDown", true, 0, true, false, false, 0, false, 2, 0, 0, 67, 5722, {}, {"down", "fade"}},
    {"Menu69ClosesRunningDvd", true, 0, false, true, false, 0, false, 2, 1, 1, 69, 5722,
     {"close dvd"}, {"confirm", "fade"}},
    {"Menu69MissingJukebox", true, 0, true, false, false, 0, false, 2, 2, 0, 69, 5722, {}, {"status 8069", "fade"}},
    {"MenuStartKeySetsTarget", true, 0, false, false, false, 0, false, 1, 0, 2, 58, 5722,
     {"dvd 58"}, {"fade", "target 1"}},
    // The jukebox is the target but does not run: the running viewer gets nothing.
    {"MenuTargetJukeboxNotRunning", true, 0, true, false, false, 0, false, 1, 0, 2, 16, 5722, {}, {"fade"}},
    {"MenuTargetJukebox", true, 0, true, false, true, 0, false, 1, 0, 2, 16, 5722, {"jukebox 16"}, {"fade"}},
    {"MenuTargetViewer", true, 0, true, false, false, 0, false, 0, 0, 0, 16, 5722, {"viewer 16"}, {"fade"}},
    {"MenuOtherModelAlwaysDrives", true, 1, true, false, false, 0, false, 0, 0, 0, 16, 890, {"viewer 16"}, {"fade"}},
    {"MenuVideoCategory", true, 0, false, false, false, 0, false, 0, 0, 0, 46, 2, {"video 2 46"}, {"fade"}},
};

// Takes one RouteCase per test, so a failing row is reported under its own name and the others
// still run.
class KeyRouteTable : public ::testing::TestWithParam<RouteCase> {};

TEST_P(KeyRouteTable, OneKeyOneAction) {
  const RouteCase &C = GetParam();
  RecordingTargets T;
  T.Viewer = C.Viewer;
  T.Dvd = C.Dvd;
  T.Jukebox = C.Jukebox;
  T.Country = C.Country;
  RecordingFeedback F;
  F.State = C.FeedbackState;
  F.Row = C.Row;
  F.Target = C.Target;
  IrremoteLog Log;
  KeyDispatcher D(T, Log);
  D.Settings.ReceiverHasPcCategory = C.Menu;
  D.Settings.PcCategoryIndex = C.PcIndex;
  D.Settings.SimulateRmVdx3u = C.Simulate;
  // With FeedbackState -1 the dispatcher gets no window; F is then out of its reach, and its empty
  // record matches the empty Window list of those rows.
  D.Feedback = C.FeedbackState >= 0 ? &F : nullptr;
  D.dispatch(C.Key, C.Category);
  EXPECT_EQ(T.Done, C.Targets);
  EXPECT_EQ(F.Done, C.Window);
  // A dispatched key writes exactly one log line, even when it drives nothing, as in
  // PlainTvCategoryNothing.
  EXPECT_EQ(Log.lines().size(), 1u);
}

// The row's name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Keys, KeyRouteTable, ::testing::ValuesIn(RouteCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// The open sheet does not use up the key: category 3257 reaches the sheet first and the video
// action after it. Comparing the whole list fixes that order.
TEST(KeyRouteDetail, RemoteMouseSheetSeesVideoKeysFirst) {
  RecordingTargets T;
  T.SheetOpen = true;
  IrremoteLog Log;
  KeyDispatcher D(T, Log);
  D.dispatch(47, 3257);
  EXPECT_EQ(T.Done, (Records{"sheet 3257 47", "video 3257 47"}));
}

// ---- The entry points and the repeat timer, on a window of this thread ----

KeyInput *InputUnderTest = nullptr;

// A window procedure gets no object pointer, so InputUnderTest leads it to the current KeyInput.
// The null test is needed because CreateWindowExA already sends messages before Input exists. What
// KeyInput does not handle goes to DefWindowProcA.
LRESULT CALLBACK keyInputTestProc(HWND W, UINT Message, WPARAM Wp, LPARAM Lp) {
  LRESULT Result = 0;
  if (InputUnderTest && InputUnderTest->handleMessage(Message, Wp, Lp, Result))
    return Result;
  return DefWindowProcA(W, Message, Wp, Lp);
}

// Drives KeyInput as the system would, by messages to its window, with a clock that the tests step
// by hand. A test posts button messages, advances the time and then reads Targets.Done or the log.
class KeyInputTest : public ::testing::Test {
protected:
  void SetUp() override {
    WNDCLASSA Class = {};
    Class.lpfnWndProc = keyInputTestProc;
    Class.lpszClassName = "IrremoteKeyInputTest";
    // The class may still be registered from an earlier test in the same process, so the result is
    // not checked; the window itself is what must exist.
    RegisterClassA(&Class);
    Window = CreateWindowExA(0, "IrremoteKeyInputTest", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(Window, nullptr);
    Input = std::make_unique<KeyInput>(Window, Dispatcher, Log);
    InputUnderTest = Input.get();
    // At rate 0 the clock does not run by itself, so timers fall due only through advanceMs and
    // the limits can be tested to the millisecond.
    tavisk::kernel::setMonotonicClockRate(0);
  }
  void TearDown() override {
    tavisk::kernel::clearTestMonotonicClock();
    // Cleared before DestroyWindow, which sends further messages to the window procedure; these
    // then go to DefWindowProcA instead of KeyInput.
    InputUnderTest = nullptr;
    DestroyWindow(Window);
  }
  // Empties the queue without waiting. WM_TIMER is made only when the queue is asked for messages,
  // so due timers fire in here.
  static void pump() {
    MSG Msg;
    while (PeekMessageA(&Msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&Msg);
      DispatchMessageA(&Msg);
    }
  }
  // RegisterWindowMessageA gives the same number for the same string, so Name must match the text
  // KeyInput registers. Pumping at once means the key has been handled when this returns.
  void post(const char *Name, WPARAM Wp, LPARAM Lp) {
    PostMessageA(Window, RegisterWindowMessageA(Name), Wp, Lp);
    pump();
  }
  void advanceMs(int64_t Ms) {
    // The clock counts nanoseconds, so 750 ms is a step of 750,000,000.
    tavisk::kernel::stepMonotonicClock(Ms * 1'000'000);
    pump();
  }

  // Members are built in this order and destroyed in reverse: Dispatcher is made from Targets and
  // Log, and Input, made from Dispatcher, is destroyed before them.
  tavisk::kernel::test::TempRoot Root{"irremote-keys"};
  RecordingTargets Targets;
  IrremoteLog Log;
  KeyDispatcher Dispatcher{Targets, Log};
  HWND Window = nullptr;
  std::unique_ptr<KeyInput> Input;
};

// The press dispatches at once. The second action comes at 750 ms and not at 749, the third at 850
// and not at 849, the fourth at 950. After the release another 1000 ms add nothing, which leaves
// four.
TEST_F(KeyInputTest, HeldChannelKeyRepeatsAt750ThenEvery100Ms) {
  Targets.Viewer = true;
  post("Button Pressed", 16, 5722);
  EXPECT_EQ(Targets.Done.size(), 1u);
  advanceMs(749);
  EXPECT_EQ(Targets.Done.size(), 1u);
  advanceMs(1);
  EXPECT_EQ(Targets.Done.size(), 2u);
  advanceMs(99);
  EXPECT_EQ(Targets.Done.size(), 2u);
  advanceMs(1);
  EXPECT_EQ(Targets.Done.size(), 3u);
  advanceMs(100);
  EXPECT_EQ(Targets.Done.size(), 4u);
  post("Button Released", 16, 5722);
  advanceMs(1000);
  EXPECT_EQ(Targets.Done, Records(4, "viewer 16"));
}

// Key 18 is still repeating when key 1 arrives. The new press has to end that repeat even though
// key 1 starts none; otherwise the 2000 ms would add more "viewer 18" entries.
TEST_F(KeyInputTest, NonRepeatingKeyDispatchesOnceAndStopsAnEarlierRepeat) {
  Targets.Viewer = true;
  post("Button Pressed", 18, 5722);
  post("Button Pressed", 1, 5722); // no release of 18 seen
  advanceMs(2000);
  EXPECT_EQ(Targets.Done, (Records{"viewer 18", "viewer 1"}));
}

// This message carries the category in WPARAM and the key in LPARAM, the reverse of the button
// messages. Category 7 is odd and is dropped; category 2 is even and passes, with 0x1521 cut to
// its low byte 0x21, which is 33.
TEST_F(KeyInputTest, InjectedOddCategoryIgnoredEvenCategoryRouted) {
  Dispatcher.Settings.EnableUsbIr = false;
  post("Quill to USB RIVAC MSG", 7, 21);
  EXPECT_TRUE(Targets.Done.empty());
  post("Quill to USB RIVAC MSG", 2, 0x1521); // only the low byte is the key
  EXPECT_EQ(Targets.Done, (Records{"video 2 33"}));
  // The selected PC category is taken; a release (bit 31) dispatches nothing
  // of its own.
  post("Quill to USB RIVAC MSG", 5722, 18);
  // The release leaves the list at two entries; a dispatch of its own would have added a second
  // "volume up", since no player runs.
  post("Quill to USB RIVAC MSG", 0x80000000u | 5722, 18);
  EXPECT_EQ(Targets.Done, (Records{"video 2 33", "volume up"}));
  // While the receiver's keys are all dispatched, nothing is injected.
  Dispatcher.Settings.EnableUsbIr = true;
  post("Quill to USB RIVAC MSG", 5722, 18);
  EXPECT_EQ(Targets.Done.size(), 2u);
}

// With EnableUsbIr off and Hubsvc installed, an open receiver's keys still pass for the video
// category 2, but not for the PC categories 5722 and 890.
TEST_F(KeyInputTest, HandedOverReceiverKeysWithTheMediaServer) {
  Dispatcher.Settings.EnableUsbIr = false;
  Dispatcher.Settings.HubsvcInstalled = true;
  Dispatcher.Settings.ReceiverOpen = true;
  post("Button Pressed", 48, 2);
  EXPECT_EQ(Targets.Done, (Records{"video 2 48"}));
  post("Button Released", 48, 2); // stops the repeat
  advanceMs(2000);
  EXPECT_EQ(Targets.Done.size(), 1u);
  post("Button Pressed", 18, 5722); // the selected PC category is not handled
  post("Button Pressed", 18, 890);
  EXPECT_EQ(Targets.Done.size(), 1u);
  // With every receiver key dispatched, a key is handed over once.
  Dispatcher.Settings.EnableUsbIr = true;
  post("Button Pressed", 1, 2);
  EXPECT_EQ(Targets.Done, (Records{"video 2 48", "video 2 1"}));
}

TEST_F(KeyInputTest, DisconnectedConsoleLogsAndSendsNothing) {
  bool Connected = false;
  // Captures Connected by reference, so the later change takes effect without setting the callback
  // again.
  Input->ConsoleConnected = [&] { return Connected; };
  Targets.Viewer = true;
  post("Button Pressed", 16, 5722);
  post("Button Released", 16, 5722);
  // No repeat may have been armed by the ignored press, so time passing must add nothing either.
  advanceMs(1000);
  EXPECT_TRUE(Targets.Done.empty());
  // Stops the test if the count is wrong, because the next line reads element 0. The press and the
  // release leave one line each.
  ASSERT_EQ(Log.lines().size(), 2u);
  EXPECT_NE(Log.lines()[0].find("セッションがディスコネクト中なので無視"), std::string::npos);
  Connected = true;
  post("Button Pressed", 16, 5722);
  EXPECT_EQ(Targets.Done.size(), 1u);
}

// A release of key 27 dispatches the key once per armed scan toggle: two armed give two entries,
// none armed gives none.
TEST_F(KeyInputTest, ReleaseDispatchesOnceForEachArmedScanToggle) {
  bool DvdArmed = true, JukeboxArmed = true;
  Input->DvdScanArmed = [&] { return DvdArmed; };
  Input->MelodromScanArmed = [&] { return JukeboxArmed; };
  Targets.Dvd = true;
  post("Button Released", 27, 5722);
  // Both entries go to the DVD player, the one target running: the toggles settle how often the
  // key is sent, the routing where it goes.
  EXPECT_EQ(Targets.Done, (Records{"dvd 27", "dvd 27"}));
  DvdArmed = JukeboxArmed = false;
  post("Button Released", 27, 5722);
  EXPECT_EQ(Targets.Done.size(), 2u);
}

} // namespace
