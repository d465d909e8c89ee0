/*
 * Prepares a temporary machine with a channel table and runs the viewer in it as a real child
 * process. Each child's standard error goes to a file named after its process id, from which the
 * message box texts are read back. The list of started processes ties the steps together: a start
 * adds to it, a run that saw its process end takes it out, and the teardown kills what remains.
 * Windows are found by walking the top-level windows of the machine, whichever process owns them.
 */
#include "tvdeck/app/tests/deck_machine.h"

#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace tvdeck::test {

namespace {

// Antenna channel 4 in region 1 carries a station of the set-up.
constexpr const char *ChannelTable = "# version: 2\r\n1,3,0,0,4,Four,Channel Four\r\n";
constexpr const char *SuiteKey = "Software\\Corvane Corporation\\Tavisk";

// The size passed for REG_SZ counts the terminating null, hence the + 1. A failed assertion leaves
// only this helper, not its caller.
void setText(HKEY Root, const char *SubKey, const char *Name, const std::string &Value) {
  HKEY Key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(Root, SubKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, nullptr), ERROR_SUCCESS);
  RegSetValueEx(Key, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Value.c_str()), DWORD(Value.size() + 1));
  RegCloseKey(Key);
}

std::string errorFile(const std::string &Root, pid_t Pid) { return Root + "/tvdeck-" + std::to_string(Pid) + ".err"; }

} // namespace

