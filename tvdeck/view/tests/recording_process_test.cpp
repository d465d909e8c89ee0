// The viewer's own recordings as processes: the viewer, the real capture
// component on the stand-in card, the real timer recording manager and the
// database. The viewer starts the manager when it does not run, hands TV
// over (the model is told it cannot show TV while it records), asks for the
// recording and gets TV back when it ends or is refused.
#include "tvdeck/view/tests/tv_machine.h"

#include "platform/kernel/root_clock.h"
#include "platform/mfc/mfc.h"
#include "tools/setup/resident.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using tvdeck::test::PaneId;
using tvdeck::test::TvMachine;
using tvdeck::test::VideoId;

constexpr UINT RecordCommand = 32771;
// One picture at 29.97 frames a second, in milliseconds.
constexpr double FrameMs = 1001.0 / 30;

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

bool haveProbe() { return std::system("command -v ffprobe >/dev/null 2>&1") == 0; }

// The span of the video stamps ffprobe reads in File, in ms; -1 without any.
double probedVideoSpan(const std::string &File) {
  std::istringstream Stamps(capture("ffprobe -v error -select_streams v:0 -show_entries packet=pts "
                                    "-of default=nw=1:nk=1 '" + File + "'"));
  int64_t First = -1, Last = -1;
  for (std::string Line; std::getline(Stamps, Line);) {
    if (Line.empty() || Line == "N/A")
      continue;
    const int64_t Pts = std::stoll(Line);
    if (First < 0)
      First = Pts;
    Last = Pts;
  }
  return First < 0 ? -1 : double(Last - First) / 90.0;
}

