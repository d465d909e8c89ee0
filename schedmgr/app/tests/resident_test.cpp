// The resident manager as a process on a machine of its own: it starts the
// network server, schedules what a database client reserves, and records it
// on the real capture component and the synthetic card while the test moves
// the machine's clock; the viewer stand-in follows the recording.
#include "schedmgr/app/rostrel_ids.h"
#include "schedmgr/app/tests/resident_machine.h"
#include "schedmgr/rec_messages.h"
#include "schedmgr/res_text.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/comctl/property_sheet.h"
#include "platform/dshow/tv_interfaces.h"
#include "platform/dshow/tvcard/card.h"
#include "platform/dshow/tvcard/picture.h"
#include "platform/kernel/machine.h"
#include "common/secret_digest.h"
#include "tools/setup/setup.h"
#include "tools/setup/tvcard_install.h"
#include "tvserver/app/server_app.h"
#include "tvserver/tests/support/command_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace schedmgr::test {
namespace {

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

// The span from the first video stamp ffprobe reads to the last, in ms.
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

// The seconds of a tape's record date.
int64_t secondsOf(const KavoDateParts &P) {
  SYSTEMTIME T{};
  T.wYear = P.Year;
  T.wMonth = P.Month;
  T.wDay = P.Day;
  T.wHour = P.Hour;
  T.wMinute = P.Minute;
  T.wSecond = P.Second;
  FILETIME Local, Utc;
  SystemTimeToFileTime(&T, &Local);
  LocalFileTimeToFileTime(&Local, &Utc);
  const int64_t Value = int64_t((uint64_t(Utc.dwHighDateTime) << 32) | Utc.dwLowDateTime);
  return (Value - 11644473600LL * 10000000LL) / 10000000LL;
}

// What the capture component publishes about the recording in progress.
DWORD recordingValue(const char *Name) {
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Corvane Corporation\\Tavisk\\Capgraph", 0, KEY_READ, &Key) !=
      ERROR_SUCCESS)
    return 0;
  DWORD Value = 0, Type = 0, Size = sizeof Value;
  RegQueryValueEx(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(&Value), &Size);
  RegCloseKey(Key);
  return Value;
}
DWORD recordingStatus() { return recordingValue("Recording Status"); }

bool logHas(const std::vector<std::string> &Log, UINT Id) {
  const std::string Text = resText(Id);
  return !Text.empty() && std::any_of(Log.begin(), Log.end(), [&](const std::string &Line) {
    return Line.size() >= Text.size() && Line.compare(Line.size() - Text.size(), Text.size(), Text) == 0;
  });
}

class ResidentTest : public ResidentMachine {};

