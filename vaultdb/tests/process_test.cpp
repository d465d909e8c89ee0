// Clients in separate processes: registration into the shared client table,
// notices routed between processes, and the purge of a client whose process
// died. Each client is a vaultdb_client helper linking the library itself.
#include "support/temp_root.h"

#include "vaultdb/core/db_paths.h"
#include "vaultdb/core/notices.h"
#include "vaultdb/core/platform.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

// One client process and the report it writes.
class ClientProcess {
public:
  ClientProcess(const std::string &RootPath, const char *Name, DWORD Type)
      : ReportPath(RootPath + "/" + Name + ".report") {
    std::string Program = "Z:" + std::string(VAULTDB_HELPER_DIR) + "/vaultdb_client";
    std::replace(Program.begin(), Program.end(), '/', '\\');
    std::string Line = "vaultdb_client " + std::to_string(Type) + " " + ReportPath;
    STARTUPINFO Startup{};
    Startup.cb = sizeof Startup;
    if (!CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup,
                       &Info))
      Info = PROCESS_INFORMATION{};
  }
  ~ClientProcess() {
    if (!Info.hProcess)
      return;
    kill();
    CloseHandle(Info.hThread);
    CloseHandle(Info.hProcess);
  }
  bool started() const { return Info.hProcess != nullptr; }
  void kill() {
    DWORD Code = 0;
    if (GetExitCodeProcess(Info.hProcess, &Code) && Code == STILL_ACTIVE) {
      TerminateProcess(Info.hProcess, 1);
      WaitForSingleObject(Info.hProcess, 10000);
    }
  }
  long exitCode(DWORD TimeoutMs) {
    if (WaitForSingleObject(Info.hProcess, TimeoutMs) != WAIT_OBJECT_0)
      return -1;
    DWORD Code = 0;
    GetExitCodeProcess(Info.hProcess, &Code);
    return long(Code);
  }

  std::vector<std::string> lines() const {
    std::ifstream In(ReportPath);
    std::vector<std::string> Result;
    for (std::string Line; std::getline(In, Line);)
      Result.push_back(Line);
    return Result;
  }
  // Waits up to ten seconds for a line that starts with Prefix.
  std::string waitFor(const std::string &Prefix) const {
    for (int Tries = 0; Tries < 1000; ++Tries) {
      for (const std::string &Line : lines())
        if (Line.rfind(Prefix, 0) == 0)
          return Line;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
  }
  bool has(const std::string &Line) const {
    std::vector<std::string> All = lines();
    return std::find(All.begin(), All.end(), Line) != All.end();
  }
  // The registered window, once the client is ready.
  HWND window() {
    std::string Ready = waitFor("ready ");
    long Window = 0, Result = -1;
    std::sscanf(Ready.c_str(), "ready %ld %ld", &Window, &Result);
    EXPECT_EQ(Result, 0) << Ready;
    return reinterpret_cast<HWND>(uintptr_t(Window));
  }

private:
  std::string ReportPath;
  PROCESS_INFORMATION Info{};
};

// Asks a client to leave. The client ends right after it handles the
// message, and the platform's post can then report a failure although the
// message arrived (reported to the platform's owner); the client's report
// is what counts.
void askToLeave(HWND Window) { PostMessage(Window, WM_CLOSE, 0, 0); }

