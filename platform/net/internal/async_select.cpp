#include "platform/net/internal/async_select.h"

#include "platform/net/internal/host_socket.h"
#include "platform/user/user.h"

#include <cerrno>
#include <sys/epoll.h>
#include <thread>
#include <vector>

namespace tavisk::net {

namespace {

struct Notification {
  HWND Window;
  UINT Message;
  SOCKET Handle;
  LPARAM Reply;
};

void runWatcher(int Epoll);

int watcherEpoll() {
  // Started on the first selection and kept for the life of the process; it
  // sleeps in epoll_wait while no selected socket has anything to report.
  static int Epoll = [] {
    int Fd = ::epoll_create1(EPOLL_CLOEXEC);
    if (Fd >= 0)
      std::thread(runWatcher, Fd).detach();
    return Fd;
  }();
  return Epoll;
}

uint32_t interestOf(const SocketState &S) {
  if (!S.Window || S.Dead || S.Hung)
    return 0;
  if (S.Listening)
    return (S.Enabled & FD_ACCEPT) ? uint32_t(EPOLLIN) : 0u;
  if (S.Connecting)
    return EPOLLOUT;
  if (S.isStream() && !S.Connected)
    return 0; // the host reports an unconnected stream socket as hung up
  uint32_t Interest = 0;
  if (!S.InputDone) {
    if (S.Enabled & FD_READ)
      Interest |= EPOLLIN;
    if (S.isStream() && (S.Enabled & FD_CLOSE) && !S.PeerClosed)
      Interest |= EPOLLRDHUP;
    if (S.isStream() && (S.Enabled & FD_OOB))
      Interest |= EPOLLPRI;
  }
  if (S.Enabled & FD_WRITE)
    Interest |= EPOLLOUT;
  return Interest;
}

void applyInterest(SocketState &S, SOCKET Handle) {
  uint32_t Interest = interestOf(S);
  int Epoll = watcherEpoll();
  if (Epoll < 0)
    return;
  if (Interest == 0) {
    // Hang-up and errors are reported whatever the interest, so a socket
    // with nothing enabled leaves epoll altogether.
    if (S.InEpoll)
      ::epoll_ctl(Epoll, EPOLL_CTL_DEL, S.Fd, nullptr);
    S.InEpoll = false;
    S.Interest = 0;
    return;
  }
  if (S.InEpoll && Interest == S.Interest)
    return;
  epoll_event Event{};
  Event.events = Interest;
  Event.data.u64 = Handle;
  int Op = S.InEpoll ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
  if (::epoll_ctl(Epoll, Op, S.Fd, &Event) == 0) {
    S.InEpoll = true;
    S.Interest = Interest;
  }
}

// Decides what one epoll report means for the socket; returns the messages
// to post (after the lock is released).
void handleReport(SocketState &S, SOCKET Handle, uint32_t Report,
                  std::vector<Notification> &Out) {
  auto notify = [&](LONG Event, int Error) {
    if (S.Events & Event)
      Out.push_back({S.Window, S.Message, Handle,
                     static_cast<LPARAM>(WSAMAKESELECTREPLY(Event, Error))});
    S.Enabled &= ~Event;
  };

  if (S.Listening) {
    if ((Report & EPOLLIN) && (S.Enabled & FD_ACCEPT))
      notify(FD_ACCEPT, 0);
    if (Report & (EPOLLERR | EPOLLHUP))
      S.Hung = true;
    return;
  }

  if (S.Connecting) {
    if (!(Report & (EPOLLOUT | EPOLLERR | EPOLLHUP)))
      return;
    int Error = host::takePendingError(S.Fd);
    if (Error == 0 && (Report & (EPOLLERR | EPOLLHUP)))
      Error = WSAECONNREFUSED;
    S.Connecting = false;
    if (Error != 0) {
      notify(FD_CONNECT, Error);
      S.Dead = true;
      return;
    }
    S.Connected = true;
    notify(FD_CONNECT, 0);
    if ((Report & EPOLLOUT) && (S.Enabled & FD_WRITE))
      notify(FD_WRITE, 0);
    return;
  }

  if (!S.isStream()) {
    if (Report & EPOLLERR)
      host::takePendingError(S.Fd); // an earlier datagram was refused; nothing to tell
    if ((Report & EPOLLIN) && (S.Enabled & FD_READ))
      notify(FD_READ, 0);
    if ((Report & EPOLLOUT) && (S.Enabled & FD_WRITE))
      notify(FD_WRITE, 0);
    if (Report & EPOLLHUP)
      S.Hung = true;
    return;
  }

  if (Report & EPOLLERR) {
    int Error = host::takePendingError(S.Fd);
    if (!S.InputDone)
      notify(FD_CLOSE, Error ? Error : WSAECONNRESET);
    S.InputDone = true;
    S.Dead = true;
    return;
  }

  if (Report & (EPOLLIN | EPOLLRDHUP | EPOLLHUP)) {
    // Peeking tells the end of the stream from bytes another thread took
    // since the report; a byte count of 0 alone would not.
    long Probe = host::probeInput(S.Fd);
    if (Probe < 0 && Probe != -WSAEWOULDBLOCK) {
      if (!S.InputDone)
        notify(FD_CLOSE, static_cast<int>(-Probe));
      S.InputDone = true;
      S.Dead = true;
      return;
    }
    if ((Report & (EPOLLRDHUP | EPOLLHUP)) || Probe == 0)
      S.PeerClosed = true;
    if (Probe > 0 && (S.Enabled & FD_READ))
      notify(FD_READ, 0);
    // FD_CLOSE waits until the bytes before the peer's close were read, so
    // that a handler that closes the socket on FD_CLOSE loses nothing.
    if (S.PeerClosed && !S.InputDone && (Probe == 0 || !(S.Events & FD_READ))) {
      notify(FD_CLOSE, 0);
      S.InputDone = true;
    }
  }
  if ((Report & EPOLLPRI) && (S.Enabled & FD_OOB))
    notify(FD_OOB, 0);
  if ((Report & EPOLLOUT) && (S.Enabled & FD_WRITE))
    notify(FD_WRITE, 0);
  if (Report & EPOLLHUP) {
    if (S.InputDone)
      S.Dead = true;
    else
      S.Hung = true; // back in epoll when recv re-enables FD_READ
  }
}

// A notice whose window's queue was full is posted again a little later:
// its event stays disabled until the application answers the notice (an
// accept, a recv), so a notice lost here would never come again and the
// socket would fall silent for good (a listener that no longer accepts).
constexpr int RetryAfterMs = 20;

// Posts each notice; those refused for a full queue are kept in Retry.
void postAll(const std::vector<Notification> &Posts, std::vector<Notification> &Retry) {
  for (const Notification &N : Posts) {
    if (PostMessage(N.Window, N.Message, static_cast<WPARAM>(N.Handle), N.Reply))
      continue;
    if (GetLastError() == ERROR_NOT_ENOUGH_QUOTA)
      Retry.push_back(N);
  }
}

// The notices still owed to sockets selected as they were when the notice
// was made; a socket closed or selected again since gets none.
std::vector<Notification> stillOwed(std::vector<Notification> &Retry) {
  std::vector<Notification> Owed;
  std::lock_guard<std::mutex> Guard(tableLock());
  for (const Notification &N : Retry) {
    SocketRef S = findSocketLocked(N.Handle);
    if (S && S->Window == N.Window && S->Message == N.Message)
      Owed.push_back(N);
  }
  Retry.clear();
  return Owed;
}

void runWatcher(int Epoll) {
  epoll_event Reports[64];
  std::vector<Notification> Posts;
  std::vector<Notification> Retry;
  for (;;) {
    int Count = ::epoll_wait(Epoll, Reports, 64, Retry.empty() ? -1 : RetryAfterMs);
    if (Count < 0) {
      if (errno == EINTR)
        continue;
      return; // the epoll descriptor is gone: nothing can be watched any more
    }
    // Owed notices go first, in the order they were made.
    Posts = stillOwed(Retry);
    {
      std::lock_guard<std::mutex> Guard(tableLock());
      for (int I = 0; I < Count; ++I) {
        SOCKET Handle = static_cast<SOCKET>(Reports[I].data.u64);
        SocketRef S = findSocketLocked(Handle);
        if (!S || !S->Window || !S->InEpoll)
          continue;
        handleReport(*S, Handle, Reports[I].events, Posts);
        applyInterest(*S, Handle);
      }
    }
    postAll(Posts, Retry);
  }
}

} // namespace

void selectEvents(SocketState &S, SOCKET Handle, HWND Window, UINT Message, LONG Events) {
  S.Window = Events ? Window : nullptr;
  S.Message = Message;
  S.Events = Events;
  S.Enabled = Events;
  S.Hung = false;
  applyInterest(S, Handle);
}

void reenableEvent(SocketState &S, SOCKET Handle, LONG Event) {
  if (!S.Window || !(S.Events & Event))
    return;
  S.Enabled |= Event;
  if (Event == FD_READ)
    S.Hung = false;
  applyInterest(S, Handle);
}

void refreshInterest(SocketState &S, SOCKET Handle) {
  if (S.Window)
    applyInterest(S, Handle);
}

void forgetSocket(SocketState &S) {
  if (S.InEpoll && watcherEpoll() >= 0)
    ::epoll_ctl(watcherEpoll(), EPOLL_CTL_DEL, S.Fd, nullptr);
  S.InEpoll = false;
  S.Window = nullptr;
}

} // namespace tavisk::net
