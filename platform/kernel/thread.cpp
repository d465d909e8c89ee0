// CreateThread: host threads with waitable handles and exit codes.
#include "platform/kernel/process.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/internal/shared_table.h"
#include "platform/kernel/internal/wait.h"
#include "platform/kernel/internal/waitable.h"

#include <climits>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavisk::kernel {

namespace {

// Shared by the running thread and the objects behind its handles, so it lives until the last of
// them lets go. Changed announces that Tid is set or that Suspended is cleared; the end of the
// thread is announced through EndWord instead.
struct ThreadState {
  std::mutex Lock;
  std::condition_variable Changed;
  LPTHREAD_START_ROUTINE Start = nullptr;
  LPVOID Parameter = nullptr;
  // Stays 0 until the thread itself has stored its id, which CreateThread waits for.
  int32_t Tid = 0;
  bool Suspended = false;
  bool Ended = false;
  DWORD ExitCode = STILL_ACTIVE;
  uint32_t EndWord = 0; // moved when the thread ends
};

// Marks the thread ended and wakes its waiters.
static void endThread(ThreadState &S, DWORD Code) {
  {
    // Both fields change under one lock, so a reader that sees Ended also sees the final code.
    std::lock_guard<std::mutex> Guard(S.Lock);
    S.Ended = true;
    S.ExitCode = Code;
  }
  // Comes after Ended is set, so that woken waiters find the thread signalled, and after the lock
  // is released, since probe takes it.
  wakeAll({&S.EndWord, false});
}

// What a handle refers to: a waitable view of a ThreadState. Ended is never cleared and probe
// consumes nothing, so once the thread has ended every wait on it succeeds. The shared pointer
// keeps EndWord at a valid address while the object exists.
class ThreadObject final : public KernelObject, public Waitable {
public:
  explicit ThreadObject(std::shared_ptr<ThreadState> State) : State(std::move(State)) {}
  const char *typeName() const override { return "Thread"; }
  WaitHome home() const override { return WaitHome::Own; }
  WakeRef wakeRef(WaitLocks &) override { return {&State->EndWord, false}; }
  WaitProbe probe(WaitLocks &, uint64_t) override {
    std::lock_guard<std::mutex> Guard(State->Lock);
    WaitProbe Probe;
    Probe.Signaled = State->Ended;
    return Probe;
  }
  ThreadState &state() { return *State; }

private:
  std::shared_ptr<ThreadState> State;
};

} // namespace

// The calling thread's own state, for real handles to it made by
// DuplicateHandle(GetCurrentThread()): signalled when the thread ends.
namespace {
// Meant for thread-local storage: the destructor runs as the thread exits and marks the state
// ended. Handles that outlive the thread share the state and still see this.
struct CurrentThreadGuard {
  std::shared_ptr<ThreadState> State = std::make_shared<ThreadState>();
  CurrentThreadGuard() { State->Tid = currentThreadId(); }
  ~CurrentThreadGuard() { endThread(*State, 0); }
};
} // namespace

bool childThreadExitCode(HANDLE Handle, DWORD *ExitCode); // process.cpp

HANDLE handleToCurrentThread() {
  // Built on a thread's first call here; later calls wrap the same state in a new object and
  // handle.
  static thread_local CurrentThreadGuard Current;
  return insertHandle(std::make_shared<ThreadObject>(Current.State));
}

static void *threadMain(void *Arg) {
  // The thread owns one reference to its state for its whole life.
  std::shared_ptr<ThreadState> State(*static_cast<std::shared_ptr<ThreadState> *>(Arg));
  delete static_cast<std::shared_ptr<ThreadState> *>(Arg);
  {
    std::unique_lock<std::mutex> Guard(State->Lock);
    // The id is published before the suspension wait; otherwise CreateThread would block for as
    // long as a suspended thread was not resumed. The predicate also covers a resume that arrives
    // before the wait begins.
    State->Tid = currentThreadId();
    State->Changed.notify_all();
    State->Changed.wait(Guard, [&] { return !State->Suspended; });
  }
  // Runs after the lock is released, so that other threads can query the state while the routine
  // works.
  endThread(*State, State->Start(State->Parameter));
  return nullptr;
}

static std::shared_ptr<ThreadObject> threadOf(HANDLE Handle) {
  auto Object = lookupHandle(Handle);
  if (!Object)
    return nullptr;
  auto Thread = std::dynamic_pointer_cast<ThreadObject>(Object);
  if (!Thread)
    SetLastError(ERROR_INVALID_HANDLE);
  return Thread;
}

} // namespace tavisk::kernel

using namespace tavisk::kernel;

