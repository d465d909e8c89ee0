// The viewer following the timer recording manager's notices, as a process
// on the real capture component and the stand-in card, with this test in
// the manager's place: it registers a window of its own as the component's
// recorder client, writes the recording status and tape the manager would
// write, posts the manager's WM_REC_CONTROL notices to the viewer and
// records what the viewer sends back. The model shows TV while it records.
#include "tvdeck/view/tests/tv_machine.h"

#include "tvdeck/capgraph/capgraph_binding.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/com/com.h"
#include "platform/shell/system_events.h"
#include "tools/testing/ui/image_compare.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

#include <string>
#include <memory>
#include <utility>
#include <vector>

namespace {

using tvdeck::test::ChannelUpCommand;
using tvdeck::test::PaneId;
using tvdeck::test::TvMachine;
using tvdeck::test::VideoId;

constexpr UINT RecControl = 0x778;
constexpr UINT RecordCommand = 32771;

// What reached the stand-in's window: (wParam, lParam) of each WM_REC_CONTROL.
std::vector<std::pair<WPARAM, LPARAM>> Received;

LRESULT CALLBACK standInProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (Message == RecControl) {
    Received.emplace_back(W, L);
    return 0;
  }
  return DefWindowProc(Window, Message, W, L);
}

class Handover : public TvMachine {
protected:
  void SetUp() override {
    TvMachine::SetUp();
    if (HasFatalFailure())
      return;
    Received.clear();
    setViewerDword("Trace Enable", 0); // traces on
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ComStarted = true;
    WNDCLASS Class{};
    Class.lpfnWndProc = standInProc;
    Class.lpszClassName = "manager stand-in";
    RegisterClass(&Class);
    Manager = CreateWindowEx(0, Class.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(Manager, nullptr);
    // The manager's single-instance mutex: the component names the recorder
    // only while it exists.
    ManagerMutex = CreateMutex(nullptr, FALSE, "Kvl_R");
    Component = std::make_unique<tvdeck::CapgraphBinding>(Trace);
    ASSERT_TRUE(Component->bind());
    ASSERT_EQ(Component->capgraph()->InitCapgraph(Manager, CAPGRAPH_CLIENT_RECORDER), S_OK);
    SetProp(Manager, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
    ASSERT_EQ(KavoDBInitialize(Manager, KAVO_CLIENT_TIMER_MANAGER), 0u);
    // The reservation's tape, on the table's third channel.
    ASSERT_EQ(KavoCreateTape(Manager, &Tape, "reserved", 1, "tests", 0, 1), 0u);
    ASSERT_EQ(KavoSetTapeSource(Manager, Tape, idOf(8), "Ch8"), 0u);
  }
  void TearDown() override {
    if (Manager) {
      KavoDBClose(Manager);
      if (Component && Component->capgraph())
        Component->capgraph()->ExitCapgraph(CAPGRAPH_CLIENT_RECORDER);
    }
    Component.reset();
    if (Manager)
      DestroyWindow(Manager);
    if (ManagerMutex)
      CloseHandle(ManagerMutex);
    if (ComStarted)
      CoUninitialize();
    TvMachine::TearDown();
  }

  void startViewer() {
    Viewer = start({});
    FrameWnd = viewerFrame(30000);
    ASSERT_NE(FrameWnd, nullptr);
    View = GetDlgItem(FrameWnd, PaneId);
    ASSERT_NE(View, nullptr);
    Video = GetDlgItem(View, VideoId);
    ASSERT_NE(Video, nullptr);
    ASSERT_TRUE(showsStation(Video, stationOf(4))) << shownStation(Video);
  }

  // The manager's step: the status and tape it publishes, then its notice.
  void announce(DWORD Status, DWORD RecordedTape, WPARAM What, LPARAM Code = 0) {
    Component->capgraph()->put_RecordingStatus(Status);
    Component->capgraph()->put_RecordingTapeID(RecordedTape);
    const std::string Mark = "OnRecControl(" + std::to_string(What) + ", ";
    const size_t Before = count(Mark);
    PostMessage(View, RecControl, What, Code);
    ASSERT_TRUE(tavisk::testing::pumpUntil(10000, [&] { return count(Mark) > Before; })) << traceText();
  }
  static size_t count(const std::string &Text) {
    const std::string Trace = traceText();
    size_t N = 0;
    for (size_t At = Trace.find(Text); At != std::string::npos; At = Trace.find(Text, At + 1))
      ++N;
    return N;
  }

  tvdeck::TraceWriter Trace;
  std::unique_ptr<tvdeck::CapgraphBinding> Component;
  bool ComStarted = false;
  HWND Manager = nullptr;
  HANDLE ManagerMutex = nullptr;
  DWORD Tape = 0;
  pid_t Viewer = 0;
  HWND FrameWnd = nullptr, View = nullptr, Video = nullptr;
};

// A timer recording from its 180-second notice to its end: deck A follows
// the tape's channel and refuses channel changes while it is locked, then
// returns to the channel it showed before.
TEST_F(Handover, DeckAIsLockedToTheRecordedChannelAndReturnsAfterTheEnd) {
  ASSERT_NE(stationOf(8), stationOf(4));
  ASSERT_NO_FATAL_FAILURE(startViewer());
  ASSERT_NO_FATAL_FAILURE(announce(0x100, Tape, 1));
  EXPECT_TRUE(showsStation(Video, stationOf(8))) << shownStation(Video) << traceText();
  EXPECT_NE(traceText().find("vwLockTV(" + std::to_string(idOf(8)) + ")"), std::string::npos) << traceText();

  // Live TV commands are refused while the recording is announced.
  PostMessage(FrameWnd, WM_COMMAND, ChannelUpCommand, 0);
  tavisk::testing::pumpUntil(1500, [] { return false; });
  EXPECT_EQ(shownStation(Video), stationOf(8));

  ASSERT_NO_FATAL_FAILURE(announce(0x110, Tape, 8));
  ASSERT_NO_FATAL_FAILURE(announce(0x111, Tape, 2));
  EXPECT_EQ(shownStation(Video), stationOf(8));
  ASSERT_NO_FATAL_FAILURE(announce(0, 0, 7));
  EXPECT_TRUE(showsStation(Video, stationOf(4))) << shownStation(Video) << traceText();
  EXPECT_TRUE(messagesOf(Viewer).empty()) << testing::PrintToString(messagesOf(Viewer));

  // Deck A is free again.
  PostMessage(FrameWnd, WM_COMMAND, ChannelUpCommand, 0);
  EXPECT_TRUE(showsStation(Video, stationOf(6))) << shownStation(Video);
  // The viewer never asked the manager for anything.
  EXPECT_TRUE(Received.empty());
}

// Closing the viewer while its own recording runs under the manager is
// refused (62027): the recording goes on and nothing is asked of the
// manager; once the manager has ended it the viewer closes. Closing it
// during a timer recording asks nothing.
TEST_F(Handover, ClosingTheViewerLeavesRecordingsToTheManager) {
  ASSERT_NO_FATAL_FAILURE(startViewer());
  PostMessage(FrameWnd, WM_COMMAND, RecordCommand, 0);
  ASSERT_TRUE(tavisk::testing::pumpUntil(10000, [] { return !Received.empty(); })) << traceText();
  EXPECT_EQ(Received[0].first, WPARAM(3)) << "the record request";
  ASSERT_NO_FATAL_FAILURE(announce(1, Tape, 2));
  Received.clear();
  PostMessage(FrameWnd, WM_CLOSE, 0, 0);
  ASSERT_TRUE(tavisk::testing::pumpUntil(10000, [&] { return !messagesOf(Viewer).empty(); })) << traceText();
  const std::vector<std::string> Shown = messagesOf(Viewer);
  ASSERT_EQ(Shown.size(), 1u) << testing::PrintToString(Shown);
  EXPECT_NE(Shown[0].find(text(62027)), std::string::npos) << Shown[0];
  tavisk::testing::pumpUntil(500, [] { return false; });
  EXPECT_TRUE(runs(Viewer));
  EXPECT_TRUE(Received.empty()) << Received.size() << " messages, the first " << Received[0].first;
  ASSERT_NO_FATAL_FAILURE(announce(0, 0, 6));
  PostMessage(FrameWnd, WM_CLOSE, 0, 0);
  ASSERT_TRUE(tavisk::testing::pumpUntil(10000, [&] { return !runs(Viewer); }));
  EXPECT_TRUE(Received.empty());

  Component->capgraph()->put_RecordingStatus(0);
  Component->capgraph()->put_RecordingTapeID(0);
  clearTrace();
  Received.clear();
  ASSERT_NO_FATAL_FAILURE(startViewer());
  ASSERT_NO_FATAL_FAILURE(announce(0x100, Tape, 1));
  ASSERT_NO_FATAL_FAILURE(announce(0x110, Tape, 8));
  ASSERT_NO_FATAL_FAILURE(announce(0x111, Tape, 2));
  PostMessage(FrameWnd, WM_CLOSE, 0, 0);
  ASSERT_TRUE(tavisk::testing::pumpUntil(10000, [&] { return !runs(Viewer); }));
  tavisk::testing::pumpUntil(500, [] { return false; });
  EXPECT_TRUE(Received.empty()) << Received.size() << " messages, the first " << Received[0].first;
}

// A viewer started while the manager records the viewer's deck B tape by
// timer takes up the recording as if it had just been told it started.
TEST_F(Handover, StartedDuringATimerRecordingTheViewerReplaysTheStart) {
  setViewerDword("Tape ID", Tape);
  Component->capgraph()->put_RecordingStatus(0x111);
  Component->capgraph()->put_RecordingTapeID(Tape);
  Viewer = start({});
  FrameWnd = viewerFrame(30000);
  ASSERT_NE(FrameWnd, nullptr);
  ASSERT_TRUE(traced("OnRecControl(2, 0x00000000)", 10000)) << traceText();
  EXPECT_TRUE(traced("★CChildView::vwRsvRecStart()", 1000)) << traceText();
  // Deck A is not free for the user.
  clearTrace();
  PostMessage(FrameWnd, WM_COMMAND, ChannelUpCommand, 0);
  tavisk::testing::pumpUntil(1500, [] { return false; });
  EXPECT_EQ(traceText().find("SetTVChannel("), std::string::npos) << traceText();
  EXPECT_TRUE(Received.empty());
}

// The database's notice that the default quality changed reaches the view
// once, as one quality message.
TEST_F(Handover, ADefaultQualityChangeIsTakenOnce) {
  ASSERT_NO_FATAL_FAILURE(startViewer());
  DWORD Quality = 0;
  ASSERT_EQ(KavoGetTapeStandardInfo(Manager, &Quality), 0u);
  const DWORD Other = Quality == 1 ? 2 : 1;
  ASSERT_EQ(KavoSetTapeStandardInfo(Manager, Other), 0u);
  const std::string Mark = "OnDefTapeChange(" + std::to_string(Other) + ", 0)";
  ASSERT_TRUE(traced(Mark, 10000)) << traceText();
  tavisk::testing::pumpUntil(1500, [] { return false; });
  EXPECT_EQ(count("OnDefTapeChange("), 1u) << traceText();
}

// The manager's end codes as the viewer shows them.
TEST_F(Handover, EndCodesShowTheirMessages) {
  ASSERT_NO_FATAL_FAILURE(startViewer());
  struct Case {
    DWORD Code;
    std::string Shown;
  } Cases[] = {{0x19010141, "ZQR(62048)\n" + text(62048)}, {0x9010182, text(63516)}, {0, ""}};
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Code);
    const size_t Before = messagesOf(Viewer).size();
    PostMessage(FrameWnd, WM_COMMAND, RecordCommand, 0);
    ASSERT_TRUE(tavisk::testing::pumpUntil(10000, [] { return !Received.empty(); })) << traceText();
    Received.clear();
    ASSERT_NO_FATAL_FAILURE(announce(1, Tape, 2));
    ASSERT_NO_FATAL_FAILURE(announce(0, 0, 6, LPARAM(C.Code)));
    // Handled once the end has run (the message comes before it).
    ASSERT_TRUE(traced("★CChildView::vwRecStopGUI()", 10000)) << traceText();
    clearTrace();
    const std::vector<std::string> Shown = messagesOf(Viewer);
    if (C.Shown.empty()) {
      EXPECT_EQ(Shown.size(), Before);
      continue;
    }
    ASSERT_EQ(Shown.size(), Before + 1) << testing::PrintToString(Shown);
    EXPECT_NE(Shown.back().find(C.Shown.substr(0, C.Shown.find('\n'))), std::string::npos) << Shown.back();
  }
  EXPECT_TRUE(showsStation(Video, stationOf(4))) << shownStation(Video);
}

