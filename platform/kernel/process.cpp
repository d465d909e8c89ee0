// Child processes: CreateProcess starts a host program with posix_spawn; a
// reaper thread per child keeps its exit code and signals its handles.
#include "platform/kernel/process.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/internal/cmdline.h"
#include "platform/kernel/internal/file_object.h"
#include "platform/kernel/internal/input_idle.h"
#include "platform/kernel/internal/paths.h"
#include "platform/kernel/internal/self.h"
#include "platform/kernel/internal/shared_table.h"
#include "platform/kernel/internal/wait.h"
#include "platform/kernel/internal/waitable.h"
#include "platform/kernel/sync.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <condition_variable>
#include <thread>
#include <optional>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace tavisk::kernel {

namespace {

// What every handle of one child (its process and its main thread) shares.
struct ChildState {
  pid_t Pid = 0;
  std::mutex Lock;
  bool Ended = false;
  DWORD ExitCode = STILL_ACTIVE;
  std::optional<DWORD> TerminatedWith;
  std::condition_variable Changed;
  uint32_t EndWord = 0; // moved when the child ends
};

class ChildObject : public KernelObject, public Waitable {
public:
  ChildObject(std::shared_ptr<ChildState> State, bool Thread)
      : State(std::move(State)), IsThread(Thread) {}
  const char *typeName() const override { return IsThread ? "Thread" : "Process"; }
  WaitHome home() const override { return WaitHome::Own; }
  WakeRef wakeRef(WaitLocks &) override { return {&State->EndWord, false}; }
  WaitProbe probe(WaitLocks &, uint64_t) override;
  ChildState &state() { return *State; }

private:
  std::shared_ptr<ChildState> State;
  bool IsThread;
};

} // namespace

static DWORD exitCodeOf(int Status, const ChildState &S) {
  if (WIFEXITED(Status))
    return static_cast<DWORD>(WEXITSTATUS(Status));
  if (S.TerminatedWith)
    return *S.TerminatedWith;
  if (WIFSIGNALED(Status))
    return 128u + static_cast<DWORD>(WTERMSIG(Status));
  return 0;
}

// Each child has a small thread of ours that waits for it to end, reaps it,
// keeps its exit code and wakes every wait, so a wait on a process handle
// sleeps like any other wait.
static void reapChild(std::shared_ptr<ChildState> State) {
  int Status = 0;
  pid_t Got;
  do
    Got = ::waitpid(State->Pid, &Status, 0);
  while (Got < 0 && errno == EINTR);
  {
    std::lock_guard<std::mutex> Guard(State->Lock);
    State->Ended = true;
    // Reaped elsewhere (a SIGCHLD handler of the program): ended, code unknown.
    State->ExitCode = Got == State->Pid ? exitCodeOf(Status, *State) : State->TerminatedWith.value_or(0);
  }
  State->Changed.notify_all();
  wakeAll({&State->EndWord, false});
}

static bool childEnded(ChildState &S) {
  std::lock_guard<std::mutex> Guard(S.Lock);
  return S.Ended;
}

WaitProbe ChildObject::probe(WaitLocks &, uint64_t) {
  WaitProbe Probe;
  Probe.Signaled = childEnded(*State);
  return Probe;
}

static bool isExecutable(const std::string &Path) {
  struct stat St {};
  return ::stat(Path.c_str(), &St) == 0 && S_ISREG(St.st_mode) && ::access(Path.c_str(), X_OK) == 0;
}

static bool endsWithExe(const std::string &Path) {
  return Path.size() > 4 && strcasecmp(Path.c_str() + Path.size() - 4, ".exe") == 0;
}

// The host program for a host path: itself, or without its ".exe".
static std::optional<std::string> executableAt(const std::string &Host) {
  if (isExecutable(Host))
    return Host;
  if (endsWithExe(Host)) {
    std::string Bare = Host.substr(0, Host.size() - 4);
    if (isExecutable(Bare))
      return Bare;
  }
  return std::nullopt;
}

static bool hasFolderPart(std::string_view Name) {
  return Name.find_first_of("\\/:") != std::string_view::npos;
}