// The first timer recording, from the reservation to the measured tape.
TEST_F(ResidentTest, RecordsAReservationOnTheMovedClock) {
  startViewer();
  startManager();
  ASSERT_NE(waitForManager(), nullptr);
  ASSERT_TRUE(serveUntil(20000, [&] { return serverRuns(); })) << "the manager did not start the server";
  serveFor(1000);
  EXPECT_EQ(managerCount(), 1u);
  EXPECT_EQ(windowProcesses().size(), 2u) << "one manager and one server";

  const int64_t Start = (now() / 60 + 11) * 60, End = Start + 300;
  const DWORD Tape = makeTape("milestone");
  const DWORD Reservation = reserve(Tape, Start, End);
  ASSERT_NE(Reservation, 0u);
  ASSERT_TRUE(serveUntil(20000, [&] { return haveReserve() == 1; })) << "the manager did not schedule it";

  moveClockTo(Start - 30);
  // Recording soon (1), starting (8), started (2): each with the status the
  // viewer reads at that moment.
  const std::vector<std::string> Soon = viewerLines(6, 40000);
  ASSERT_EQ(Soon, (std::vector<std::string>{"1 0", "status 256", "8 0", "status 272", "2 0", "status 273"}));
  const int64_t Began = now();
  EXPECT_NEAR(double(Began), double(Start - 5), 2.0) << "the recording starts 5 s before the start";
  bool Found = false;
  const TapeInfo Recording = tapeInfo(Tape, Found);
  ASSERT_TRUE(Found);
  // The tape is dated by its reservation.
  EXPECT_EQ(secondsOf(Recording.RecordDate), Start);

  serveFor(10000);
  moveClockTo(End - 2);
  const std::vector<std::string> Ended = viewerLines(2, 30000);
  ASSERT_FALSE(Ended.empty());
  ASSERT_EQ(Ended[0], "7 0") << "the viewer is told of the end, code 0";
  EXPECT_NEAR(double(now()), double(End), 2.0) << "the recording ends at the end";
  EXPECT_TRUE(serveUntil(10000, [] { return recordingStatus() == 0; }));

  const TapeInfo Done = tapeInfo(Tape, Found);
  ASSERT_TRUE(Found);
  EXPECT_EQ(Done.Status, 0u);
  EXPECT_GT(Done.Length, 9000u);
  const std::string Movie = movieFile(Tape);
  const std::string Streams = capture("ffprobe -v error -show_entries stream=codec_name,width,height "
                                      "-of csv=p=0 '" + Movie + "'");
  EXPECT_NE(Streams.find("mpeg2video,720,480"), std::string::npos) << Streams;
  EXPECT_NE(Streams.find("mp2"), std::string::npos) << Streams;
  const double Span = probedVideoSpan(Movie);
  ASSERT_GT(Span, 0);
  EXPECT_NEAR(double(Done.Length), Span, FrameMs + 1);

  // A picture of the recording shows the station's code strip.
  const std::string Luma = rootHostPath() + "/frame.y";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -i '" + Movie +
                         "' -vf 'select=eq(n\\,30)' -frames:v 1 -f rawvideo -pix_fmt gray '" + Luma + "'")
                            .c_str()),
            0);
  std::ifstream In(Luma, std::ios::binary);
  std::vector<uint8_t> Picture((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  ASSERT_EQ(Picture.size(), size_t(720) * 480);
  const uint32_t Code = tavisk::tvcard::readStrip(Picture.data(), 720, 720, 480);
  EXPECT_NE(Code >> 16, 0u) << "no station in the picture's strip";

  // The record file beside the movie tells the same as the tape table, so a
  // folder refresh would rebuild the tape as it stands.
  const TapeInfo OnDrive = recordFileOf(Tape, Found);
  ASSERT_TRUE(Found) << "no record file beside the movie";
  EXPECT_EQ(OnDrive.Length, Done.Length);
  EXPECT_EQ(OnDrive.Status, Done.Status);
  EXPECT_EQ(secondsOf(OnDrive.RecordDate), Start);
  EXPECT_EQ(secondsOf(Done.RecordDate), Start);

  EXPECT_TRUE(serveUntil(10000, [&] { return reservations().empty() && haveReserve() == 0; }))
      << "the reservation is gone";
  const std::vector<std::string> Log = managerLog();
  for (UINT Id : {6039u, 6002u, 6040u, 6003u})
    EXPECT_TRUE(logHas(Log, Id)) << "log line " << Id;
}

// Starts of the program beside a running manager, and without one.
class StartUp : public ResidentMachine {
protected:
  // Runs schedmgr with Arguments to its end (bounded); true when it ended.
  bool runToEnd(const std::string &Arguments, bool NoteMessages = false) {
    HANDLE P = startManager(Arguments, NoteMessages);
    return P && serveUntil(20000, [&] { return WaitForSingleObject(P, 0) == WAIT_OBJECT_0; });
  }
  bool shown(UINT Id) {
    const std::vector<std::string> Texts = shownMessages();
    return std::any_of(Texts.begin(), Texts.end(),
                       [&](const std::string &T) { return T.find(resText(Id)) != std::string::npos; });
  }
};

// The second start brings the first one's main dialog up; with the switch
// word the first one also says that it runs already (801).
TEST_F(StartUp, ASecondStartOnlyBringsTheFirstForward) {
  HANDLE First = startManager("", true);
  ASSERT_NE(waitForManager(), nullptr);
  EXPECT_TRUE(runToEnd(""));
  EXPECT_TRUE(serveUntil(10000, [&] { return showsDialog(GetProcessId(First)); })) << "no main dialog";
  EXPECT_FALSE(shown(801));
  EXPECT_TRUE(runToEnd("/switch"));
  EXPECT_TRUE(serveUntil(10000, [&] { return shown(801); })) << "message 801";
  serveFor(500);
  EXPECT_EQ(managerCount(), 1u);
  EXPECT_NE(WaitForSingleObject(First, 0), WAIT_OBJECT_0) << "the first one runs on";
}

TEST_F(StartUp, ExitInCapitalsAsksTheRunningOneToQuit) {
  HANDLE First = startManager();
  ASSERT_NE(waitForManager(), nullptr);
  EXPECT_TRUE(runToEnd("/EXIT"));
  EXPECT_TRUE(serveUntil(20000, [&] { return WaitForSingleObject(First, 0) == WAIT_OBJECT_0; }))
      << "the running manager quits without asking";
  EXPECT_EQ(managerCount(), 0u);
}

// The exit word and the switch word start nothing when no manager runs.
TEST_F(StartUp, ExitWithoutARunningManagerStartsNothing) {
  for (const char *Word : {"/exit", "/switch"}) {
    EXPECT_TRUE(runToEnd(Word)) << Word;
    serveFor(500);
    EXPECT_EQ(managerCount(), 0u) << Word;
    EXPECT_FALSE(serverRuns()) << Word;
  }
}

// The network server's path missing, or naming no program: the manager
// runs without it.
TEST_F(StartUp, WithoutItsServerTheManagerRunsAlone) {
  for (const char *Path : {"", "C:\\Missing\\tvserver.exe"}) {
    HKEY Key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, SuiteKeyPath, 0, KEY_ALL_ACCESS, &Key), ERROR_SUCCESS);
    if (*Path)
      RegSetValueEx(Key, "VidmoraServerPath", 0, REG_SZ, reinterpret_cast<const BYTE *>(Path),
                    DWORD(std::strlen(Path) + 1));
    else
      RegDeleteValue(Key, "VidmoraServerPath");
    RegCloseKey(Key);
    HANDLE Manager = startManager();
    const HWND Rostrel = waitForManager();
    ASSERT_NE(Rostrel, nullptr) << Path;
    serveFor(2000);
    EXPECT_FALSE(serverRuns()) << Path;
    EXPECT_NE(WaitForSingleObject(Manager, 0), WAIT_OBJECT_0) << Path;
    PostMessage(Rostrel, WM_CLOSE_MANAGER, 0, 0);
    ASSERT_TRUE(serveUntil(20000, [&] { return WaitForSingleObject(Manager, 0) == WAIT_OBJECT_0; })) << Path;
  }
}