class ClientProcesses : public ::testing::Test {
protected:
  void SetUp() override {
    HKEY Key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &Key, nullptr),
              ERROR_SUCCESS);
    const char Root[] = "C:\\TvDb";
    ASSERT_EQ(RegSetValueEx(Key, "VAULTDBPath", 0, REG_SZ, reinterpret_cast<const BYTE *>(Root), sizeof(Root)),
              ERROR_SUCCESS);
    RegCloseKey(Key);
  }

  std::string tableBytes() {
    std::ifstream In(Temp.path() + "/drives/C/TvDb/VAULTDB/VAULTDBClient.TRN", std::ios::binary);
    std::stringstream Bytes;
    Bytes << In.rdbuf();
    return Bytes.str();
  }

  // The record lines expected for these windows and types, in handle order;
  // the 17 date characters are taken from the table (they are the clock's).
  static std::string line(HWND Window, DWORD Type) {
    char Text[64];
    std::snprintf(Text, sizeof(Text), "%010ld:%010ld:%5lu:", long(uintptr_t(Window)), long(uintptr_t(Window)),
                  (unsigned long)Type);
    return Text;
  }

  void expectTable(std::vector<std::pair<HWND, DWORD>> Clients) {
    std::sort(Clients.begin(), Clients.end(),
              [](auto &A, auto &B) { return int32_t(uintptr_t(A.first)) < int32_t(uintptr_t(B.first)); });
    std::string Bytes = tableBytes();
    ASSERT_GE(Bytes.size(), 4096u + 10 * 48);
    std::string Header = "# VAULTDBClient\r\n"
                         "# This file is used for Vidmora.\r\n"
                         "# You CANNOT edit/remove/rename/move this file.\r\n"
                         "FileVersion: 01.00.00.990402\r\n"
                         "CurrentNumClient:" +
                         std::to_string(Clients.size()) + "\r\n";
    EXPECT_EQ(Bytes.substr(0, 4096), Header + std::string(4094 - Header.size(), ' ') + "\r\n");
    for (size_t I = 0; I < (Bytes.size() - 4096) / 48; ++I) {
      std::string Record = Bytes.substr(4096 + I * 48, 48);
      if (I >= Clients.size()) {
        EXPECT_EQ(Record, std::string(46, ' ') + "\r\n") << "line " << I;
        continue;
      }
      EXPECT_EQ(Record.substr(0, 28), line(Clients[I].first, Clients[I].second)) << "line " << I;
      EXPECT_EQ(Record.substr(28 + 14), "000:\r\n") << "line " << I;
      EXPECT_EQ(Record.substr(28, 14).find_first_not_of("0123456789"), std::string::npos) << Record;
    }
  }

  TempRoot Temp;
};

TEST_F(ClientProcesses, RegisterNotifyAndPurgeAcrossProcesses) {
  ClientProcess Explorer(Temp.path(), "explorer", KAVO_CLIENT_EXPLORER);
  ASSERT_TRUE(Explorer.started());
  HWND ExplorerWindow = Explorer.window();
  ClientProcess Timer(Temp.path(), "timer", KAVO_CLIENT_TIMER_MANAGER);
  ASSERT_TRUE(Timer.started());
  HWND TimerWindow = Timer.window();
  ASSERT_NE(ExplorerWindow, nullptr);
  ASSERT_NE(TimerWindow, nullptr);
  expectTable({{ExplorerWindow, 0}, {TimerWindow, 4}});
  // This process posts too, as a sender that is no client (the clients made
  // the database folder).
  resetDbPathsForTests();
  ASSERT_EQ(_KavoBuildDbPaths("C:\\TvDb"), 0u);
  // The explorer heard the timer manager join (sender type 4).
  EXPECT_FALSE(Explorer.waitFor("notice 4 29 0 ").empty());

  // From a sender that is no client: a reservation (code 18) with a value
  // beyond 16 bits reaches only the timer manager, and only wide.
  EXPECT_EQ(_KavoBroadcast(nullptr, KAVO_BC_RESERVE_CREATED, 70000), 0u);
  EXPECT_EQ(Timer.waitFor("wide -1 18 "), "wide -1 18 70000");
  // A deleted tape (code 2) reaches both, wide and narrow.
  EXPECT_EQ(_KavoBroadcast(nullptr, KAVO_BC_TAPE_DELETED, 12), 0u);
  EXPECT_EQ(Explorer.waitFor("notice -1 2 "), "notice -1 2 12 0");
  EXPECT_EQ(Timer.waitFor("notice -1 2 "), "notice -1 2 12 0");
  EXPECT_TRUE(Explorer.has("wide -1 2 12"));
  EXPECT_FALSE(Explorer.has("wide -1 18 70000"));

  // The timer manager says a timer recording starts: the explorer hears it
  // from a type-4 sender; the timer manager itself does not follow code 39.
  ASSERT_TRUE(PostMessage(TimerWindow, WM_USER + 1, 800, 0));
  EXPECT_EQ(Timer.waitFor("informed "), "informed 0");
  std::string Notice = Explorer.waitFor("notice 4 39 ");
  EXPECT_EQ(Notice, "notice 4 39 800 " + std::to_string(uintptr_t(TimerWindow)));
  // Anything meant for the timer manager arrives before a later notice.
  EXPECT_EQ(_KavoBroadcast(nullptr, KAVO_BC_TAPE_DELETED, 13), 0u);
  EXPECT_EQ(Timer.waitFor("notice -1 2 13"), "notice -1 2 13 0");
  EXPECT_FALSE(Timer.has("wide 4 39 800"));

  // The explorer's process dies without closing; the next client to
  // register purges its entry.
  Explorer.kill();
  ClientProcess Viewer(Temp.path(), "viewer", KAVO_CLIENT_VIEWER);
  ASSERT_TRUE(Viewer.started());
  HWND ViewerWindow = Viewer.window();
  expectTable({{TimerWindow, 4}, {ViewerWindow, 1}});

  // Both leave in order.
  askToLeave(TimerWindow);
  EXPECT_EQ(Timer.waitFor("closed "), "closed 0");
  askToLeave(ViewerWindow);
  EXPECT_EQ(Viewer.waitFor("closed "), "closed 0");
  EXPECT_EQ(Timer.exitCode(10000), 0);
  EXPECT_EQ(Viewer.exitCode(10000), 0);
  expectTable({});
}