// On a model that cannot show TV while it records, a stop the manager
// never answers ends the recording after 30 s with the no-answer message,
// and TV comes back. Waits the 30 s.
TEST_F(Handover, AStopWithoutAnswerEndsTheRecordingAfterTheStopWatch) {
  const std::string ModelFile = installation().InstallFolder + "\\qualtab.mdi";
  ASSERT_TRUE(WritePrivateProfileString("LE", "CanPreviewWhenRecording", "0", ModelFile.c_str()));
  ASSERT_NO_FATAL_FAILURE(startViewer());
  PostMessage(FrameWnd, WM_COMMAND, RecordCommand, 0);
  ASSERT_TRUE(tavisk::testing::pumpUntil(10000, [] { return !Received.empty(); })) << traceText();
  EXPECT_EQ(Received[0].first, WPARAM(3));
  ASSERT_TRUE(traced("RecStart: request 0x00000000", 5000)) << "sent and answered 0";
  ASSERT_NO_FATAL_FAILURE(announce(1, Tape, 2));
  Received.clear();
  PostMessage(FrameWnd, WM_COMMAND, RecordCommand, 0);
  ASSERT_TRUE(tavisk::testing::pumpUntil(10000, [] { return !Received.empty(); })) << traceText();
  EXPECT_EQ(Received[0].first, WPARAM(5));
  const DWORD Stopped = GetTickCount();
  ASSERT_TRUE(tavisk::testing::pumpUntil(45000, [&] { return !messagesOf(Viewer).empty(); })) << traceText();
  EXPECT_GE(GetTickCount() - Stopped, 29000u);
  const std::vector<std::string> Shown = messagesOf(Viewer);
  ASSERT_EQ(Shown.size(), 1u) << testing::PrintToString(Shown);
  EXPECT_NE(Shown[0].find(text(63518)), std::string::npos) << Shown[0];
  EXPECT_TRUE(showsStation(Video, stationOf(4))) << shownStation(Video);
}

