// The socket functions: argument checks and the platform's rules on top of
// the host calls (internal/host_socket.h), the handle table and the event
// selection (internal/async_select.h).
#include "platform/net/sockets.h"

#include "platform/kernel/errors.h"
#include "platform/net/internal/async_select.h"
#include "platform/net/internal/host_socket.h"
#include "platform/net/internal/socket_table.h"
#include "platform/user/user.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace tavisk::net;
namespace host = tavisk::net::host;

namespace {
// Successful WSAStartup calls not yet matched by a WSACleanup; the socket functions work while it
// is above 0.
std::atomic<int> StartCount{0};

// Stream sockets: what connect or accept made of the socket.
bool connectedOrConnecting(const SocketState &S) {
  // Takes the lock itself, so it must not be called with tableLock held. The answer is a snapshot
  // that another thread may change afterwards.
  std::lock_guard<std::mutex> Guard(tableLock());
  return S.Connected || S.Connecting;
}
} // namespace

namespace tavisk::net {
bool requireStarted() {
  if (StartCount.load() > 0)
    return true;
  SetLastError(WSANOTINITIALISED);
  return false;
}
} // namespace tavisk::net

// The checks shared by every call on an existing socket.
static SocketRef usable(SOCKET Handle) {
  // Start-up is tested first, so before WSAStartup even a bad handle gives WSANOTINITIALISED. The
  // reference returned keeps the descriptor open for the caller's whole call, even if another
  // thread closes the handle meanwhile.
  if (!requireStarted())
    return nullptr;
  SocketRef S = findSocket(Handle);
  if (!S)
    SetLastError(WSAENOTSOCK);
  return S;
}

static bool readAddress(const sockaddr *Name, int Length, host::Endpoint &Out) {
  if (!Name || Length < static_cast<int>(sizeof(sockaddr_in))) {
    SetLastError(WSAEFAULT);
    return false;
  }
  sockaddr_in A;
  // Copied instead of read through a cast, since the caller's buffer need not be aligned for
  // sockaddr_in.
  std::memcpy(&A, Name, sizeof(A));
  if (A.sin_family != AF_INET) {
    SetLastError(WSAEAFNOSUPPORT);
    return false;
  }
  Out.Address = A.sin_addr.s_addr;
  Out.Port = A.sin_port;
  return true;
}

// Name and Length are changed only on success. On return Length holds the size written, even if
// the caller offered more room.
static bool writeAddress(const host::Endpoint &E, sockaddr *Name, int *Length) {
  if (!Name || !Length || *Length < static_cast<int>(sizeof(sockaddr_in))) {
    SetLastError(WSAEFAULT);
    return false;
  }
  sockaddr_in A;
  std::memset(&A, 0, sizeof(A));
  A.sin_family = AF_INET;
  A.sin_port = E.Port;
  A.sin_addr.s_addr = E.Address;
  std::memcpy(Name, &A, sizeof(A));
  *Length = sizeof(A);
  return true;
}

// Any result that is not negative becomes 0, so a function that returns a count may pass only its
// failures through here.
static int fromHost(long Result) {
  return Result < 0 ? failWith(static_cast<int>(-Result)) : 0;
}

// ---- Start-up ---------------------------------------------------------------------

int WSAStartup(WORD VersionRequested, LPWSADATA Data) {
  // The major version is in the low byte. Errors up to here are returned as the result itself and
  // do not touch the thread's last error.
  if (LOBYTE(VersionRequested) < 1)
    return WSAVERNOTSUPPORTED;
  if (!Data)
    return WSAEFAULT;
  std::memset(Data, 0, sizeof(*Data));
  const WORD Highest = MAKEWORD(2, 2);
  // A request above 2.2 is answered with 2.2, a lower one with itself: 1.1 stays 1.1, and 3.0
  // becomes 2.2.
  bool Higher = LOBYTE(VersionRequested) > 2 ||
                (LOBYTE(VersionRequested) == 2 && HIBYTE(VersionRequested) > 2);
  Data->wVersion = Higher ? Highest : VersionRequested;
  Data->wHighVersion = Highest;
  std::strcpy(Data->szDescription, "Tavisk sockets 2.2");
  std::strcpy(Data->szSystemStatus, "Running");
  ++StartCount;
  return 0;
}

