// Recordings on the real capture component and the synthetic TV card, from
// the request to the measured tape: the viewer (a process of its own that
// holds "tvdeck" and is the component's client 1) asks for a recording and
// later for its end; a reservation is taken from 300 s before its start to
// its end as the scheduler takes it; a tuner that is gone fails the start;
// a drive that fills up ends the recording normally. The process's monotonic
// clock runs fast, so seconds of stream take a third of the time.
#include "schedmgr/rec_messages.h"
#include "schedmgr/rec_time.h"
#include "schedmgr/res_text.h"
#include "schedmgr/tests/rec_host.h"

#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/dshow/tv_interfaces.h"
#include "platform/dshow/tvcard/card.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"
#include "tools/setup/tvcard_install.h"
#include "tools/testing/pump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <sstream>
#include <thread>

namespace schedmgr::test {
namespace {

// Antenna channel 4 in region 1 carries a stereo station of the set-up.
constexpr uint16_t StationChannel = 4;
constexpr double ClockRate = 3.0;
// One picture at 29.97 frames a second, in milliseconds.
constexpr double FrameMs = 1001.0 / 30;

bool haveProbe() { return std::system("command -v ffprobe >/dev/null 2>&1") == 0; }

std::string capture(const std::string &Command) {
  std::string Out;
  if (FILE *P = popen(Command.c_str(), "r")) {
    char Buffer[256];
    while (fgets(Buffer, sizeof Buffer, P))
      Out += Buffer;
    pclose(P);
  }
  return Out;
}

// The span from the first video stamp ffprobe reads in File to the last, in
// milliseconds; negative when there are none.
double probedVideoSpan(const std::string &File) {
  std::istringstream Stamps(capture("ffprobe -v error -select_streams v:0 -show_entries packet=pts "
                                    "-of default=nw=1:nk=1 '" + File + "'"));
  int64_t First = -1, Last = -1;
  for (std::string Line; std::getline(Stamps, Line);) {
    if (Line.empty() || Line == "N/A")
      continue;
    const int64_t Pts = std::atoll(Line.c_str());
    First = First < 0 ? Pts : std::min(First, Pts);
    Last = std::max(Last, Pts);
  }
  return Last > First ? double(Last - First) / 90 : -1;
}

class RealComponentTest : public RecHostTest {
protected:
  RealComponentTest() { UseStandIn = false; }

  void SetUp() override {
    RecHostTest::SetUp();
    if (HasFatalFailure())
      return;
    // As a program does first: the libraries it links stay attached when a
    // filter that loaded them by name lets them go.
    TaviskAttachLinkedLibraries();
    ASSERT_EQ(CHANDB_CHANDBtoKavo(StationChannel, 0, &Station), 0);
    // The manager's single-instance mutex: without it the component does
    // not believe the recording window.
    Recorder = CreateMutex(nullptr, FALSE, "Kvl_R");
    startViewer();
    makeWindow();
  }
  void TearDown() override {
    tavisk::kernel::clearTestMonotonicClock();
    stopViewer();
    RecHostTest::TearDown();
    if (Recorder)
      CloseHandle(Recorder);
  }

  // The viewer process, tuned to the station; waits (bounded) until it is
  // the component's client.
  void startViewer() {
    ViewerLog = rootHostPath() + "/viewer.log";
    std::remove(ViewerLog.c_str());
    const std::string Program = std::string("Z:") + TAVISK_TEST_DIR + "/schedmgr_viewer";
    std::string Line = "schedmgr_viewer " + ViewerLog + " " + std::to_string(Station);
    STARTUPINFO Startup{};
    Startup.cb = sizeof Startup;
    ASSERT_TRUE(
        CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Peer));
    ASSERT_TRUE(waitForViewer({"ready"}, 20000)) << "the viewer did not come up";
  }
  void stopViewer() {
    if (!Peer.hProcess)
      return;
    TerminateProcess(Peer.hProcess, 9);
    WaitForSingleObject(Peer.hProcess, 30000);
    CloseHandle(Peer.hThread);
    CloseHandle(Peer.hProcess);
    Peer = PROCESS_INFORMATION{};
  }

