#include "platform/user/internal/queue.h"
#include "platform/user/internal/directory.h"
#include "platform/user/internal/keyboard.h"
#include "platform/user/internal/paint.h"

#include "platform/kernel/internal/clock.h"
#include "platform/user/internal/queue_counts.h"
#include "platform/user/internal/transport.h"
#include "platform/user/control_messages.h"

#include <algorithm>
#include <poll.h>

namespace tavisk::user {

// A thread that has not looked for messages for this long, and is not
// waiting for them, counts as hung.
static constexpr uint64_t HungAfterMs = 5000;

// The most text WM_GETTEXT brings back from another process.
static constexpr size_t MaxTextOut = 1u << 20;

DWORD postToQueue(ThreadQueue &Q, HWND Window, UINT Message, WPARAM W, LPARAM L, bool Wake,
                  bool CountedIn) {
  // Another thread may look at the directory as soon as it has the post.
  if (Q.tid() != currentTid())
    directory::flushBatch();
  // The shared count holds the queue and what other processes have in
  // flight to it; without one, the queue itself is the count.
  if (!CountedIn && Q.Count && !counts::countIn(Q.Count, USER_POSTED_MESSAGE_LIMIT))
    return ERROR_NOT_ENOUGH_QUOTA;
  {
    std::lock_guard<std::mutex> Guard(Q.Lock);
    if (!Q.Count && Q.Posted.size() >= USER_POSTED_MESSAGE_LIMIT)
      return ERROR_NOT_ENOUGH_QUOTA;
    MSG M{};
    M.hwnd = Window;
    M.message = Message;
    M.wParam = W;
    M.lParam = L;
    M.time = static_cast<DWORD>(tickMs());
    Q.Posted.push_back(M);
    Q.Changed = true;
  }
  if (Wake)
    Q.wake();
  return 0;
}

void pushSent(ThreadQueue &Q, std::shared_ptr<SentMessage> M) {
  if (Q.tid() != currentTid())
    directory::flushBatch();
  {
    std::lock_guard<std::mutex> Guard(Q.Lock);
    Q.Sent.push_back(std::move(M));
    Q.Changed = true;
  }
  Q.wake();
}

void replySent(SentMessage &M, LRESULT Result, const char *Data, size_t Length) {
  if (M.Notify || M.Replied)
    return;
  // The sender goes on as soon as it has the answer.
  directory::flushBatch();
  M.Replied = true;
  if (M.Local) {
    M.Local->Result = Result;
    M.Local->Done.store(true, std::memory_order_release);
    if (auto Sender = M.Local->Sender.lock())
      Sender->wake();
    return;
  }
  if (M.Remote)
    sendReply(*M.Remote, M.RemoteId, 0, Result, Data, Length);
}

// Runs the window procedure for a message another thread sent, with the data
// of another process's WM_COPYDATA, WM_SETTEXT or WM_GETTEXT in place.
static void handleSent(SentMessage &M) {
  std::shared_ptr<Window> W = localWindow(M.Window);
  if (!W) {
    if (M.Remote && !M.Notify && !M.Replied) {
      M.Replied = true;
      sendReply(*M.Remote, M.RemoteId, ERROR_INVALID_WINDOW_HANDLE, 0);
    }
    replySent(M, 0);
    return;
  }
  switch (M.Payload) {
  case wire::PayloadKind::None:
    replySent(M, callWindow(W, M.Message, M.W, M.L));
    return;
  case wire::PayloadKind::CopyData: {
    COPYDATASTRUCT Copy{};
    Copy.dwData = static_cast<ULONG_PTR>(M.L);
    Copy.cbData = static_cast<DWORD>(M.Data.size());
    Copy.lpData = M.Data.empty() ? nullptr : M.Data.data();
    replySent(M, callWindow(W, M.Message, M.W, reinterpret_cast<LPARAM>(&Copy)));
    return;
  }
  case wire::PayloadKind::Text: {
    M.Data.push_back('\0'); // a peer's text is terminated here whatever it sent
    replySent(M, callWindow(W, M.Message, M.W, reinterpret_cast<LPARAM>(M.Data.data())));
    return;
  }
  case wire::PayloadKind::TextOut: {
    size_t Size = std::min<size_t>(M.W, MaxTextOut);
    std::vector<char> Buffer(Size + 1, '\0');
    LRESULT Result =
        callWindow(W, M.Message, static_cast<WPARAM>(Size), reinterpret_cast<LPARAM>(Buffer.data()));
    size_t Copied = Size ? std::min(Size - 1, static_cast<size_t>(std::max<LRESULT>(Result, 0))) : 0;
    replySent(M, static_cast<LRESULT>(Copied), Buffer.data(), Size ? Copied + 1 : 0);
    return;
  }
  case wire::PayloadKind::ItemTextOut: {
    // An item's text (or a list's item value), cut to the size the sender
    // learned first; the buffer is sized by the list itself, so a text that
    // grew in between cannot overrun it. The answer is the list's own (a
    // length, or LB_ERR).
    if (M.Message != LB_GETTEXT && M.Message != CB_GETLBTEXT) {
      replySent(M, 0);
      return;
    }
    const LRESULT Need =
        callWindow(W, M.Message == LB_GETTEXT ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, M.W, 0);
    if (Need < 0 || static_cast<size_t>(Need) > MaxTextOut) {
      replySent(M, Need < 0 ? Need : 0);
      return;
    }
    std::vector<char> Buffer(static_cast<size_t>(Need) + sizeof(ULONG_PTR) + 1, '\0');
    const LRESULT Result = callWindow(W, M.Message, M.W, reinterpret_cast<LPARAM>(Buffer.data()));
    const size_t Size = std::min<size_t>(static_cast<size_t>(std::max<LPARAM>(M.L, 0)), Buffer.size());
    const size_t Filled = Result > 0 ? std::min(Size, static_cast<size_t>(Result)) : 0;
    replySent(M, Result, Buffer.data(), Filled);
    return;
  }
  }
  replySent(M, 0);
}

bool serveOneSent(ThreadQueue &Q) {
  std::shared_ptr<SentMessage> M;
  {
    std::lock_guard<std::mutex> Guard(Q.Lock);
    if (Q.Sent.empty())
      return false;
    M = std::move(Q.Sent.front());
    Q.Sent.pop_front();
  }
  Q.Handling.push_back(M);
  handleSent(*M);
  Q.Handling.pop_back();
  return true;
}

void serveAllSent(ThreadQueue &Q) {
  while (serveOneSent(Q)) {
  }
}

bool isSelfOrDescendant(HWND Ancestor, HWND Window) {
  ProcessState &P = processState();
  std::lock_guard<std::mutex> Guard(P.Lock);
  for (int Depth = 0; Window && Depth < 4096; ++Depth) {
    if (Window == Ancestor)
      return true;
    auto It = P.Windows.find(handleValue(Window));
    if (It == P.Windows.end() || !It->second->Child)
      return false;
    Window = It->second->Parent;
  }
  return false;
}

static bool windowPasses(HWND Filter, HWND Window) {
  if (!Filter)
    return true;
  if (Filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)))
    return Window == nullptr;
  return Window && isSelfOrDescendant(Filter, Window);
}

