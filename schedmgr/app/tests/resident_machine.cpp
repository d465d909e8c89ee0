/*
 * Builds a whole resident machine for tests: real manager, server and viewer processes run in a
 * temporary machine root, while the test process acts as a database client and moves the clock.
 * SetUp prepares registry, channel table, server port and client window; the start methods then
 * launch programs and keep their handles for TearDown. Tests observe the programs from outside,
 * through window titles, a named mutex, log files, the registry and the database client calls.
 * TearDown ends the manager before the server and finally kills whatever still runs in the root.
 */
#include "schedmgr/app/tests/resident_machine.h"

#include "schedmgr/app/rostrel_ids.h"

#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/kernel/root_clock.h"
#include "platform/net/net.h"
#include "tools/setup/resident.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iterator>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace schedmgr::test {

namespace {

// The span from 1601, where FILETIME starts, to 1970, where Unix time starts, in FILETIME's units
// of 100 ns.
constexpr int64_t EpochDifference = 11644473600LL * 10000000LL;
// The name of a mutex that exists while the server runs; serverRuns() looks for it.
constexpr const char *ServerInstance = "VAULTDBServAppKey_B76FC291_779A_4A48_BE3D_D39ED915E087";
// Antenna channel 4 in region 1 carries a stereo station of the set-up.
constexpr const char *ChannelTable = "# version: 2\r\n1,3,0,0,4,Four,Channel Four\r\n";

// A port free for both TCP and UDP on every local address.
UINT freePort() {
  // The zeroed port lets the system choose one, and getsockname writes the choice back into
  // Address. The UDP bind then tries that same number while the TCP socket still holds it. If UDP
  // is taken, the next round gets a new choice.
  for (int Attempt = 0; Attempt < 50; ++Attempt) {
    SOCKET Stream = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_ANY);
    int Length = sizeof Address;
    if (bind(Stream, reinterpret_cast<sockaddr *>(&Address), sizeof Address) != 0 ||
        getsockname(Stream, reinterpret_cast<sockaddr *>(&Address), &Length) != 0) {
      closesocket(Stream);
      continue;
    }
    SOCKET Datagram = socket(AF_INET, SOCK_DGRAM, 0);
    const bool BothFree = bind(Datagram, reinterpret_cast<sockaddr *>(&Address), sizeof Address) == 0;
    closesocket(Datagram);
    closesocket(Stream);
    if (BothFree)
      return ntohs(Address.sin_port);
  }
  // 0 means that 50 tries found no port; SetUp stops on it.
  return 0;
}

void setText(HKEY Root, const char *SubKey, const char *Name, const std::string &Value) {
  HKEY Key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(Root, SubKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, nullptr), ERROR_SUCCESS);
  RegSetValueEx(Key, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Value.c_str()), DWORD(Value.size() + 1));
  RegCloseKey(Key);
}

void setNumber(HKEY Root, const char *SubKey, const char *Name, DWORD Value) {
  HKEY Key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(Root, SubKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, nullptr), ERROR_SUCCESS);
  RegSetValueEx(Key, Name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Value), sizeof Value);
  RegCloseKey(Key);
}