  // Serves this thread until the viewer has written Expected (then takes
  // its lines) or Ms pass on the wall.
  bool waitForViewer(const std::vector<std::string> &Expected, int Ms) {
    std::vector<std::string> Seen;
    const bool Came = serveUntil(Ms, [&] {
      std::ifstream In(ViewerLog);
      std::vector<std::string> All;
      for (std::string Line; std::getline(In, Line);)
        All.push_back(Line);
      Seen.assign(All.begin() + std::ptrdiff_t(std::min(Taken, All.size())), All.end());
      return Seen.size() >= Expected.size();
    });
    Taken += Seen.size();
    EXPECT_EQ(Seen, Expected);
    return Came && Seen == Expected;
  }

  // Dispatches this thread's messages until Done or Ms pass on the wall
  // (the fast monotonic clock would shorten the bound).
  bool serveUntil(int Ms, const std::function<bool()> &Done) {
    const auto Limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
    bool Came = false;
    tavisk::testing::pumpUntil(INFINITE, [&] { return (Came = Done()) || std::chrono::steady_clock::now() > Limit; });
    return Came;
  }
  // Serves this thread for Ms of the (fast) monotonic clock.
  void serveFor(DWORD Ms) {
    const ULONGLONG End = GetTickCount64() + Ms;
    serveUntil(60000, [&] { return GetTickCount64() >= End; });
  }
  bool waitForStatus(DWORD Status) {
    return serveUntil(20000, [&] { return tape().status() == Status; });
  }

  // What any program reads through the component: status and tape ID.
  std::pair<DWORD, DWORD> published() {
    GUID Clsid{};
    EXPECT_EQ(QualtabGetQvxcomGUID(&Clsid), 0);
    ICapgraph *Other = nullptr;
    EXPECT_EQ(CoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICapgraph,
                               reinterpret_cast<void **>(&Other)),
              S_OK);
    if (!Other)
      return {~0u, ~0u};
    DWORD Status = ~0u, Tape = ~0u;
    Other->get_RecordingStatus(&Status);
    Other->get_RecordingTapeID(&Tape);
    Other->Release();
    return {Status, Tape};
  }