// A variable set for the programs the test starts meanwhile.
class ScopedVariable {
public:
  ScopedVariable(const char *Name, const char *Value) : Name(Name) { ::setenv(Name, Value, 1); }
  ~ScopedVariable() { ::unsetenv(Name); }

private:
  const char *Name;
};

// The tray icon's clicks reach the running manager as the shell sends them.
// A double click opens the main dialog on the release of its second click,
// not on the double-click message before it; another icon's clicks are not
// the manager's.
TEST_F(StartUp, ATrayDoubleClickOpensTheMainDialogOnItsLastRelease) {
  HANDLE Manager = startManager();
  const HWND Rostrel = waitForManager();
  ASSERT_NE(Rostrel, nullptr);
  const DWORD Pid = GetProcessId(Manager);
  auto tray = [&](WPARAM Id, UINT Mouse) { SendMessage(Rostrel, WM_TRAY_NOTIFY, Id, Mouse); };

  for (UINT Mouse : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
    tray(TrayIconId + 1, Mouse);
  serveFor(2 * GetDoubleClickTime());
  EXPECT_FALSE(showsDialog(Pid)) << "another icon's double click";

  tray(TrayIconId, WM_LBUTTONDOWN);
  tray(TrayIconId, WM_LBUTTONUP);
  tray(TrayIconId, WM_LBUTTONDBLCLK);
  EXPECT_FALSE(showsDialog(Pid)) << "opened before the second release";
  tray(TrayIconId, WM_LBUTTONUP);
  EXPECT_TRUE(serveUntil(10000, [&] { return showsDialog(Pid); })) << "no main dialog";
}

// A program of the suite runs in session 0: a manager started in session 1
// finds the machine-wide half of the ticket without its session half,
// refuses with 523 and ends; the first one runs on alone.
TEST_F(StartUp, AManagerStartedInAnotherSessionRefuses) {
  HANDLE First = startManager();
  ASSERT_NE(waitForManager(60000), nullptr);
  {
    ScopedVariable Session("TAVISK_SESSION", "1");
    EXPECT_TRUE(runToEnd("", true));
  }
  EXPECT_TRUE(shown(523));
  EXPECT_EQ(shownMessages().size(), 1u);
  serveFor(500);
  EXPECT_EQ(managerCount(), 1u);
  EXPECT_NE(WaitForSingleObject(First, 0), WAIT_OBJECT_0) << "the first one runs on";
}

// COM that cannot start ends the manager without a word. OLE that cannot
// start is reported (503, numbered as an error) and the start goes on: the
// window and its recording thread are made, but the recording thread cannot
// make the capture component without OLE either (its own 503), so the
// manager ends with 3527.
struct ComFaultCase {
  const char *Name;
  const char *Fault;
  std::vector<UINT> Messages;
};

void PrintTo(const ComFaultCase &Case, std::ostream *Out) { *Out << Case.Name; }

class ComFault : public StartUp, public ::testing::WithParamInterface<ComFaultCase> {};

TEST_P(ComFault, TheManagerSaysWhatFailedAndEnds) {
  const ComFaultCase &Case = GetParam();
  HANDLE Manager;
  {
    ScopedVariable Fault("TAVISK_COM_FAULT", Case.Fault);
    Manager = startManager("", true);
  }
  ASSERT_NE(Manager, nullptr);
  EXPECT_TRUE(serveUntil(60000, [&] { return WaitForSingleObject(Manager, 0) == WAIT_OBJECT_0; }))
      << "the manager did not end";
  EXPECT_EQ(managerCount(), 0u);
  const std::vector<std::string> Texts = shownMessages();
  ASSERT_EQ(Texts.size(), Case.Messages.size());
  for (size_t I = 0; I < Texts.size(); ++I)
    EXPECT_NE(Texts[I].find(resText(Case.Messages[I])), std::string::npos) << Texts[I];
  if (!Texts.empty()) {
    EXPECT_NE(Texts[0].find(resFormat(10001, {int64_t(503)}) + resText(503)), std::string::npos) << Texts[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, ComFault,
                         ::testing::Values(ComFaultCase{"Ole", "OleInitialize", {503, 503, 3527}},
                                           ComFaultCase{"Com", "CoInitialize", {}}),
                         [](const ::testing::TestParamInfo<ComFaultCase> &Info) {
                           return std::string(Info.param.Name);
                         });

// While the area set-up program runs ("AREASETUP" exists) the manager
// refuses to start (8001), except in region 81, whose set-up never stops it.
struct GuardCase {
  const char *Name;
  int Region;
  bool Starts;
};

void PrintTo(const GuardCase &Case, std::ostream *Out) { *Out << Case.Name; }

class AreaSetupGuard : public StartUp, public ::testing::WithParamInterface<GuardCase> {
protected:
  AreaSetupGuard() {
    useModel(0, GetParam().Region);
    WithStation = false;
  }
};

TEST_P(AreaSetupGuard, TheManagerStartsBesideAreaSetUpOnlyInRegion81) {
  const GuardCase &Case = GetParam();
  HANDLE Setup = CreateMutex(nullptr, TRUE, "AREASETUP");
  ASSERT_NE(Setup, nullptr);
  HANDLE Manager = startManager("", true);
  if (Case.Starts) {
    EXPECT_NE(waitForManager(), nullptr) << "the manager did not start";
    EXPECT_NE(WaitForSingleObject(Manager, 0), WAIT_OBJECT_0);
  } else {
    EXPECT_TRUE(serveUntil(20000, [&] { return WaitForSingleObject(Manager, 0) == WAIT_OBJECT_0; }))
        << "the manager did not end";
    EXPECT_EQ(managerCount(), 0u);
    EXPECT_FALSE(serverRuns());
  }
  EXPECT_EQ(shown(8001), !Case.Starts);
  CloseHandle(Setup);
}

INSTANTIATE_TEST_SUITE_P(Regions, AreaSetupGuard,
                         ::testing::Values(GuardCase{"Region49", 49, false}, GuardCase{"Region81", 81, true}),
                         [](const ::testing::TestParamInfo<GuardCase> &Info) { return std::string(Info.param.Name); });

// In region 49 the area set-up program scans the channels itself: it asks
// the running manager to quit, the user goes through its scan wizard, and
// afterwards it starts the manager again.
class AreaSetupCycle : public ResidentMachine {
protected:
  AreaSetupCycle() {
    // A card model whose capture component hands out the tuning component.
    useModel(3, 49);
    WithStation = false;
  }
};

TEST_F(AreaSetupCycle, TheManagerQuitsForAreaSetUpAndRunsAgainAfterIt) {
  HANDLE First = startManager();
  ASSERT_NE(waitForManager(), nullptr);

  // The program with someone at the screen, who answers its notices.
  ::setenv("TAVISK_UI", "driven", 1);
  ::setenv("TAVISK_MESSAGEBOX_ANSWERS", "1,1,1", 1);
  const std::string Program = std::string("Z:") + TAVISK_BIN_DIR + "/areasetup";
  std::string Line = "\"" + Program + "\"";
  STARTUPINFO Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION P{};
  const bool Began =
      CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &P);
  ::unsetenv("TAVISK_UI");
  ::unsetenv("TAVISK_MESSAGEBOX_ANSWERS");
  ASSERT_TRUE(Began);
  CloseHandle(P.hThread);
  Started.push_back(P.hProcess);

  EXPECT_TRUE(serveUntil(20000, [&] { return WaitForSingleObject(First, 0) == WAIT_OBJECT_0; }))
      << "the manager did not quit for area set-up";
  HWND Sheet = nullptr;
  ASSERT_TRUE(serveUntil(30000, [&] { return (Sheet = windowOf(P.dwProcessId, "TV Area Set-up")) != nullptr; }))
      << "the scan wizard did not show";
  EXPECT_EQ(managerCount(), 0u) << "no manager while the wizard shows";
  auto text = [&](int Id) {
    char Text[64] = "";
    GetWindowText(GetDlgItem(Sheet, Id), Text, sizeof Text);
    return std::string(Text);
  };
  auto click = [&](int Id) {
    PostMessage(Sheet, WM_COMMAND, MAKEWPARAM(Id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(Sheet, Id)));
  };
  constexpr int ExtraButton = 4150;
  ASSERT_TRUE(serveUntil(30000, [&] { return text(ExtraButton) == "&Apply"; }));
  click(ID_WIZNEXT);
  ASSERT_TRUE(serveUntil(30000, [&] { return text(ExtraButton) == "&Start"; }));
  click(ExtraButton);
  ASSERT_TRUE(serveUntil(60000, [&] { return text(ExtraButton) == "&Close"; }))
      << "the scan did not finish: " << text(ExtraButton);
  click(ExtraButton);
  EXPECT_TRUE(serveUntil(30000, [&] { return WaitForSingleObject(P.hProcess, 0) == WAIT_OBJECT_0; }))
      << "area set-up did not end";

  HWND Again = waitForManager();
  ASSERT_NE(Again, nullptr) << "the manager was not started again";
  DWORD Pid = 0;
  GetWindowThreadProcessId(Again, &Pid);
  EXPECT_NE(Pid, GetProcessId(First));
  serveFor(1000);
  EXPECT_EQ(managerCount(), 1u);
}

// Recordings cut short from outside the manager.
class Interrupted : public ResidentMachine {
protected:
  // A reservation of the station 11 minutes ahead, recording: its tape.
  DWORD recordingReservation(int64_t &Start) {
    Start = (now() / 60 + 11) * 60;
    const DWORD Tape = makeTape("interrupted " + std::to_string(Start));
    EXPECT_NE(reserve(Tape, Start, Start + 600), 0u);
    EXPECT_TRUE(serveUntil(20000, [&] { return haveReserve() >= 1; }));
    moveClockTo(Start - 30);
    bool Found = false;
    const bool Began = serveUntil(40000, [&] { return tapeInfo(Tape, Found).Status == 2 && Found; });
    EXPECT_TRUE(Began) << "the recording did not start";
    if (!Began)
      for (const std::string &Line : managerLog())
        std::printf("log: %s\n", Line.c_str());
    serveFor(3000);
    return Tape;
  }
  // Caps C:, the drive of the default recording folder, so that the
  // database sees a few MiB beyond its reserve for the system drive left.
  void capRecordingDrive() {
    const std::optional<tavisk::kernel::Drive> C = tavisk::kernel::findDrive('C');
    ASSERT_TRUE(C.has_value());
    uint64_t Used = 0;
    for (const auto &Entry : std::filesystem::recursive_directory_iterator(C->HostFolder))
      if (Entry.is_regular_file())
        Used += Entry.file_size();
    tavisk::kernel::DriveDefinition Capped;
    Capped.Letter = 'C';
    Capped.HostFolder = C->HostFolder;
    Capped.Type = C->Type;
    Capped.Label = C->Label;
    Capped.Serial = C->Serial;
    Capped.Capacity = Used + (1ull << 30) + (2ull << 20);
    ASSERT_EQ(tavisk::kernel::defineDrive(Capped), DWORD(ERROR_SUCCESS));
  }
  std::string memoOf(DWORD Tape) {
    TapeInfo *Info = nullptr;
    if (KavoGetTapeInfo(Client, Tape, &Info) != 0 || !Info)
      return {};
    std::string Memo = Info->Memo ? Info->Memo : "";
    KavoFreeTape(Client, Info);
    return Memo;
  }
};

// The manager is told to close during a recording: no question, and the
// tape is closed whole before it goes.
TEST_F(Interrupted, CloseManagerDuringARecordingClosesTheTape) {
  HANDLE Manager = startManager();
  ASSERT_NE(waitForManager(), nullptr);
  int64_t Start = 0;
  const DWORD Tape = recordingReservation(Start);
  PostMessage(FindWindow(nullptr, RostrelName), WM_CLOSE_MANAGER, 0, 0);
  ASSERT_TRUE(serveUntil(30000, [&] { return WaitForSingleObject(Manager, 0) == WAIT_OBJECT_0; }));
  bool Found = false;
  const TapeInfo Info = tapeInfo(Tape, Found);
  ASSERT_TRUE(Found);
  EXPECT_NE(Info.Status, 2u) << "the tape is not left open";
  EXPECT_GT(Info.Length, 1000u);
}

// A manager killed during a recording and started again reports that
// reservation as missed (memo 2005, status 9); the next one records.
TEST_F(Interrupted, AManagerKilledDuringARecordingReportsItMissedWhenStartedAgain) {
  HANDLE Manager = startManager();
  ASSERT_NE(waitForManager(), nullptr);
  int64_t Start = 0;
  const DWORD Tape = recordingReservation(Start);
  TerminateProcess(Manager, 9);
  WaitForSingleObject(Manager, 10000);
  serveUntil(10000, [&] { return managerCount() == 0; });

  startManager();
  ASSERT_NE(waitForManager(), nullptr);
  bool Found = false;
  EXPECT_TRUE(serveUntil(20000, [&] { return memoOf(Tape).find(resText(2005)) != std::string::npos; }))
      << memoOf(Tape);
  EXPECT_EQ(tapeInfo(Tape, Found).Status, 9u);
  EXPECT_TRUE(serveUntil(10000, [&] { return reservations().empty(); }));

  int64_t Next = 0;
  const DWORD Second = recordingReservation(Next);
  PostMessage(FindWindow(nullptr, RostrelName), WM_STOP_RECORDING, 0, 0);
  EXPECT_TRUE(serveUntil(30000, [&] { return tapeInfo(Second, Found).Status == 0; }));
}

// The tuner's registration is removed before a reservation: the start fails
// (notice 1000, memo 2504, status 9, the reservation removed); once it is
// back, the next reservation records.
TEST_F(Interrupted, AReservationWithoutItsTunerFailsAndTheNextRecords) {
  startManager();
  ASSERT_NE(waitForManager(), nullptr);
  char Category[40], Tuner[40];
  StringFromGUID2(AM_KSCATEGORY_TVTUNER, Category, sizeof Category);
  StringFromGUID2(tavisk::tvcard::CLSID_TaviskTVTuner, Tuner, sizeof Tuner);
  const std::string Key = std::string("CLSID\\") + Category + "\\Instance\\" + Tuner;
  ASSERT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, Key.c_str()), ERROR_SUCCESS) << Key;

  const int64_t Start = (now() / 60 + 11) * 60;
  const DWORD Tape = makeTape("without tuner");
  ASSERT_NE(reserve(Tape, Start, Start + 300), 0u);
  ASSERT_TRUE(serveUntil(20000, [&] { return haveReserve() == 1; }));
  moveClockTo(Start - 30);
  EXPECT_TRUE(serveUntil(40000, [&] { return reservations().empty(); })) << "the reservation is removed";
  bool Found = false;
  EXPECT_EQ(tapeInfo(Tape, Found).Status, 9u);
  EXPECT_NE(memoOf(Tape).find(resText(2504)), std::string::npos) << memoOf(Tape);
  const std::vector<std::string> Log = managerLog();
  const std::string Notice = resText(1000);
  EXPECT_TRUE(std::any_of(Log.begin(), Log.end(),
                          [&](const std::string &L) { return L.find(Notice) != std::string::npos; }))
      << "notice 1000";

  std::string Error;
  ASSERT_TRUE(tavisk::setup::installTvCard(0, &Error)) << Error;
  int64_t Next = 0;
  const DWORD Second = recordingReservation(Next);
  PostMessage(FindWindow(nullptr, RostrelName), WM_STOP_RECORDING, 0, 0);
  EXPECT_TRUE(serveUntil(30000, [&] { return tapeInfo(Second, Found).Status == 0; }));
}