int WSACleanup() {
  int Count = StartCount.load();
  // A failed exchange reloads Count, so the loop tests the new value before it tries again. With
  // the count at 1 and two threads here, one brings it to 0 and the other gets WSANOTINITIALISED;
  // it cannot go negative.
  while (Count > 0 && !StartCount.compare_exchange_weak(Count, Count - 1)) {
  }
  if (Count <= 0)
    return failWith(WSANOTINITIALISED);
  return 0;
}

// Socket errors share the thread's ordinary last-error value, so another call that sets it in
// between replaces the socket's error.
int WSAGetLastError() { return static_cast<int>(GetLastError()); }
void WSASetLastError(int Error) { SetLastError(static_cast<DWORD>(Error)); }

// ---- Creating and closing ---------------------------------------------------------------

SOCKET socket(int AddressFamily, int Type, int Protocol) {
  if (!requireStarted())
    return INVALID_SOCKET;
  if (AddressFamily != AF_INET) {
    SetLastError(WSAEAFNOSUPPORT);
    return INVALID_SOCKET;
  }
  if (Type != SOCK_STREAM && Type != SOCK_DGRAM) {
    SetLastError(WSAESOCKTNOSUPPORT);
    return INVALID_SOCKET;
  }
  // Protocol 0 means the default of the type; otherwise it must be the one that belongs to it.
  int Expected = Type == SOCK_STREAM ? IPPROTO_TCP : IPPROTO_UDP;
  if (Protocol != 0 && Protocol != Expected) {
    SetLastError(WSAEPROTONOSUPPORT);
    return INVALID_SOCKET;
  }
  long Fd = host::openSocket(Type == SOCK_STREAM ? host::Kind::Stream : host::Kind::Datagram);
  if (Fd < 0) {
    SetLastError(static_cast<DWORD>(-Fd));
    return INVALID_SOCKET;
  }
  SOCKET Handle = addSocket(static_cast<int>(Fd), Type);
  if (Handle == INVALID_SOCKET) {
    host::closeSocket(static_cast<int>(Fd));
    SetLastError(WSAEMFILE);
  }
  return Handle;
}

int closesocket(SOCKET Handle) {
  if (!requireStarted())
    return SOCKET_ERROR;
  SocketRef S;
  {
    std::lock_guard<std::mutex> Guard(tableLock());
    // Once the handle is out of the table, new calls on it fail with WSAENOTSOCK, while calls
    // already running keep their own reference.
    S = removeSocket(Handle);
    if (!S)
      return failWith(WSAENOTSOCK);
    forgetSocket(*S);
  }
  // A thread still inside a call on the socket holds it open; shutting it
  // down wakes that call, and the descriptor closes when the call returns.
  if (S.use_count() > 1)
    host::shutdownSocket(S->Fd, SD_BOTH);
  // If S is the last reference, the descriptor closes as this function returns.
  return 0;
}

int bind(SOCKET Handle, const sockaddr *Name, int NameLength) {
  SocketRef S = usable(Handle);
  if (!S)
    return SOCKET_ERROR;
  host::Endpoint At;
  if (!readAddress(Name, NameLength, At))
    return SOCKET_ERROR;
  return fromHost(host::bindTo(S->Fd, At));
}