// The view as it looks: live TV, then during a timer recording (the strip
// shows the recording mark and no times). The moving part of the card's
// picture (its code strip, clock digits and bar) and the texts are masked.
TEST_F(Handover, TheViewsLook) {
  ASSERT_NO_FATAL_FAILURE(startViewer());
  tavisk::testing::pumpUntil(1500, [] { return false; });
  const std::optional<tavisk::ui::Image> Live = tavisk::ui::renderWindow(View);
  ASSERT_TRUE(Live);
  ASSERT_NO_FATAL_FAILURE(announce(0x100, Tape, 1));
  ASSERT_TRUE(showsStation(Video, stationOf(8)));
  tavisk::testing::pumpUntil(1500, [] { return false; });
  const std::optional<tavisk::ui::Image> Recording = tavisk::ui::renderWindow(View);
  ASSERT_TRUE(Recording);
  const int Right = Live->Width;
  const std::vector<RECT> Masks = {{14, 5, Right, 312},    // the moving picture
                                   {0, 456, 420, 486},      // channel caption and title
                                   {466, 456, Right, 486},  // the times
                                   {428, 456, 476, 486}};   // the mark's text
  EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*Live, TVDECK_GOLDEN_DIR "/view_live_tv.png", {8, 40}, Masks));
  EXPECT_TRUE(
      tavisk::testing::ui::matchesGolden(*Recording, TVDECK_GOLDEN_DIR "/view_recording.png", {8, 40}, Masks));
}