// Clients that start at the same moment all end up in the table: the
// set-up lock and the client lock keep their read-change-write cycles apart.
TEST_F(ClientProcesses, SimultaneousRegistrationsAreAllKept) {
  std::vector<std::unique_ptr<ClientProcess>> Clients;
  const DWORD Types[] = {KAVO_CLIENT_EXPLORER, KAVO_CLIENT_VIEWER, KAVO_CLIENT_RESERVE_WIZARD,
                         KAVO_CLIENT_TIMER_MANAGER, KAVO_CLIENT_DB_ACCESS};
  for (size_t I = 0; I < std::size(Types); ++I) {
    std::string Name = "client" + std::to_string(I);
    Clients.push_back(std::make_unique<ClientProcess>(Temp.path(), Name.c_str(), Types[I]));
    ASSERT_TRUE(Clients.back()->started());
  }
  std::vector<std::pair<HWND, DWORD>> Expected;
  for (size_t I = 0; I < std::size(Types); ++I)
    Expected.push_back({Clients[I]->window(), Types[I]});
  expectTable(Expected);
  for (size_t I = 0; I < std::size(Types); ++I) {
    askToLeave(Expected[I].first);
    EXPECT_EQ(Clients[I]->waitFor("closed "), "closed 0");
  }
  expectTable({});
}

} // namespace

namespace {

// The first client of a machine makes every central table on the disk, at
// its exact size; a second client finds them and leaves them be.
TEST_F(ClientProcesses, TheFirstClientMakesTheTablesOnDisk) {
  namespace fs = std::filesystem;
  fs::path Tables = fs::path(Temp.path()) / "drives" / "C" / "TvDb" / "VAULTDB";
  struct {
    const char *Name;
    uintmax_t Size;
  } Expected[] = {{"VAULTDBVideoCapsule.TRN", 8220096}, {"VAULTDBDrive.SVD", 4928},
                  {"VAULTDBMedia.SVD", 4099},           {"VAULTDBFolder.SVD", 12288},
                  {"VAULTDBCabinet.TRN", 1015296},      {"VAULTDBCabinet.SVD", 38796}};
  ClientProcess First(Temp.path(), "explorer", KAVO_CLIENT_EXPLORER);
  ASSERT_TRUE(First.started());
  ASSERT_NE(First.window(), nullptr);
  std::map<std::string, fs::file_time_type> Written;
  for (const auto &E : Expected) {
    fs::path File = Tables / E.Name;
    ASSERT_TRUE(fs::exists(File)) << E.Name;
    EXPECT_EQ(fs::file_size(File), E.Size) << E.Name;
    Written[E.Name] = fs::last_write_time(File);
  }
  ClientProcess Second(Temp.path(), "viewer", KAVO_CLIENT_VIEWER);
  ASSERT_TRUE(Second.started());
  ASSERT_NE(Second.window(), nullptr);
  for (const auto &E : Expected)
    EXPECT_EQ(fs::last_write_time(Tables / E.Name), Written[E.Name]) << E.Name;
}

} // namespace