int listen(SOCKET Handle, int Backlog) {
  SocketRef S = usable(Handle);
  if (!S)
    return SOCKET_ERROR;
  if (!S->isStream())
    return failWith(WSAEOPNOTSUPP);
  // Tested before the lock is taken below, because connectedOrConnecting locks it too.
  if (connectedOrConnecting(*S))
    return failWith(WSAEISCONN);
  // The host binds an unbound socket here; the platform refuses.
  host::Endpoint Local;
  if (host::localEndpoint(S->Fd, Local) < 0 || Local.Port == 0)
    return failWith(WSAEINVAL);
  if (Backlog < 1)
    Backlog = 1;
  if (long R = host::listenOn(S->Fd, Backlog); R < 0)
    return fromHost(R);
  // Listening is set only after the host agreed, since accept relies on this flag to refuse other
  // sockets.
  std::lock_guard<std::mutex> Guard(tableLock());
  S->Listening = true;
  refreshInterest(*S, Handle);
  return 0;
}

SOCKET accept(SOCKET Handle, sockaddr *Address, int *AddressLength) {
  SocketRef S = usable(Handle);
  if (!S)
    return INVALID_SOCKET;
  // The flag is copied out so that the lock is free during the accept, which may block.
  bool Listening;
  {
    std::lock_guard<std::mutex> Guard(tableLock());
    Listening = S->Listening;
  }
  if (!Listening) {
    SetLastError(WSAEINVAL);
    return INVALID_SOCKET;
  }
  // Checked before the host call, because a bad buffer found afterwards would cost a connection
  // already taken from the queue.
  if (Address && (!AddressLength || *AddressLength < static_cast<int>(sizeof(sockaddr_in)))) {
    SetLastError(WSAEFAULT);
    return INVALID_SOCKET;
  }
  host::Endpoint Peer;
  long Fd = host::acceptFrom(S->Fd, &Peer);
  {
    std::lock_guard<std::mutex> Guard(tableLock());
    // Done after the attempt whatever its result, so that FD_ACCEPT can be announced again even
    // when this accept failed.
    reenableEvent(*S, Handle, FD_ACCEPT);
  }
  if (Fd < 0) {
    SetLastError(static_cast<DWORD>(-Fd));
    return INVALID_SOCKET;
  }
  SOCKET New = addSocket(static_cast<int>(Fd), SOCK_STREAM);
  if (New == INVALID_SOCKET) {
    host::closeSocket(static_cast<int>(Fd));
    SetLastError(WSAEMFILE);
    return INVALID_SOCKET;
  }
  if (Address)
    writeAddress(Peer, Address, AddressLength);
  // The accepted socket takes the listening socket's properties, its event
  // selection included.
  std::lock_guard<std::mutex> Guard(tableLock());
  SocketRef N = findSocketLocked(New);
  // sendCommon and receiveCommon refuse a stream that is neither connected nor connecting, so the
  // flag must be set before the handle is of use.
  N->Connected = true;
  N->NonBlocking = S->NonBlocking;
  // The host does not pass the listener's mode on to the new descriptor, so the flag and the
  // descriptor are brought in line here.
  if (N->NonBlocking)
    host::setNonBlocking(N->Fd, true);
  if (S->Window)
    selectEvents(*N, New, S->Window, S->Message, S->Events);
  return New;
}

