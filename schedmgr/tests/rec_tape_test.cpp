// The recording object with the fake component: a viewer's recording and a
// reservation from start to end, every end code, every start failure the
// component can cause, the state transitions, the tape names and the memo.
#include "schedmgr/log_file.h"
#include "schedmgr/rec_messages.h"
#include "schedmgr/rec_time.h"
#include "schedmgr/res_text.h"
#include "schedmgr/tests/rec_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace schedmgr::test {
namespace {

using Seen = std::vector<SeenMessage>;

// Fixture for tests that need a ready recording window. The tests play the component's part
// themselves: send() delivers a notice at once and returns the handler's answer, while notices
// that were posted, such as the encoder's end after a stop, arrive only in pump(). The takeHost()
// and takeViewer() lists then show what the recording object told each side.
class RecTapeTest : public RecHostTest {
protected:
  void SetUp() override {
    RecHostTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // the window would be made on a half-built host.
    if (HasFatalFailure())
      return;
    makeWindow();
  }
};

// A request answers 0 or a START_ code, and on success the tape already exists in the database
// although the status is still idle. The encoder's notice 1 is what moves the status, creates the
// global recording object and tells the viewer.
TEST_F(RecTapeTest, ViewerRecordingFromRequestToStop) {
  ASSERT_EQ(send(WM_REC_CONTROL, REC_CONTROL_RECORD_NOW, 0), 0);
  const DWORD Tape = fakeScript().RecordingTapeID;
  ASSERT_NE(Tape, 0u);
  const TapeFacts New = tapeFacts(Tape);
  DWORD DefaultCabinet = 0;
  ASSERT_EQ(KavoGetDefaultCabinet(window(), &DefaultCabinet), 0u);
  EXPECT_EQ(New.Cabinet, DefaultCabinet) << "cabinet 1 names the default cabinet";
  EXPECT_EQ(New.Creator, "Rostrel");
  EXPECT_EQ(New.Channel, Channel);
  // The expected name is built from the clock after the request, which matches only because the
  // test clock stands still until setClock moves it.
  EXPECT_EQ(New.Name, resTime(307, clock()) + " " + New.Caption);
  EXPECT_EQ(tape().status(), DWORD(REC_IDLE)) << "nothing runs before the encoder says so";

  send(WM_ENCODE_NOTIFY, 1, 0);
  EXPECT_EQ(tape().status(), DWORD(REC_REQUESTED_RUNNING));
  EXPECT_EQ(fakeScript().RecordingStatus, 1u);
  EXPECT_TRUE(has(takeViewer(), WM_REC_CONTROL, REC_CONTROL_STARTED, 0));
  EXPECT_TRUE(namedObjectExists("Global\\QvxRecording", false));
  EXPECT_EQ(App.Raised, 1);

  send(WM_REC_CONTROL, REC_CONTROL_STOP, 0);
  pump(); // the encoder's end notice
  EXPECT_EQ(tape().status(), DWORD(REC_IDLE));
  EXPECT_TRUE(has(takeViewer(), WM_REC_CONTROL, REC_CONTROL_ENDED, 0));
  EXPECT_TRUE(hasMessage(takeHost(), WM_BACK_TO_STANDBY));
  const TapeFacts Done = tapeFacts(Tape);
  // 300 packs lie 299 frame steps apart, so the length expected is 299 * FrameTicks / 90
  // milliseconds, not 300 steps.
  EXPECT_EQ(Done.Length, syntheticLength(300));
  EXPECT_EQ(Done.Status, 0u);
  EXPECT_EQ(fakeScript().RecordingStatus, 0u);
  EXPECT_EQ(fakeScript().RecordingTapeID, 0u);
  EXPECT_FALSE(namedObjectExists("Global\\QvxRecording", false));
  EXPECT_GE(App.Restored, 1);
}

TEST_F(RecTapeTest, RequestedEndEndsTheRecordingOnTheTick) {
  startViewerRecording();
  send(WM_REC_CONTROL, REC_CONTROL_SET_END, LPARAM(clock() + 8));
  // The end is set 8 seconds ahead. The checks at +1 to +7 must leave the capture alone, and the
  // one at exactly +8 stops it, so the end time itself already counts as reached.
  for (int Second = 1; Second <= 7; ++Second) {
    setClock(clock() + 1);
    tape().CheckRequestedEndTime();
  }
  EXPECT_FALSE(fakeScript().called("StopCapture1stStep"));
  setClock(clock() + 1);
  tape().CheckRequestedEndTime();
  EXPECT_EQ(fakeScript().count("StopCapture1stStep"), 1u);
  pump();
  EXPECT_TRUE(has(takeViewer(), WM_REC_CONTROL, REC_CONTROL_ENDED, 0));
  // A time that is not later than now is ignored.
  tape().SetRequestedEndTime(clock());
  // Still empty also means that the end time of the finished recording is gone; left in place, it
  // could stop a later recording.
  EXPECT_FALSE(tape().requestedEnd().has_value());
}

// Walks one reservation along the clock: notice at 300 s before the start, warning at 170 s,
// preparation at 30 s, start at 0, end 30 minutes later. Each step moves the status on, and the
// status given to the component grows with it from 0x100 through 0x110 to 0x111. Unlike a viewer's
// request, the tape exists before any step runs.
TEST_F(RecTapeTest, ReservationAsTheSchedulerDrivesIt) {
  const int64_t Start = clock() + 300;
  DWORD ReservedTape = 0;
  const DWORD Reservation = makeReservation(Start, 30, &ReservedTape);
  ASSERT_NE(Reservation, 0u);

  tape().NoticeReserveSoon();
  EXPECT_EQ(tape().status(), DWORD(REC_RESERVE_300));
  // The first notice changes only the state. The viewer hears of the reservation from the warning
  // on.
  EXPECT_TRUE(takeViewer().empty());

  setClock(Start - 170);
  tape().WarnReserveSoon();
  EXPECT_EQ(tape().status(), DWORD(REC_RESERVE_180));
  EXPECT_EQ(tape().reservationID(), Reservation);
  EXPECT_EQ(tape().tapeID(), ReservedTape);
  EXPECT_EQ(fakeScript().RecordingTapeID, ReservedTape);
  EXPECT_EQ(fakeScript().RecordingStatus, 0x100u);
  EXPECT_TRUE(namedObjectExists("Global\\QvxRecording", false));
  EXPECT_EQ(takeViewer(), (Seen{{WM_REC_CONTROL, REC_CONTROL_RESERVE_SOON, 0}}));
  // Both start events are set (auto-reset: one wait takes each).
  for (const char *Name : {"Global\\QvxEventStartRecordingMessage", "Global\\QvxEventStartRecordingWarning"}) {
    HANDLE Event = OpenEvent(SYNCHRONIZE, FALSE, Name);
    ASSERT_TRUE(Event) << Name;
    // The zero timeout makes this a test of the present state: an event that was not set fails at
    // once and does not hang the run.
    EXPECT_EQ(WaitForSingleObject(Event, 0), WAIT_OBJECT_0) << Name;
    CloseHandle(Event);
  }

  setClock(Start - 30);
  EXPECT_EQ(tape().PrepareReserveStart(), 1);
  EXPECT_EQ(tape().status(), DWORD(REC_RESERVE_STARTING));
  EXPECT_EQ(fakeScript().RecordingStatus, 0x110u);
  EXPECT_EQ(takeViewer(), (Seen{{WM_REC_CONTROL, REC_CONTROL_RESERVE_STARTING, 0}}));

  setClock(Start);
  EXPECT_EQ(tape().StartReserveRecording(), 1);
  send(WM_ENCODE_NOTIFY, 1, 0);
  EXPECT_EQ(tape().status(), DWORD(REC_RESERVE_RUNNING));
  EXPECT_EQ(fakeScript().RecordingStatus, 0x111u);
  EXPECT_EQ(takeViewer(), (Seen{{WM_REC_CONTROL, REC_CONTROL_STARTED, 0}}));

  // 30 * 60 is the reservation's full 1800 seconds. The stop only starts the end; the messages
  // checked below come once pump() has delivered the encoder's notice.
  setClock(Start + 30 * 60);
  tape().StopRecording();
  pump();
  const Seen Host = takeHost();
  EXPECT_TRUE(has(Host, WM_RESERVE_REC_ENDED, Reservation, 0));
  EXPECT_TRUE(hasMessage(Host, WM_BACK_TO_STANDBY));
  EXPECT_EQ(takeViewer(), (Seen{{WM_REC_CONTROL, REC_CONTROL_RESERVE_ENDED, 0}}));
  EXPECT_EQ(tape().status(), DWORD(REC_IDLE));
  EXPECT_EQ(tapeFacts(ReservedTape).Length, syntheticLength(300));
  EXPECT_FALSE(namedObjectExists("Global\\QvxRecording", false));
}

// Every end the component can report, as a reservation recording: what the
// tape keeps and what the main window and the viewer are told.
TEST_F(RecTapeTest, EveryEndCode) {
  // One notice to send and what must follow from it. L is the detail of the notice, and the same
  // value is expected again in the error notice to the main window and in the memo line.
  struct Row {
    UINT Notice;
    WPARAM W;
    LPARAM L;
    DWORD EndCode;
    UINT Message; // WM_ERROR_NOTICE id, 0 none
    UINT Memo;    // memo line id, 0 none
  };
  const Row Rows[] = {
      {WM_ENCODE_NOTIFY, 2, 0, 0, 0, 0},
      {WM_ENCODE_NOTIFY, 3, 0, END_ENCODER_ERROR_STOPPED, 0, 2101},
      {WM_WRITER_NOTIFY, 1, 2012, END_DISK_FULL_STOPPED, 0, 2102},
      {WM_GRAPH_ABORT, 0, 0, END_GRAPH_ABORT, 0, 2101},
      {WM_ENCODE_NOTIFY, 4, 0, END_ENCODER_4, 2010, 2051},
      {WM_ENCODE_NOTIFY, 5, 0, END_ENCODER_5, 2013, 2055},
      {WM_ENCODE_NOTIFY, 255, 77, END_ENCODER_CODE, 2007, 2052},
      {WM_WRITER_NOTIFY, 1, 10005, END_WRITE_ERROR, 2011, 2053},
      {WM_WRITER_NOTIFY, 2, 66, END_WRITER_2, 2012, 2054},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(testing::Message() << std::hex << "end code 0x" << R.EndCode);
    DWORD Tape = 0;
    const DWORD Reservation = startReservationRecording(&Tape);
    // Both lists are emptied because the start has filled them, and the viewer's list is compared
    // as a whole below.
    takeHost();
    takeViewer();
    send(R.Notice, R.W, R.L);
    pump(); // a stop request reaches the host, the encoder's end follows
    const Seen Host = takeHost();
    EXPECT_TRUE(has(Host, WM_RESERVE_REC_ENDED, Reservation, LPARAM(R.EndCode)));
    EXPECT_EQ(takeViewer(), (Seen{{WM_REC_CONTROL, REC_CONTROL_RESERVE_ENDED, LPARAM(R.EndCode)}}));
    if (R.Message) {
      EXPECT_TRUE(has(Host, WM_ERROR_NOTICE, R.Message, R.L));
    } else {
      EXPECT_FALSE(hasMessage(Host, WM_ERROR_NOTICE));
    }
    // The comparison works both ways: the write error must pass its code 10005 on to the log, and
    // the other rows must not log their detail.
    EXPECT_EQ(has(Host, WM_LOG_ERROR, WPARAM(R.L), 0), R.EndCode == END_WRITE_ERROR);
    // The kind of end decides what the tape keeps: a normal one leaves the measured length and
    // status 0, any other leaves length 0 and status 9.
    const bool Normal = isNormalEnd(R.EndCode);
    const TapeFacts Facts = tapeFacts(Tape);
    EXPECT_EQ(Facts.Length, Normal ? syntheticLength(300) : 0u);
    EXPECT_EQ(Facts.Status, Normal ? 0u : 9u);
    if (R.Memo) {
      // rfind with position 0 matches only at the very start, so this is a prefix test: the new
      // line must stand first in the memo, and other text may follow it.
      EXPECT_EQ(Facts.Memo.rfind(resFormat(R.Memo, {int64_t(DWORD(R.L))}) + "\r\n", 0), 0u) << Facts.Memo;
    } else {
      EXPECT_EQ(Facts.Memo, "");
    }
    EXPECT_EQ(tape().status(), DWORD(REC_IDLE));
    setClock(clock() + 3600);
  }
}

// A disk-full notice only asks for a stop; the recording ends on the
// encoder's end notice, and a second end notice only restores the priority.
TEST_F(RecTapeTest, DiskFullAsksForAStopFirst) {
  // Both automatic answers are switched off: the component posts no end notice after a stop, and
  // the host does not stop the recording when asked. That holds the recording between the request
  // to stop and its end, so the state there can be checked.
  fakeScript().PostEncodeEndOnStop = false;
  StopBack = nullptr;
  const DWORD Tape = startViewerRecording();
  send(WM_WRITER_NOTIFY, 1, 2012);
  EXPECT_TRUE(has(takeHost(), WM_STOP_REQUEST, 0, 0));
  EXPECT_EQ(tape().status(), DWORD(REC_REQUESTED_RUNNING));
  // Notice 2 alone ends a recording with code 0. Here it must give the disk-full code, so the
  // recording object has to remember the earlier writer notice until the end.
  send(WM_ENCODE_NOTIFY, 2, 0);
  EXPECT_EQ(takeViewer(), (Seen{{WM_REC_CONTROL, REC_CONTROL_STARTED, 0},
                                {WM_REC_CONTROL, REC_CONTROL_ENDED, LPARAM(END_DISK_FULL_STOPPED)}}));
  EXPECT_EQ(tapeFacts(Tape).Length, syntheticLength(300));
  // The counts are taken after the first end so that the repeated notice is measured alone: one
  // more restore, no further second stop step and no message to the viewer.
  const int Restored = App.Restored;
  const size_t Stops = fakeScript().count("StopCapture2ndStep");
  send(WM_ENCODE_NOTIFY, 2, 0);
  EXPECT_EQ(App.Restored, Restored + 1);
  EXPECT_EQ(fakeScript().count("StopCapture2ndStep"), Stops);
  EXPECT_TRUE(takeViewer().empty());
}

// Start failures the component can cause, with the viewer told of a refusal
// because the hardware says so; the new tape never outlives a failed start.
TEST_F(RecTapeTest, StartFailuresOfTheComponent) {
  struct Row {
    const char *Method; // fails with E_FAIL
    DWORD Code;
    bool TapeMade;
  };
  // The rows follow a start through the component, from asking for the channel to opening the
  // capture. A failure at any of these points has to undo what came before it: the tape is
  // deleted, the status is idle and the component's tape ID is back to 0.
  const Row Rows[] = {
      {"GetTVChannel", START_NO_CHANNEL, false},
      {"put_RecordingTapeID", START_PUT_TAPE, true},
      {"get_MAXRecordingTime", START_MAX_TIME, true},
      {"InitGraph", START_INIT_GRAPH, true},
      {"IsChannelAvailable", START_CHANNEL_UNAVAILABLE, true},
      {"SetTVChannel", START_TUNE, true},
      {"SetEncParams", START_ENC_PARAMS, true},
      {"StartCapture1stStep", START_CAPTURE, true},
  };
  // With a value of 1 a refused start is posted to the viewer as STARTED with 1. With 0 the
  // refusal shows only in the answer to the request.
  fakeScript().HardwareValue1 = 1;
  for (const Row &R : Rows) {
    SCOPED_TRACE(R.Method);
    // The assignment replaces the whole table, so the failure of the previous row is gone and just
    // this one method fails.
    fakeScript().Results = {{R.Method, E_FAIL}};
    const size_t Before = tapeCount();
    // Without clearing, a StopCapture2ndStep from an earlier row would satisfy the check below.
    fakeScript().Calls.clear();
    EXPECT_EQ(DWORD(send(WM_REC_CONTROL, REC_CONTROL_RECORD_NOW, 0)), R.Code);
    EXPECT_EQ(tapeCount(), Before) << "the new tape is gone";
    EXPECT_EQ(fakeScript().called("StopCapture2ndStep"), true);
    EXPECT_EQ(tape().status(), DWORD(REC_IDLE));
    EXPECT_EQ(fakeScript().RecordingTapeID, 0u);
    EXPECT_EQ(takeViewer(), (Seen{{WM_REC_CONTROL, REC_CONTROL_STARTED, 1}}));
    setClock(clock() + 60);
  }
  // A tape that cannot be opened for writing is reported with its code.
  fakeScript().Results.clear();
  // Opening the tape is part of the first capture step, so the request answers the same
  // START_CAPTURE as a failing StartCapture1stStep. The open code 1013 is told apart only by the
  // error sent to the main window.
  fakeScript().OpenResult = 1013;
  EXPECT_EQ(DWORD(send(WM_REC_CONTROL, REC_CONTROL_RECORD_NOW, 0)), START_CAPTURE);
  EXPECT_TRUE(has(takeHost(), WM_LOG_ERROR, 1013, 0));
}

// With the manager's log switched on, before the recording window (and its
// log) is made.
class RecTapeLogTest : public RecHostTest {
protected:
  // The order matters: the folder and the registry value naming it must exist and logging must be
  // on before makeWindow(), because the window's log is made along with the window.
  void SetUp() override {
    RecHostTest::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(CreateDirectory("C:\\Manager", nullptr));
    HKEY Key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &Key, nullptr),
              ERROR_SUCCESS);
    const char Folder[] = "C:\\Manager";
    // sizeof counts the terminating null of the array, which a REG_SZ value has to include in its
    // size.
    RegSetValueEx(Key, "InstalledPath", 0, REG_SZ, reinterpret_cast<const BYTE *>(Folder), sizeof Folder);
    RegCloseKey(Key);
    CLogFile::SetLogMode(1);
    makeWindow();
  }
  void TearDown() override {
    // The log mode is static and outlives the fixture, so it would stay on for later tests if it
    // were not reset here.
    CLogFile::SetLogMode(0);
    RecHostTest::TearDown();
  }
  // Returns the whole log, or an empty string if the file cannot be opened. Sharing for reading
  // and writing lets the open succeed even while a writer has the file open, and the text is cut
  // to the bytes really read.
  std::string logText() {
    HANDLE File = CreateFile(CLogFile().path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File == INVALID_HANDLE_VALUE)
      return {};
    std::string Text(GetFileSize(File, nullptr), '\0');
    DWORD Read = 0;
    ReadFile(File, Text.data(), DWORD(Text.size()), &Read, nullptr);
    CloseHandle(File);
    Text.resize(Read);
    return Text;
  }
};

