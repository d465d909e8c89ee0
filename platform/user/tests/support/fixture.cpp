/*
 * Spawns helper programs, optionally with their standard output on a pipe, and waits for windows
 * by pumping messages between lookups. The three Child methods that touch the process share one
 * mark: whichever waitpid call collects the child sets Reaped, and after that kill() and reap() do
 * nothing. The destructor can therefore run both whether or not wait() already saw the child end.
 */
#include "support/fixture.h"

#include "platform/kernel/testing/temp_root.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace tavisk::user::test {

namespace {
// The machine root of this test program, made before anything of the
// platform runs.
const std::string &Root = kernel::test::programTempRoot("tavisk-user");
} // namespace

const std::string &testRoot() { return Root; }

Child::Child(const std::string &Helper, const std::vector<std::string> &Args, bool CaptureOutput,
             const std::vector<std::string> &Environment) {
  std::string Program = std::string(USER_HELPER_DIR) + "/" + Helper;
  std::vector<char *> Argv;
  Argv.push_back(Program.data());
  // posix_spawn wants writable strings, so Argv points into these copies; Copies must neither grow
  // nor go before the spawn.
  std::vector<std::string> Copies = Args;
  for (std::string &A : Copies)
    Argv.push_back(A.data());
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  int Pipe[2] = {-1, -1};
  // O_CLOEXEC closes both original pipe ends in the child at exec; the dup2 copy on descriptor 1
  // lacks the flag and survives.
  if (CaptureOutput && ::pipe2(Pipe, O_CLOEXEC) == 0) {
    posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 1);
    OutFd = Pipe[0];
  }
  std::vector<std::string> EnvCopies = Environment;
  std::vector<char *> Env;
  for (std::string &E : EnvCopies)
    Env.push_back(E.data());
  for (char **E = environ; *E; ++E) {
    std::string_view Entry(*E);
    bool Replaced = false;
    // Names are compared up to and including the equals sign, so TAVISK_UI=driven replaces an
    // inherited TAVISK_UI= entry but not one called TAVISK_UI2=.
    for (const std::string &Mine : Environment)
      Replaced |= Entry.substr(0, Entry.find('=') + 1) == Mine.substr(0, Mine.find('=') + 1);
    if (!Replaced)
      Env.push_back(*E);
  }
  Env.push_back(nullptr);
  if (::posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), Env.data()) != 0)
    Pid = -1;
  posix_spawn_file_actions_destroy(&Actions);
  // While this process held a write end, output() would never read end of file.
  if (Pipe[1] >= 0)
    ::close(Pipe[1]);
}

Child::~Child() {
  kill();
  reap();
  if (OutFd >= 0)
    ::close(OutFd);
}

void Child::kill() {
  // Once reaped, the process id may belong to another process, so it must not be signalled.
  if (Pid > 0 && !Reaped)
    ::kill(Pid, SIGKILL);
}

void Child::reap() {
  if (Pid > 0 && !Reaped) {
    int Status;
    ::waitpid(Pid, &Status, 0);
    Reaped = true;
  }
}

int Child::wait(int TimeoutMs) {
  if (Pid <= 0)
    return -1;
  auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  for (;;) {
    int Status = 0;
    pid_t Done = ::waitpid(Pid, &Status, WNOHANG);
    if (Done == Pid) {
      Reaped = true;
      // A child ended by a signal gives 128 plus its number, so SIGKILL (9) gives 137.
      return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    }
    if (std::chrono::steady_clock::now() > Deadline)
      return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string Child::output() {
  std::string Out;
  if (OutFd < 0)
    return Out;
  char Buffer[4096];
  for (;;) {
    struct pollfd P = {OutFd, POLLIN, 0};
    if (::poll(&P, 1, 10000) <= 0)
      break;
    ssize_t N = ::read(OutFd, Buffer, sizeof(Buffer));
    if (N <= 0)
      break;
    Out.append(Buffer, static_cast<size_t>(N));
  }
  return Out;
}

HWND waitForWindow(const char *ClassName, const char *Title, int TimeoutMs) {
  HWND Found = nullptr;
  pumpUntil([&] { return (Found = FindWindow(ClassName, Title)) != nullptr; }, TimeoutMs);
  return Found;
}

HWND waitForShownWindow(const char *ClassName, const char *Title, int TimeoutMs) {
  HWND Found = nullptr;
  pumpUntil([&] { return (Found = FindWindow(ClassName, Title)) != nullptr && IsWindowVisible(Found); },
            TimeoutMs);
  // After a time-out Found may hold a window that exists but is still hidden, so visibility is
  // tested again.
  return Found && IsWindowVisible(Found) ? Found : nullptr;
}

} // namespace tavisk::user::test