// The recording folder's drive fills while the manager records what the
// viewer asked for: the writer reports the full medium, the manager stops
// the recording as a normal end with the full-disk code, and the tape keeps
// what was written, measured from its data.
TEST_F(Interrupted, AFullDriveStopsTheRecordingAndKeepsWhatWasWritten) {
  startViewer();
  const DWORD ManagerId = GetProcessId(startManager());
  ASSERT_NE(waitForManager(), nullptr);
  HWND Recorder = nullptr;
  ASSERT_TRUE(serveUntil(20000, [&] { return (Recorder = windowOf(ManagerId, "MessageWnd")) != nullptr; }));
  // As the viewer asks: record the channel it shows (the answer is the start's code).
  // The recording window refuses while its graph is still being set up.
  LRESULT Answer = START_INIT_GRAPH;
  serveUntil(20000, [&] {
    Answer = SendMessage(Recorder, WM_REC_CONTROL, REC_CONTROL_RECORD_NOW, 0);
    return Answer != LRESULT(START_INIT_GRAPH);
  });
  ASSERT_EQ(Answer, 0);
  DWORD Tape = 0;
  ASSERT_TRUE(serveUntil(30000, [&] { return (Tape = recordingValue("Recording TapeID")) != 0; }))
      << "the recording did not start";
  serveFor(3000);

  capRecordingDrive();

  // The viewer is told of the end with the full-disk code.
  std::vector<std::string> Told;
  const bool Ended = serveUntil(60000, [&] {
    for (const std::string &Line : viewerLines(0, 0))
      Told.push_back(Line);
    return std::any_of(Told.begin(), Told.end(), [](const std::string &L) { return L.rfind("6 ", 0) == 0; });
  });
  ASSERT_TRUE(Ended) << "the recording was not stopped";
  EXPECT_NE(std::find(Told.begin(), Told.end(), "6 " + std::to_string(END_DISK_FULL_STOPPED)), Told.end());
  ASSERT_TRUE(serveUntil(10000, [] { return recordingStatus() == 0; }));

  bool Found = false;
  const TapeInfo Kept = tapeInfo(Tape, Found);
  ASSERT_TRUE(Found);
  EXPECT_EQ(Kept.Status, 0u) << "the tape is not failed";
  EXPECT_GT(Kept.MovieSize, int64_t(2) << 20);
  EXPECT_NE(memoOf(Tape).find(resText(2102)), std::string::npos) << memoOf(Tape);
  const double Span = probedVideoSpan(movieFile(Tape));
  ASSERT_GT(Span, 1000);
  EXPECT_NEAR(double(Kept.Length), Span, FrameMs + 1) << "the length is measured from the data";
}

