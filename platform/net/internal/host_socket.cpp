/*
 * Wraps the host's IPv4 socket calls so that callers see only descriptors, Endpoint values and
 * platform error codes. Addresses go out through toHost and come back through fromHost, while a
 * failed call goes through fail, which reads errno at once and returns the negated code. Calls
 * that can wait for a peer, for data or for buffer space are issued again when a signal interrupts
 * them. Nothing is kept between calls: a descriptor belongs to the caller until it is passed to
 * closeSocket.
 */
#include "platform/net/internal/host_socket.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/time.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tavisk::net::host {

// The platform's codes, repeated here because sockets.h cannot be included
// beside the host's socket headers. socket_api.cpp checks that they agree.
namespace code {
enum : int {
  Intr = 10004, Access = 10013, Fault = 10014, Invalid = 10022, TooManyFiles = 10024,
  WouldBlock = 10035, InProgress = 10036, Already = 10037, NotSocket = 10038,
  DestinationRequired = 10039, MessageSize = 10040, ProtocolType = 10041, NoProtocolOption = 10042,
  ProtocolNotSupported = 10043, SocketTypeNotSupported = 10044, OperationNotSupported = 10045,
  FamilyNotSupported = 10047, AddressInUse = 10048, AddressNotAvailable = 10049, NetDown = 10050,
  NetUnreachable = 10051, NetReset = 10052, ConnectionAborted = 10053, ConnectionReset = 10054,
  NoBuffers = 10055, IsConnected = 10056, NotConnected = 10057, Shutdown = 10058, TimedOut = 10060,
  ConnectionRefused = 10061, HostDown = 10064, HostUnreachable = 10065,
  HostNotFound = 11001, TryAgain = 11002, NoRecovery = 11003, NoData = 11004,
};
}

// The mapping cannot be reversed, because several host values share a code: EACCES and EPERM both
// give 10013. A value without a case gives Invalid and not 0, so an unknown failure cannot pass
// for success.
int errorFromErrno(int Errno) {
  switch (Errno) {
  case 0: return 0;
  case EINTR: return code::Intr;
  case EACCES: case EPERM: return code::Access;
  case EFAULT: return code::Fault;
  case EINVAL: return code::Invalid;
  case EMFILE: case ENFILE: return code::TooManyFiles;
  // EINPROGRESS joins EAGAIN because the platform reports a connect that has only started as
  // WSAEWOULDBLOCK, and connect in socket_api.cpp tests for that code.
  case EAGAIN: case EINPROGRESS: return code::WouldBlock;
  case EALREADY: return code::Already;
  case EBADF: case ENOTSOCK: return code::NotSocket;
  case EDESTADDRREQ: return code::DestinationRequired;
  case EMSGSIZE: return code::MessageSize;
  case EPROTOTYPE: return code::ProtocolType;
  case ENOPROTOOPT: return code::NoProtocolOption;
  case EPROTONOSUPPORT: return code::ProtocolNotSupported;
  case ESOCKTNOSUPPORT: return code::SocketTypeNotSupported;
  case EOPNOTSUPP: return code::OperationNotSupported;
  case EAFNOSUPPORT: return code::FamilyNotSupported;
  case EADDRINUSE: return code::AddressInUse;
  case EADDRNOTAVAIL: return code::AddressNotAvailable;
  case ENETDOWN: return code::NetDown;
  case ENETUNREACH: return code::NetUnreachable;
  case ENETRESET: return code::NetReset;
  case ECONNABORTED: return code::ConnectionAborted;
  // A send after the peer reset the connection fails with EPIPE here; the
  // platform reports the reset.
  case ECONNRESET: case EPIPE: return code::ConnectionReset;
  case ENOBUFS: case ENOMEM: return code::NoBuffers;
  case EISCONN: return code::IsConnected;
  case ENOTCONN: return code::NotConnected;
  case ESHUTDOWN: return code::Shutdown;
  case ETIMEDOUT: return code::TimedOut;
  case ECONNREFUSED: return code::ConnectionRefused;
  case EHOSTDOWN: return code::HostDown;
  case EHOSTUNREACH: return code::HostUnreachable;
  default: return code::Invalid;
  }
}