// The tuner busy with another program's recording is told in its own words.
TEST_F(RecTapeLogTest, ATunerRecordingForAnotherProgramIsToldAsSuch) {
  fakeScript().Results = {{"SetTVChannel", CAPGRAPH_E_TUNER_RECORDING}};
  EXPECT_EQ(DWORD(send(WM_REC_CONTROL, REC_CONTROL_RECORD_NOW, 0)), START_TUNE);
  const std::string Log = logText();
  EXPECT_NE(Log.find(resText(2513)), std::string::npos) << Log;
  EXPECT_EQ(Log.find(resText(2510)), std::string::npos) << Log;
  fakeScript().Results = {{"SetTVChannel", E_FAIL}};
  setClock(clock() + 60);
  EXPECT_EQ(DWORD(send(WM_REC_CONTROL, REC_CONTROL_RECORD_NOW, 0)), START_TUNE);
  EXPECT_NE(logText().find(resText(2510)), std::string::npos) << "any other failure";
}

TEST_F(RecTapeTest, AChannelTheHardwareCannotReceiveFailsOnlyWithTheInterface) {
  // Here the call succeeds and answers that the channel is not available, whereas the failure
  // table makes the call itself fail. Both must end in the same code.
  fakeScript().ChannelAvailable = 0;
  EXPECT_EQ(DWORD(send(WM_REC_CONTROL, REC_CONTROL_RECORD_NOW, 0)), START_CHANNEL_UNAVAILABLE);
  EXPECT_TRUE(takeViewer().empty()) << "GetHardwareValue1 answers 0: no refusal is posted";
}