class OwnRecording : public TvMachine {
protected:
  void SetUp() override {
    TvMachine::SetUp();
    if (HasFatalFailure())
      return;
    std::string Error;
    ASSERT_TRUE(tavisk::setup::registerResidentPrograms(installation(), &Error)) << Error;
    HKEY Suite = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, KEY_ALL_ACCESS, &Suite),
              ERROR_SUCCESS);
    // The manager would start the network server too; these tests want the manager only.
    RegDeleteValue(Suite, "VidmoraServerPath");
    RegCloseKey(Suite);
    setViewerDword("Trace Enable", 0); // traces on
    // A model that cannot show TV while it records: the viewer gives TV up
    // and sends its request.
    const std::string ModelFile = installation().InstallFolder + "\\qualtab.mdi";
    ASSERT_TRUE(WritePrivateProfileString("LE", "CanPreviewWhenRecording", "0", ModelFile.c_str()));
    // The manager's log, shown when a case fails.
    HKEY Manager = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Corvane Corporation\\Tavisk\\Rostrel", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &Manager, nullptr),
              ERROR_SUCCESS);
    const DWORD On = 1;
    RegSetValueEx(Manager, "IsLogModeOn", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&On), sizeof On);
    RegCloseKey(Manager);
  }
  void TearDown() override {
    if (Database) {
      KavoDBClose(Database);
      DestroyWindow(Database);
    }
    TvMachine::TearDown();
  }

  // Starts the viewer and waits for TV on the table's first channel.
  void startViewer() {
    Viewer = start({});
    const HWND Frame = viewerFrame(30000);
    if (!Frame)
      std::system(("gdb -p " + std::to_string(Viewer) + " -batch -ex 'thread 1' -ex 'bt' 2>/dev/null | grep -E '^#' | head -40").c_str());
    ASSERT_NE(Frame, nullptr);
    FrameWnd = Frame;
    const HWND View = GetDlgItem(Frame, PaneId);
    ASSERT_NE(View, nullptr);
    Video = GetDlgItem(View, VideoId);
    ASSERT_NE(Video, nullptr);
    ASSERT_TRUE(showsStation(Video, stationOf(4))) << shownStation(Video);
  }

  // The manager's log, for failure messages.
  std::string managerLog() {
    HANDLE File = CreateFile((installation().InstallFolder + "\\Rostrel.log").c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File == INVALID_HANDLE_VALUE)
      return "(no manager log)";
    std::string Text(1 << 18, '\0');
    DWORD Read = 0;
    ReadFile(File, Text.data(), DWORD(Text.size()), &Read, nullptr);
    CloseHandle(File);
    Text.resize(Read);
    return Text;
  }

  static bool managerRuns() { return FindWindowEx(nullptr, nullptr, nullptr, "Rostrel") != nullptr; }

  // This process as a database client, to read the tapes the manager made.
  HWND database() {
    if (!Database) {
      WNDCLASS Class{};
      Class.lpfnWndProc = DefWindowProc;
      Class.lpszClassName = "recording test";
      RegisterClass(&Class);
      Database = CreateWindowEx(0, Class.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
      SetProp(Database, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
      EXPECT_EQ(KavoDBInitialize(Database, KAVO_CLIENT_EXPLORER), 0u);
    }
    return Database;
  }
  std::vector<DWORD> tapes() {
    std::vector<DWORD> Found;
    DWORD Tape = 0;
    if (KavoFirstTape(database(), &Tape, 0) != 0)
      return Found;
    while (Tape) {
      Found.push_back(Tape);
      DWORD Next = 0;
      if (KavoNextTape(database(), &Next, Tape, 0) != 0)
        break;
      Tape = Next;
    }
    return Found;
  }
  std::string movieFile(DWORD Tape) {
    const std::string File = rootHostPath() + "/movie-" + std::to_string(Tape) + ".mpg";
    std::ofstream Out(File, std::ios::binary | std::ios::trunc);
    TapeInfo *Reading = nullptr;
    EXPECT_EQ(KavoOpenTape(database(), &Reading, Tape, 0), 0u);
    if (!Reading)
      return File;
    std::vector<uint8_t> Block(1 << 20);
    for (;;) {
      ULONGLONG Read = 0;
      const DWORD Code = KavoReadMovieData(database(), Block.data(), DWORD(Block.size()), 0, &Read, Reading);
      Out.write(reinterpret_cast<const char *>(Block.data()), std::streamsize(Read));
      if (Code != 0 || Read == 0)
        break;
    }
    KavoCloseTape(database(), Reading);
    return File;
  }

  void wholeTimerRecording();

  pid_t Viewer = 0;
  // The station deck A showed once the timer recording had started.
  int ShownWhileRecording = -1;
  HWND FrameWnd = nullptr;
  HWND Video = nullptr;
  HWND Database = nullptr;
};

// Record with the viewer's own command while the manager does not run: the
// viewer starts it, polls for its recording window and asks; the manager
// records the channel shown; the same command stops it; TV comes back on
// that channel, and the tape is as long as ffprobe measures it.
TEST_F(OwnRecording, TheManagerIsStartedRecordsUntilTheStopAndTVComesBack) {
  ASSERT_NO_FATAL_FAILURE(startViewer());
  ASSERT_FALSE(managerRuns());
  clearTrace();
  PostMessage(FrameWnd, WM_COMMAND, RecordCommand, 0);
  ASSERT_TRUE(traced("RecStart: request 0x00000000", 60000)) << traceText();
  EXPECT_TRUE(managerRuns());
  ASSERT_TRUE(traced("OnRecControl(2, 0x00000000)", 30000)) << traceText() << managerLog();
  // TV was given up for the recording.
  EXPECT_NE(traceText().find("★CChildView::vwExitTV()"), std::string::npos);
  tavisk::testing::pumpUntil(4000, [] { return false; });

  PostMessage(FrameWnd, WM_COMMAND, RecordCommand, 0);
  ASSERT_TRUE(traced("OnRecControl(6, 0x00000000)", 30000)) << traceText();
  EXPECT_TRUE(showsStation(Video, stationOf(4))) << shownStation(Video);
  EXPECT_TRUE(messagesOf(Viewer).empty()) << testing::PrintToString(messagesOf(Viewer));

  const std::vector<DWORD> Made = tapes();
  ASSERT_EQ(Made.size(), 1u);
  TapeInfo *Record = nullptr;
  ASSERT_EQ(KavoGetTapeInfo(database(), Made[0], &Record), 0u);
  const DWORD Length = Record->Length;
  const DWORD Status = Record->Status;
  KavoFreeTape(database(), Record);
  EXPECT_EQ(Status, 0u);
  EXPECT_GT(Length, 2000u);
  if (!haveProbe())
    GTEST_SKIP() << "ffprobe is not installed: the length is not compared";
  const double Probed = probedVideoSpan(movieFile(Made[0]));
  ASSERT_GT(Probed, 0) << "ffprobe read no video stamps";
  EXPECT_NEAR(double(Length), Probed, FrameMs + 1) << "ffprobe's span " << Probed << " ms";
}

// The manager is killed while the viewer's recording runs: the stop finds
// no manager, and the viewer ends the recording itself with the message of
// a recording that got no answer and builds TV again.
TEST_F(OwnRecording, AKilledManagerEndsTheRecordingAtTheStopAndTVComesBack) {
  ASSERT_NO_FATAL_FAILURE(startViewer());
  clearTrace();
  PostMessage(FrameWnd, WM_COMMAND, RecordCommand, 0);
  ASSERT_TRUE(traced("OnRecControl(2, 0x00000000)", 60000)) << traceText() << managerLog();
  const HWND Manager = FindWindowEx(nullptr, nullptr, nullptr, "Rostrel");
  ASSERT_NE(Manager, nullptr);
  DWORD Pid = 0;
  GetWindowThreadProcessId(Manager, &Pid);
  ASSERT_NE(Pid, 0u);
  ::kill(pid_t(Pid), SIGKILL); // the viewer's child, not this process's
  ASSERT_TRUE(tavisk::testing::pumpUntil(10000, [] { return !managerRuns(); }));

  PostMessage(FrameWnd, WM_COMMAND, RecordCommand, 0);
  ASSERT_TRUE(tavisk::testing::pumpUntil(20000, [&] { return !messagesOf(Viewer).empty(); })) << traceText();
  const std::vector<std::string> Messages = messagesOf(Viewer);
  ASSERT_EQ(Messages.size(), 1u) << testing::PrintToString(Messages);
  EXPECT_NE(Messages[0].find(text(63518)), std::string::npos) << Messages[0];
  EXPECT_TRUE(showsStation(Video, stationOf(4))) << shownStation(Video);
}

// A request the manager refuses (another program holds the tape table for
// longer than the database waits, so the new tape cannot be named): the
// viewer builds TV again on the channel it showed and says so.
TEST_F(OwnRecording, ARefusedRequestBringsTVBackOnTheSameChannel) {
  ASSERT_NO_FATAL_FAILURE(startViewer());
  PostMessage(FrameWnd, WM_COMMAND, 32775, 0); // channel up
  ASSERT_TRUE(showsStation(Video, stationOf(6))) << shownStation(Video);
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
  clearTrace();
  PostMessage(FrameWnd, WM_COMMAND, RecordCommand, 0);
  const bool Shown = tavisk::testing::pumpUntil(90000, [&] { return !messagesOf(Viewer).empty(); });
  Done = true;
  Holder.join();
  ASSERT_TRUE(Shown) << traceText() << managerLog();
  const std::vector<std::string> Messages = messagesOf(Viewer);
  EXPECT_NE(Messages[0].find(text(63533)), std::string::npos) << testing::PrintToString(Messages);
  EXPECT_TRUE(showsStation(Video, stationOf(6))) << shownStation(Video);
  EXPECT_NE(traceText().find("RecStart: request 0x09010242"), std::string::npos) << traceText();
  EXPECT_EQ(tapes().size(), 0u);
}

// A reservation through the real manager on a model that shows TV while it
// records: at the manager's notice 180 s before the start, deck A is locked
// to the reservation's channel. (The start itself lies minutes ahead of the
// wall clock, which this test cannot move in the manager; it stops here.)
class TimerRecording : public OwnRecording {
protected:
  void SetUp() override {
    OwnRecording::SetUp();
    if (HasFatalFailure())
      return;
    const std::string ModelFile = installation().InstallFolder + "\\qualtab.mdi";
    ASSERT_TRUE(WritePrivateProfileString("LE", "CanPreviewWhenRecording", "1", ModelFile.c_str()));
  }
};

TEST_F(TimerRecording, TheManagersNoticeLocksDeckAToTheReservationsChannel) {
  ASSERT_NO_FATAL_FAILURE(startViewer());
  startProgram(std::string(TAVISK_BIN_DIR) + "/schedmgr", {});
  ASSERT_TRUE(tavisk::testing::pumpUntil(30000, [] { return managerRuns(); }));
  DWORD Tape = 0;
  ASSERT_EQ(KavoCreateTape(database(), &Tape, "reserved", 1, "tests", 0, 1), 0u);
  ASSERT_EQ(KavoSetTapeSource(database(), Tape, idOf(8), "Ch8"), 0u);
  // The first whole minute at least 185 s ahead: its 180-second notice
  // comes within the next minute.
  const int64_t Now = CTime::GetCurrentTime().GetTime();
  const CTime Start((Now + 185 + 59) / 60 * 60), End(Start.GetTime() + 600);
  auto parts = [](const CTime &T) {
    return KavoDateParts{uint16_t(T.GetYear()), uint8_t(T.GetMonth()),  uint8_t(T.GetDay()),
                         uint8_t(T.GetHour()),  uint8_t(T.GetMinute()), 0, 0};
  };
  DWORD Reservation = 0;
  ASSERT_EQ(KavoCreateReserve(database(), &Reservation, parts(Start), parts(End), Tape, 0, 0, idOf(8), "reserved", 1),
            0u);
  clearTrace();
  ASSERT_TRUE(traced("OnRecControl(1, 0x00000000)", 120000)) << traceText() << managerLog();
  EXPECT_TRUE(showsStation(Video, stationOf(8))) << shownStation(Video) << traceText();
  // Locked: the user's channel change is refused.
  PostMessage(FrameWnd, WM_COMMAND, 32775, 0);
  tavisk::testing::pumpUntil(1500, [] { return false; });
  EXPECT_EQ(shownStation(Video), stationOf(8));
  EXPECT_TRUE(messagesOf(Viewer).empty()) << testing::PrintToString(messagesOf(Viewer));
}

// A whole timer recording through the real manager with the machine's clock
// moved: locked to the reservation's channel at the 180-second notice, and
// back on the channel shown before once it has ended. Without preview while
// recording the viewer gives TV up when the recording starts.
void OwnRecording::wholeTimerRecording() {
  ASSERT_NO_FATAL_FAILURE(startViewer());
  startProgram(std::string(TAVISK_BIN_DIR) + "/schedmgr", {});
  ASSERT_TRUE(tavisk::testing::pumpUntil(30000, [] { return managerRuns(); }));
  DWORD Tape = 0;
  ASSERT_EQ(KavoCreateTape(database(), &Tape, "reserved", 1, "tests", 0, 1), 0u);
  ASSERT_EQ(KavoSetTapeSource(database(), Tape, idOf(8), "Ch8"), 0u);
  const int64_t Now = CTime::GetCurrentTime().GetTime();
  const CTime Start((Now + 900 + 59) / 60 * 60), End(Start.GetTime() + 240);
  auto parts = [](const CTime &T) {
    return KavoDateParts{uint16_t(T.GetYear()), uint8_t(T.GetMonth()),  uint8_t(T.GetDay()),
                         uint8_t(T.GetHour()),  uint8_t(T.GetMinute()), 0, 0};
  };
  DWORD Reservation = 0;
  ASSERT_EQ(KavoCreateReserve(database(), &Reservation, parts(Start), parts(End), Tape, 0, 0, idOf(8), "reserved", 1),
            0u);
  constexpr int64_t EpochDifference = 116444736000000000LL;
  auto moveClockTo = [&](int64_t Seconds) { tavisk::kernel::moveRootClockTo(Seconds * 10000000LL + EpochDifference); };

  clearTrace();
  moveClockTo(Start.GetTime() - 185);
  ASSERT_TRUE(traced("OnRecControl(1, 0x00000000)", 60000)) << traceText() << managerLog();
  EXPECT_TRUE(showsStation(Video, stationOf(8))) << shownStation(Video);

  moveClockTo(Start.GetTime() - 20);
  ASSERT_TRUE(traced("OnRecControl(8, 0x00000000)", 60000)) << traceText() << managerLog();
  ASSERT_TRUE(traced("OnRecControl(2, 0x00000000)", 60000)) << traceText() << managerLog();
  tavisk::testing::pumpUntil(4000, [] { return false; });
  ShownWhileRecording = shownStation(Video);

  moveClockTo(End.GetTime() - 3);
  ASSERT_TRUE(traced("OnRecControl(7, 0x00000000)", 60000)) << traceText() << managerLog();
  EXPECT_TRUE(showsStation(Video, stationOf(4))) << shownStation(Video) << traceText();
  EXPECT_TRUE(messagesOf(Viewer).empty()) << testing::PrintToString(messagesOf(Viewer));
  TapeInfo *Record = nullptr;
  ASSERT_EQ(KavoGetTapeInfo(database(), Tape, &Record), 0u);
  EXPECT_EQ(Record->Status, 0u);
  EXPECT_GT(Record->Length, 2000u);
  KavoFreeTape(database(), Record);
}

TEST_F(OwnRecording, ATimerRecordingFromItsNoticeToItsEndWithTheClockMoved) {
  ASSERT_NO_FATAL_FAILURE(wholeTimerRecording());
  // TV was given up when the recording started.
  const std::string Trace = traceText();
  const size_t Starting = Trace.find("OnRecControl(8, ");
  ASSERT_NE(Starting, std::string::npos);
  EXPECT_NE(Trace.find("★CChildView::vwExitTV()", Starting), std::string::npos) << Trace;
}

// The same on the suite's model, which shows TV while it records: deck A
// keeps its own TV graph, locked to the recorded channel, while the manager
// records in a graph of its own beside it; the viewer never gives TV up and
// the manager is not refused the hardware.
TEST_F(TimerRecording, AWholeTimerRecordingWhileDeckAShowsIt) {
  ASSERT_NO_FATAL_FAILURE(wholeTimerRecording());
  EXPECT_EQ(ShownWhileRecording, stationOf(8));
  const std::string Trace = traceText();
  const size_t Starting = Trace.find("OnRecControl(8, ");
  ASSERT_NE(Starting, std::string::npos);
  EXPECT_EQ(Trace.find("★CChildView::vwExitTV()", Starting), std::string::npos) << Trace;
  EXPECT_EQ(managerLog().find("could not be prepared for recording"), std::string::npos) << managerLog();
}

// The viewer's own recording on the model that shows TV while it records:
// the request is posted and answered, deck A keeps showing the channel
// (locked to it) while the manager records it, and the stop is answered
// with TV still there.
TEST_F(TimerRecording, TheViewersOwnRecordingWhileDeckAShowsTV) {
  ASSERT_NO_FATAL_FAILURE(startViewer());
  clearTrace();
  PostMessage(FrameWnd, WM_COMMAND, RecordCommand, 0);
  ASSERT_TRUE(traced("RecStart: request 0x00000000", 60000)) << traceText();
  ASSERT_TRUE(traced("OnRecControl(2, 0x00000000)", 60000)) << traceText() << managerLog();
  tavisk::testing::pumpUntil(3000, [] { return false; });
  EXPECT_TRUE(showsStation(Video, stationOf(4))) << shownStation(Video);
  PostMessage(FrameWnd, WM_COMMAND, 32775, 0); // channel up, refused while recording
  tavisk::testing::pumpUntil(1500, [] { return false; });
  EXPECT_EQ(shownStation(Video), stationOf(4));
  EXPECT_EQ(traceText().find("★CChildView::vwExitTV()"), std::string::npos) << traceText();

  PostMessage(FrameWnd, WM_COMMAND, RecordCommand, 0);
  ASSERT_TRUE(traced("OnRecControl(6, 0x00000000)", 30000)) << traceText() << managerLog();
  EXPECT_TRUE(showsStation(Video, stationOf(4))) << shownStation(Video);
  EXPECT_TRUE(messagesOf(Viewer).empty()) << testing::PrintToString(messagesOf(Viewer));
  const std::vector<DWORD> Made = tapes();
  ASSERT_EQ(Made.size(), 1u);
  TapeInfo *Record = nullptr;
  ASSERT_EQ(KavoGetTapeInfo(database(), Made[0], &Record), 0u);
  EXPECT_EQ(Record->Status, 0u);
  EXPECT_GT(Record->Length, 2000u);
  KavoFreeTape(database(), Record);
}

} // namespace