// Replaces an existing file. The share mode 0 keeps others from opening it until the text is
// written and the handle closed.
void writeSuiteFile(const std::string &Path, const std::string &Text) {
  HANDLE File = CreateFile(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(File, INVALID_HANDLE_VALUE) << Path;
  DWORD Written = 0;
  WriteFile(File, Text.data(), DWORD(Text.size()), &Written, nullptr);
  CloseHandle(File);
}

// Turns Unix seconds into local date parts; what lies below the minute is dropped. Seconds 0 gives
// Ft 116444736000000000, which is 1970-01-01 00:00 UTC before the shift to local time.
KavoDateParts partsOf(int64_t Seconds) {
  FILETIME Utc, Local;
  const int64_t Ft = Seconds * 10000000LL + EpochDifference;
  Utc.dwLowDateTime = DWORD(uint64_t(Ft) & 0xFFFFFFFFu);
  Utc.dwHighDateTime = DWORD(uint64_t(Ft) >> 32);
  FileTimeToLocalFileTime(&Utc, &Local);
  SYSTEMTIME T;
  FileTimeToSystemTime(&Local, &T);
  return KavoDateParts{T.wYear, uint8_t(T.wMonth), uint8_t(T.wDay), uint8_t(T.wHour), uint8_t(T.wMinute), 0, 0};
}

// Ends every process still running in the machine root at Root (the
// programs that the programs of the test started), other than this one.
void endProcessesOfRoot(const std::string &Root) {
  // Compared with whole environment entries, so the root "/tmp/a" does not match a process of
  // "/tmp/ab".
  const std::string Mark = "TAVISK_ROOT=" + Root;
  std::error_code Ignored;
  for (const auto &Entry : std::filesystem::directory_iterator("/proc", Ignored)) {
    const std::string Name = Entry.path().filename().string();
    // Only the numeric names in /proc are processes. The digit test must come first, since
    // std::stoi throws on a name such as "self".
    if (Name.find_first_not_of("0123456789") != std::string::npos || std::stoi(Name) == ::getpid())
      continue;
    // A process that has ended or may not be read gives an empty text, and the loop below then
    // does nothing.
    std::ifstream In(Entry.path() / "environ", std::ios::binary);
    std::string Environment((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    // The entries are separated by NUL: in "A=1\\0B=2\\0" the first runs from 0 to 3 and the next
    // starts at 4. A last entry without a NUL is compared up to the end of the text.
    for (size_t At = 0; At < Environment.size();) {
      const size_t End = Environment.find('\0', At);
      if (Environment.compare(At, (End == std::string::npos ? Environment.size() : End) - At, Mark) == 0) {
        ::kill(std::stoi(Name), SIGKILL);
        break;
      }
      if (End == std::string::npos)
        break;
      At = End + 1;
    }
  }
}

LRESULT CALLBACK clientProc(HWND W, UINT M, WPARAM Wp, LPARAM Lp) { return DefWindowProc(W, M, Wp, Lp); }

} // namespace

// The order matters: sockets need WSAStartup before freePort(), and the port and registry values
// must be in place before a manager is started, because it and its server read them as they start.
void ResidentMachine::SetUp() {
  TempMachineRoot::SetUp();
  // A failed ASSERT in the base class returns only from the base's SetUp, so it has to be asked
  // for here.
  if (HasFatalFailure())
    return;
  TaviskAttachLinkedLibraries();
  std::string Error;
  ASSERT_TRUE(tavisk::setup::registerResidentPrograms(installation(), &Error)) << Error;
  WSADATA Data;
  // Asks for Winsock 1.1; WSACleanup in TearDown is the counterpart.
  ASSERT_EQ(WSAStartup(0x0101, &Data), 0);
  const UINT Port = freePort();
  ASSERT_NE(Port, 0u);
  // The server the manager starts inherits it: no fixed port.
  ::setenv("TAVISK_SERVER_PORT", std::to_string(Port).c_str(), 1);

  const std::string Table = installation().DataFolder + "\\CHANNEL.SDB";
  writeSuiteFile(Table, ChannelTable);
  setText(HKEY_LOCAL_MACHINE, SuiteKeyPath, "ChannelDB", Table);
  setNumber(HKEY_CURRENT_USER, RostrelKey, "IsLogModeOn", 1);
  if (WithStation) {
    // Asked for only after ChannelDB names the table that holds channel 4. The viewer, the tapes
    // and the reservations all use this station.
    ASSERT_EQ(CHANDB_CHANDBtoKavo(4, 0, &Station), 0);
  }

  // The root's clock is the test's from now on, on a whole minute.
  moveClockTo((now() / 60 + 1) * 60);

  WNDCLASS Class{};
  Class.lpfnWndProc = clientProc;
  Class.lpszClassName = "ResidentTestClient";
  RegisterClass(&Class);
  Client = CreateWindowEx(0, "ResidentTestClient", "resident test", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                          nullptr);
  ASSERT_NE(Client, nullptr);
  // The property marks the window as a database client and is set before KavoDBInitialize gets the
  // window.
  SetProp(Client, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  ASSERT_EQ(KavoDBInitialize(Client, KAVO_CLIENT_EXPLORER), 0u);
}

// Ends the programs in order of dependence, each first by request or waiting and then by force,
// and closes the test's own database client only after them.
void ResidentMachine::TearDown() {
  // The manager first, so it cannot start the server again.
  if (HWND Rostrel = FindWindow(nullptr, RostrelName))
    PostMessage(Rostrel, WM_CLOSE_MANAGER, 0, 0);
  // Each process gets up to 20 s to end by itself. The handles stay open, as the second loop over
  // Started still needs them.
  for (HANDLE P : Started)
    if (WaitForSingleObject(P, 20000) != WAIT_OBJECT_0)
      TerminateProcess(P, 9);
  if (Viewer.hProcess) {
    TerminateProcess(Viewer.hProcess, 9);
    WaitForSingleObject(Viewer.hProcess, 20000);
    CloseHandle(Viewer.hThread);
    CloseHandle(Viewer.hProcess);
    // Clearing the structure marks the viewer as gone, so its handles cannot be closed twice.
    Viewer = PROCESS_INFORMATION{};
  }
  // The server the manager started: asked to quit, then ended by force.
  if (serverRuns()) {
    // A second start of the server program with "-exit" carries the request. Its own end does not
    // prove that the server has gone, so the mutex is then polled for up to 200 times 50 ms, about
    // 10 s.
    std::string Line = "tvserver -exit";
    STARTUPINFO Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION P{};
    const std::string Program = std::string("Z:") + TAVISK_BIN_DIR + "/tvserver";
    if (CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &P)) {
      WaitForSingleObject(P.hProcess, 20000);
      CloseHandle(P.hThread);
      CloseHandle(P.hProcess);
    }
    for (int I = 0; I < 200 && serverRuns(); ++I)
      Sleep(50);
  }
  for (HANDLE P : Started) {
    // TerminateProcess only begins the ending, so a process killed above is waited for once more
    // before its handle is closed.
    WaitForSingleObject(P, 5000);
    CloseHandle(P);
  }
  Started.clear();
  // Whatever the programs started and did not end.
  endProcessesOfRoot(rootHostPath());
  if (Client) {
    KavoDBClose(Client);
    DestroyWindow(Client);
  }
  WSACleanup();
  TempMachineRoot::TearDown();
}

// Whole Unix seconds; the division drops the fraction. moveClockTo() is the reverse conversion.
int64_t ResidentMachine::now() {
  FILETIME Ft;
  GetSystemTimeAsFileTime(&Ft);
  const int64_t Value = int64_t((uint64_t(Ft.dwHighDateTime) << 32) | Ft.dwLowDateTime);
  return (Value - EpochDifference) / 10000000LL;
}

void ResidentMachine::moveClockTo(int64_t Seconds) {
  tavisk::kernel::moveRootClockTo(Seconds * 10000000LL + EpochDifference);
}

// Starts a manager and returns its process handle, or null with a recorded test failure. With
// NoteMessages its error output is appended to a file in the root, where shownMessages() finds it;
// several managers can add to the same file.
HANDLE ResidentMachine::startManager(const std::string &Arguments, bool NoteMessages) {
  std::string Program = std::string("Z:") + TAVISK_BIN_DIR + "/schedmgr";
  std::string Line = "\"" + Program + "\"" + (Arguments.empty() ? "" : " " + Arguments);
  if (NoteMessages) {
    // The shell hands its process to the manager (exec), so the handle is
    // the manager's; the manager reads its own arguments, not the shell's.
    Line = "sh -c \"exec '" + std::string(TAVISK_BIN_DIR) + "/schedmgr' " + Arguments + " 2>>'" + rootHostPath() +
           "/manager-messages.txt'\"";
    Program = "Z:/bin/sh";
  }
  STARTUPINFO Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION P{};
  if (!CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &P)) {
    ADD_FAILURE() << "cannot start " << Program;
    return nullptr;
  }
  CloseHandle(P.hThread);
  // Started owns the handle: TearDown waits on it and closes it, so a test must not close the one
  // it gets.
  Started.push_back(P.hProcess);
  return P.hProcess;
}

// Reads the file that startManager() fills under NoteMessages; without that file the result is
// empty. The line "[message box] Busy" gives "Busy", and lines without the mark are skipped.
std::vector<std::string> ResidentMachine::shownMessages() {
  std::vector<std::string> Texts;
  std::ifstream In(rootHostPath() + "/manager-messages.txt");
  const std::string Mark = "[message box] ";
  for (std::string Line; std::getline(In, Line);)
    if (Line.rfind(Mark, 0) == 0)
      Texts.push_back(Line.substr(Mark.size()));
  return Texts;
}

namespace {

// The first top-level window of process Pid that Match accepts.
HWND firstWindowOf(DWORD Pid, const std::function<bool(HWND)> &Match) {
  // EnumWindows takes a plain function, so the lambda can capture nothing; its inputs and its
  // result travel through the LPARAM in this structure.
  struct Search {
    DWORD Pid;
    const std::function<bool(HWND)> &Match;
    HWND Found;
  } S{Pid, Match, nullptr};
  EnumWindows(
      [](HWND W, LPARAM P) -> BOOL {
        auto &S = *reinterpret_cast<Search *>(P);
        DWORD Owner = 0;
        GetWindowThreadProcessId(W, &Owner);
        if (Owner == S.Pid && S.Match(W))
          S.Found = W;
        // Returning FALSE stops the enumeration at the first match. Otherwise a later match would
        // replace it.
        return S.Found == nullptr;
      },
      reinterpret_cast<LPARAM>(&S));
  return S.Found;
}

} // namespace

// The buffer holds 63 characters and the NUL, so a longer title is cut and cannot equal Title.
HWND ResidentMachine::windowOf(DWORD Pid, const char *Title) {
  return firstWindowOf(Pid, [&](HWND W) {
    char Text[64] = {};
    GetWindowText(W, Text, sizeof Text);
    return std::string(Text) == Title;
  });
}

// "#32770" is the system's window class for dialogs. Hidden ones are left out, because a program
// may hold a dialog it does not show.
bool ResidentMachine::showsDialog(DWORD Pid) {
  return firstWindowOf(Pid, [](HWND W) {
    char Class[16] = {};
    GetClassName(W, Class, sizeof Class);
    return std::string(Class) == "#32770" && IsWindowVisible(W);
  }) != nullptr;
}

// Messages are served during the wait, so programs that send to this thread's windows are not held
// up. Null means the time ran out.
HWND ResidentMachine::waitForManager(DWORD Ms) {
  HWND Found = nullptr;
  serveUntil(Ms, [&] { return (Found = FindWindow(nullptr, RostrelName)) != nullptr; });
  return Found;
}

void ResidentMachine::startViewer() {
  ViewerLog = rootHostPath() + "/viewer.log";
  // The old log is removed and the count of taken lines reset together; otherwise the "ready" of
  // an earlier viewer could be taken for the new one's.
  std::remove(ViewerLog.c_str());
  ViewerTaken = 0;
  const std::string Program = std::string("Z:") + TAVISK_TEST_DIR + "/schedmgr_viewer";
  std::string Line = "schedmgr_viewer " + ViewerLog + " " + std::to_string(Station) + " status";
  STARTUPINFO Startup{};
  Startup.cb = sizeof Startup;
  ASSERT_TRUE(
      CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Viewer));
  ASSERT_EQ(viewerLines(1, 20000), std::vector<std::string>{"ready"});
}