TEST_F(RecTapeTest, ARequestWhileTheMutexIsHeldMakesNoTape) {
  // Entering this state takes the recording mutex. The request has to find it held before it makes
  // a tape, or a refused request would leave one behind.
  tape().ChangeRecStatus(REC_RESERVE_180);
  const size_t Before = tapeCount();
  EXPECT_EQ(DWORD(send(WM_REC_CONTROL, REC_CONTROL_RECORD_NOW, 0)), START_MUTEX_HELD);
  EXPECT_EQ(tapeCount(), Before);
  // Cancelling must give the mutex back, which the successful recording on the next line proves.
  tape().CancelPreStart();
  startViewerRecording();
}

// The stream that cannot start after the tape was opened is a failed start.
TEST_F(RecTapeTest, AFailedSecondStepIsAFailedStart) {
  fakeScript().Results = {{"StartCapture2ndStep", E_FAIL}};
  // The request itself still succeeds, because the second step runs only on the encoder's notice
  // 1. The viewer therefore hears of the failure as an end with END_FAILED and not as a refused
  // start.
  ASSERT_EQ(send(WM_REC_CONTROL, REC_CONTROL_RECORD_NOW, 0), 0);
  const DWORD ViewerTape = fakeScript().RecordingTapeID;
  send(WM_ENCODE_NOTIFY, 1, 0);
  EXPECT_FALSE(tapeFacts(ViewerTape).Exists);
  EXPECT_EQ(takeViewer(), (Seen{{WM_REC_CONTROL, REC_CONTROL_ENDED, LPARAM(END_FAILED)}}));
  EXPECT_EQ(tape().status(), DWORD(REC_IDLE));
  // The priority must be restored as often as it was raised, or the process would keep the raised
  // priority after a failed start.
  EXPECT_EQ(App.Raised, App.Restored);

  const int64_t Start = clock() + 300;
  DWORD ReservedTape = 0;
  // The scripted failure is still in force for this second half. A viewer's tape is deleted after
  // it, but a reservation's tape stays, with status 9, length 0 and a memo line giving the reason.
  const DWORD Reservation = makeReservation(Start, 30, &ReservedTape);
  setClock(Start - 170);
  tape().WarnReserveSoon();
  EXPECT_EQ(tape().PrepareReserveStart(), 1);
  setClock(Start);
  EXPECT_EQ(tape().StartReserveRecording(), 1);
  takeViewer();
  takeHost();
  send(WM_ENCODE_NOTIFY, 1, 0);
  EXPECT_TRUE(has(takeHost(), WM_RESERVE_REC_ENDED, Reservation, LPARAM(END_FAILED)));
  EXPECT_TRUE(has(takeViewer(), WM_REC_CONTROL, REC_CONTROL_RESERVE_ENDED, LPARAM(END_FAILED)));
  const TapeFacts Kept = tapeFacts(ReservedTape);
  ASSERT_TRUE(Kept.Exists) << "the scheduler's tape is kept";
  EXPECT_EQ(Kept.Status, 9u);
  EXPECT_EQ(Kept.Length, 0u);
  EXPECT_EQ(Kept.Memo.rfind(resText(2503), 0), 0u);
  EXPECT_EQ(tape().status(), DWORD(REC_IDLE));
}