int connect(SOCKET Handle, const sockaddr *Name, int NameLength) {
  SocketRef S = usable(Handle);
  if (!S)
    return SOCKET_ERROR;
  host::Endpoint To;
  if (!readAddress(Name, NameLength, To))
    return SOCKET_ERROR;
  {
    std::lock_guard<std::mutex> Guard(tableLock());
    if (S->Listening)
      return failWith(WSAEINVAL);
    // Only streams are refused; a datagram socket may connect again to change its default peer.
    if (S->isStream() && S->Connected)
      return failWith(WSAEISCONN);
  }
  // Linux would take address 0 as this computer and connect to it, so it is refused before the
  // call.
  if (To.Address == INADDR_ANY)
    return failWith(WSAEADDRNOTAVAIL);
  // Runs without the lock, which the block above has released, because a blocking connect may take
  // long.
  long R = host::connectTo(S->Fd, To);
  std::lock_guard<std::mutex> Guard(tableLock());
  // Asked again after a non-blocking start, the host answers 0 once the
  // connection stands (the platform: WSAEISCONN) and EALREADY before.
  if (R == 0 && S->isStream() && S->Connecting)
    R = -WSAEISCONN;
  // Without a window, or for a datagram socket, Connecting ends false and Connected true. A stream
  // with a window gets the opposite and stays so until the completion is noticed.
  if (R == 0) {
    // A selected stream socket reports FD_CONNECT even when the host
    // connected at once.
    S->Connecting = S->isStream() && S->Window;
    S->Connected = !S->Connecting;
    refreshInterest(*S, Handle);
    return 0;
  }
  // The connect has started but not finished: the caller still gets SOCKET_ERROR with
  // WSAEWOULDBLOCK, and Connecting lets later sends and receives through to the host.
  if (R == -WSAEWOULDBLOCK && S->isStream()) {
    S->Connecting = true;
    refreshInterest(*S, Handle);
  } else if (R == -WSAEISCONN && !S->Window) {
    // A non-blocking connect without notifications learns here that it
    // completed (with notifications the watcher tells).
    S->Connecting = false;
    S->Connected = true;
  }
  return failWith(static_cast<int>(-R));
}

// ---- Data ------------------------------------------------------------------------------------

// INADDR_BROADCAST goes where the environment variable TAVISK_BROADCAST says
// (a dotted address, for tests that must stay on the loopback network), else
// to the limited broadcast address; a host without a route for that one
// delivers it on the loopback network, so servers on this computer still hear it.
static int sendDatagram(SocketState &S, const char *Buffer, int Length, int Flags,
                        host::Endpoint To) {
  // Other destinations go straight to the host. Failures return as negated codes, and sendCommon
  // sets the last error from them.
  if (To.Address != INADDR_BROADCAST)
    return static_cast<int>(host::sendBytes(S.Fd, Buffer, static_cast<size_t>(Length), Flags, &To));
  int Allowed = 0;
  // Permission is tested here because the address may be replaced below by one for which the host
  // would not ask for SO_BROADCAST.
  if (host::getIntOption(S.Fd, host::Option::Broadcast, Allowed) < 0 || !Allowed)
    return -WSAEACCES;
  if (const char *Target = std::getenv("TAVISK_BROADCAST"); Target && *Target) {
    ULONG Address = inet_addr(Target);
    // A value that is no valid address is ignored, and the limited broadcast address stays in
    // place.
    if (Address != INADDR_NONE)
      To.Address = Address;
  }
  long R = host::sendBytes(S.Fd, Buffer, static_cast<size_t>(Length), Flags, &To);
  // The second attempt is made only while the address is still the broadcast one, so a failure at
  // the configured target is reported as it is.
  if (R == -WSAENETUNREACH && To.Address == INADDR_BROADCAST) {
    To.Address = htonl(0x7fffffffu); // 127.255.255.255
    R = host::sendBytes(S.Fd, Buffer, static_cast<size_t>(Length), Flags, &To);
  }
  return static_cast<int>(R);
}