// Min = Max = 0 passes everything. Min above Max passes what lies outside
// the gap between them.
static bool messagePasses(UINT Min, UINT Max, UINT Message) {
  if (Min == 0 && Max == 0)
    return true;
  if (Min <= Max)
    return Message >= Min && Message <= Max;
  return Message >= Min || Message <= Max;
}

bool peekQueue(ThreadQueue &Q, MSG *Out, HWND Filter, UINT Min, UINT Max, bool Remove) {
  {
    std::lock_guard<std::mutex> Guard(Q.Lock);
    Q.Changed = false;
    for (auto It = Q.Posted.begin(); It != Q.Posted.end(); ++It) {
      if (!messagePasses(Min, Max, It->message) || !windowPasses(Filter, It->hwnd))
        continue;
      *Out = *It;
      if (Remove) {
        Q.Posted.erase(It);
        counts::countOut(Q.Count);
        noteKeyMessage(*Out); // the thread's key state follows what it takes
      }
      return true;
    }
  }

  std::vector<Timer> Due;
  uint64_t Now = tickMs();
  {
    std::lock_guard<std::mutex> Guard(Q.Lock);
    if (Q.QuitPending) {
      *Out = MSG{};
      Out->message = WM_QUIT;
      Out->wParam = static_cast<WPARAM>(Q.QuitCode);
      Out->time = static_cast<DWORD>(Now);
      if (Remove)
        Q.QuitPending = false;
      return true;
    }
  }
  // WM_PAINT is never queued: a window is due one while its update region
  // is not empty, so only painting (validating) takes it away.
  const bool ThreadOnly = Filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
  if (!ThreadOnly && messagePasses(Min, Max, WM_PAINT)) {
    if (HWND Due = paintDue(Q.tid(), Filter)) {
      *Out = MSG{};
      Out->hwnd = Due;
      Out->message = WM_PAINT;
      Out->time = static_cast<DWORD>(Now);
      return true;
    }
  }
  {
    std::lock_guard<std::mutex> Guard(Q.Lock);
    if (!messagePasses(Min, Max, WM_TIMER))
      return false;
    for (const Timer &T : Q.Timers)
      if (T.DueMs <= Now)
        Due.push_back(T);
  }
  std::stable_sort(Due.begin(), Due.end(),
                   [](const Timer &A, const Timer &B) { return A.DueMs < B.DueMs; });
  for (const Timer &T : Due) {
    if (!windowPasses(Filter, T.Window))
      continue;
    *Out = MSG{};
    Out->hwnd = T.Window;
    Out->message = WM_TIMER;
    Out->wParam = T.Id;
    Out->lParam = reinterpret_cast<LPARAM>(T.Proc);
    Out->time = static_cast<DWORD>(Now);
    if (Remove) {
      std::lock_guard<std::mutex> Guard(Q.Lock);
      for (Timer &Live : Q.Timers)
        if (Live.Window == T.Window && Live.Id == T.Id)
          Live.DueMs = Now + Live.ElapseMs;
    }
    return true;
  }
  return false;
}