TEST_F(RecTapeTest, StateTransitions) {
  struct Row {
    DWORD From, Requested, Expected;
  };
  // Among 0x21, 0x22 and 0x24 only a higher request wins: 0x21 asked for 0x24 changes, 0x24 asked
  // for 0x22 stays. 0x18 and 0x28 refuse all three, yet 0x18 moves on to 0x28. A request for 0 is
  // granted from 0x28.
  const Row Rows[] = {
      {0, 0x21, 0x21},    {0, 0x22, 0x22},    {0, 0x24, 0x24},    {0x21, 0x21, 0x21}, {0x21, 0x22, 0x22},
      {0x21, 0x24, 0x24}, {0x22, 0x21, 0x22}, {0x22, 0x24, 0x24}, {0x24, 0x21, 0x24}, {0x24, 0x22, 0x24},
      {0x18, 0x21, 0x18}, {0x18, 0x22, 0x18}, {0x18, 0x24, 0x18}, {0x28, 0x21, 0x28}, {0x28, 0x22, 0x28},
      {0x28, 0x24, 0x28}, {0x18, 0x28, 0x28}, {0x28, 0, 0},       {0x22, 0x33, 0x33},
  };
  for (const Row &R : Rows) {
    SCOPED_TRACE(testing::Message() << std::hex << "0x" << R.From << " asked 0x" << R.Requested);
    // The starting state is entered from idle, since another state might refuse the change. That
    // is why each row ends by going back to 0.
    tape().ChangeRecStatus(R.From);
    ASSERT_EQ(tape().status(), R.From);
    takeViewer();
    tape().ChangeRecStatus(R.Requested);
    EXPECT_EQ(tape().status(), R.Expected);
    if (R.Expected == R.From) {
      EXPECT_TRUE(takeViewer().empty()) << "a kept state posts nothing";
    }
    // 0x22 and 0x18 take the mutex; 0x24, 0x28 and 0x33 only keep one that is already held. So
    // 0x22 to 0x24 holds it, while 0 to 0x24 does not.
    EXPECT_EQ(tape().recordingMutexHeld(), R.Expected == 0x22 || R.Expected == 0x18 ||
                                               (R.Expected == 0x24 && R.From == 0x22) ||
                                               (R.Expected == 0x28 && R.From == 0x18) ||
                                               (R.Expected == 0x33 && R.From == 0x22));
    tape().ChangeRecStatus(0);
    EXPECT_EQ(tape().status(), 0u);
  }
}

