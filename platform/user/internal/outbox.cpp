#include "platform/user/internal/outbox.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tavisk::user {

namespace {
// The thread that writes what waits in outboxes, as their sockets take it.
// Lock order: this lock, then an outbox's.
struct Writer {
  std::mutex Lock;
  int EpollFd = -1;
  std::map<int, std::shared_ptr<Outbox>> Watched;
};

void writerLoop(Writer &W);
void flushAtExit();

Writer &writer() {
  static Writer *W = [] {
    auto *Made = new Writer;
    Made->EpollFd = ::epoll_create1(EPOLL_CLOEXEC);
    if (Made->EpollFd >= 0) {
      // It lives as long as the process and touches only what is never
      // destroyed, or what it holds itself.
      std::thread([Made] { writerLoop(*Made); }).detach();
      std::atexit(flushAtExit);
    }
    return Made;
  }();
  return *W;
}

void stopWatching(Writer &W, int Fd) {
  ::epoll_ctl(W.EpollFd, EPOLL_CTL_DEL, Fd, nullptr);
  W.Watched.erase(Fd);
}

void writerLoop(Writer &W) {
  epoll_event Events[32];
  for (;;) {
    int N = ::epoll_wait(W.EpollFd, Events, 32, -1);
    if (N < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    std::lock_guard<std::mutex> Guard(W.Lock);
    for (int I = 0; I < N; ++I) {
      const int Fd = Events[I].data.fd;
      auto It = W.Watched.find(Fd);
      if (It == W.Watched.end())
        continue;
      std::shared_ptr<Outbox> Box = It->second;
      Outbox::Flush Result = Box->flush();
      if (Result != Outbox::Flush::More)
        stopWatching(W, Fd);
    }
  }
}

// How long an exiting process waits for a receiver that takes nothing more.
constexpr int ExitPatienceMs = 2000;

// At exit, what waits still goes out while its receivers take it (a poster
// that quits at once must not lose what it posted); a receiver that takes
// nothing for ExitPatienceMs (stopped, or hung) loses what waits for it, and
// the counts of those posts are given back.
void flushAtExit() {
  Writer &W = writer();
  std::lock_guard<std::mutex> Guard(W.Lock);
  while (!W.Watched.empty()) {
    std::vector<pollfd> Fds;
    for (const auto &[Fd, Box] : W.Watched)
      Fds.push_back({Fd, POLLOUT, 0});
    if (::poll(Fds.data(), Fds.size(), ExitPatienceMs) <= 0)
      break;
    for (const pollfd &P : Fds) {
      if (!P.revents)
        continue;
      auto It = W.Watched.find(P.fd);
      if (It != W.Watched.end() && It->second->flush() != Outbox::Flush::More)
        stopWatching(W, P.fd);
    }
  }
  for (auto &[Fd, Box] : W.Watched)
    Box->giveBackCounts();
}

void watch(const std::shared_ptr<Outbox> &Box) {
  Writer &W = writer();
  std::lock_guard<std::mutex> Guard(W.Lock);
  epoll_event E{};
  E.events = EPOLLOUT;
  E.data.fd = Box->fd();
  if (W.EpollFd < 0 || ::epoll_ctl(W.EpollFd, EPOLL_CTL_ADD, Box->fd(), &E) != 0) {
    // Nothing could write what waits: the connection is given up, as one
    // whose receiver went.
    Box->fail();
    return;
  }
  W.Watched[Box->fd()] = Box;
}
} // namespace

Outbox::~Outbox() {
  if (Fd >= 0)
    ::close(Fd);
}

ssize_t Outbox::writeNow(const char *Data, size_t Length) {
  size_t Done = 0;
  while (Done < Length) {
    ssize_t N = ::send(Fd, Data + Done, Length - Done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (N > 0) {
      Done += static_cast<size_t>(N);
      continue;
    }
    if (N < 0 && errno == EINTR)
      continue;
    if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      break;
    return -1;
  }
  return static_cast<ssize_t>(Done);
}

void Outbox::dropPending() {
  Pending.clear();
  Head = 0;
  Written = Queued;
  Counted.clear();
}

bool Outbox::send(const std::shared_ptr<Outbox> &Box, const void *HeadBytes, size_t HeadLength,
                  const void *Body, size_t BodyLength, counts::Counter Count) {
  bool NeedWatch = false;
  {
    std::lock_guard<std::mutex> Guard(Box->Lock);
    if (Box->Failed)
      return false;
    const char *Parts[2] = {static_cast<const char *>(HeadBytes), static_cast<const char *>(Body)};
    const size_t Lengths[2] = {HeadLength, BodyLength};
    bool Waits = Box->Head < Box->Pending.size();
    for (int I = 0; I < 2; ++I) {
      size_t Sent = 0;
      // Straight to the socket only while nothing waits: a frame never
      // overtakes an earlier one.
      if (!Waits && Lengths[I]) {
        ssize_t N = Box->writeNow(Parts[I], Lengths[I]);
        if (N < 0) {
          Box->Failed = true;
          Box->dropPending();
          return false;
        }
        Sent = static_cast<size_t>(N);
      }
      if (Sent < Lengths[I]) {
        Box->Pending.insert(Box->Pending.end(), Parts[I] + Sent, Parts[I] + Lengths[I]);
        Box->Queued += Lengths[I] - Sent;
        Waits = true;
      }
    }
    if (!Waits)
      return true;
    if (Count)
      Box->Counted.push_back({Box->Queued, Count});
    NeedWatch = !Box->Watched;
    Box->Watched = true;
  }
  if (NeedWatch)
    watch(Box);
  return true;
}

Outbox::Flush Outbox::flush() {
  std::lock_guard<std::mutex> Guard(Lock);
  if (Failed) {
    Watched = false;
    return Flush::Failed;
  }
  ssize_t N = writeNow(Pending.data() + Head, Pending.size() - Head);
  if (N < 0) {
    // The receiver went: what waited for it goes with it.
    Failed = true;
    dropPending();
    Watched = false;
    return Flush::Failed;
  }
  Head += static_cast<size_t>(N);
  Written += static_cast<uint64_t>(N);
  size_t Left = 0;
  while (Left < Counted.size() && Counted[Left].End <= Written)
    ++Left;
  Counted.erase(Counted.begin(), Counted.begin() + static_cast<ptrdiff_t>(Left));
  if (Head == Pending.size()) {
    Pending.clear();
    Head = 0;
    Watched = false;
    return Flush::Done;
  }
  // Written bytes are let go of once they are most of the buffer.
  if (Head > Pending.size() / 2) {
    Pending.erase(Pending.begin(), Pending.begin() + static_cast<ptrdiff_t>(Head));
    Head = 0;
  }
  return Flush::More;
}

void Outbox::giveBackCounts() {
  std::lock_guard<std::mutex> Guard(Lock);
  for (const CountedPost &P : Counted)
    counts::countOut(P.Count);
  Failed = true;
  dropPending();
}

bool Outbox::failed() {
  std::lock_guard<std::mutex> Guard(Lock);
  return Failed;
}

void Outbox::fail() {
  std::lock_guard<std::mutex> Guard(Lock);
  Failed = true;
  dropPending();
}

} // namespace tavisk::user