  // Another manager process's view of the recording mutex and both start
  // events: its exit code (0 all there and set, bit 0 no mutex, bit 1 an
  // event not set).
  DWORD signalsSeenElsewhere() {
    const std::string Program = std::string("Z:") + TAVISK_TEST_DIR + "/schedmgr_peer";
    std::string Line = "schedmgr_peer signals";
    STARTUPINFO Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION P{};
    if (!CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &P))
      return ~0u;
    DWORD Code = ~0u;
    if (WaitForSingleObject(P.hProcess, 30000) == WAIT_OBJECT_0)
      GetExitCodeProcess(P.hProcess, &Code);
    else
      TerminateProcess(P.hProcess, 9);
    CloseHandle(P.hThread);
    CloseHandle(P.hProcess);
    return Code;
  }

  // The tape's movie data in a host file, for ffprobe.
  std::string movieFile(DWORD Tape) {
    const std::string File = rootHostPath() + "/tape-" + std::to_string(Tape) + ".mpg";
    std::ofstream Out(File, std::ios::binary | std::ios::trunc);
    TapeInfo *Reading = nullptr;
    EXPECT_EQ(KavoOpenTape(window(), &Reading, Tape, 0), 0u);
    if (!Reading)
      return File;
    std::vector<uint8_t> Block(1 << 20);
    for (;;) {
      ULONGLONG Read = 0;
      const DWORD Code = KavoReadMovieData(window(), Block.data(), DWORD(Block.size()), 0, &Read, Reading);
      Out.write(reinterpret_cast<const char *>(Block.data()), std::streamsize(Read));
      if (Code != 0 || Read == 0)
        break;
    }
    KavoCloseTape(window(), Reading);
    return File;
  }

  // The stored length of a finished tape against the span of the video
  // stamps ffprobe reads in its movie data: within one picture.
  void expectMeasuredLikeFfprobe(DWORD Tape, DWORD Stored) {
    if (!haveProbe()) {
      std::printf("ffprobe is not installed: the length is not compared\n");
      return;
    }
    const double Probed = probedVideoSpan(movieFile(Tape));
    ASSERT_GT(Probed, 0) << "ffprobe read no video stamps";
    EXPECT_NEAR(double(Stored), Probed, FrameMs + 1) << "ffprobe's span " << Probed << " ms";
  }

  // A reservation of a new tape of the station from Start for Minutes; its
  // ID (tape in TapeID). Cabinet 1 is the default one.
  DWORD stationReservation(int64_t Start, int Minutes, DWORD *TapeID, DWORD Cabinet = 1) {
    const DWORD Tape = makeTape("reserved " + std::to_string(Start), Cabinet);
    EXPECT_EQ(KavoSetTapeSource(window(), Tape, Station, "station"), 0u);
    const SYSTEMTIME S = localTimeOf(Start), E = localTimeOf(Start + int64_t(Minutes) * 60);
    auto parts = [](const SYSTEMTIME &T) {
      return KavoDateParts{T.wYear, uint8_t(T.wMonth), uint8_t(T.wDay), uint8_t(T.wHour), uint8_t(T.wMinute), 0, 0};
    };
    DWORD Reservation = 0;
    EXPECT_EQ(KavoCreateReserve(window(), &Reservation, parts(S), parts(E), Tape, 0, 0, Station, "reserved", 1), 0u);
    *TapeID = Tape;
    return Reservation;
  }

  uint16_t Station = 0;
  HANDLE Recorder = nullptr;
  PROCESS_INFORMATION Peer{};
  std::string ViewerLog;
  size_t Taken = 0;
};

using Seen = std::vector<SeenMessage>;

// The viewer asks (sent), learns that the recording runs, and a while later
// sets its end 8 s ahead; the tick's check each second ends it on time.
TEST_F(RealComponentTest, AViewersRecordingEndsAtItsRequestedTime) {
  tavisk::kernel::setMonotonicClockRate(ClockRate);
  ASSERT_EQ(send(WM_REC_CONTROL, REC_CONTROL_RECORD_NOW, 0), 0);
  const DWORD Tape = tape().tapeID();
  ASSERT_NE(Tape, 0u);
  const TapeFacts New = tapeFacts(Tape);
  DWORD DefaultCabinet = 0;
  ASSERT_EQ(KavoGetDefaultCabinet(window(), &DefaultCabinet), 0u);
  EXPECT_EQ(New.Cabinet, DefaultCabinet);
  EXPECT_EQ(New.Creator, "Rostrel");
  EXPECT_EQ(New.Channel, Station);
  EXPECT_FALSE(New.Caption.empty());
  EXPECT_EQ(New.Name, resTime(307, clock()) + " " + New.Caption);

  ASSERT_TRUE(waitForStatus(REC_REQUESTED_RUNNING));
  // Told it runs, the viewer (like any program) reads status 1, the tape
  // and the recording mutex.
  ASSERT_TRUE(waitForViewer({"2 0", "seen 1 " + std::to_string(Tape) + " 1"}, 20000));
  EXPECT_EQ(published(), std::make_pair(DWORD(1), Tape));

  send(WM_REC_CONTROL, REC_CONTROL_SET_END, LPARAM(clock() + 8));
  for (int Second = 1; Second <= 8; ++Second) {
    serveFor(1000);
    EXPECT_EQ(tape().status(), DWORD(REC_REQUESTED_RUNNING)) << "second " << Second;
    setClock(clock() + 1);
    tape().CheckRequestedEndTime();
  }
  ASSERT_TRUE(waitForStatus(REC_IDLE));
  EXPECT_TRUE(waitForViewer({"6 0"}, 10000));
  EXPECT_TRUE(hasMessage(takeHost(), WM_BACK_TO_STANDBY));

  const TapeFacts Done = tapeFacts(Tape);
  EXPECT_EQ(Done.Status, 0u);
  EXPECT_EQ(Done.Memo, "");
  // About 8 s of stream (the clock runs fast, the wall steps by itself).
  EXPECT_GT(Done.Length, 6000u);
  EXPECT_LT(Done.Length, 12000u);
  expectMeasuredLikeFfprobe(Tape, Done.Length);
  EXPECT_EQ(published(), std::make_pair(DWORD(0), DWORD(0)));
  EXPECT_FALSE(namedObjectExists("Global\\QvxRecording", false));
}