// A timer recording's files were given their room when it was reserved:
// the drive filling meanwhile neither stops it nor costs it anything, and it
// ends at its end as recorded.
TEST_F(Interrupted, AFullDriveLeavesATimerRecordingItsReservedRoom) {
  startViewer();
  startManager();
  ASSERT_NE(waitForManager(), nullptr);
  int64_t Start = 0;
  const DWORD Tape = recordingReservation(Start);
  capRecordingDrive();
  // Longer than the writer's look at the free room.
  serveFor(7000);
  bool Found = false;
  EXPECT_EQ(tapeInfo(Tape, Found).Status, 2u) << "the recording was stopped";
  moveClockTo(Start + 600 - 2);
  std::vector<std::string> Told;
  ASSERT_TRUE(serveUntil(30000, [&] {
    for (const std::string &Line : viewerLines(0, 0))
      Told.push_back(Line);
    return std::any_of(Told.begin(), Told.end(), [](const std::string &L) { return L.rfind("7 ", 0) == 0; });
  })) << "the recording did not end at its end";
  EXPECT_NE(std::find(Told.begin(), Told.end(), "7 0"), Told.end()) << "not a normal end";
  ASSERT_TRUE(serveUntil(10000, [] { return recordingStatus() == 0; }));
  const TapeInfo Kept = tapeInfo(Tape, Found);
  ASSERT_TRUE(Found);
  EXPECT_EQ(Kept.Status, 0u);
  EXPECT_GT(Kept.Length, 5000u);
  EXPECT_EQ(memoOf(Tape).find(resText(2102)), std::string::npos) << memoOf(Tape);
}

