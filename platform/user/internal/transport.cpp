// Divisions: socket helpers; the router (accepting, reading, routing);
// the sending side (connections per thread, requests and replies; what a
// connection's socket does not take at once waits in its outbox, outbox.h).
#include "platform/user/internal/transport.h"

#include "platform/kernel/errors.h"
#include "platform/user/internal/directory.h"
#include "platform/user/internal/outbox.h"
#include "platform/user/internal/own_window.h"
#include "platform/user/internal/queue.h"
#include "platform/user/internal/queue_counts.h"
#include "platform/user/internal/state.h"
#include "platform/user/user_types.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <set>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace tavisk::user {

// How long a frame may take to be written or to arrive once begun.
static constexpr int FrameIoTimeoutMs = 5000;
// How long the router waits for room to write an answer: a peer that does
// not read its answers must not hold up delivery to everyone else, so it is
// cut off instead.
static constexpr int RouterWriteTimeoutMs = 20;
// Posts are answered by the router itself, at once; a peer that does not
// answer in this time is taken as gone.
static constexpr uint32_t RouterAnswerTimeoutMs = 10000;

// ---- Socket helpers ------------------------------------------------------------------

// Fills a socket address for Path. A path too long for sun_path is reached
// through the descriptor of its folder (/proc/self/fd/N/name); DirFd is then
// set and must be closed by the caller after bind or connect.
static bool socketAddress(const std::string &Path, sockaddr_un &Address, int &DirFd) {
  DirFd = -1;
  std::memset(&Address, 0, sizeof(Address));
  Address.sun_family = AF_UNIX;
  std::string Use = Path;
  if (Use.size() >= sizeof(Address.sun_path)) {
    size_t Slash = Path.rfind('/');
    DirFd = ::open(Path.substr(0, Slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (DirFd < 0)
      return false;
    Use = "/proc/self/fd/" + std::to_string(DirFd) + Path.substr(Slash);
    if (Use.size() >= sizeof(Address.sun_path)) {
      ::close(DirFd);
      DirFd = -1;
      return false;
    }
  }
  std::memcpy(Address.sun_path, Use.c_str(), Use.size() + 1);
  return true;
}

// Writes all of a buffer to a socket, waiting for room at most TimeoutMs
// each time the socket is full.
static bool writeAll(int Fd, const char *Data, size_t Length, int TimeoutMs) {
  while (Length) {
    ssize_t N = ::send(Fd, Data, Length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (N > 0) {
      Data += N;
      Length -= static_cast<size_t>(N);
      continue;
    }
    if (N < 0 && errno == EINTR)
      continue;
    if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd P = {Fd, POLLOUT, 0};
      if (::poll(&P, 1, TimeoutMs) <= 0)
        return false;
      continue;
    }
    return false;
  }
  return true;
}

static bool writeFrame(int Fd, const wire::FrameHeader &Header, const void *Payload,
                       size_t Length, int TimeoutMs = FrameIoTimeoutMs) {
  return writeAll(Fd, reinterpret_cast<const char *>(&Header), sizeof(Header), TimeoutMs) &&
         (!Length || writeAll(Fd, static_cast<const char *>(Payload), Length, TimeoutMs));
}

// Reads exactly Length bytes, waiting at most TimeoutMs for each piece.
static bool readAll(int Fd, char *Data, size_t Length, int TimeoutMs) {
  while (Length) {
    ssize_t N = ::recv(Fd, Data, Length, MSG_DONTWAIT);
    if (N > 0) {
      Data += N;
      Length -= static_cast<size_t>(N);
      continue;
    }
    if (N == 0)
      return false;
    if (errno == EINTR)
      continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      return false;
    struct pollfd P = {Fd, POLLIN, 0};
    if (::poll(&P, 1, TimeoutMs) <= 0)
      return false;
  }
  return true;
}

PeerConnection::~PeerConnection() {
  if (Fd >= 0)
    ::close(Fd);
}

bool PeerConnection::write(const wire::FrameHeader &Header, const void *Payload, size_t Length,
                           int TimeoutMs) {
  std::lock_guard<std::mutex> Guard(WriteLock);
  if (Shut)
    return false;
  if (writeFrame(Fd, Header, Payload, Length, TimeoutMs))
    return true;
  Shut = true;
  ::shutdown(Fd, SHUT_RDWR);
  return false;
}

void PeerConnection::shut() {
  std::lock_guard<std::mutex> Guard(WriteLock);
  Shut = true;
  ::shutdown(Fd, SHUT_RDWR);
}

static wire::FrameHeader replyHeader(uint32_t Id, uint32_t Status, int64_t Value, size_t Length) {
  wire::FrameHeader H = wire::makeHeader(wire::FrameKind::Reply);
  H.Id = Id;
  H.Status = Status;
  H.Value2 = Value;
  H.Length = static_cast<uint32_t>(Length);
  return H;
}

void sendReply(PeerConnection &C, uint32_t Id, uint32_t Status, int64_t Value, const void *Data,
               size_t Length) {
  directory::flushBatch();
  C.write(replyHeader(Id, Status, Value, Length), Data, Length, FrameIoTimeoutMs);
}

// An answer written by the router thread itself.
static void routerReply(PeerConnection &C, uint32_t Id, uint32_t Status, int64_t Value) {
  C.write(replyHeader(Id, Status, Value, 0), nullptr, 0, RouterWriteTimeoutMs);
}

// ---- The router -----------------------------------------------------------------------

namespace {
struct RouterLink {
  std::shared_ptr<PeerConnection> Connection;
  std::vector<char> Input; // bytes read and not yet routed
};

struct Router {
  std::mutex Lock;
  bool Started = false;
  bool Failed = false;
  int ListenFd = -1;
  int EpollFd = -1;
  std::map<int, RouterLink> Links;
};
} // namespace

static Router &router() {
  static Router *R = new Router;
  return *R;
}

static bool isSyncOnly(UINT Message) {
  return Message == WM_COPYDATA || Message == WM_SETTEXT || Message == WM_GETTEXT;
}

// Queues a posted message without waking its thread; on success Woken names
// the queue to wake once the sender has its answer.
static uint32_t queuePost(const wire::FrameHeader &H, bool CountedIn,
                          std::shared_ptr<ThreadQueue> &Woken);

static uint32_t routePost(const wire::FrameHeader &H, std::shared_ptr<ThreadQueue> &Woken) {
  const bool CountedIn = H.Flags & wire::PostCounted;
  uint32_t Error = 0;
  if (isSyncOnly(H.Message))
    Error = ERROR_MESSAGE_SYNC_ONLY;
  else
    Error = queuePost(H, CountedIn, Woken);
  // A counted post that cannot be queued (its window went meanwhile) leaves
  // the count it took.
  if (Error && CountedIn)
    counts::countOut(counts::ownCounter(static_cast<int32_t>(H.CountedTid), false));
  return Error;
}

static uint32_t queuePost(const wire::FrameHeader &H, bool CountedIn,
                          std::shared_ptr<ThreadQueue> &Woken) {
  std::shared_ptr<ThreadQueue> Q;
  HWND Target = nullptr;
  if (static_cast<wire::FrameKind>(H.Kind) == wire::FrameKind::ThreadPost) {
    Q = queueOfThread(static_cast<int32_t>(H.Target));
    if (!Q)
      return ERROR_INVALID_THREAD_ID;
  } else {
    Target = handleOf(H.Target);
    std::shared_ptr<Window> W = localWindow(Target);
    Q = W ? W->Queue.lock() : nullptr;
    if (!Q)
      return ERROR_INVALID_WINDOW_HANDLE;
  }
  uint32_t Error = postToQueue(*Q, Target, H.Message, static_cast<WPARAM>(H.Value1),
                               static_cast<LPARAM>(H.Value2), /*Wake=*/false, CountedIn);
  if (Error == 0)
    Woken = std::move(Q);
  return Error;
}

static void routeSend(const std::shared_ptr<PeerConnection> &C, const wire::FrameHeader &H,
                      std::vector<char> &&Payload) {
  bool Notify = static_cast<wire::FrameKind>(H.Kind) == wire::FrameKind::Notify;
  std::shared_ptr<Window> W = localWindow(handleOf(H.Target));
  std::shared_ptr<ThreadQueue> Q = W ? W->Queue.lock() : nullptr;
  if (!Q) {
    routerReply(*C, H.Id, ERROR_INVALID_WINDOW_HANDLE, 0);
    return;
  }
  if (!Notify && (H.Flags & wire::SendAbortIfHung) && queueHung(*Q)) {
    routerReply(*C, H.Id, ERROR_TIMEOUT, 0);
    return;
  }
  auto M = std::make_shared<SentMessage>();
  M->Window = W->Handle;
  M->Message = H.Message;
  M->W = static_cast<WPARAM>(H.Value1);
  M->L = static_cast<LPARAM>(H.Value2);
  M->Payload = static_cast<wire::PayloadKind>(H.Payload);
  M->Data = std::move(Payload);
  M->FromOtherProcess = true;
  M->Notify = Notify;
  if (!Notify) {
    M->Remote = C;
    M->RemoteId = H.Id;
  }
  pushSent(*Q, std::move(M));
  if (Notify)
    routerReply(*C, H.Id, 0, 0);
}

// A change of an own window asked for by another process, made on the
// router thread: the window's own thread may be busy for a long time, and
// the asker only waits for the change itself.
static void routeField(PeerConnection &C, const wire::FrameHeader &H,
                       const std::vector<char> &Payload) {
  std::shared_ptr<Window> W = localWindow(handleOf(H.Target));
  if (!W) {
    routerReply(C, H.Id, ERROR_INVALID_WINDOW_HANDLE, 0);
    return;
  }
  std::string Name(Payload.data(), ::strnlen(Payload.data(), Payload.size()));
  switch (static_cast<wire::FieldOp>(H.Message)) {
  case wire::FieldOp::SetProp:
    setOwnProp(*W, Name, static_cast<int64_t>(H.Value1));
    routerReply(C, H.Id, 0, 0);
    return;
  case wire::FieldOp::RemoveProp: {
    std::optional<int64_t> Old = removeOwnProp(*W, Name);
    routerReply(C, H.Id, Old ? 0 : ERROR_NOT_FOUND, Old.value_or(0));
    return;
  }
  case wire::FieldOp::Show:
    routerReply(C, H.Id, 0, showOwnWindow(W, static_cast<int>(H.Value1)) ? 1 : 0);
    return;
  }
  routerReply(C, H.Id, ERROR_INVALID_PARAMETER, 0);
}

static void closeLink(Router &R, int Fd) {
  auto It = R.Links.find(Fd);
  if (It == R.Links.end())
    return;
  ::epoll_ctl(R.EpollFd, EPOLL_CTL_DEL, Fd, nullptr);
  // Sent messages still waiting may hold the connection; their replies
  // then go nowhere.
  It->second.Connection->shut();
  R.Links.erase(It);
}

// Routes every complete frame in the link's input; false when the link must
// be closed (the peer broke the protocol).
static bool routeInput(RouterLink &L) {
  size_t Used = 0;
  bool Keep = true;
  while (L.Input.size() - Used >= sizeof(wire::FrameHeader)) {
    wire::FrameHeader H;
    std::memcpy(&H, L.Input.data() + Used, sizeof(H));
    if (!wire::headerAcceptable(H)) {
      routerReply(*L.Connection, H.Id, ERROR_REVISION_MISMATCH, 0);
      Keep = false;
      break;
    }
    if (L.Input.size() - Used - sizeof(H) < H.Length)
      break;
    const char *Body = L.Input.data() + Used + sizeof(H);
    std::vector<char> Payload(Body, Body + H.Length);
    Used += sizeof(H) + H.Length;
    switch (static_cast<wire::FrameKind>(H.Kind)) {
    case wire::FrameKind::Post:
    case wire::FrameKind::ThreadPost: {
      // The sender hears of the delivery before the target may act on it: a
      // target that quits on this message (and takes its router with it)
      // must not turn a delivered post into a reported failure.
      std::shared_ptr<ThreadQueue> Woken;
      uint32_t Status = routePost(H, Woken);
      if (!(H.Flags & wire::PostCounted))
        routerReply(*L.Connection, H.Id, Status, 0);
      if (Woken)
        Woken->wake();
      break;
    }
    case wire::FrameKind::Send:
    case wire::FrameKind::Notify:
      routeSend(L.Connection, H, std::move(Payload));
      break;
    case wire::FrameKind::Field:
      routeField(*L.Connection, H, Payload);
      break;
    case wire::FrameKind::Reply:
      break; // nothing was asked of the peer on this connection
    }
  }
  L.Input.erase(L.Input.begin(), L.Input.begin() + static_cast<ptrdiff_t>(Used));
  return Keep;
}

static void readLink(Router &R, int Fd) {
  auto It = R.Links.find(Fd);
  if (It == R.Links.end())
    return;
  RouterLink &L = It->second;
  char Buffer[65536];
  for (;;) {
    ssize_t N = ::recv(Fd, Buffer, sizeof(Buffer), MSG_DONTWAIT);
    if (N > 0) {
      L.Input.insert(L.Input.end(), Buffer, Buffer + N);
      if (!routeInput(L)) {
        closeLink(R, Fd);
        return;
      }
      continue;
    }
    if (N < 0 && errno == EINTR)
      continue;
    if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return;
    closeLink(R, Fd);
    return;
  }
}

static void routerLoop(Router &R) {
  epoll_event Events[32];
  for (;;) {
    int N = ::epoll_wait(R.EpollFd, Events, 32, -1);
    if (N < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    for (int I = 0; I < N; ++I) {
      int Fd = Events[I].data.fd;
      if (Fd == R.ListenFd) {
        for (;;) {
          int Accepted = ::accept4(R.ListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
          if (Accepted < 0)
            break;
          epoll_event E{};
          E.events = EPOLLIN | EPOLLRDHUP;
          E.data.fd = Accepted;
          if (::epoll_ctl(R.EpollFd, EPOLL_CTL_ADD, Accepted, &E) < 0) {
            ::close(Accepted);
            continue;
          }
          R.Links[Accepted].Connection = std::make_shared<PeerConnection>(Accepted);
        }
        continue;
      }
      readLink(R, Fd);
    }
  }
}

// A process that ends normally takes its socket along; a killed one's is
// removed when the directory sweeps its windows.
static void removeOwnSocket() {
  ::unlink(socketPathOf(selfOwner()).c_str());
  counts::removeTableOf(selfOwner());
}

bool ensureRouter() {
  Router &R = router();
  std::lock_guard<std::mutex> Guard(R.Lock);
  if (R.Started)
    return true;
  if (R.Failed) {
    SetLastError(ERROR_GEN_FAILURE);
    return false;
  }
  std::string Path = socketPathOf(selfOwner());
  sockaddr_un Address;
  int DirFd = -1;
  int Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  bool Ok = Fd >= 0 && socketAddress(Path, Address, DirFd);
  if (Ok) {
    ::unlink(Path.c_str());
    Ok = ::bind(Fd, reinterpret_cast<sockaddr *>(&Address), sizeof(Address)) == 0 &&
         ::listen(Fd, 128) == 0;
  }
  if (DirFd >= 0)
    ::close(DirFd);
  int Epoll = Ok ? ::epoll_create1(EPOLL_CLOEXEC) : -1;
  if (Epoll >= 0) {
    epoll_event E{};
    E.events = EPOLLIN;
    E.data.fd = Fd;
    Ok = ::epoll_ctl(Epoll, EPOLL_CTL_ADD, Fd, &E) == 0;
  }
  if (!Ok || Epoll < 0) {
    if (Fd >= 0)
      ::close(Fd);
    if (Epoll >= 0)
      ::close(Epoll);
    R.Failed = true;
    SetLastError(ERROR_GEN_FAILURE);
    return false;
  }
  R.ListenFd = Fd;
  R.EpollFd = Epoll;
  // Without the counts, posts to this process take the round trip.
  counts::openOwn();
  // The router lives as long as the process; it only ever touches state that
  // is never destroyed.
  std::thread([&R] { routerLoop(R); }).detach();
  std::atexit(removeOwnSocket);
  R.Started = true;
  return true;
}

// ---- The sending side --------------------------------------------------------------------

namespace {
// A connection of this thread to another process. Frames go out through
// the outbox, which never blocks; replies are read here.
struct ClientLink {
  std::shared_ptr<Outbox> Box;
  int Fd = -1; // the outbox's socket
  bool Dead = false;
  bool dead() {
    if (!Dead && Box->failed())
      Dead = true;
    return Dead;
  }
  void fail() {
    Dead = true;
    Box->fail();
  }
};

// This thread's connections and what arrived on them out of turn.
struct ClientState {
  std::map<OwnerKey, std::shared_ptr<ClientLink>> Links;
  std::map<uint32_t, RemoteOutcome> Arrived; // replies to requests still waited for further out
  std::set<uint32_t> Abandoned;              // requests given up on; their replies are dropped
  uint32_t NextId = 1;
};
thread_local ClientState Client;
} // namespace

void prepareSendingSide() { (void)Client.NextId; }

// Links to processes that have ended are dropped once a thread has talked to
// many processes, so a long-lived thread does not collect dead descriptors.
static void pruneLinks() {
  constexpr size_t PruneAbove = 32;
  if (Client.Links.size() <= PruneAbove)
    return;
  std::erase_if(Client.Links, [](const auto &Entry) {
    return Entry.second->dead() || !ownerAlive(Entry.first);
  });
}

static std::shared_ptr<ClientLink> linkTo(const OwnerKey &Peer) {
  pruneLinks();
  auto It = Client.Links.find(Peer);
  if (It != Client.Links.end() && !It->second->dead())
    return It->second;
  if (It != Client.Links.end())
    Client.Links.erase(It);
  if (!ownerAlive(Peer))
    return nullptr;
  sockaddr_un Address;
  int DirFd = -1;
  int Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Fd < 0)
    return nullptr;
  bool Ok = socketAddress(socketPathOf(Peer), Address, DirFd) &&
            ::connect(Fd, reinterpret_cast<sockaddr *>(&Address), sizeof(Address)) == 0;
  if (DirFd >= 0)
    ::close(DirFd);
  if (!Ok) {
    ::close(Fd);
    return nullptr;
  }
  auto L = std::make_shared<ClientLink>();
  L->Box = std::make_shared<Outbox>(Fd);
  L->Fd = Fd;
  Client.Links[Peer] = L;
  return L;
}

// Reads one reply from the link into Client.Arrived (dropping replies of
// abandoned requests); false when the link failed and is now dead.
static bool readReply(ClientLink &L, uint32_t &RefusedStatus) {
  wire::FrameHeader H;
  if (!readAll(L.Fd, reinterpret_cast<char *>(&H), sizeof(H), FrameIoTimeoutMs)) {
    L.fail();
    return false;
  }
  if (!wire::headerAcceptable(H) || static_cast<wire::FrameKind>(H.Kind) != wire::FrameKind::Reply) {
    RefusedStatus = ERROR_REVISION_MISMATCH;
    L.fail();
    return false;
  }
  RemoteOutcome Outcome;
  Outcome.Error = H.Status;
  Outcome.Value = H.Value2;
  Outcome.Data.resize(H.Length);
  if (H.Length && !readAll(L.Fd, Outcome.Data.data(), H.Length, FrameIoTimeoutMs)) {
    L.fail();
    return false;
  }
  if (Client.Abandoned.erase(H.Id))
    return true;
  Client.Arrived[H.Id] = std::move(Outcome);
  return true;
}

RemoteOutcome remoteRequest(const OwnerKey &Peer, wire::FrameHeader Header, const void *Payload,
                            size_t Length, uint32_t TimeoutMs, ThreadQueue *Serve) {
  directory::flushBatch();
  RemoteOutcome Fail;
  Fail.Error = ERROR_INVALID_WINDOW_HANDLE;
  std::shared_ptr<ClientLink> L = linkTo(Peer);
  if (!L)
    return Fail;
  const uint32_t Id = Client.NextId++;
  Header.Id = Id;
  Header.Length = static_cast<uint32_t>(Length);
  // A receiver that does not read yet keeps the frame waiting in the
  // outbox, behind this thread's earlier posts; the wait for the answer
  // below bounds the request.
  if (!Outbox::send(L->Box, &Header, sizeof(Header), Payload, Length)) {
    L->Dead = true;
    return Fail;
  }
  bool Routed = static_cast<wire::FrameKind>(Header.Kind) != wire::FrameKind::Send;
  uint32_t Limit = Routed ? RouterAnswerTimeoutMs : TimeoutMs;
  uint64_t Deadline = Limit == INFINITE ? UINT64_MAX : tickMs() + Limit;
  std::unique_ptr<WaitingScope> Waiting;
  if (Serve)
    Waiting = std::make_unique<WaitingScope>(*Serve);
  for (;;) {
    if (auto It = Client.Arrived.find(Id); It != Client.Arrived.end()) {
      RemoteOutcome Out = std::move(It->second);
      Client.Arrived.erase(It);
      return Out;
    }
    if (Serve && serveOneSent(*Serve))
      continue; // a nested request may have read our reply
    if (L->dead())
      return Fail;
    uint64_t Now = tickMs();
    if (Now >= Deadline) {
      Client.Abandoned.insert(Id);
      Fail.Error = ERROR_TIMEOUT;
      return Fail;
    }
    int64_t Left = Deadline == UINT64_MAX ? -1 : static_cast<int64_t>(Deadline - Now);
    short Ready;
    if (Serve) {
      Ready = sleepOnQueue(*Serve, L->Fd, Left);
    } else {
      struct pollfd P = {L->Fd, POLLIN, 0};
      int Timeout = Left < 0 ? -1 : static_cast<int>(std::min<int64_t>(Left, 1 << 30));
      Ready = ::poll(&P, 1, Timeout) > 0 ? P.revents : 0;
    }
    if (!(Ready & (POLLIN | POLLHUP | POLLERR)))
      continue;
    uint32_t Refused = 0;
    if (!readReply(*L, Refused)) {
      if (Refused)
        Fail.Error = Refused;
      return Fail;
    }
  }
}

RemoteOutcome remoteField(const OwnerKey &Owner, uint32_t Window, wire::FieldOp Op,
                          int64_t Value, const std::string &Name) {
  wire::FrameHeader H = wire::makeHeader(wire::FrameKind::Field);
  H.Target = Window;
  H.Message = static_cast<uint32_t>(Op);
  H.Value1 = static_cast<uint64_t>(Value);
  return remoteRequest(Owner, H, Name.c_str(), Name.size() + 1, RouterAnswerTimeoutMs, nullptr);
}

DWORD postWithoutReply(const OwnerKey &Peer, wire::FrameHeader Header, counts::Counter Counted) {
  directory::flushBatch();
  std::shared_ptr<ClientLink> L = linkTo(Peer);
  if (!L)
    return ERROR_INVALID_WINDOW_HANDLE;
  Header.Id = Client.NextId++;
  Header.Length = 0;
  if (Outbox::send(L->Box, &Header, sizeof(Header), nullptr, 0, Counted))
    return 0;
  L->Dead = true;
  return ERROR_INVALID_WINDOW_HANDLE;
}

} // namespace tavisk::user