extern "C" {

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T StackSize, LPTHREAD_START_ROUTINE Start,
                    LPVOID Parameter, DWORD CreationFlags, LPDWORD ThreadId) {
  if (!Start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto State = std::make_shared<ThreadState>();
  State->Start = Start;
  State->Parameter = Parameter;
  State->Suspended = (CreationFlags & CREATE_SUSPENDED) != 0;

  pthread_attr_t Attr;
  pthread_attr_init(&Attr);
  // Nothing joins these threads; waiters learn of the end through EndWord.
  pthread_attr_setdetachstate(&Attr, PTHREAD_CREATE_DETACHED);
  // Zero keeps the host's default size. Requests below PTHREAD_STACK_MIN are raised, because
  // pthread_attr_setstacksize rejects them.
  if (StackSize)
    pthread_attr_setstacksize(&Attr, StackSize < static_cast<SIZE_T>(PTHREAD_STACK_MIN) ? static_cast<SIZE_T>(PTHREAD_STACK_MIN) : StackSize);
  // Ownership passes to threadMain, which deletes it; it is deleted here only if no thread was
  // started.
  auto *Arg = new std::shared_ptr<ThreadState>(State);
  pthread_t Thread;
  int Rc = pthread_create(&Thread, &Attr, threadMain, Arg);
  pthread_attr_destroy(&Attr);
  if (Rc != 0) {
    delete Arg;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  {
    std::unique_lock<std::mutex> Guard(State->Lock);
    State->Changed.wait(Guard, [&] { return State->Tid != 0; });
  }
  if (ThreadId)
    *ThreadId = static_cast<DWORD>(State->Tid);
  return insertHandle(std::make_shared<ThreadObject>(State));
}

// Returns the previous suspend count, which is 0 or 1 because suspension is a flag and not a
// counter, or -1 for a bad handle.
DWORD ResumeThread(HANDLE Handle) {
  auto Thread = threadOf(Handle);
  if (!Thread)
    return static_cast<DWORD>(-1);
  ThreadState &S = Thread->state();
  std::lock_guard<std::mutex> Guard(S.Lock);
  if (!S.Suspended)
    return 0;
  S.Suspended = false;
  S.Changed.notify_all();
  return 1;
}

BOOL GetExitCodeThread(HANDLE Handle, LPDWORD ExitCode) {
  if (!ExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Tried first, so that threads of child processes are answered before the handle is looked up as
  // one of this process's threads.
  if (childThreadExitCode(Handle, ExitCode))
    return TRUE;
  auto Thread = threadOf(Handle);
  if (!Thread)
    return FALSE;
  ThreadState &S = Thread->state();
  std::lock_guard<std::mutex> Guard(S.Lock);
  *ExitCode = S.Ended ? S.ExitCode : STILL_ACTIVE;
  return TRUE;
}

DWORD GetThreadId(HANDLE Handle) {
  if (Handle == GetCurrentThread())
    return GetCurrentThreadId();
  auto Thread = threadOf(Handle);
  return Thread ? static_cast<DWORD>(Thread->state().Tid) : 0;
}

namespace {

// The priority last given to the calling thread.
thread_local int CallingThreadPriority = THREAD_PRIORITY_NORMAL;

// A handle that cannot be resolved gives id 0, which matches no running thread.
bool isCallingThread(HANDLE Thread) {
  return Thread == GetCurrentThread() || GetThreadId(Thread) == GetCurrentThreadId();
}

// Whether the host would let this thread come back to nice value Nice once
// it is less urgent: with the privilege, or within its RLIMIT_NICE.
bool canReturnToNice(int Nice) {
  if (::geteuid() == 0)
    return true;
  struct rlimit Limit {};
  if (::getrlimit(RLIMIT_NICE, &Limit) != 0)
    return false;
  // The limit is stored as 20 minus the lowest nice value allowed: returning to nice 0 needs a
  // limit of at least 20, returning to nice 5 at least 15.
  return Limit.rlim_cur == RLIM_INFINITY || rlim_t(20 - Nice) <= Limit.rlim_cur;
}

} // namespace

BOOL SetThreadPriority(HANDLE Thread, int Priority) {
  if (Priority < THREAD_PRIORITY_LOWEST || Priority > THREAD_PRIORITY_HIGHEST) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!isCallingThread(Thread)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const id_t Tid = static_cast<id_t>(::syscall(SYS_gettid));
  // -1 is a valid nice value, so only errno can tell it from a failure.
  errno = 0;
  const int Now = ::getpriority(PRIO_PROCESS, Tid);
  if (Now == -1 && errno != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Each step is five nice values, from the process's own level.
  const int Want = (Now + CallingThreadPriority * 5) - Priority * 5;
  // From nice 0 at normal priority, THREAD_PRIORITY_LOWEST (-2) gives Want = 10; going back later
  // gives 10 - 10 - 0 = 0. A lowering that the host would not let the thread undo is refused.
  if (Want > Now && !canReturnToNice(Now)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (Want != Now && ::setpriority(PRIO_PROCESS, Tid, Want) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Stored only once the host has accepted the change, since the next call derives the process's
  // own level from it.
  CallingThreadPriority = Priority;
  return TRUE;
}

int GetThreadPriority(HANDLE Thread) {
  if (!isCallingThread(Thread)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  return CallingThreadPriority;
}
}
