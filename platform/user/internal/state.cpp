#include "platform/user/internal/state.h"

#include "platform/kernel/internal/wait.h"
#include "platform/user/internal/directory.h"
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
  directory::removeWindow(handleValue(W->Handle));
}

namespace {
// Ends a thread's queue when the thread ends: its windows go (without
// messages: the thread can no longer run their procedures) and senders
// waiting on it are answered with 0.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> Queue;
  ~QueueHolder() {
    if (!Queue)
      return;
    for (const auto &W : windowsOfThread(Queue->tid()))
      forgetWindow(W);
    std::deque<std::shared_ptr<SentMessage>> Left;
    {
      ProcessState &P = processState();
      std::lock_guard<std::mutex> Guard(P.Lock);
      P.Queues.erase(Queue->tid());
    }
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

std::shared_ptr<ThreadQueue> currentQueueShared() {
  if (CurrentQueue.Queue)
    return CurrentQueue.Queue;
  ensureRouter();
  auto Q = std::make_shared<ThreadQueue>(currentTid());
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
  WNDPROC Proc = W->Proc.load();
  if (!Proc)
    return 0;
  return Proc(W->Handle, Message, Wp, Lp);
}

} // namespace tavisk::user