// Must be the first thing called after the failure, before another call can change errno.
// ECONNREFUSED, for example, comes back as -10061.
static long fail() { return -static_cast<long>(errorFromErrno(errno)); }

// Copies address and port without htonl or htons: an Endpoint already holds network order, and
// converting here would swap the bytes a second time.
static sockaddr_in toHost(const Endpoint &E) {
  sockaddr_in A;
  std::memset(&A, 0, sizeof(A));
  A.sin_family = AF_INET;
  A.sin_port = E.Port;
  A.sin_addr.s_addr = E.Address;
  return A;
}

static Endpoint fromHost(const sockaddr_in &A) {
  return Endpoint{A.sin_addr.s_addr, A.sin_port};
}

// Level and Name are set only when the result is true, so callers must test it before they use
// them.
static bool optionOf(Option O, int &Level, int &Name) {
  switch (O) {
  case Option::ReuseAddress: Level = SOL_SOCKET; Name = SO_REUSEADDR; return true;
  case Option::KeepAlive: Level = SOL_SOCKET; Name = SO_KEEPALIVE; return true;
  case Option::Broadcast: Level = SOL_SOCKET; Name = SO_BROADCAST; return true;
  case Option::SendBuffer: Level = SOL_SOCKET; Name = SO_SNDBUF; return true;
  case Option::ReceiveBuffer: Level = SOL_SOCKET; Name = SO_RCVBUF; return true;
  case Option::NoDelay: Level = IPPROTO_TCP; Name = TCP_NODELAY; return true;
  case Option::Error: Level = SOL_SOCKET; Name = SO_ERROR; return true;
  case Option::AcceptsConnections: Level = SOL_SOCKET; Name = SO_ACCEPTCONN; return true;
  case Option::ReceiveTimeout: Level = SOL_SOCKET; Name = SO_RCVTIMEO; return true;
  case Option::SendTimeout: Level = SOL_SOCKET; Name = SO_SNDTIMEO; return true;
  }
  return false;
}

