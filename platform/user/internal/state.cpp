#include "platform/user/internal/state.h"

#include "platform/kernel/internal/clock.h"
#include "platform/kernel/internal/wait.h"
#include "platform/user/internal/directory.h"
#include "platform/user/internal/display_notify.h"
#include "platform/user/internal/geometry.h"
#include "platform/user/internal/paint.h"
#include "platform/user/internal/queue_counts.h"
#include "platform/user/internal/transport.h"

#include <algorithm>
#include <strings.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tavisk::user {

ThreadQueue::ThreadQueue(int32_t Tid) : Tid(Tid) {
  WakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  LastPumpMs = tickMs();
}

ThreadQueue::~ThreadQueue() {
  if (WakeFd >= 0)
    ::close(WakeFd);
}

void ThreadQueue::wake() {
  uint64_t One = 1;
  [[maybe_unused]] ssize_t Ignored = ::write(WakeFd, &One, sizeof(One));
  if (InKernelWait.load())
    kernel::wakeWaiters();
}

void ThreadQueue::drainWake() {
  uint64_t Count;
  while (::read(WakeFd, &Count, sizeof(Count)) > 0) {
  }
}

bool CaselessLess::operator()(const std::string &A, const std::string &B) const {
  return ::strcasecmp(A.c_str(), B.c_str()) < 0;
}

ProcessState &processState() {
  static ProcessState *State = new ProcessState;
  return *State;
}

std::shared_ptr<Window> localWindow(HWND Handle) {
  ProcessState &P = processState();
  std::lock_guard<std::mutex> Guard(P.Lock);
  auto It = P.Windows.find(handleValue(Handle));
  return It == P.Windows.end() ? nullptr : It->second;
}

std::optional<WindowRecord> windowRecord(HWND Handle) {
  {
    ProcessState &P = processState();
    std::lock_guard<std::mutex> Guard(P.Lock);
    auto It = P.Windows.find(handleValue(Handle));
    if (It != P.Windows.end()) {
      const Window &W = *It->second;
      WindowRecord R;
      R.Handle = handleValue(W.Handle);
      R.Owner = selfOwner();
      R.Tid = W.Tid;
      R.Class = W.Class ? W.Class->Name : std::string();
      R.Title = W.Title;
      R.Parent = handleValue(W.Parent);
      R.Kind = W.MessageOnly ? WindowKind::MessageOnly : W.Child ? WindowKind::Child : WindowKind::TopLevel;
      R.Style = W.Style;
      R.ExStyle = W.ExStyle;
      R.Id = W.Id;
      R.Seq = W.Seq;
      R.Rect = W.Rect;
      R.Client = W.Client;
      return R;
    }
  }
  return directory::lookup(handleValue(Handle));
}

std::vector<std::shared_ptr<Window>> windowsOfThread(int32_t Tid) {
  ProcessState &P = processState();
  std::vector<std::shared_ptr<Window>> Out;
  std::lock_guard<std::mutex> Guard(P.Lock);
  for (auto &[Handle, W] : P.Windows)
    if (W->Tid == Tid)
      Out.push_back(W);
  std::sort(Out.begin(), Out.end(), [](const auto &A, const auto &B) {
    return handleValue(A->Handle) < handleValue(B->Handle);
  });
  return Out;
}

void forgetWindow(const std::shared_ptr<Window> &W) {
  displayHidden(W->Handle);
  ProcessState &P = processState();
  {
    std::lock_guard<std::mutex> Guard(P.Lock);
    if (P.Windows.erase(handleValue(W->Handle)) && W->Class)
      --W->Class->Windows;
  }
  if (auto Q = W->Queue.lock()) {
    std::lock_guard<std::mutex> Guard(Q->Lock);
    std::erase_if(Q->Timers, [&](const Timer &T) { return T.Window == W->Handle; });
  }
  dropPaintState(*W);
  directory::removeWindow(handleValue(W->Handle));
  counts::noteWindowGone();
}