// Another client of the component holds the TV graph when the viewer
// starts: the viewer takes it over and shows TV.
TEST_F(Handover, TheViewerTakesTheTVGraphOverFromItsHolder) {
  HWND Holder = nullptr;
  ASSERT_EQ(Component->tvTuner()->InitGraph(Manager, CAPGRAPH_CLIENT_RECORDER, &Holder), S_OK);
  ASSERT_NO_FATAL_FAILURE(startViewer());
  EXPECT_TRUE(messagesOf(Viewer).empty()) << testing::PrintToString(messagesOf(Viewer));
  // The component names the viewer as the graph's user now. (Asked as area
  // setup: on this model a recorder may build its graph beside the
  // viewer's.)
  HWND Again = nullptr;
  EXPECT_NE(Component->tvTuner()->InitGraph(Manager, CAPGRAPH_CLIENT_AREASETUP, &Again), S_OK);
  EXPECT_EQ(Again, GetDlgItem(FrameWnd, PaneId));
}

// On a model that cannot show TV while it records, the viewer gives its
// graphs up when the timer recording starts, arranges chasing playback, and
// after the end builds TV again on the channel it showed before the lock
// (not the recorded one it showed when it gave TV up).
TEST_F(Handover, WithoutPreviewTheViewerGivesTVUpAtTheStartAndTakesItBack) {
  const std::string ModelFile = installation().InstallFolder + "\\qualtab.mdi";
  ASSERT_TRUE(WritePrivateProfileString("LE", "CanPreviewWhenRecording", "0", ModelFile.c_str()));
  ASSERT_NO_FATAL_FAILURE(startViewer());
  ASSERT_NO_FATAL_FAILURE(announce(0x100, Tape, 1));
  EXPECT_TRUE(showsStation(Video, stationOf(8))) << shownStation(Video);
  clearTrace();
  ASSERT_NO_FATAL_FAILURE(announce(0x110, Tape, 8));
  EXPECT_TRUE(traced("★CChildView::vwExitTV()", 5000)) << traceText();
  EXPECT_TRUE(traced("★CChildView::vwStandByRsvRec()", 5000)) << traceText();
  EXPECT_TRUE(traced("vwPlaySlip(0)", 5000)) << traceText();
  ASSERT_NO_FATAL_FAILURE(announce(0x111, Tape, 2));
  ASSERT_NO_FATAL_FAILURE(announce(0, 0, 7));
  EXPECT_TRUE(showsStation(Video, stationOf(4))) << shownStation(Video) << traceText();
  EXPECT_TRUE(messagesOf(Viewer).empty()) << testing::PrintToString(messagesOf(Viewer));
}

