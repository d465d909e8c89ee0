// The resident manager's own load: the real schedmgr program with 800
// reservations (eight folders of 100) and with none, each on a machine of
// its own, its processor time (user and system) over a stretch of elapsed
// time once it has scheduled everything. Prints both shares of one core and
// their difference; the target is at most 0.01 with 800.
//   schedmgr_resident_bench [SECONDS]      (default 10; 60 for the target)
#include "schedmgr/rec_time.h"
#include "schedmgr/sched/task_list.h"
#include "tools/setup/setup.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"
#include "platform/user/user.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char *RostrelKey = "Software\\Corvane Corporation\\Tavisk\\Rostrel";

HWND openDatabase() {
  WNDCLASS Class{};
  Class.lpfnWndProc = DefWindowProc;
  Class.lpszClassName = "ResidentBench";
  RegisterClass(&Class);
  HWND Window = CreateWindowEx(0, Class.lpszClassName, "bench", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  SetProp(Window, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  return KavoDBInitialize(Window, KAVO_CLIENT_EXPLORER) == 0 ? Window : nullptr;
}

// Count reservations of 3 minutes, 10 minutes apart from an hour ahead, in
// folders of 100.
bool fill(HWND Db, int Count) {
  int64_t Next = (schedmgr::nowSeconds() / 60 + 60) * 60;
  DWORD Cabinet = 1;
  for (int I = 0; I < Count; ++I, Next += 600) {
    if (I > 0 && I % 100 == 0) {
      const std::string Path = "C:\\Folder" + std::to_string(I / 100);
      DWORD Folder = 0;
      if (KavoAddFolder(Db, Path.c_str(), Path.c_str() + 3, &Folder) != 0 ||
          KavoAddCabinet(Db, &Cabinet, Path.c_str() + 3, Folder) != 0)
        return false;
    }
    DWORD Tape = 0, Id = 0;
    const std::string Name = "reserved " + std::to_string(Next);
    if (KavoCreateTape(Db, &Tape, Name.c_str(), Cabinet, "bench", 0, 1) != 0 ||
        KavoCreateReserve(Db, &Id, schedmgr::datePartsOf(Next), schedmgr::datePartsOf(Next + 180), Tape, 0, 0, 1,
                          "Bench", 1) != 0)
      return false;
  }
  return true;
}

DWORD haveReserve() {
  HKEY Key = nullptr;
  DWORD Value = ~0u, Type = 0, Size = sizeof Value;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, RostrelKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return ~0u;
  RegQueryValueEx(Key, "HaveReserve", nullptr, &Type, reinterpret_cast<BYTE *>(&Value), &Size);
  RegCloseKey(Key);
  return Value;
}

// User and system time of host process Pid, in seconds.
double processSeconds(DWORD Pid) {
  std::ifstream In("/proc/" + std::to_string(Pid) + "/stat");
  std::string Line;
  std::getline(In, Line);
  std::istringstream Fields(Line.substr(Line.rfind(')') + 2));
  std::string Skip;
  unsigned long long User = 0, System = 0;
  for (int I = 3; I < 14; ++I)
    Fields >> Skip;
  Fields >> User >> System;
  return double(User + System) / double(::sysconf(_SC_CLK_TCK));
}

// In a fresh process with TAVISK_ROOT set: the machine, the reservations,
// the manager, the measurement. Prints one line.
int measure(int Count, int Seconds) {
  TaviskAttachLinkedLibraries();
  std::string Error;
  tavisk::setup::Installation Where = tavisk::setup::defaultInstallation();
  if (!tavisk::setup::setUpMachine(Where, &Error)) {
    std::printf("set-up: %s\n", Error.c_str());
    return 1;
  }
  HWND Db = openDatabase();
  if (!Db || !fill(Db, Count)) {
    std::printf("cannot make %d reservations\n", Count);
    return 1;
  }
  const std::string Program = Where.ProgramFolder + "\\schedmgr";
  std::string Line = "\"" + Program + "\"";
  STARTUPINFO Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION P{};
  if (!CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &P)) {
    std::printf("schedmgr does not start\n");
    return 1;
  }
  for (int Waited = 0; Waited < 120000 && haveReserve() != DWORD(Count); Waited += 100)
    Sleep(100);
  Sleep(2000); // the first rebuild's tail
  const DWORD Pid = GetProcessId(P.hProcess);
  const double Before = processSeconds(Pid);
  const auto Start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(Seconds));
  const double Used = processSeconds(Pid) - Before;
  const double Elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  std::printf("%4d reservations (scheduled %lu, process %lu, %.3f s since its start): %.3f s of processor over "
              "%.1f s: %.4f of one core\n",
              Count, (unsigned long)haveReserve(), (unsigned long)Pid, processSeconds(Pid), Used, Elapsed,
              Used / Elapsed);
  if (HWND Rostrel = FindWindow(nullptr, "Rostrel"))
    PostMessage(Rostrel, 1785, 0, 0); // WM_CLOSE_MANAGER
  if (WaitForSingleObject(P.hProcess, 30000) != WAIT_OBJECT_0)
    TerminateProcess(P.hProcess, 1);
  CloseHandle(P.hThread);
  CloseHandle(P.hProcess);
  KavoDBClose(Db);
  return 0;
}

} // namespace

int main(int Argc, char **Argv) {
  if (Argc > 3 && std::string(Argv[1]) == "--measure")
    return measure(std::atoi(Argv[2]), std::atoi(Argv[3]));
  const int Seconds = Argc > 1 ? std::max(1, std::atoi(Argv[1])) : 10;
  const std::string Self = std::filesystem::canonical("/proc/self/exe").string();
  for (int Count : {0, 800}) {
    std::string Root = (std::filesystem::temp_directory_path() / "resident-bench-XXXXXX").string();
    if (!mkdtemp(Root.data()))
      return 1;
    const std::string Command = "TAVISK_ROOT='" + Root + "' '" + Self + "' --measure " + std::to_string(Count) + " " +
                                std::to_string(Seconds);
    const int Status = std::system(Command.c_str());
    std::error_code Ignored;
    std::filesystem::remove_all(Root, Ignored);
    if (Status != 0)
      return 1;
  }
  std::printf("target: at most 0.01 of one core with 800 reservations (over 60 s)\n");
  return 0;
}