void DeckMachine::SetUp() {
  TempMachineRoot::SetUp();
  // A fatal failure in the base set-up returns only from that function, so it has to be asked for
  // before anything is built on the root.
  if (HasFatalFailure())
    return;
  ::setenv("TAVISK_DISPLAY", "none", 1);
  const std::string Table = installation().DataFolder + "\\CHANNEL.SDB";
  HANDLE File = CreateFile(Table.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(File, INVALID_HANDLE_VALUE);
  DWORD Written = 0;
  WriteFile(File, ChannelTable, DWORD(std::strlen(ChannelTable)), &Written, nullptr);
  CloseHandle(File);
  // The table is found through this value, so it is written only after the file is complete.
  setText(HKEY_LOCAL_MACHINE, SuiteKey, "ChannelDB", Table);
}

void DeckMachine::TearDown() {
  for (pid_t Pid : Started)
    end(Pid);
  Started.clear();
  // What the viewers started in this machine (the area set-up, the manager)
  // and a failed test left behind: the processes of the root's windows.
  std::vector<pid_t> Left;
  // The owners are collected before any is killed, because ending a process changes the window
  // list being walked. The test's own process is left out, and an owner of several windows is
  // entered once.
  for (HWND W = GetTopWindow(nullptr); W; W = GetWindow(W, GW_HWNDNEXT)) {
    DWORD Owner = 0;
    GetWindowThreadProcessId(W, &Owner);
    if (Owner && pid_t(Owner) != ::getpid() && std::find(Left.begin(), Left.end(), pid_t(Owner)) == Left.end())
      Left.push_back(pid_t(Owner));
  }
  for (pid_t Pid : Left) {
    ::kill(Pid, SIGKILL);
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
  }
  // The base goes last, since the window walk above still works on the root.
  TempMachineRoot::TearDown();
}

pid_t DeckMachine::start(const std::vector<std::string> &Arguments) {
  return startProgram(std::string(TAVISK_BIN_DIR) + "/tvdeck", Arguments);
}

// Returns 0 when the program could not be started; run and end both accept that value as no
// process.
pid_t DeckMachine::startProgram(const std::string &Program, const std::vector<std::string> &Arguments) {
  std::vector<char *> Argv;
  Argv.push_back(const_cast<char *>(Program.c_str()));
  for (const std::string &A : Arguments)
    Argv.push_back(const_cast<char *>(A.c_str()));
  // The vector holds pointers into Program and Arguments, which outlive the spawn call, and
  // posix_spawn needs the closing null.
  Argv.push_back(nullptr);
  // Its standard error goes to a file of its own, named after it once known.
  const std::string Pending = rootHostPath() + "/tvdeck-pending.err";
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 2, Pending.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t Pid = 0;
  // Passing environ hands the child the display setting made in SetUp.
  const int Failed = posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  EXPECT_EQ(Failed, 0) << Program;
  if (Failed)
    return 0;
  // The child keeps writing through its open descriptor, which follows the file across the rename.
  // The pending name is thereby free for the next start.
  std::rename(Pending.c_str(), errorFile(rootHostPath(), Pid).c_str());
  Started.push_back(Pid);
  return Pid;
}

DeckMachine::Run DeckMachine::run(const std::vector<std::string> &Arguments, int Ms) {
  Run Result;
  const pid_t Pid = start(Arguments);
  if (!Pid)
    return Result;
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
  int Status = 0;
  // Polls without blocking, so a viewer that stays up costs at most about Ms; Ended then stays
  // false and ExitCode -1.
  while (std::chrono::steady_clock::now() < Deadline) {
    if (::waitpid(Pid, &Status, WNOHANG) == Pid) {
      Result.Ended = true;
      // An end by signal is reported the way shells do: SIGKILL, number 9, gives 137.
      Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Result.Messages = messagesOf(Pid);
  // The process has been reaped and its number may be given out again, so the teardown must not
  // signal it. One that timed out stays listed and is killed there.
  if (Result.Ended)
    std::erase(Started, Pid);
  return Result;
}

std::vector<std::string> DeckMachine::messagesOf(pid_t Pid) {
  std::vector<std::string> Texts;
  std::ifstream In(errorFile(rootHostPath(), Pid));
  const std::string Mark = "[message box] ";
  // Only lines that begin with the mark count, and it is cut off; other output on standard error
  // is passed over.
  for (std::string Line; std::getline(In, Line);)
    if (Line.rfind(Mark, 0) == 0)
      Texts.push_back(Line.substr(Mark.size()));
  return Texts;
}

// waitpid gives 0 only for a child that is still running. If the child has ended, this call reaps
// it and its exit status is gone; later calls get an error and answer false too.
bool DeckMachine::runs(pid_t Pid) {
  int Status = 0;
  return ::waitpid(Pid, &Status, WNOHANG) == 0;
}

void DeckMachine::end(pid_t Pid) {
  if (!Pid || !runs(Pid))
    return;
  ::kill(Pid, SIGKILL);
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
}

HWND DeckMachine::viewerFrame(int Ms) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
  // The windows are looked through at least once, so Ms = 0 still finds a frame that is already
  // there.
  do {
    for (HWND W = GetTopWindow(nullptr); W; W = GetWindow(W, GW_HWNDNEXT))
      if (GetProp(W, "tvdeck"))
        return W;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  } while (std::chrono::steady_clock::now() < Deadline);
  return nullptr;
}

int DeckMachine::windowsOf(pid_t Pid) {
  int Count = 0;
  for (HWND W = GetTopWindow(nullptr); W; W = GetWindow(W, GW_HWNDNEXT)) {
    DWORD Owner = 0;
    GetWindowThreadProcessId(W, &Owner);
    if (pid_t(Owner) == Pid)
      ++Count;
  }
  return Count;
}

// Gives an empty string when the library does not load, as the buffer starts out empty. The result
// is a copy, so it outlives the freed library.
std::string DeckMachine::text(UINT Id) {
  HMODULE Resources = LoadLibrary((std::string("Z:") + TAVISK_BIN_DIR + "/tvdeckres.dll").c_str());
  char Text[1024] = "";
  if (Resources) {
    LoadString(Resources, Id, Text, sizeof Text);
    FreeLibrary(Resources);
  }
  return Text;
}

// Only the registry value goes; the table file written by SetUp stays on the disk.
void DeckMachine::forgetChannelTable() {
  HKEY Key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, SuiteKey, 0, KEY_ALL_ACCESS, &Key), ERROR_SUCCESS);
  RegDeleteValue(Key, "ChannelDB");
  RegCloseKey(Key);
}

void DeckMachine::setRegion(int Region) {
  const std::string ModelFile = installation().InstallFolder + "\\qualtab.mdi";
  ASSERT_TRUE(WritePrivateProfileString("Locale", "RegionNo", std::to_string(Region).c_str(), ModelFile.c_str()));
}

void DeckMachine::setModelClass(const char *ClassText) {
  const std::string ModelFile = installation().InstallFolder + "\\qualtab.mdi";
  ASSERT_TRUE(WritePrivateProfileString("LE", "CapgraphGUID", ClassText, ModelFile.c_str()));
}

} // namespace tvdeck::test