static int sendCommon(SOCKET Handle, const char *Buffer, int Length, int Flags,
                      const sockaddr *To, int ToLength) {
  SocketRef S = usable(Handle);
  if (!S)
    return SOCKET_ERROR;
  // Must come before the casts to size_t below, which would turn -1 into a huge length.
  if (Length < 0)
    return failWith(WSAEINVAL);
  if (!Buffer && Length > 0)
    return failWith(WSAEFAULT);
  long R;
  // Streams ignore To and ToLength, so sendto on a connected stream behaves like send.
  if (S->isStream()) {
    bool SendShut;
    {
      std::lock_guard<std::mutex> Guard(tableLock());
      if (!S->Connected && !S->Connecting)
        return failWith(WSAENOTCONN);
      // Remembered by shutdown because the host would answer such a send with EPIPE, which
      // errorFromErrno reports as a reset connection instead of WSAESHUTDOWN.
      SendShut = S->SendShut;
    }
    if (SendShut)
      return failWith(WSAESHUTDOWN);
    R = host::sendBytes(S->Fd, Buffer, static_cast<size_t>(Length), Flags, nullptr);
  } else if (To) {
    host::Endpoint Target;
    if (!readAddress(To, ToLength, Target))
      return SOCKET_ERROR;
    R = sendDatagram(*S, Buffer, Length, Flags, Target);
  } else {
    R = host::sendBytes(S->Fd, Buffer, static_cast<size_t>(Length), Flags, nullptr);
    if (R == -WSAEINVAL || R == -WSAENOTCONN)
      R = -WSAENOTCONN; // no default peer
  }
  // Only a send that took nothing enables FD_WRITE again. One that took part of the data returns
  // its count and leaves the event as it was.
  if (R == -WSAEWOULDBLOCK) {
    std::lock_guard<std::mutex> Guard(tableLock());
    reenableEvent(*S, Handle, FD_WRITE);
    if (!S->NonBlocking)
      R = -WSAETIMEDOUT; // a blocking send ran out of its SO_SNDTIMEO
  }
  if (R < 0)
    return failWith(static_cast<int>(-R));
  return static_cast<int>(R);
}

int send(SOCKET Handle, const char *Buffer, int Length, int Flags) {
  return sendCommon(Handle, Buffer, Length, Flags, nullptr, 0);
}

int sendto(SOCKET Handle, const char *Buffer, int Length, int Flags, const sockaddr *To,
           int ToLength) {
  return sendCommon(Handle, Buffer, Length, Flags, To, ToLength);
}

static int receiveCommon(SOCKET Handle, char *Buffer, int Length, int Flags, sockaddr *From,
                         int *FromLength) {
  SocketRef S = usable(Handle);
  if (!S)
    return SOCKET_ERROR;
  if (Length < 0)
    return failWith(WSAEINVAL);
  if (!Buffer && Length > 0)
    return failWith(WSAEFAULT);
  // For a stream, From and FromLength are neither checked nor written, so a stream caller may pass
  // anything there.
  if (S->isStream()) {
    std::lock_guard<std::mutex> Guard(tableLock());
    if (!S->Connected && !S->Connecting)
      return failWith(WSAENOTCONN);
  } else if (From && (!FromLength || *FromLength < static_cast<int>(sizeof(sockaddr_in)))) {
    return failWith(WSAEFAULT);
  }
  host::Endpoint Sender;
  long R = host::receiveBytes(S->Fd, Buffer, static_cast<size_t>(Length), Flags, &Sender,
                              !S->isStream());
  {
    std::lock_guard<std::mutex> Guard(tableLock());
    // Done after the host call for failed receives too, so that input still waiting can be
    // announced again. MSG_OOB selects which of the two events is meant.
    reenableEvent(*S, Handle, (Flags & MSG_OOB) ? FD_OOB : FD_READ);
    if (R == -WSAEWOULDBLOCK && !S->NonBlocking)
      R = -WSAETIMEDOUT; // a blocking receive ran out of its SO_RCVTIMEO
  }
  // WSAEMSGSIZE is held back so that the sender's address can be written first: a caller whose
  // buffer was too small still learns who sent the datagram.
  if (R < 0 && R != -WSAEMSGSIZE)
    return failWith(static_cast<int>(-R));
  if (From && !S->isStream())
    writeAddress(Sender, From, FromLength);
  if (R < 0)
    return failWith(WSAEMSGSIZE); // the buffer holds the datagram's first bytes
  // Zero is the end of the stream or an empty datagram, or the answer to a Length of 0.
  return static_cast<int>(R);
}

int recv(SOCKET Handle, char *Buffer, int Length, int Flags) {
  return receiveCommon(Handle, Buffer, Length, Flags, nullptr, nullptr);
}

int recvfrom(SOCKET Handle, char *Buffer, int Length, int Flags, sockaddr *From,
             int *FromLength) {
  return receiveCommon(Handle, Buffer, Length, Flags, From, FromLength);
}