TEST_F(RecTapeTest, WarningStopsTheViewersRecordingFirst) {
  startViewerRecording();
  // No pump() follows, so the encoder's end has not been handled yet: the capture is told to stop
  // once, and the state may not change before the end arrives.
  tape().WarnReserveSoon();
  EXPECT_EQ(fakeScript().count("StopCapture1stStep"), 1u);
  EXPECT_EQ(tape().status(), DWORD(REC_REQUESTED_RUNNING)) << "0x22 waits until the recording has ended";
}

TEST_F(RecTapeTest, NamesTakeTheFirstFreeNumberThenTheLastResort) {
  // The first recording takes the plain name without a number and yields the caption needed to
  // build the others. EXPECT is used because ASSERT cannot stand in a lambda that returns a value.
  const std::string Caption = [&] {
    EXPECT_EQ(send(WM_REC_CONTROL, REC_CONTROL_RECORD_NOW, 0), 0);
    return tapeFacts(fakeScript().RecordingTapeID).Caption;
  }();
  const std::string Base = resTime(307, clock()) + " " + Caption;
  makeTape(Base + "(2)");
  makeTape(Base + "(4)");
  // No encoder notice is sent, so the status stays idle and the next request is accepted at once.
  // The ID is zeroed first so that a failed start cannot pass off the previous tape as the new
  // one.
  auto nextName = [&] {
    fakeScript().RecordingTapeID = 0;
    EXPECT_EQ(send(WM_REC_CONTROL, REC_CONTROL_RECORD_NOW, 0), 0);
    return tapeFacts(fakeScript().RecordingTapeID).Name;
  };
  // With the plain name, (2) and (4) taken, the gap (3) is used first. The next is (5), because
  // (3) is now taken as well.
  EXPECT_EQ(nextName(), Base + "(3)");
  EXPECT_EQ(nextName(), Base + "(5)");
  // Fills the numbers up to 99, the last one tried; after that the fixed name is used.
  for (int N = 6; N <= 99; ++N)
    makeTape(Base + "(" + std::to_string(N) + ")");
  EXPECT_EQ(nextName(), "新規");
}