// The same request posted, and ended by the viewer's stop request: the tape
// keeps what was recorded.
TEST_F(RealComponentTest, APostedRequestAndTheViewersStop) {
  tavisk::kernel::setMonotonicClockRate(ClockRate);
  PostMessage(window(), WM_REC_CONTROL, REC_CONTROL_RECORD_NOW, 0);
  ASSERT_TRUE(waitForStatus(REC_REQUESTED_RUNNING));
  const DWORD Tape = tape().tapeID();
  ASSERT_TRUE(waitForViewer({"2 0", "seen 1 " + std::to_string(Tape) + " 1"}, 20000));
  serveFor(3000);
  PostMessage(window(), WM_REC_CONTROL, REC_CONTROL_STOP, 0);
  ASSERT_TRUE(waitForStatus(REC_IDLE));
  EXPECT_TRUE(waitForViewer({"6 0"}, 10000));
  const TapeFacts Done = tapeFacts(Tape);
  EXPECT_EQ(Done.Status, 0u);
  EXPECT_GT(Done.Length, 2000u);
  expectMeasuredLikeFfprobe(Tape, Done.Length);
}

// A reservation taken as the scheduler takes it: 300 s before, 180 s before
// (the viewer told, the signals set for every program), 30 s before, the
// start, a few seconds of stream, the stop; the end goes through the main
// window, which tells the viewer back.
TEST_F(RealComponentTest, AReservationAsTheSchedulerDrivesIt) {
  const int64_t Start = clock() + 300;
  DWORD ReservedTape = 0;
  const DWORD Reservation = stationReservation(Start, 30, &ReservedTape);
  ASSERT_NE(Reservation, 0u);

  tape().NoticeReserveSoon();
  EXPECT_EQ(tape().status(), DWORD(REC_RESERVE_300));

  setClock(Start - 170);
  tape().WarnReserveSoon();
  EXPECT_EQ(tape().status(), DWORD(REC_RESERVE_180));
  EXPECT_EQ(tape().reservationID(), Reservation);
  EXPECT_EQ(tape().tapeID(), ReservedTape);
  EXPECT_TRUE(tape().recordingMutexHeld());
  EXPECT_TRUE(waitForViewer({"1 0", "seen 256 " + std::to_string(ReservedTape) + " 1"}, 20000));
  EXPECT_EQ(published(), std::make_pair(DWORD(0x100), ReservedTape));
  EXPECT_EQ(signalsSeenElsewhere(), 0u) << "mutex and both start events, from another process";

  setClock(Start - 30);
  EXPECT_EQ(tape().PrepareReserveStart(), 1);
  EXPECT_EQ(tape().status(), DWORD(REC_RESERVE_STARTING));
  EXPECT_EQ(published().first, 0x110u);
  EXPECT_TRUE(waitForViewer({"8 0"}, 10000));

  tavisk::kernel::setMonotonicClockRate(ClockRate);
  setClock(Start);
  EXPECT_EQ(tape().StartReserveRecording(), 1);
  ASSERT_TRUE(waitForStatus(REC_RESERVE_RUNNING));
  EXPECT_TRUE(waitForViewer({"2 0", "seen 273 " + std::to_string(ReservedTape) + " 1"}, 20000));
  serveFor(4000);

  tape().StopRecording();
  ASSERT_TRUE(waitForStatus(REC_IDLE));
  const Seen Host = takeHost();
  EXPECT_TRUE(has(Host, WM_RESERVE_REC_ENDED, Reservation, 0));
  EXPECT_TRUE(hasMessage(Host, WM_BACK_TO_STANDBY));
  EXPECT_TRUE(waitForViewer({"7 0"}, 10000));
  EXPECT_EQ(published(), std::make_pair(DWORD(0), DWORD(0)));
  EXPECT_EQ(signalsSeenElsewhere(), 3u) << "neither the mutex nor a set event is left";

  const TapeFacts Done = tapeFacts(ReservedTape);
  EXPECT_EQ(Done.Status, 0u);
  EXPECT_GT(Done.Length, 3000u);
  expectMeasuredLikeFfprobe(ReservedTape, Done.Length);
}