// Waits for at least Count new lines and returns all there are, or fewer when the time runs out.
// Each poll reads the whole log again: with ViewerTaken 1 and three lines in the file, the last
// two are returned and ViewerTaken becomes 3.
std::vector<std::string> ResidentMachine::viewerLines(size_t Count, DWORD Ms) {
  std::vector<std::string> Seen;
  serveUntil(Ms, [&] {
    std::ifstream In(ViewerLog);
    std::vector<std::string> All;
    for (std::string Line; std::getline(In, Line);)
      All.push_back(Line);
    Seen.assign(All.begin() + std::ptrdiff_t(std::min(ViewerTaken, All.size())), All.end());
    return Seen.size() >= Count;
  });
  ViewerTaken += Seen.size();
  return Seen;
}

// Lists each process with a top-level window once, without this process and the viewer, so what
// remains belongs to the programs under test.
std::vector<DWORD> ResidentMachine::windowProcesses() {
  std::vector<HWND> Windows;
  EnumWindows(
      [](HWND W, LPARAM P) -> BOOL {
        reinterpret_cast<std::vector<HWND> *>(P)->push_back(W);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&Windows));
  std::vector<DWORD> Pids;
  for (HWND W : Windows) {
    DWORD Pid = 0;
    GetWindowThreadProcessId(W, &Pid);
    if (Pid && Pid != GetCurrentProcessId() && Pid != Viewer.dwProcessId &&
        std::find(Pids.begin(), Pids.end(), Pid) == Pids.end())
      Pids.push_back(Pid);
  }
  return Pids;
}