// After a critical resume the running recording ends as failed, and the
// viewer that waits (its mutex held elsewhere) is told by the event.
TEST_F(RecTapeTest, ACriticalResumeEndsTheRecordingAndWakesTheViewer) {
  std::atomic<int> Stage{0};
  // A mutex belongs to a thread, and its owner can take it again without waiting. It must
  // therefore be held by a second thread to look taken to the recording object. Stage 1 says it is
  // held, and stage 2 lets the thread release it.
  std::thread ViewerProcess([&] {
    HANDLE Mutex = CreateMutex(nullptr, TRUE, "tvdeck");
    Stage = 1;
    while (Stage != 2)
      std::this_thread::yield();
    ReleaseMutex(Mutex);
    CloseHandle(Mutex);
  });
  while (Stage != 1)
    std::this_thread::yield();
  HANDLE Resumed = OpenEvent(SYNCHRONIZE, FALSE, "QvxlEventRMResumed");
  ASSERT_TRUE(Resumed);

  const DWORD Tape = startViewerRecording();
  takeViewer();
  tape().OnCriticalResume(true);
  // The release comes only after the resume has been handled, so the mutex is certainly held while
  // the recording object looks at it.
  Stage = 2;
  ViewerProcess.join();
  EXPECT_TRUE(fakeScript().called("ReservedCapgraph2"));
  EXPECT_EQ(takeViewer(), (Seen{{WM_REC_CONTROL, REC_CONTROL_ENDED, LPARAM(END_CRITICAL_RESUME)}}));
  const TapeFacts Facts = tapeFacts(Tape);
  EXPECT_EQ(Facts.Status, 9u);
  EXPECT_EQ(Facts.Memo.rfind(resText(2103) + "\r\n", 0), 0u) << Facts.Memo;
  EXPECT_EQ(tape().status(), DWORD(REC_IDLE));
  EXPECT_EQ(WaitForSingleObject(Resumed, 0), WAIT_OBJECT_0);

  // Without a recording nothing is ended and no memo is written; with the
  // viewer's mutex free (or absent) no signal is given.
  const int Restored = App.Restored;
  tape().OnCriticalResume(true);
  EXPECT_EQ(App.Restored, Restored + 1);
  EXPECT_TRUE(takeViewer().empty());
  // The successful wait above took the earlier signal, so a timeout here shows that this resume
  // gave no new one.
  EXPECT_EQ(WaitForSingleObject(Resumed, 0), WAIT_TIMEOUT);
  CloseHandle(Resumed);
}