int64_t msUntilTimer(ThreadQueue &Q) {
  std::lock_guard<std::mutex> Guard(Q.Lock);
  if (Q.Timers.empty())
    return -1;
  uint64_t Now = tickMs();
  uint64_t Next = UINT64_MAX;
  for (const Timer &T : Q.Timers)
    Next = std::min(Next, T.DueMs);
  return Next <= Now ? 0 : static_cast<int64_t>(Next - Now);
}

// Milliseconds of host time poll may sleep for TimeoutMs of the monotonic
// clock (-1: no limit); a test's clock may run faster or stand still, and a
// change of it wakes every queue.
static int hostPollTimeout(int64_t TimeoutMs) {
  if (TimeoutMs < 0)
    return -1;
  int64_t Now = kernel::monotonicNs();
  int64_t HostDeadline = kernel::hostDeadlineFor(Now + TimeoutMs * 1000000);
  if (HostDeadline < 0)
    return -1;
  int64_t Left = HostDeadline - kernel::hostMonotonicNs();
  if (Left <= 0)
    return 0;
  return static_cast<int>(std::min<int64_t>((Left + 999999) / 1000000, 1 << 30));
}

short sleepOnQueue(ThreadQueue &Q, int ExtraFd, int64_t TimeoutMs) {
  directory::flushBatch();
  struct pollfd Fds[2] = {{Q.wakeFd(), POLLIN, 0}, {ExtraFd, POLLIN, 0}};
  int Timeout = hostPollTimeout(TimeoutMs);
  int N = ::poll(Fds, ExtraFd >= 0 ? 2 : 1, Timeout);
  if (N > 0 && (Fds[0].revents & POLLIN))
    Q.drainWake();
  return N > 0 && ExtraFd >= 0 ? Fds[1].revents : 0;
}

bool queueHung(ThreadQueue &Q) {
  if (Q.Waiting.load() > 0)
    return false;
  return tickMs() - Q.LastPumpMs.load() > HungAfterMs;
}

} // namespace tavisk::user