// Reservations made through the network server: a logged-in client creates
// a tape and reserves it by the channel's caption.
class ThroughTheServer : public ResidentMachine {
protected:
  void SetUp() override {
    ResidentMachine::SetUp();
    if (HasFatalFailure())
      return;
    Key = tavisk::deriveServerKey("secret");
    std::string Error;
    ASSERT_TRUE(tavisk::setup::setRegString(HKEY_LOCAL_MACHINE, tvserver::programMachineKey(), "PassWord", Key,
                                            &Error))
        << Error;
  }

  // A client logged in from another address of this machine.
  bool logIn(tvserver::test::CommandClient &Client) {
    const UINT Port = UINT(std::atoi(std::getenv("TAVISK_SERVER_PORT")));
    bool In = false;
    serveUntil(20000, [&] {
      if (!Client.connected() && !Client.connect(uint16_t(Port), "127.0.0.2", "127.0.0.1", 500))
        return false;
      In = Client.login(Key);
      return true;
    });
    return In;
  }

  // Creates and reserves a tape of the station From seconds ahead; the tape.
  DWORD reserveRemotely(tvserver::test::CommandClient &Client, int64_t Start, int64_t End) {
    auto Created = Client.request("CreateTape 2 N=Remote " + std::to_string(Start));
    if (!Created || Created->size() != 1 || (*Created)[0].rfind("NewTapeID:", 0) != 0) {
      ADD_FAILURE() << "CreateTape";
      return 0;
    }
    const std::string Tape = (*Created)[0].substr(10);
    auto text = [](int64_t Seconds) {
      FILETIME Utc, Local;
      const int64_t Ft = Seconds * 10000000LL + 11644473600LL * 10000000LL;
      Utc.dwLowDateTime = DWORD(uint64_t(Ft) & 0xFFFFFFFFu);
      Utc.dwHighDateTime = DWORD(uint64_t(Ft) >> 32);
      FileTimeToLocalFileTime(&Utc, &Local);
      SYSTEMTIME T;
      FileTimeToSystemTime(&Local, &T);
      char Out[64];
      std::snprintf(Out, sizeof Out, "%d/%d/%d,%d:%d:%d", T.wYear, T.wMonth, T.wDay, T.wHour, T.wMinute, 0);
      return std::string(Out);
    };
    auto Reserved =
        Client.request("CreateReserve " + Tape + " S=" + text(Start) + " E=" + text(End) + " CH=4,Four", 20000);
    EXPECT_TRUE(Reserved && Reserved->size() == 1 && (*Reserved)[0].rfind("reserveID:", 0) == 0)
        << (Reserved && !Reserved->empty() ? (*Reserved)[0] : std::string("no reply"));
    return DWORD(std::atoi(Tape.c_str()));
  }

