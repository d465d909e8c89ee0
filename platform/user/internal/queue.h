// Operations on a thread's message queue: posting, delivering sent
// messages, retrieving in the platform's order, and waiting.
//
// Retrieval order, each step only when the previous has nothing: messages
// sent to the thread (handled right away, never returned), posted messages
// matching the filter (oldest first), WM_QUIT after PostQuitMessage, then a
// due timer as WM_TIMER. Timers never queue anything: a timer is due or not
// when the thread looks, so a thread that does not pump gets no WM_TIMER and
// a slow one gets one per look, not a backlog.
#pragma once

#include "platform/user/internal/state.h"

namespace tavisk::user {

// Adds a posted message. Returns 0, or ERROR_NOT_ENOUGH_QUOTA when the queue
// holds USER_POSTED_MESSAGE_LIMIT messages already. With Wake false the owner
// is not woken; the caller calls Q.wake() itself once it is ready for the
// owner to act on the message. CountedIn: the poster has already counted the
// message into the queue's shared count.
DWORD postToQueue(ThreadQueue &Q, HWND Window, UINT Message, WPARAM W, LPARAM L, bool Wake = true,
                  bool CountedIn = false);

// Queues a message sent by another thread and wakes the owner.
void pushSent(ThreadQueue &Q, std::shared_ptr<SentMessage> M);

// On the owning thread: handles one waiting sent message (false when none),
// or all of them.
bool serveOneSent(ThreadQueue &Q);
void serveAllSent(ThreadQueue &Q);

// Answers a sent message, once; a notify message gets no answer. Data is the
// text WM_GETTEXT returns to another process.
void replySent(SentMessage &M, LRESULT Result, const char *Data = nullptr, size_t Length = 0);

// One look into the queue for a posted message, WM_QUIT or a due timer that
// passes the filters; Remove takes it out (or restarts the timer).
bool peekQueue(ThreadQueue &Q, MSG *Out, HWND Filter, UINT Min, UINT Max, bool Remove);

// Milliseconds until the thread's next timer is due: 0 when one is due now,
// -1 when the thread has no timer.
int64_t msUntilTimer(ThreadQueue &Q);

// Sleeps until the queue is woken, ExtraFd (when >= 0) is readable, or
// TimeoutMs passes (-1: no limit). Returns the poll flags of ExtraFd.
short sleepOnQueue(ThreadQueue &Q, int ExtraFd, int64_t TimeoutMs);

// True when the thread has neither looked for messages for five seconds nor
// waits for them now (SMTO_ABORTIFHUNG gives up on such a thread).
bool queueHung(ThreadQueue &Q);

// Counts the thread as waiting for messages while it lives.
class WaitingScope {
public:
  explicit WaitingScope(ThreadQueue &Q) : Q(Q) { ++Q.Waiting; }
  ~WaitingScope() {
    --Q.Waiting;
    Q.LastPumpMs = tickMs();
  }
  WaitingScope(const WaitingScope &) = delete;
  WaitingScope &operator=(const WaitingScope &) = delete;

private:
  ThreadQueue &Q;
};

// True when Window is Ancestor or one of its descendants in this process.
bool isSelfOrDescendant(HWND Ancestor, HWND Window);

} // namespace tavisk::user