// Counts windows by title across all processes, so a second manager with a window of its own would
// give 2.
size_t ResidentMachine::managerCount() {
  size_t Count = 0;
  EnumWindows(
      [](HWND W, LPARAM P) -> BOOL {
        char Title[64] = {};
        GetWindowText(W, Title, sizeof Title);
        if (std::string(Title) == RostrelName)
          ++*reinterpret_cast<size_t *>(P);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&Count));
  return Count;
}

bool ResidentMachine::serverRuns() {
  HANDLE Instance = OpenMutex(SYNCHRONIZE, FALSE, ServerInstance);
  if (!Instance)
    return false;
  // The handle must not be kept: an open handle keeps the mutex alive, and the server would seem
  // to run after it had ended.
  CloseHandle(Instance);
  return true;
}

// A failed call is recorded by EXPECT and the test goes on, with 0 as the tape if none was made.
DWORD ResidentMachine::makeTape(const std::string &Name) {
  DWORD Tape = 0;
  EXPECT_EQ(KavoCreateTape(Client, &Tape, Name.c_str(), 1, "tests", 0, DWORD(QualtabGetDefaultTapeQuality())), 0u);
  EXPECT_EQ(KavoSetTapeSource(Client, Tape, Station, "Four"), 0u);
  return Tape;
}