TEST(RecTapeMemo, IsCutAtFourKilobytesOnACharacterBoundary) {
  struct Row {
    std::string Old;
    size_t Size;
  };
  const std::string Line = "line";
  // "line" and its line break take 6 bytes, which leaves 4090 for the old memo. Two-byte
  // characters fill that exactly (2045 of them). Of three-byte ones 1363 fit, 4089 bytes, giving
  // 4095. With the leading "a" there is room for 4089 bytes, so 1022 four-byte characters fit and
  // the size is 7 + 4088 = 4095.
  const Row Rows[] = {
      {std::string(100, 'a'), 106},
      {std::string(5000, 'a'), 4096},
      {[] { std::string S; for (int I = 0; I < 2500; ++I) S += "é"; return S; }(), 4096},       // 2 bytes
      {[] { std::string S; for (int I = 0; I < 1700; ++I) S += "新"; return S; }(), 4095},      // 3 bytes
      {"a" + [] { std::string S; for (int I = 0; I < 1300; ++I) S += "😀"; return S; }(), 4095}, // 4 bytes
  };
  for (const Row &R : Rows) {
    const std::string Memo = CRecTape::joinMemo(Line, R.Old);
    EXPECT_EQ(Memo.size(), R.Size);
    EXPECT_EQ(Memo.rfind("line\r\n", 0), 0u);
    // Skips the 6 bytes of the new line and compares the rest with the start of the old memo, so a
    // cut may only drop text from the end.
    EXPECT_EQ(R.Old.compare(0, Memo.size() - 6, Memo, 6), 0);
  }
}