static std::optional<std::string> findProgram(const std::string &Name) {
  if (hasFolderPart(Name)) {
    std::optional<std::string> Host = hostPathFromSuitePath(Name);
    if (!Host)
      return std::nullopt;
    return executableAt(*Host);
  }
  std::vector<std::string> Folders{hostProgramFolder(), "."};
  if (const char *Path = std::getenv("PATH")) {
    std::string_view Rest(Path);
    while (!Rest.empty()) {
      size_t Colon = Rest.find(':');
      std::string_view One = Rest.substr(0, Colon);
      if (!One.empty())
        Folders.emplace_back(One);
      if (Colon == std::string_view::npos)
        break;
      Rest.remove_prefix(Colon + 1);
    }
  }
  for (const std::string &Folder : Folders)
    if (auto Found = executableAt(Folder + "/" + Name))
      return Found;
  return std::nullopt;
}

// The environment of the child: the block given or ours, with the command
// line added for the child's GetCommandLine.
static std::vector<std::string> childEnvironment(LPVOID Block, const std::string &CommandLine) {
  std::vector<std::string> Env;
  auto keep = [&Env](std::string_view Var) {
    if (Var.substr(0, 15) != "TAVISK_CMDLINE=")
      Env.emplace_back(Var);
  };
  if (Block) {
    for (const char *P = static_cast<const char *>(Block); *P; P += std::strlen(P) + 1)
      keep(P);
  } else {
    for (char **P = environ; *P; ++P)
      keep(*P);
  }
  Env.push_back("TAVISK_CMDLINE=" + CommandLine);
  return Env;
}

static std::vector<char *> pointersTo(std::vector<std::string> &Strings) {
  std::vector<char *> Ptrs;
  for (std::string &S : Strings)
    Ptrs.push_back(S.data());
  Ptrs.push_back(nullptr);
  return Ptrs;
}

static DWORD spawnError(int Errno) {
  switch (Errno) {
  case ENOENT:
    return ERROR_FILE_NOT_FOUND;
  case EACCES:
  case EPERM:
    return ERROR_ACCESS_DENIED;
  case ENOEXEC:
    return ERROR_BAD_EXE_FORMAT;
  case ENOMEM:
    return ERROR_NOT_ENOUGH_MEMORY;
  default:
    return ERROR_GEN_FAILURE;
  }
}

// GetExitCodeThread on the main-thread handle CreateProcess returned: the
// process's code. False when the handle is not such a handle.
bool childThreadExitCode(HANDLE Handle, DWORD *ExitCode) {
  auto Object = lookupHandle(Handle);
  auto Child = std::dynamic_pointer_cast<ChildObject>(Object);
  if (!Child)
    return false;
  std::lock_guard<std::mutex> Guard(Child->state().Lock);
  *ExitCode = Child->state().Ended ? Child->state().ExitCode : STILL_ACTIVE;
  return true;
}

HANDLE handleToCurrentProcess() {
  // Never signalled while anyone can wait on it.
  auto State = std::make_shared<ChildState>();
  State->Pid = ::getpid();
  return insertHandle(std::make_shared<ChildObject>(State, false));
}

static std::shared_ptr<ChildObject> childOf(HANDLE Handle) {
  auto Object = lookupHandle(Handle);
  if (!Object)
    return nullptr;
  auto Child = std::dynamic_pointer_cast<ChildObject>(Object);
  if (!Child)
    SetLastError(ERROR_INVALID_HANDLE);
  return Child;
}

std::string inputIdleEventName(int32_t Pid, uint64_t Start) {
  // Machine-wide, so a parent in another session finds it; the start time
  // keeps a later process with the same pid from meeting a stale mark.
  return "Global\\tavisk.input-idle." + std::to_string(Pid) + "." + std::to_string(Start);
}

static std::atomic<bool> Marked{false};

bool inputIdleMarked() { return Marked.load(std::memory_order_acquire); }