// partsOf() drops the seconds, so a Start of 21:00:40 reserves from 21:00.
DWORD ResidentMachine::reserve(DWORD Tape, int64_t Start, int64_t End) {
  DWORD Reservation = 0;
  EXPECT_EQ(KavoCreateReserve(Client, &Reservation, partsOf(Start), partsOf(End), Tape, 0, 0, Station, "Four", 1),
            0u);
  return Reservation;
}

std::vector<DWORD> ResidentMachine::reservations() {
  std::vector<DWORD> IDs;
  DWORD ID = 0;
  DWORD R = KavoFirstReserve(Client, &ID, nullptr);
  // Each step passes the last ID to get the one after it; an error code or the ID 0 ends the walk.
  while (R == 0 && ID != 0) {
    IDs.push_back(ID);
    R = KavoNextReserve(Client, &ID, ID);
  }
  return IDs;
}

TapeInfo ResidentMachine::tapeInfo(DWORD Tape, bool &Found) {
  TapeInfo Copy{};
  TapeInfo *Info = nullptr;
  Found = KavoGetTapeInfo(Client, Tape, &Info) == 0 && Info;
  if (Found) {
    Copy = *Info;
    // KavoFreeTape releases the structure these pointers came with, so the copy gives them up and
    // only its plain values may be used.
    Copy.Name = Copy.Creator = Copy.Caption = Copy.Memo = nullptr;
    Copy.ListTapeFileName = nullptr;
    KavoFreeTape(Client, Info);
  }
  return Copy;
}