// The tuner's registration is gone when the viewer asks: the graph cannot be
// built, the new tape is deleted, and the component is left as it was, so
// the next request after the tuner is back records.
TEST_F(RealComponentTest, AMissingTunerFailsTheStartAndLeavesTheComponentUsable) {
  char Category[40], Tuner[40];
  StringFromGUID2(AM_KSCATEGORY_TVTUNER, Category, sizeof Category);
  StringFromGUID2(tavisk::tvcard::CLSID_TaviskTVTuner, Tuner, sizeof Tuner);
  const std::string Key = std::string("CLSID\\") + Category + "\\Instance\\" + Tuner;
  std::string Error;
  ASSERT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, Key.c_str()), ERROR_SUCCESS) << Key;

  const size_t Before = tapeCount();
  EXPECT_EQ(DWORD(send(WM_REC_CONTROL, REC_CONTROL_RECORD_NOW, 0)), START_INIT_GRAPH);
  EXPECT_EQ(tapeCount(), Before) << "the viewer's tape is deleted";
  EXPECT_EQ(tape().status(), DWORD(REC_IDLE));
  EXPECT_EQ(tape().tapeID(), 0u);
  EXPECT_EQ(published(), std::make_pair(DWORD(0), DWORD(0)));
  EXPECT_FALSE(namedObjectExists("Global\\QvxRecording", false));

  ASSERT_TRUE(tavisk::setup::installTvCard(0, &Error)) << Error;
  tavisk::kernel::setMonotonicClockRate(ClockRate);
  ASSERT_EQ(send(WM_REC_CONTROL, REC_CONTROL_RECORD_NOW, 0), 0);
  ASSERT_TRUE(waitForStatus(REC_REQUESTED_RUNNING));
  // Stopped at once: the encoder may not have seen the graph run yet.
  send(WM_REC_CONTROL, REC_CONTROL_STOP, 0);
  ASSERT_TRUE(waitForStatus(REC_IDLE));
}

// Another program holds the tape table longer than the database waits for
// it: the new tape's name cannot be looked up (the database reports its
// plain lock time-out, which is not one the request waits through), so the
// start fails before any tape or graph is made; once the table is free the
// next request records.
TEST_F(RealComponentTest, ATapeTableHeldElsewhereFailsTheNameLookup) {
  // The database waits 15 s for a table; the clock runs fast so that the
  // wait takes a few seconds of the wall.
  tavisk::kernel::setMonotonicClockRate(ClockRate);
  std::atomic<bool> Held{false}, Done{false};
  std::thread Holder([&] {
    HANDLE Table = CreateMutex(nullptr, FALSE, "Global\\VAULTDBTape");
    WaitForSingleObject(Table, INFINITE);
    Held = true;
    while (!Done)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ReleaseMutex(Table);
    CloseHandle(Table);
  });
  while (!Held)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const size_t Before = tapeCount();
  const DWORD Answer = DWORD(send(WM_REC_CONTROL, REC_CONTROL_RECORD_NOW, 0));
  Done = true;
  Holder.join();
  EXPECT_EQ(Answer, START_NAME_LOOKUP);
  EXPECT_TRUE(has(takeHost(), WM_LOG_ERROR, 9001, 0));
  EXPECT_EQ(tapeCount(), Before);
  EXPECT_EQ(tape().status(), DWORD(REC_IDLE));
  EXPECT_EQ(published(), std::make_pair(DWORD(0), DWORD(0)));

  ASSERT_EQ(send(WM_REC_CONTROL, REC_CONTROL_RECORD_NOW, 0), 0);
  ASSERT_TRUE(waitForStatus(REC_REQUESTED_RUNNING));
  // Stopped at once: the encoder may not have seen the graph run yet.
  send(WM_REC_CONTROL, REC_CONTROL_STOP, 0);
  ASSERT_TRUE(waitForStatus(REC_IDLE));
}