int shutdown(SOCKET Handle, int How) {
  SocketRef S = usable(Handle);
  if (!S)
    return SOCKET_ERROR;
  if (How < SD_RECEIVE || How > SD_BOTH)
    return failWith(WSAEINVAL);
  if (S->isStream() && !connectedOrConnecting(*S))
    return failWith(WSAENOTCONN);
  if (long R = host::shutdownSocket(S->Fd, How); R < 0)
    return fromHost(R);
  std::lock_guard<std::mutex> Guard(tableLock());
  // Recorded only after the host's success and only when the sending half is closed; SD_RECEIVE
  // leaves sending possible.
  if (How != SD_RECEIVE)
    S->SendShut = true;
  return 0;
}

// ---- Control and options ----------------------------------------------------------------------

int WSAPoll(LPWSAPOLLFD Sockets, ULONG Count, INT Timeout) {
  if (!requireStarted())
    return SOCKET_ERROR;
  if (!Sockets || Count == 0)
    return failWith(WSAEINVAL);
  // The references keep each descriptor open while the host waits on it.
  std::vector<SocketRef> Held(Count);
  std::vector<host::PollEntry> Entries(Count);
  // Counts the unknown handles. They are ready results already, so one of them makes the host poll
  // below return at once instead of waiting for Timeout.
  int Invalid = 0;
  for (ULONG I = 0; I < Count; ++I) {
    Sockets[I].revents = 0;
    Held[I] = findSocket(Sockets[I].fd);
    // The matching entry keeps its default descriptor of -1, which the host's poll skips, so the
    // indexes of all three arrays stay aligned.
    if (!Held[I]) {
      Sockets[I].revents = POLLNVAL;
      ++Invalid;
      continue;
    }
    Entries[I].Fd = Held[I]->Fd;
    Entries[I].Read = (Sockets[I].events & POLLIN) != 0;
    Entries[I].Write = (Sockets[I].events & POLLOUT) != 0;
  }
  long R = host::pollSockets(Entries, Invalid ? 0 : Timeout);
  if (R < 0)
    return fromHost(R);
  int Ready = Invalid;
  for (ULONG I = 0; I < Count; ++I) {
    if (!Held[I])
      continue;
    // Readable and writable input becomes POLLRDNORM and POLLWRNORM; hang-up and error are passed
    // on even if the caller did not ask for them.
    const unsigned Got = Entries[I].Ready;
    SHORT Events = 0;
    if (Got & host::PollReadable)
      Events |= SHORT(Sockets[I].events & POLLIN ? POLLRDNORM : 0);
    if (Got & host::PollWritable)
      Events |= SHORT(POLLWRNORM);
    if (Got & host::PollHungUp)
      Events |= SHORT(POLLHUP);
    if (Got & host::PollFailed)
      Events |= SHORT(POLLERR);
    Sockets[I].revents = Events;
    // Counts entries, not bits, and starts from Invalid: with one unknown handle, one readable
    // socket and one idle socket the result is 2.
    Ready += Events ? 1 : 0;
  }
  return Ready;
}

int ioctlsocket(SOCKET Handle, LONG Command, u_long *Argument) {
  SocketRef S = usable(Handle);
  if (!S)
    return SOCKET_ERROR;
  if (!Argument)
    return failWith(WSAEFAULT);
  if (Command == FIONBIO) {
    bool On = *Argument != 0;
    // Held across the host call so that NonBlocking and the descriptor's real mode change
    // together; sendCommon and receiveCommon use the flag to tell a timeout from WSAEWOULDBLOCK.
    std::lock_guard<std::mutex> Guard(tableLock());
    // A socket with an event selection stays non-blocking until the
    // selection is cancelled.
    if (!On && S->Window)
      return failWith(WSAEINVAL);
    if (long R = host::setNonBlocking(S->Fd, On); R < 0)
      return fromHost(R);
    S->NonBlocking = On;
    return 0;
  }
  if (Command == FIONREAD) {
    long N = host::bytesAvailable(S->Fd);
    if (N < 0)
      return fromHost(N);
    *Argument = static_cast<u_long>(N);
    return 0;
  }
  return failWith(WSAEINVAL);
}