// With preview while recording the request is posted, so a manager that
// could not record never says so; the stop then goes unanswered too, and
// the stop watch ends the recording after 30 s. Waits the 30 s.
TEST_F(Handover, WithPreviewAnUnansweredStopEndsTheRecordingAfterTheStopWatch) {
  ASSERT_NO_FATAL_FAILURE(startViewer());
  PostMessage(FrameWnd, WM_COMMAND, RecordCommand, 0);
  ASSERT_TRUE(tavisk::testing::pumpUntil(10000, [] { return !Received.empty(); })) << traceText();
  EXPECT_EQ(Received[0].first, WPARAM(3));
  Received.clear();
  PostMessage(FrameWnd, WM_COMMAND, RecordCommand, 0);
  ASSERT_TRUE(tavisk::testing::pumpUntil(10000, [] { return !Received.empty(); })) << traceText();
  EXPECT_EQ(Received[0].first, WPARAM(5));
  ASSERT_TRUE(tavisk::testing::pumpUntil(45000, [&] { return !messagesOf(Viewer).empty(); })) << traceText();
  const std::vector<std::string> Shown = messagesOf(Viewer);
  ASSERT_EQ(Shown.size(), 1u) << testing::PrintToString(Shown);
  EXPECT_NE(Shown[0].find(text(63518)), std::string::npos) << Shown[0];
  // Deck A is free again.
  PostMessage(FrameWnd, WM_COMMAND, ChannelUpCommand, 0);
  EXPECT_TRUE(showsStation(Video, stationOf(6))) << shownStation(Video);
}

// The manager reports a posted request refused or failed: the viewer says
// so, ends the recording as one without an answer and deck A is free.
TEST_F(Handover, AReportedRefusalEndsTheRequest) {
  ASSERT_NO_FATAL_FAILURE(startViewer());
  PostMessage(FrameWnd, WM_COMMAND, RecordCommand, 0);
  ASSERT_TRUE(tavisk::testing::pumpUntil(10000, [] { return !Received.empty(); })) << traceText();
  ASSERT_NO_FATAL_FAILURE(announce(0, 0, 2, 1));
  tavisk::testing::pumpUntil(10000, [&] { return messagesOf(Viewer).size() >= 2; });
  const std::vector<std::string> Shown = messagesOf(Viewer);
  ASSERT_EQ(Shown.size(), 2u) << testing::PrintToString(Shown);
  EXPECT_NE(Shown[0].find(text(63533)), std::string::npos) << Shown[0];
  EXPECT_NE(Shown[1].find(text(63518)), std::string::npos) << Shown[1];
  PostMessage(FrameWnd, WM_COMMAND, ChannelUpCommand, 0);
  EXPECT_TRUE(showsStation(Video, stationOf(6))) << shownStation(Video);
}

} // namespace