// The drive of the default cabinet fills up while the viewer records: the
// writer's notice asks the main window for a stop, the recording ends
// normally with the disk-full code and memo, and what was written is kept
// and measured.
TEST_F(RealComponentTest, AFullDriveEndsTheRecordingNormallyAndKeepsIt) {
  // Room for the movie file to be made (10 MiB beyond the drive's reserve)
  // and about 3 s more of stream at the default quality's rate.
  const int Bitrate = int(QualtabGetMuxBitrate(QualtabGetDefaultTapeQuality()));
  ASSERT_GT(Bitrate, 0);
  tavisk::kernel::DriveDefinition Drive;
  Drive.Letter = 'E';
  Drive.HostFolder = "drives/E";
  Drive.Capacity = (100ull + 10) * 1024 * 1024 + uint64_t(Bitrate) / 8 * 3;
  ASSERT_EQ(tavisk::kernel::defineDrive(Drive), 0u);
  DWORD Folder = 0, Cabinet = 0;
  ASSERT_EQ(KavoAddFolder(window(), "E:\\Rec", "Small", &Folder), 0u);
  ASSERT_EQ(KavoAddCabinet(window(), &Cabinet, "Small", Folder), 0u);
  ASSERT_EQ(KavoSetDefaultCabinet(window(), Cabinet), 0u);
  // What the cabinet's set-up already used stays used: the cap is moved so
  // that the room left is what was asked for.
  ULARGE_INTEGER Available{}, Total{}, Free{};
  ASSERT_TRUE(GetDiskFreeSpaceEx("E:\\", &Available, &Total, &Free));
  Drive.Capacity += Total.QuadPart - Available.QuadPart;
  ASSERT_EQ(tavisk::kernel::defineDrive(Drive), 0u);

  tavisk::kernel::setMonotonicClockRate(ClockRate);
  ASSERT_EQ(send(WM_REC_CONTROL, REC_CONTROL_RECORD_NOW, 0), 0);
  const DWORD Tape = tape().tapeID();
  ASSERT_TRUE(waitForStatus(REC_REQUESTED_RUNNING));
  // The host answers the stop request by stopping, as the main window does.
  ASSERT_TRUE(serveUntil(20000, [&] { return tape().status() == REC_IDLE; })) << "the drive never filled";
  const Seen Host = takeHost();
  EXPECT_TRUE(has(Host, WM_STOP_REQUEST, 0, 0));
  EXPECT_TRUE(waitForViewer({"2 0", "seen 1 " + std::to_string(Tape) + " 1", std::to_string(REC_CONTROL_ENDED) + " " +
                                                                              std::to_string(END_DISK_FULL_STOPPED)},
                            10000));
  const TapeFacts Done = tapeFacts(Tape);
  EXPECT_EQ(Done.Status, 0u);
  EXPECT_EQ(Done.Memo.rfind(resFormat(2102, {int64_t(0)}) + "\r\n", 0), 0u) << Done.Memo;
  EXPECT_GT(Done.Length, 1000u);
  expectMeasuredLikeFfprobe(Tape, Done.Length);
}

} // namespace
} // namespace schedmgr::test