// Reads the tape's facts from the record file beside its movie instead of from the database:
// "C:\\T\\a.mpg" leads to "C:\\T\\a.SVD". Found stays false when there is no movie path, no dot in
// it or no readable record.
TapeInfo ResidentMachine::recordFileOf(DWORD Tape, bool &Found) {
  TapeInfo Copy{};
  Found = false;
  char *Movie = nullptr;
  if (KavoGetMovieFilePath(Client, Tape, &Movie) != 0 || !Movie)
    return Copy;
  std::string Path = Movie;
  KavoFreeMovieFilePath(Client, Movie);
  const size_t Dot = Path.rfind('.');
  if (Dot == std::string::npos)
    return Copy;
  Path = Path.substr(0, Dot) + ".SVD";
  TapeInfo *Info = nullptr;
  Found = KavoGetTapeInfoFromFile(Client, Path.c_str(), &Info) == 0 && Info;
  if (Found) {
    Copy = *Info;
    Copy.Name = Copy.Creator = Copy.Caption = Copy.Memo = nullptr;
    Copy.ListTapeFileName = nullptr;
    KavoFreeTape(Client, Info);
  }
  return Copy;
}

// Copies the movie through the database client into a host file and returns its path. If the tape
// does not open, the failure is recorded and the file stays empty.
std::string ResidentMachine::movieFile(DWORD Tape) {
  const std::string File = rootHostPath() + "/tape-" + std::to_string(Tape) + ".mpg";
  std::ofstream Out(File, std::ios::binary | std::ios::trunc);
  TapeInfo *Reading = nullptr;
  EXPECT_EQ(KavoOpenTape(Client, &Reading, Tape, 0), 0u);
  if (!Reading)
    return File;
  std::vector<uint8_t> Block(1 << 20);
  for (;;) {
    ULONGLONG Read = 0;
    const DWORD Code = KavoReadMovieData(Client, Block.data(), DWORD(Block.size()), 0, &Read, Reading);
    // Written before the code is checked, so bytes that arrive together with an ending code are
    // kept.
    Out.write(reinterpret_cast<const char *>(Block.data()), std::streamsize(Read));
    if (Code != 0 || Read == 0)
      break;
  }
  KavoCloseTape(Client, Reading);
  return File;
}

// -1 means that the key or the value is missing. The wider return type keeps that apart from every
// stored DWORD, even 0xFFFFFFFF.
int64_t ResidentMachine::haveReserve() {
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, RostrelKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return -1;
  DWORD Value = 0, Type = 0, Size = sizeof Value;
  const LONG Read = RegQueryValueEx(Key, "HaveReserve", nullptr, &Type, reinterpret_cast<BYTE *>(&Value), &Size);
  RegCloseKey(Key);
  return Read == ERROR_SUCCESS ? int64_t(Value) : -1;
}

std::vector<std::string> ResidentMachine::managerLog() {
  std::vector<std::string> Lines;
  // Sharing for writing lets the log be read while the manager still holds it open for writing.
  HANDLE File = CreateFile((installation().InstallFolder + "\\Rostrel.log").c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return Lines;
  std::string Text;
  char Buffer[65536];
  DWORD Read = 0;
  while (ReadFile(File, Buffer, sizeof Buffer, &Read, nullptr) && Read > 0)
    Text.append(Buffer, Read);
  CloseHandle(File);
  size_t Start = 0;
  // Only lines closed by CR LF count, so a line that is still being written is left out:
  // "a\\r\\nb" gives just "a".
  for (size_t End; (End = Text.find("\r\n", Start)) != std::string::npos; Start = End + 2)
    Lines.push_back(Text.substr(Start, End - Start));
  return Lines;
}

} // namespace schedmgr::test