// Translates the platform's level and name into a host option. SO_LINGER, SO_DONTLINGER and
// SO_TYPE have no case here because the callers deal with them before they ask.
static bool optionOf(int Level, int Name, host::Option &Out) {
  if (Level == IPPROTO_TCP && Name == TCP_NODELAY) {
    Out = host::Option::NoDelay;
    return true;
  }
  if (Level != SOL_SOCKET)
    return false;
  switch (Name) {
  case SO_REUSEADDR: Out = host::Option::ReuseAddress; return true;
  case SO_KEEPALIVE: Out = host::Option::KeepAlive; return true;
  case SO_BROADCAST: Out = host::Option::Broadcast; return true;
  case SO_SNDBUF: Out = host::Option::SendBuffer; return true;
  case SO_RCVBUF: Out = host::Option::ReceiveBuffer; return true;
  case SO_ERROR: Out = host::Option::Error; return true;
  case SO_ACCEPTCONN: Out = host::Option::AcceptsConnections; return true;
  case SO_RCVTIMEO: Out = host::Option::ReceiveTimeout; return true;
  case SO_SNDTIMEO: Out = host::Option::SendTimeout; return true;
  default: return false;
  }
}

int setsockopt(SOCKET Handle, int Level, int Name, const char *Value, int Length) {
  SocketRef S = usable(Handle);
  if (!S)
    return SOCKET_ERROR;
  if (!Value)
    return failWith(WSAEFAULT);
  if (Level == SOL_SOCKET && (Name == SO_LINGER || Name == SO_DONTLINGER)) {
    if (Name == SO_DONTLINGER) {
      if (Length < static_cast<int>(sizeof(int)))
        return failWith(WSAEFAULT);
      int DontLinger;
      std::memcpy(&DontLinger, Value, sizeof(DontLinger));
      // The meaning is inverted: a nonzero value turns lingering off.
      return fromHost(host::setLinger(S->Fd, DontLinger == 0, 0));
    }
    if (Length < static_cast<int>(sizeof(linger)))
      return failWith(WSAEFAULT);
    linger L;
    std::memcpy(&L, Value, sizeof(L));
    // Passed field by field because the platform's linger holds USHORT values and the host's holds
    // ints.
    return fromHost(host::setLinger(S->Fd, L.l_onoff != 0, L.l_linger));
  }
  host::Option O;
  // SO_ERROR and SO_ACCEPTCONN have a mapping but can only be read, so setting them fails like an
  // unknown option.
  if (!optionOf(Level, Name, O) || Name == SO_ERROR || Name == SO_ACCEPTCONN)
    return failWith(WSAENOPROTOOPT);
  if (Length < static_cast<int>(sizeof(int)))
    return failWith(WSAEFAULT);
  int V;
  std::memcpy(&V, Value, sizeof(V));
  if (O == host::Option::ReuseAddress && S->isStream()) {
    // The host option stays on for every stream socket (see openSocket);
    // the platform's own value is kept for getsockopt.
    std::lock_guard<std::mutex> Guard(tableLock());
    S->ReuseAddress = V != 0;
    return 0;
  }
  if (O == host::Option::NoDelay && !S->isStream())
    return failWith(WSAENOPROTOOPT);
  return fromHost(host::setIntOption(S->Fd, O, V));
}