long openSocket(Kind K) {
  // Passing SOCK_CLOEXEC with the type sets close-on-exec in the same step as creation, so a fork
  // and exec on another thread cannot inherit the descriptor in between.
  int Type = (K == Kind::Stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC;
  int Fd = ::socket(AF_INET, Type, 0);
  if (Fd < 0)
    return fail();
  // The platform lets a listener bind its port again while connections of
  // an earlier run linger in TIME_WAIT; the host needs SO_REUSEADDR for that.
  // An active listener on the port still makes bind fail on both.
  if (K == Kind::Stream) {
    int One = 1;
    ::setsockopt(Fd, SOL_SOCKET, SO_REUSEADDR, &One, sizeof(One));
  }
  return Fd;
}

void closeSocket(int Fd) { ::close(Fd); }

long bindTo(int Fd, const Endpoint &At) {
  sockaddr_in A = toHost(At);
  return ::bind(Fd, reinterpret_cast<sockaddr *>(&A), sizeof(A)) == 0 ? 0 : fail();
}

long listenOn(int Fd, int Backlog) { return ::listen(Fd, Backlog) == 0 ? 0 : fail(); }

// A result of 0 means the connection stands, or for a datagram socket that its default peer is
// set. A non-blocking start fails with EINPROGRESS and so returns -10035.
long connectTo(int Fd, const Endpoint &To) {
  sockaddr_in A = toHost(To);
  int R;
  do
    R = ::connect(Fd, reinterpret_cast<sockaddr *>(&A), sizeof(A));
  while (R != 0 && errno == EINTR);
  return R == 0 ? 0 : fail();
}

// On Linux the new descriptor does not inherit O_NONBLOCK from the listener, so a caller that
// wants it must set it again, as accept in socket_api.cpp does.
long acceptFrom(int Fd, Endpoint *Peer) {
  sockaddr_in A;
  socklen_t Length = sizeof(A);
  int New;
  do
    New = ::accept4(Fd, reinterpret_cast<sockaddr *>(&A), &Length, SOCK_CLOEXEC);
  while (New < 0 && errno == EINTR);
  if (New < 0)
    return fail();
  if (Peer)
    *Peer = fromHost(A);
  return New;
}

long sendBytes(int Fd, const void *Data, size_t Length, int Flags, const Endpoint *To) {
  // Only bit 1 of Flags is passed on. MSG_NOSIGNAL turns a send to a closed peer into an EPIPE
  // failure, reported as 10054, where a signal would by default end the process.
  int HostFlags = MSG_NOSIGNAL | ((Flags & 1) ? MSG_OOB : 0);
  // Stays unset when To is null; the send below reads it only when To is given.
  sockaddr_in A;
  if (To)
    A = toHost(*To);
  ssize_t N;
  do
    N = To ? ::sendto(Fd, Data, Length, HostFlags, reinterpret_cast<sockaddr *>(&A), sizeof(A))
           : ::send(Fd, Data, Length, HostFlags);
  while (N < 0 && errno == EINTR);
  // On a stream, N may be smaller than Length, and the caller has to send the rest.
  return N < 0 ? fail() : static_cast<long>(N);
}

// Uses recvmsg because it tells in msg_flags whether a datagram was cut to fit the buffer, which
// the byte count alone would not show.
long receiveBytes(int Fd, void *Data, size_t Length, int Flags, Endpoint *From, bool Datagram) {
  int HostFlags = ((Flags & 1) ? MSG_OOB : 0) | ((Flags & 2) ? MSG_PEEK : 0);
  sockaddr_in A;
  // A stream receive leaves the address unwritten, so without the clearing From would get stack
  // contents in place of zeros.
  std::memset(&A, 0, sizeof(A));
  iovec Part{Data, Length};
  msghdr Message;
  std::memset(&Message, 0, sizeof(Message));
  Message.msg_name = &A;
  Message.msg_namelen = sizeof(A);
  Message.msg_iov = &Part;
  Message.msg_iovlen = 1;
  ssize_t N;
  do
    N = ::recvmsg(Fd, &Message, HostFlags);
  while (N < 0 && errno == EINTR);
  if (N < 0)
    return fail();
  // Filled in before the truncation test, because receiveCommon in socket_api.cpp reports the
  // sender even for a datagram that was too long.
  if (From)
    *From = fromHost(A);
  // A 100-byte datagram read into 40 bytes gives N = 40 with MSG_TRUNC set, and the result is
  // -10040. Unless the call only peeked, the other 60 bytes are lost.
  if (Datagram && (Message.msg_flags & MSG_TRUNC))
    return -code::MessageSize;
  // Zero means the end of the stream for a stream socket, but an empty datagram for a datagram
  // socket, when Length is not 0.
  return static_cast<long>(N);
}

// How reaches the host unchanged, so the caller's values must be numbered like SHUT_RD, SHUT_WR
// and SHUT_RDWR: 0, 1 and 2.
long shutdownSocket(int Fd, int How) { return ::shutdown(Fd, How) == 0 ? 0 : fail(); }

// Succeeds on an unbound socket too, with address and port 0; listen and getsockname in
// socket_api.cpp rely on that to recognise one.
long localEndpoint(int Fd, Endpoint &Out) {
  sockaddr_in A;
  socklen_t Length = sizeof(A);
  if (::getsockname(Fd, reinterpret_cast<sockaddr *>(&A), &Length) != 0)
    return fail();
  Out = fromHost(A);
  return 0;
}

long peerEndpoint(int Fd, Endpoint &Out) {
  sockaddr_in A;
  socklen_t Length = sizeof(A);
  if (::getpeername(Fd, reinterpret_cast<sockaddr *>(&A), &Length) != 0)
    return fail();
  Out = fromHost(A);
  return 0;
}

long setNonBlocking(int Fd, bool On) {
  // The current flags are read first so that F_SETFL changes O_NONBLOCK alone and keeps the other
  // status flags.
  int Flags = ::fcntl(Fd, F_GETFL);
  if (Flags < 0)
    return fail();
  Flags = On ? (Flags | O_NONBLOCK) : (Flags & ~O_NONBLOCK);
  return ::fcntl(Fd, F_SETFL, Flags) == 0 ? 0 : fail();
}

// For a stream this counts all bytes waiting; for a datagram socket on Linux it is the size of the
// next datagram, so 0 can also mean that an empty one waits.
long bytesAvailable(int Fd) {
  int N = 0;
  if (::ioctl(Fd, FIONREAD, &N) != 0)
    return fail();
  return N;
}

long probeInput(int Fd) {
  char Byte;
  ssize_t N;
  // MSG_DONTWAIT holds for this one call, so the probe returns at once even on a blocking
  // descriptor, whose mode stays as it was.
  do
    N = ::recv(Fd, &Byte, 1, MSG_PEEK | MSG_DONTWAIT);
  while (N < 0 && errno == EINTR);
  if (N < 0)
    return fail();
  return N > 0 ? 1 : 0;
}

long pollSockets(std::vector<PollEntry> &Entries, int Timeout) {
  std::vector<struct pollfd> Fds(Entries.size());
  for (size_t I = 0; I < Entries.size(); ++I) {
    // Fds and Entries run in parallel by index. poll skips a negative descriptor and leaves its
    // revents 0, so an entry with the default Fd of -1 is harmless.
    Fds[I].fd = Entries[I].Fd;
    Fds[I].events = short((Entries[I].Read ? POLLIN : 0) | (Entries[I].Write ? POLLOUT : 0));
  }
  int N;
  do
    N = ::poll(Fds.data(), nfds_t(Fds.size()), Timeout < 0 ? -1 : Timeout);
  while (N < 0 && errno == EINTR);
  if (N < 0)
    return fail();
  for (size_t I = 0; I < Entries.size(); ++I) {
    const short R = Fds[I].revents;
    // The host reports POLLHUP, POLLERR and POLLNVAL without being asked, so Ready can hold bits
    // that neither Read nor Write requested. POLLIN with POLLHUP gives 1 | 4 = 5.
    Entries[I].Ready = ((R & POLLIN) ? PollReadable : 0u) | ((R & POLLOUT) ? PollWritable : 0u) |
                       ((R & POLLHUP) ? PollHungUp : 0u) | ((R & (POLLERR | POLLNVAL)) ? PollFailed : 0u);
  }
  return N;
}

// The code comes back positive, unlike the negated results elsewhere. If the query itself fails,
// the reason for that is returned in the same form.
int takePendingError(int Fd) {
  int Error = 0;
  socklen_t Length = sizeof(Error);
  if (::getsockopt(Fd, SOL_SOCKET, SO_ERROR, &Error, &Length) != 0)
    return errorFromErrno(errno);
  return errorFromErrno(Error);
}

static bool isTimeout(Option O) { return O == Option::ReceiveTimeout || O == Option::SendTimeout; }

long setIntOption(int Fd, Option O, int Value) {
  int Level, Name;
  if (!optionOf(O, Level, Name))
    return -code::NoProtocolOption;
  if (isTimeout(O)) {
    // Going through unsigned turns -1 into 4294967295 ms, about 49 days, where a signed division
    // would give a negative time.
    unsigned Ms = static_cast<unsigned>(Value);
    // 2500 ms becomes 2 s and 500 * 1000 = 500000 microseconds. A value of 0 gives a zero timeval,
    // which the host takes as no time limit.
    timeval T{static_cast<time_t>(Ms / 1000), static_cast<suseconds_t>(Ms % 1000 * 1000)};
    return ::setsockopt(Fd, Level, Name, &T, sizeof(T)) == 0 ? 0 : fail();
  }
  return ::setsockopt(Fd, Level, Name, &Value, sizeof(Value)) == 0 ? 0 : fail();
}

long getIntOption(int Fd, Option O, int &Value) {
  int Level, Name;
  if (!optionOf(O, Level, Name))
    return -code::NoProtocolOption;
  if (isTimeout(O)) {
    timeval T{};
    socklen_t Length = sizeof(T);
    if (::getsockopt(Fd, Level, Name, &T, &Length) != 0)
      return fail();
    // Reverses setIntOption: 2 s and 500000 microseconds give 2500. A remainder below one
    // millisecond is dropped.
    Value = static_cast<int>(T.tv_sec * 1000 + T.tv_usec / 1000);
    return 0;
  }
  socklen_t Length = sizeof(Value);
  if (::getsockopt(Fd, Level, Name, &Value, &Length) != 0)
    return fail();
  // SO_ERROR yields an errno value, so it is translated here; reading it has also cleared it on
  // the host.
  if (O == Option::Error)
    Value = errorFromErrno(Value);
  // The host doubles a buffer size it is given and reports the double; the
  // platform reports the size that was set.
  if (O == Option::SendBuffer || O == Option::ReceiveBuffer)
    Value /= 2;
  return 0;
}

// On with 0 seconds makes closing a stream drop unsent data and reset the connection; with more,
// close may wait that long for the data to go out.
long setLinger(int Fd, bool On, int Seconds) {
  ::linger L{On ? 1 : 0, Seconds};
  return ::setsockopt(Fd, SOL_SOCKET, SO_LINGER, &L, sizeof(L)) == 0 ? 0 : fail();
}

long getLinger(int Fd, bool &On, int &Seconds) {
  ::linger L{};
  socklen_t Length = sizeof(L);
  if (::getsockopt(Fd, SOL_SOCKET, SO_LINGER, &L, &Length) != 0)
    return fail();
  On = L.l_onoff != 0;
  Seconds = L.l_linger;
  return 0;
}

std::string hostName() {
  char Name[256];
  if (::gethostname(Name, sizeof(Name)) != 0)
    return "localhost";
  // A name that was cut to fit need not be terminated by the host, so the last byte is set in any
  // case.
  Name[sizeof(Name) - 1] = '\0';
  return Name;
}

long resolveName(const std::string &Name, std::vector<uint32_t> &Out) {
  addrinfo Hints;
  std::memset(&Hints, 0, sizeof(Hints));
  Hints.ai_family = AF_INET;
  // Without a socket type the resolver would list each address once for every type it supports.
  Hints.ai_socktype = SOCK_STREAM;
  addrinfo *List = nullptr;
  int R = ::getaddrinfo(Name.c_str(), nullptr, &Hints, &List);
  // A failed look-up returns before Out is cleared, so the caller's vector keeps its contents.
  if (R != 0) {
    switch (R) {
    case EAI_AGAIN: return -code::TryAgain;
    case EAI_FAIL: return -code::NoRecovery;
    case EAI_NODATA: return -code::NoData;
    default: return -code::HostNotFound;
    }
  }
  Out.clear();
  for (addrinfo *I = List; I; I = I->ai_next) {
    uint32_t A = reinterpret_cast<const sockaddr_in *>(I->ai_addr)->sin_addr.s_addr;
    // Repeated addresses are dropped and the resolver's order is kept: A, B, A becomes A, B.
    bool Seen = false;
    for (uint32_t Known : Out)
      Seen |= Known == A;
    if (!Seen)
      Out.push_back(A);
  }
  ::freeaddrinfo(List);
  return Out.empty() ? -code::NoData : 0;
}

} // namespace tavisk::net::host