// Before the component is ready the window refuses and drops everything
// without a call into the component.
class NotReadyTest : public RecHostTest {};

TEST_F(NotReadyTest, RequestsAreRefusedWithoutTouchingTheComponent) {
  makeWindow(false);
  fakeScript().Calls.clear();
  EXPECT_EQ(DWORD(send(WM_REC_CONTROL, REC_CONTROL_RECORD_NOW, 0)), START_INIT_GRAPH);
  send(WM_REC_CONTROL, REC_CONTROL_SET_END, LPARAM(clock() + 60));
  send(WM_REC_CONTROL, REC_CONTROL_STOP, 0);
  for (WPARAM W : {1, 2, 3, 4, 5, 255})
    send(WM_ENCODE_NOTIFY, W, 0);
  send(WM_WRITER_NOTIFY, 1, 2012);
  send(WM_GRAPH_ABORT);
  // The loop relies on the forward operations being numbered without gaps between these two. An
  // operation added outside that range would not be tested here.
  for (WPARAM Op = FORWARD_NOTICE_RESERVE_SOON; Op <= FORWARD_ON_CRITICAL_RESUME; ++Op)
    EXPECT_EQ(send(WM_REC_FORWARD, Op, 1), 0);
  EXPECT_TRUE(fakeScript().Calls.empty());
  EXPECT_EQ(tape().status(), 0u);
}

TEST_F(NotReadyTest, DatabaseNoticesGoToTheMainWindowUnchanged) {
  makeWindow(false);
  send(KAVO_MSG_NOTICE, 0x1234, 0x5678);
  EXPECT_EQ(takeHost(), (Seen{{KAVO_MSG_NOTICE, 0x1234, 0x5678}}));
}

TEST_F(NotReadyTest, AComponentWithoutHardwareInfoStillRecords) {
  // Set before makeWindow(), because the component is set up there; this is why the test uses the
  // fixture that makes no window itself.
  fakeScript().OfferHardwareInfo = false;
  makeWindow();
  EXPECT_EQ(tape().GetHardwareValue1(), 0u);
  // The direct question answers 0, yet the recording below starts: without the hardware interface
  // the start must skip the channel check and not take this 0 as a refusal.
  EXPECT_EQ(tape().IsChannelAvailable(Channel), 0);
  startViewerRecording();
  EXPECT_FALSE(fakeScript().called("IsChannelAvailable"));
}

TEST_F(NotReadyTest, AFailedSetUpTellsTheMainWindowAndReleasesTheComponent) {
  fakeScript().Results = {{"InitCapgraph", E_FAIL}};
  // The window is built step by step because makeWindow() would bring it to ready, which this
  // failure prevents. The database registration must survive the failure although the component is
  // released.
  Wnd = std::make_unique<MessageWnd>(App);
  ASSERT_TRUE(Wnd->createWindow());
  EXPECT_EQ(Wnd->DBInitialize(), 0);
  EXPECT_TRUE(Wnd->databaseRegistered());
  EXPECT_FALSE(Wnd->componentReady());
  EXPECT_FALSE(tape().hasComponent());
  EXPECT_TRUE(has(takeHost(), WM_REC_INIT_FAILED, 0, 0));
}

} // namespace
} // namespace schedmgr::test