// Destroys what is left of the ending thread's windows, as DestroyWindow
// would: each top-level window (or child of another thread's window) with its
// children, so procedures see WM_DESTROY and WM_NCDESTROY and objects that
// delete themselves on WM_NCDESTROY are deleted. This runs on the ending
// thread itself, from its thread-local clean-up. The main thread ends only
// when the process exits: its windows then go without messages, as every
// window of an ending process does (the objects behind them may be gone).
static void destroyWindowsOfThread(int32_t Tid) {
  std::vector<std::shared_ptr<Window>> Mine;
  if (Tid != static_cast<int32_t>(::getpid()))
    Mine = windowsOfThread(Tid);
  auto isMine = [&Mine](HWND Handle) {
    return std::any_of(Mine.begin(), Mine.end(), [Handle](const auto &W) { return W->Handle == Handle; });
  };
  for (const auto &W : Mine)
    if (!(W->Child && isMine(W->Parent)) && localWindow(W->Handle))
      destroyTree(W);
  // Whatever a procedure left behind (a child it re-created) goes quietly.
  for (const auto &W : windowsOfThread(Tid))
    forgetWindow(W);
}

namespace {
// Ends a thread's queue when the thread ends: its windows are destroyed and
// senders waiting on it are answered with 0.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> Queue;
  ~QueueHolder() {
    if (!Queue)
      return;
    destroyWindowsOfThread(Queue->tid());
    std::deque<std::shared_ptr<SentMessage>> Left;
    {
      ProcessState &P = processState();
      std::lock_guard<std::mutex> Guard(P.Lock);
      P.Queues.erase(Queue->tid());
    }
    counts::dropOwn(Queue->tid());
    {
      std::lock_guard<std::mutex> Guard(Queue->Lock);
      Left.swap(Queue->Sent);
    }
    for (auto &M : Left)
      if (!M->Notify && !M->Replied) {
        M->Replied = true;
        if (M->Local) {
          M->Local->Result = 0;
          M->Local->Done = true;
          if (auto S = M->Local->Sender.lock())
            S->wake();
        } else if (M->Remote) {
          sendReply(*M->Remote, M->RemoteId, ERROR_INVALID_WINDOW_HANDLE, 0);
        }
      }
  }
};
thread_local QueueHolder CurrentQueue;
} // namespace

// A test that changes the monotonic clock wakes every queue, so message
// timers and time-outs are measured again.
static void wakeEveryQueue() {
  ProcessState &P = processState();
  std::lock_guard<std::mutex> Guard(P.Lock);
  for (auto &[Tid, Q] : P.Queues)
    Q->wake();
}

std::shared_ptr<ThreadQueue> currentQueueShared() {
  // The sending side's per-thread state is made first, so it outlives the
  // queue holder: the procedures that run while an ending thread's windows
  // are destroyed may still send to other processes.
  prepareSendingSide();
  if (CurrentQueue.Queue)
    return CurrentQueue.Queue;
  ensureRouter();
  static std::once_flag Hooked;
  std::call_once(Hooked, [] { kernel::addMonotonicClockHook(wakeEveryQueue); });
  auto Q = std::make_shared<ThreadQueue>(currentTid());
  Q->Count = counts::ownCounter(Q->tid());
  {
    ProcessState &P = processState();
    std::lock_guard<std::mutex> Guard(P.Lock);
    P.Queues[Q->tid()] = Q;
  }
  CurrentQueue.Queue = Q;
  return Q;
}

ThreadQueue &currentQueue() { return *currentQueueShared(); }

std::shared_ptr<ThreadQueue> queueOfThread(int32_t Tid) {
  ProcessState &P = processState();
  std::lock_guard<std::mutex> Guard(P.Lock);
  auto It = P.Queues.find(Tid);
  return It == P.Queues.end() ? nullptr : It->second;
}

LRESULT callWindow(const std::shared_ptr<Window> &W, UINT Message, WPARAM Wp, LPARAM Lp) {
  // Another thread's change of the window, made here on its owner thread.
  if (isGeometryRequest(Message))
    return handleGeometryRequest(W, Message, Wp, Lp);
  if (Message == WM_TAVISK_HOSTWORK) {
    runHostWork(Wp);
    return 0;
  }
  WNDPROC Proc = W->Proc.load();
  if (!Proc)
    return 0;
  return Proc(W->Handle, Message, Wp, Lp);
}

} // namespace tavisk::user