namespace {

constexpr UINT FirstQualitySlot = 32920, QualityCycleCommand = 32855;

// The viewer's record request asks for the database's default quality from
// the start, and a quality slot chosen in the menu becomes the default the
// next request asks for.
TEST_F(Handover, TheRecordRequestAsksForTheDefaultAndTheChosenQuality) {
  const int Available = QualtabGetAvailableTapeQualityNum();
  ASSERT_GE(Available, 2);
  const int First = QualtabGetAvailableTapeQuality(0), Second = QualtabGetAvailableTapeQuality(1);
  ASSERT_GT(Second, 0);
  ASSERT_EQ(KavoSetTapeStandardInfo(Manager, DWORD(Second)), 0u);
  ASSERT_NO_FATAL_FAILURE(startViewer());
  PostMessage(FrameWnd, WM_COMMAND, RecordCommand, 0);
  ASSERT_TRUE(tavisk::testing::pumpUntil(10000, [] { return !Received.empty(); })) << traceText();
  EXPECT_EQ(Received[0], std::make_pair(WPARAM(3), LPARAM(Second)));
  // The manager records and ends the recording; the viewer is back on TV.
  ASSERT_NO_FATAL_FAILURE(announce(1, Tape, 2));
  ASSERT_NO_FATAL_FAILURE(announce(0, 0, 6, 0));
  ASSERT_TRUE(traced("★CChildView::vwRecStopGUI()", 10000)) << traceText();
  ASSERT_TRUE(showsStation(Video, stationOf(4))) << traceText();

  clearTrace();
  PostMessage(FrameWnd, WM_COMMAND, FirstQualitySlot, 0);
  ASSERT_TRUE(traced("= KavoSetTapeStandardInfo(" + std::to_string(First) + ")", 10000)) << traceText();
  DWORD Stored = 0;
  ASSERT_EQ(KavoGetTapeStandardInfo(Manager, &Stored), 0u);
  EXPECT_EQ(Stored, DWORD(First));
  // The quality key goes on to the next slot.
  PostMessage(FrameWnd, WM_COMMAND, QualityCycleCommand, 0);
  ASSERT_TRUE(traced("= KavoSetTapeStandardInfo(" + std::to_string(Second) + ")", 10000)) << traceText();
  PostMessage(FrameWnd, WM_COMMAND, FirstQualitySlot, 0);
  ASSERT_TRUE(tavisk::testing::pumpUntil(10000, [&] { return count("KavoSetTapeStandardInfo(") == 3; }));

  Received.clear();
  PostMessage(FrameWnd, WM_COMMAND, RecordCommand, 0);
  ASSERT_TRUE(tavisk::testing::pumpUntil(10000, [] { return !Received.empty(); })) << traceText();
  EXPECT_EQ(Received[0], std::make_pair(WPARAM(3), LPARAM(First)));
  // While the recording runs the quality key is refused.
  ASSERT_NO_FATAL_FAILURE(announce(1, Tape, 2));
  clearTrace();
  PostMessage(FrameWnd, WM_COMMAND, QualityCycleCommand, 0);
  EXPECT_TRUE(traced("vwShowRefusal()", 10000)) << traceText();
  EXPECT_EQ(count("KavoSetTapeStandardInfo("), 0u) << traceText();
}

// After a critical suspend TV comes back once the timer recording manager
// says it is back (its event); without the event nothing is started.
TEST_F(Handover, AfterACriticalSuspendTVComesBackOnceTheManagerIsBack) {
  ASSERT_NO_FATAL_FAILURE(startViewer());
  // TV given up, as a lock of the session does.
  SendMessage(FrameWnd, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 1);
  ASSERT_TRUE(traced("[OnSessionConnectionChanged] START! (w=0", 10000)) << traceText();
  const size_t Before = count("★CChildView::vwStartTV()");

  EXPECT_EQ(SendMessage(FrameWnd, WM_POWERBROADCAST, PBT_APMRESUMECRITICAL, 0), TRUE);
  EXPECT_TRUE(traced("OpenEvent() Failed!", 10000)) << traceText();
  EXPECT_EQ(count("★CChildView::vwStartTV()"), Before);

  HANDLE Resumed = CreateEvent(nullptr, TRUE, TRUE, "QvxlEventRMResumed");
  ASSERT_NE(Resumed, nullptr);
  SendMessage(FrameWnd, WM_POWERBROADCAST, PBT_APMRESUMECRITICAL, 0);
  EXPECT_TRUE(traced("イベント待ち終了", 10000)) << traceText();
  EXPECT_TRUE(tavisk::testing::pumpUntil(10000, [&] { return count("★CChildView::vwStartTV()") > Before; }))
      << traceText();
  EXPECT_TRUE(showsStation(Video, stationOf(4))) << shownStation(Video);
  CloseHandle(Resumed);
  EXPECT_TRUE(messagesOf(Viewer).empty()) << testing::PrintToString(messagesOf(Viewer));
}

} // namespace