  // The reservation records: its recording starts 5 s early by the moved
  // clock; then it is stopped with the manager's stop message.
  void expectItRecords(DWORD Tape, int64_t Start) {
    moveClockTo(Start - 30);
    bool Found = false;
    EXPECT_TRUE(serveUntil(40000, [&] { return tapeInfo(Tape, Found).Status == 2 && Found; }))
        << "the recording did not start";
    serveFor(3000);
    if (HWND Rostrel = FindWindow(nullptr, RostrelName))
      PostMessage(Rostrel, WM_STOP_RECORDING, 0, 0);
    EXPECT_TRUE(serveUntil(30000, [&] { return tapeInfo(Tape, Found).Status != 2; }));
  }

  std::string Key;
};

TEST_F(ThroughTheServer, ARunningManagerRebuildsAndRecords) {
  startManager();
  ASSERT_NE(waitForManager(), nullptr);
  tvserver::test::CommandClient Client;
  ASSERT_TRUE(logIn(Client));
  const int64_t Start = (now() / 60 + 11) * 60;
  const DWORD Tape = reserveRemotely(Client, Start, Start + 300);
  ASSERT_NE(Tape, 0u);
  ASSERT_TRUE(serveUntil(20000, [&] { return haveReserve() == 1; })) << "no rebuild on the notice";
  serveFor(1000);
  EXPECT_EQ(managerCount(), 1u) << "the server started no second manager";
  expectItRecords(Tape, Start);
  EXPECT_EQ(managerCount(), 1u);
}

TEST_F(ThroughTheServer, TheServerStartsAManagerThatRecords) {
  // The server alone, as a user starts it.
  const std::string Program = std::string("Z:") + TAVISK_BIN_DIR + "/tvserver";
  std::string Line = "\"" + Program + "\" -hide";
  STARTUPINFO Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION P{};
  ASSERT_TRUE(CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &P));
  CloseHandle(P.hThread);
  Started.push_back(P.hProcess);
  tvserver::test::CommandClient Client;
  ASSERT_TRUE(logIn(Client));
  EXPECT_EQ(managerCount(), 0u);
  const int64_t Start = (now() / 60 + 11) * 60;
  const DWORD Tape = reserveRemotely(Client, Start, Start + 300);
  ASSERT_NE(Tape, 0u);
  ASSERT_NE(waitForManager(), nullptr) << "the server did not start the manager";
  ASSERT_TRUE(serveUntil(20000, [&] { return haveReserve() == 1; }));
  serveFor(1000);
  EXPECT_EQ(managerCount(), 1u);
  expectItRecords(Tape, Start);
  EXPECT_EQ(managerCount(), 1u);
}

} // namespace
} // namespace schedmgr::test