int getsockopt(SOCKET Handle, int Level, int Name, char *Value, int *Length) {
  SocketRef S = usable(Handle);
  if (!S)
    return SOCKET_ERROR;
  if (!Value || !Length)
    return failWith(WSAEFAULT);
  if (Level == SOL_SOCKET && Name == SO_LINGER) {
    if (*Length < static_cast<int>(sizeof(linger)))
      return failWith(WSAEFAULT);
    bool On = false;
    int Seconds = 0;
    if (long R = host::getLinger(S->Fd, On, Seconds); R < 0)
      return fromHost(R);
    linger L{static_cast<USHORT>(On ? 1 : 0), static_cast<USHORT>(Seconds)};
    std::memcpy(Value, &L, sizeof(L));
    *Length = sizeof(L);
    return 0;
  }
  int V = 0;
  if (Level == SOL_SOCKET && Name == SO_TYPE) {
    // Answered from the table, which has known the type since the socket was created.
    V = S->Type;
  } else {
    host::Option O;
    if (!optionOf(Level, Name, O))
      return failWith(WSAENOPROTOOPT);
    if (O == host::Option::NoDelay && !S->isStream())
      return failWith(WSAENOPROTOOPT);
    // Must precede the host call: reading SO_ERROR clears it, and a buffer found too short
    // afterwards would lose the error.
    if (*Length < static_cast<int>(sizeof(int)))
      return failWith(WSAEFAULT);
    // The host would report the option as on for every stream that openSocket made, so the value
    // last set by the caller is returned instead.
    if (O == host::Option::ReuseAddress && S->isStream()) {
      std::lock_guard<std::mutex> Guard(tableLock());
      V = S->ReuseAddress ? 1 : 0;
    } else if (long R = host::getIntOption(S->Fd, O, V); R < 0) {
      return fromHost(R);
    }
    // Switches are reduced to 0 or 1, since a host may report another nonzero value for on. The
    // options excluded here carry an error code, a size or milliseconds.
    if (O != host::Option::Error && O != host::Option::SendBuffer &&
        O != host::Option::ReceiveBuffer && O != host::Option::ReceiveTimeout &&
        O != host::Option::SendTimeout)
      V = V != 0;
  }
  // Needed for SO_TYPE, which does not pass the length test above.
  if (*Length < static_cast<int>(sizeof(int)))
    return failWith(WSAEFAULT);
  std::memcpy(Value, &V, sizeof(V));
  *Length = sizeof(V);
  return 0;
}

int getsockname(SOCKET Handle, sockaddr *Name, int *NameLength) {
  SocketRef S = usable(Handle);
  if (!S)
    return SOCKET_ERROR;
  host::Endpoint Local;
  if (long R = host::localEndpoint(S->Fd, Local); R < 0)
    return fromHost(R);
  // An unbound socket has no name on the platform.
  if (Local.Port == 0 && Local.Address == 0)
    return failWith(WSAEINVAL);
  return writeAddress(Local, Name, NameLength) ? 0 : SOCKET_ERROR;
}

int getpeername(SOCKET Handle, sockaddr *Name, int *NameLength) {
  SocketRef S = usable(Handle);
  if (!S)
    return SOCKET_ERROR;
  host::Endpoint Peer;
  if (long R = host::peerEndpoint(S->Fd, Peer); R < 0)
    return fromHost(R);
  return writeAddress(Peer, Name, NameLength) ? 0 : SOCKET_ERROR;
}

int WSAAsyncSelect(SOCKET Handle, HWND Window, UINT Message, LONG Events) {
  SocketRef S = usable(Handle);
  if (!S)
    return SOCKET_ERROR;
  // Zero Events cancels the selection, so the window is not checked then and may already be gone.
  if (Events != 0 && !IsWindow(Window))
    return failWith(WSAEINVAL);
  std::lock_guard<std::mutex> Guard(tableLock());
  // The mode is switched before the selection is stored, so a failure leaves the old selection
  // untouched. Cancelling does not switch it back: the socket stays non-blocking until ioctlsocket
  // changes it.
  if (!S->NonBlocking) {
    if (long R = host::setNonBlocking(S->Fd, true); R < 0)
      return fromHost(R);
    S->NonBlocking = true;
  }
  selectEvents(*S, Handle, Window, Message, Events);
  return 0;
}