void markInputIdle() {
  if (Marked.load(std::memory_order_acquire))
    return;
  static std::mutex Marking;
  std::lock_guard<std::mutex> Guard(Marking);
  if (Marked.load(std::memory_order_relaxed))
    return;
  const ProcessKey Me = currentProcessKey();
  // The message wait that marks must not change what GetLastError says.
  const DWORD Error = GetLastError();
  // Kept open for the life of the process: once idle, WaitForInputIdle
  // returns at once for as long as the process runs.
  HANDLE Idle = CreateEvent(nullptr, TRUE, FALSE, inputIdleEventName(Me.Pid, Me.Start).c_str());
  if (Idle)
    SetEvent(Idle);
  // A full object table leaves waiters to their time-out or the process's
  // end; trying again at every message wait would not make room.
  Marked.store(true, std::memory_order_release);
  SetLastError(Error);
}

} // namespace tavisk::kernel

using namespace tavisk::kernel;

extern "C" {

// Spawns the host program Program with the arguments of Line (Args).
static BOOL spawnChild(const std::string &Program, const std::string &Line, const std::vector<std::string> &Args,
                       DWORD CreationFlags, LPVOID Environment, LPCSTR CurrentDirectory,
                       LPPROCESS_INFORMATION Info);

BOOL CreateProcess(LPCSTR ApplicationName, LPSTR CommandLine, LPSECURITY_ATTRIBUTES,
                   LPSECURITY_ATTRIBUTES, BOOL, DWORD CreationFlags, LPVOID Environment,
                   LPCSTR CurrentDirectory, LPSTARTUPINFOA, LPPROCESS_INFORMATION Info) {
  tavisk::kernel::beforeYield();
  if (!Info || ((!ApplicationName || !*ApplicationName) && (!CommandLine || !*CommandLine))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string Line = CommandLine && *CommandLine ? CommandLine : quoteArgument(ApplicationName);
  std::vector<std::string> Args = splitCommandLine(Line);
  if (Args.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::optional<std::string> Program =
      findProgram(ApplicationName && *ApplicationName ? std::string(ApplicationName) : Args[0]);
  if (!Program) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  return spawnChild(*Program, Line, Args, CreationFlags, Environment, CurrentDirectory, Info);
}

BOOL CreateProcessFromFile(HANDLE File, LPSTR CommandLine, DWORD CreationFlags, LPVOID Environment,
                           LPCSTR CurrentDirectory, LPPROCESS_INFORMATION Info) {
  tavisk::kernel::beforeYield();
  if (!Info || !CommandLine || !*CommandLine) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool Writable = false;
  const int Fd = hostFdOfFile(File, &Writable);
  if (Fd < 0)
    return FALSE;
  // A program being written cannot run; one that may run is its owner's alone.
  if (Writable || ::fchmod(Fd, S_IRWXU) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::string Line = CommandLine;
  std::vector<std::string> Args = splitCommandLine(Line);
  if (Args.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The child runs what the descriptor holds: the name is resolved in the
  // child before its close-on-exec descriptors go.
  return spawnChild("/proc/self/fd/" + std::to_string(Fd), Line, Args, CreationFlags, Environment,
                    CurrentDirectory, Info);
}

static BOOL spawnChild(const std::string &ProgramPath, const std::string &Line, const std::vector<std::string> &Args,
                       DWORD CreationFlags, LPVOID Environment, LPCSTR CurrentDirectory,
                       LPPROCESS_INFORMATION Info) {
  const std::string *Program = &ProgramPath;
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  if (CurrentDirectory && *CurrentDirectory) {
    std::optional<std::string> Dir = hostPathFromSuitePath(CurrentDirectory);
    struct stat St {};
    if (!Dir || ::stat(Dir->c_str(), &St) != 0 || !S_ISDIR(St.st_mode)) {
      posix_spawn_file_actions_destroy(&Actions);
      SetLastError(ERROR_DIRECTORY);
      return FALSE;
    }
    posix_spawn_file_actions_addchdir_np(&Actions, Dir->c_str());
  }
  posix_spawnattr_t Attr;
  posix_spawnattr_init(&Attr);
  short Flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t Empty, Defaults;
  sigemptyset(&Empty);
  posix_spawnattr_setsigmask(&Attr, &Empty);
  sigemptyset(&Defaults);
  sigaddset(&Defaults, SIGPIPE);
  sigaddset(&Defaults, SIGCHLD);
  posix_spawnattr_setsigdefault(&Attr, &Defaults);
  if (CreationFlags & CREATE_NEW_PROCESS_GROUP) {
    Flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&Attr, 0);
  }
  posix_spawnattr_setflags(&Attr, Flags);

  std::vector<std::string> Env = childEnvironment(Environment, Line);
  std::vector<std::string> ArgsCopy = Args;
  std::vector<char *> Argv = pointersTo(ArgsCopy);
  std::vector<char *> Envp = pointersTo(Env);
  pid_t Pid = 0;
  int Rc = ::posix_spawn(&Pid, Program->c_str(), &Actions, &Attr, Argv.data(), Envp.data());
  posix_spawnattr_destroy(&Attr);
  posix_spawn_file_actions_destroy(&Actions);
  if (Rc != 0) {
    SetLastError(spawnError(Rc));
    return FALSE;
  }

  auto State = std::make_shared<ChildState>();
  State->Pid = Pid;
  std::thread(reapChild, State).detach();
  Info->hProcess = insertHandle(std::make_shared<ChildObject>(State, false));
  Info->hThread = insertHandle(std::make_shared<ChildObject>(State, true));
  Info->dwProcessId = static_cast<DWORD>(Pid);
  // The main thread of a Linux process has the process's id.
  Info->dwThreadId = static_cast<DWORD>(Pid);
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE Process, LPDWORD ExitCode) {
  if (!ExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (Process == GetCurrentProcess()) {
    *ExitCode = STILL_ACTIVE;
    return TRUE;
  }
  auto Child = childOf(Process);
  if (!Child)
    return FALSE;
  ChildState &S = Child->state();
  std::lock_guard<std::mutex> Guard(S.Lock);
  *ExitCode = S.Ended ? S.ExitCode : STILL_ACTIVE;
  return TRUE;
}

BOOL TerminateProcess(HANDLE Process, UINT ExitCode) {
  if (Process == GetCurrentProcess())
    ::_exit(static_cast<int>(ExitCode & 0xFF));
  auto Child = childOf(Process);
  if (!Child)
    return FALSE;
  ChildState &S = Child->state();
  if (S.Pid == ::getpid())
    ::_exit(static_cast<int>(ExitCode & 0xFF));
  std::unique_lock<std::mutex> Guard(S.Lock);
  if (S.Ended) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  S.TerminatedWith = ExitCode;
  // The pid cannot have been reused: the child is not reaped until Ended.
  ::kill(S.Pid, SIGKILL);
  // A killed process goes at once; waiting for the reaper here makes the
  // exit code and the handle's state hold as soon as this call returns.
  S.Changed.wait(Guard, [&S] { return S.Ended; });
  return TRUE;
}

DWORD WaitForInputIdle(HANDLE Process, DWORD Milliseconds) {
  auto Child = childOf(Process);
  if (!Child)
    return WAIT_FAILED;
  ChildState &S = Child->state();
  // An ended process has no message queue to wait for. Until the reaper has
  // seen it end, its pid is still its own, so its start time names its mark.
  if (childEnded(S))
    return 0;
  const std::string Name = inputIdleEventName(S.Pid, processStartTime(S.Pid));
  HANDLE Idle = CreateEvent(nullptr, TRUE, FALSE, Name.c_str());
  if (!Idle)
    return WAIT_FAILED;
  // The idle mark, or the end of a process that never waited for messages.
  HANDLE Either[2] = {Idle, Process};
  const DWORD Result = WaitForMultipleObjects(2, Either, FALSE, Milliseconds);
  CloseHandle(Idle);
  if (Result == WAIT_OBJECT_0 || Result == WAIT_OBJECT_0 + 1)
    return 0;
  return Result == WAIT_TIMEOUT ? WAIT_TIMEOUT : WAIT_FAILED;
}

DWORD GetProcessId(HANDLE Process) {
  if (Process == GetCurrentProcess())
    return GetCurrentProcessId();
  auto Child = childOf(Process);
  return Child ? static_cast<DWORD>(Child->state().Pid) : 0;
}

HANDLE GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }
HANDLE GetCurrentThread(void) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)); }
DWORD GetCurrentProcessId(void) { return static_cast<DWORD>(::getpid()); }
DWORD GetCurrentThreadId(void) { return static_cast<DWORD>(currentThreadId()); }

void ExitProcess(UINT ExitCode) { std::exit(static_cast<int>(ExitCode & 0xFF)); }
}
