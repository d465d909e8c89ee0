// The platform's error codes: the host's errno values they come from, and
// the checks made before the host is asked.
#include "support/net_fixture.h"

#include "platform/net/internal/host_socket.h"

#include <cerrno>

namespace tavisk::net::test {
namespace {

// Calls the mapping directly, so no socket or start-up is needed. Some host values share a
// platform code: EAGAIN and EINPROGRESS give WSAEWOULDBLOCK, ECONNRESET and EPIPE give
// WSAECONNRESET, EBADF and ENOTSOCK give WSAENOTSOCK. A code therefore cannot be turned back into
// one errno.
TEST(SocketErrors, HostErrorsMapToThePlatformCodes) {
  struct Case {
    int Errno;
    int Code;
  };
  const Case Cases[] = {
      {0, 0},
      {EAGAIN, WSAEWOULDBLOCK},
      {EINPROGRESS, WSAEWOULDBLOCK}, // a non-blocking connect under way
      {EALREADY, WSAEALREADY},
      {ECONNREFUSED, WSAECONNREFUSED},
      {ECONNRESET, WSAECONNRESET},
      {EPIPE, WSAECONNRESET},
      {ECONNABORTED, WSAECONNABORTED},
      {ETIMEDOUT, WSAETIMEDOUT},
      {ENOTCONN, WSAENOTCONN},
      {EISCONN, WSAEISCONN},
      {EADDRINUSE, WSAEADDRINUSE},
      {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
      {EACCES, WSAEACCES},
      {EMSGSIZE, WSAEMSGSIZE},
      {ENETUNREACH, WSAENETUNREACH},
      {EHOSTUNREACH, WSAEHOSTUNREACH},
      {ENETDOWN, WSAENETDOWN},
      {EBADF, WSAENOTSOCK},
      {ENOTSOCK, WSAENOTSOCK},
      {EMFILE, WSAEMFILE},
      {ENOBUFS, WSAENOBUFS},
      {EINVAL, WSAEINVAL},
      {EFAULT, WSAEFAULT},
      {ENOPROTOOPT, WSAENOPROTOOPT},
      {EAFNOSUPPORT, WSAEAFNOSUPPORT},
      {EOPNOTSUPP, WSAEOPNOTSUPP},
      {EINTR, WSAEINTR},
      {ESHUTDOWN, WSAESHUTDOWN},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(host::errorFromErrno(C.Errno), C.Code) << "errno " << C.Errno;
}

// Uses plain TEST and does its own start-up, since it checks the state before, during and after
// one. Start-ups are counted, so one left open earlier in the process would let the first socket
// call succeed and fail the test.
TEST(SocketErrors, CallsBeforeStartUpFailWithNotInitialised) {
  EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  char Name[256];
  EXPECT_EQ(gethostname(Name, static_cast<int>(sizeof(Name))), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);

  WSADATA Data;
  ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &Data), 0);
  // wVersion is the version granted for this request, 1.1 or 0x0101; wHighVersion is the highest
  // on offer, 2.2 or 0x0202, and does not drop with the request.
  EXPECT_EQ(Data.wVersion, MAKEWORD(1, 1));
  EXPECT_EQ(Data.wHighVersion, MAKEWORD(2, 2));
  SOCKET S = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_NE(S, INVALID_SOCKET);
  closesocket(S);
  EXPECT_EQ(WSACleanup(), 0);
  EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

// The tests on this fixture open sockets without calling WSAStartup, so they depend on NetTest
// having done it.
class SocketErrorTable : public NetTest {};

// Each case makes one call fail and names the code it must leave.
TEST_F(SocketErrorTable, FailedCallsLeaveThePlatformsCode) {
  struct Case {
    const char *What;
    int Expected;
    std::function<int()> Fail; // returns the failed call's result
  };
  auto stream = [] { return socket(AF_INET, SOCK_STREAM, 0); };
  auto datagram = [] { return socket(AF_INET, SOCK_DGRAM, 0); };
  std::vector<SOCKET> Made;
  // Records the socket for closing after the table has run and hands it back, so a creation can
  // sit inside the call under test.
  auto keep = [&](SOCKET S) {
    Made.push_back(S);
    return S;
  };
  const Case Cases[] = {
      {"send on a handle that names no socket", WSAENOTSOCK,
       [] { return send(0x4321, "x", 1, 0); }},
      {"closing a socket twice", WSAENOTSOCK,
       [&] {
         // Not passed to keep: the handle is closed here, and another close at the end could hit a
         // newer socket given the same value.
         SOCKET S = stream();
         closesocket(S);
         return closesocket(S);
       }},
      {"socket of an unknown family", WSAEAFNOSUPPORT,
       [] { return socket(AF_UNSPEC, SOCK_STREAM, 0) == INVALID_SOCKET ? -1 : 0; }},
      {"socket of an unknown type", WSAESOCKTNOSUPPORT,
       [] { return socket(AF_INET, 5, 0) == INVALID_SOCKET ? -1 : 0; }},
      {"recv on a stream that never connected", WSAENOTCONN,
       [&] {
         char B[4];
         return recv(keep(stream()), B, sizeof(B), 0);
       }},
      {"send on a stream that never connected", WSAENOTCONN,
       [&] { return send(keep(stream()), "x", 1, 0); }},
      {"listen on an unbound socket", WSAEINVAL, [&] { return listen(keep(stream()), 5); }},
      {"listen on a datagram socket", WSAEOPNOTSUPP,
       [&] {
         // Bound first, so that the socket's type is what listen objects to; the unbound stream
         // above gives WSAEINVAL instead.
         SOCKET S = keep(datagram());
         sockaddr_in A = loopback();
         bind(S, reinterpret_cast<sockaddr *>(&A), sizeof(A));
         return listen(S, 5);
       }},
      {"accept on a socket that does not listen", WSAEINVAL,
       [&] { return accept(keep(stream()), nullptr, nullptr) == INVALID_SOCKET ? -1 : 0; }},
      {"bind to a port a listener holds", WSAEADDRINUSE,
       [&] {
         SOCKET L = keep(stream());
         sockaddr_in A = loopback();
         bind(L, reinterpret_cast<sockaddr *>(&A), sizeof(A));
         listen(L, 5);
         // The port that L was given goes into the address, so the second bind asks for exactly
         // the port in use.
         A.sin_port = htons(boundPort(L));
         return bind(keep(stream()), reinterpret_cast<sockaddr *>(&A), sizeof(A));
       }},
      {"bind with a short address", WSAEFAULT,
       [&] {
         sockaddr_in A = loopback();
         // The 8 bytes cover family, port and address (2 + 2 + 4), yet the length must still be
         // refused, because a sockaddr_in takes 16.
         return bind(keep(stream()), reinterpret_cast<sockaddr *>(&A), 8);
       }},
      {"getsockname before bind", WSAEINVAL,
       [&] {
         sockaddr_in A;
         int L = sizeof(A);
         return getsockname(keep(stream()), reinterpret_cast<sockaddr *>(&A), &L);
       }},
      {"getpeername without a peer", WSAENOTCONN,
       [&] {
         sockaddr_in A;
         int L = sizeof(A);
         return getpeername(keep(stream()), reinterpret_cast<sockaddr *>(&A), &L);
       }},
      {"non-blocking recv with nothing there", WSAEWOULDBLOCK,
       [&] {
         SOCKET S = keep(datagram());
         sockaddr_in A = loopback();
         bind(S, reinterpret_cast<sockaddr *>(&A), sizeof(A));
         // Without this switch recv would wait for a datagram that nobody sends, and the test
         // would hang.
         u_long On = 1;
         ioctlsocket(S, FIONBIO, &On);
         char B[4];
         return recv(S, B, sizeof(B), 0);
       }},
      {"blocking connect to a port where nobody listens", WSAECONNREFUSED,
       [&] {
         sockaddr_in A = loopback(unusedPort());
         return connect(keep(stream()), reinterpret_cast<sockaddr *>(&A), sizeof(A));
       }},
      {"connect to the any-address", WSAEADDRNOTAVAIL,
       [&] {
         sockaddr_in A = loopback(9);
         A.sin_addr.s_addr = htonl(INADDR_ANY);
         return connect(keep(stream()), reinterpret_cast<sockaddr *>(&A), sizeof(A));
       }},
      {"broadcast without SO_BROADCAST", WSAEACCES,
       [&] {
         sockaddr_in A = loopback(9);
         A.sin_addr.s_addr = htonl(INADDR_BROADCAST);
         return sendto(keep(datagram()), "x", 1, 0, reinterpret_cast<sockaddr *>(&A),
                       sizeof(A));
       }},
      {"a datagram longer than the buffer", WSAEMSGSIZE,
       [&] {
         SOCKET S = keep(datagram());
         sockaddr_in A = loopback();
         bind(S, reinterpret_cast<sockaddr *>(&A), sizeof(A));
         // The socket sends to itself, and ten bytes meet a four-byte buffer. recv must fail, not
         // return 4 as if the datagram had been whole.
         A.sin_port = htons(boundPort(S));
         sendto(S, "0123456789", 10, 0, reinterpret_cast<sockaddr *>(&A), sizeof(A));
         char B[4];
         return recv(S, B, sizeof(B), 0);
       }},
      {"an unknown option", WSAENOPROTOOPT,
       [&] {
         int V = 1;
         return setsockopt(keep(stream()), SOL_SOCKET, 0x4242, reinterpret_cast<char *>(&V),
                           sizeof(V));
       }},
      {"TCP_NODELAY on a datagram socket", WSAENOPROTOOPT,
       [&] {
         int V = 1;
         return setsockopt(keep(datagram()), IPPROTO_TCP, TCP_NODELAY,
                           reinterpret_cast<char *>(&V), sizeof(V));
       }},
      {"an option value too short", WSAEFAULT,
       [&] {
         char V = 1;
         return setsockopt(keep(stream()), SOL_SOCKET, SO_KEEPALIVE, &V, 1);
       }},
      {"an unknown control", WSAEINVAL,
       [&] {
         u_long V = 0;
         return ioctlsocket(keep(stream()), 0x1234, &V);
       }},
      {"shutdown with a bad direction", WSAEINVAL,
       [&] { return shutdown(keep(datagram()), 3); }},
      {"send after shutting down sending", WSAESHUTDOWN,
       [&] {
         StreamPair P = connectedPair();
         keep(P.Client);
         keep(P.Server);
         // A POSIX host reports EPIPE for the send that follows, which the plain mapping turns
         // into WSAECONNRESET. The expected code needs a local shutdown to be told apart from a
         // broken connection.
         shutdown(P.Client, SD_SEND);
         return send(P.Client, "x", 1, 0);
       }},
      {"recv after the peer reset the connection", WSAECONNRESET,
       [&] {
         StreamPair P = connectedPair();
         keep(P.Client);
         // Linger on with zero seconds makes the close abort the connection with a reset. After an
         // ordinary close recv would return 0. P.Server is closed here, so it is not kept.
         linger Abort{1, 0};
         setsockopt(P.Server, SOL_SOCKET, SO_LINGER, reinterpret_cast<char *>(&Abort),
                    sizeof(Abort));
         closesocket(P.Server);
         char B[4];
         return recv(P.Client, B, sizeof(B), 0);
       }},
      {"a blocking recv that outlasts SO_RCVTIMEO", WSAETIMEDOUT,
       [&] {
         StreamPair P = connectedPair();
         keep(P.Client);
         keep(P.Server);
         // The time-out is a DWORD of milliseconds, not a timeval. The client stays open and
         // silent, so the 50 ms end the wait. A host's EAGAIN has to come out as WSAETIMEDOUT
         // here, not as WSAEWOULDBLOCK.
         DWORD Ms = 50;
         setsockopt(P.Server, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char *>(&Ms),
                    sizeof(Ms));
         char B[4];
         return recv(P.Server, B, sizeof(B), 0);
       }},
      {"connect on a connected socket", WSAEISCONN,
       [&] {
         StreamPair P = connectedPair();
         keep(P.Client);
         keep(P.Server);
         sockaddr_in A = loopback(9);
         return connect(P.Client, reinterpret_cast<sockaddr *>(&A), sizeof(A));
       }},
  };
  for (const Case &C : Cases) {
    // Clears the code left by the case before. The recv and send cases on an unconnected stream
    // both expect WSAENOTCONN, so the second could otherwise pass on the first one's leftover.
    WSASetLastError(0);
    EXPECT_EQ(C.Fail(), SOCKET_ERROR) << C.What;
    EXPECT_EQ(WSAGetLastError(), C.Expected) << C.What;
  }
  for (SOCKET S : Made)
    closesocket(S);
}

// Options read back as the platform reports them.
TEST_F(SocketErrorTable, OptionsReadBackAsSet) {
  SOCKET S = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_NE(S, INVALID_SOCKET);
  auto get = [&](int Level, int Name) {
    // Starts at -1 so that a call which writes nothing cannot pass for a 0 or 1. The checks are
    // EXPECT because ASSERT cannot be used in a lambda that returns a value.
    int V = -1;
    int L = sizeof(V);
    EXPECT_EQ(getsockopt(S, Level, Name, reinterpret_cast<char *>(&V), &L), 0);
    EXPECT_EQ(L, static_cast<int>(sizeof(int)));
    return V;
  };
  auto set = [&](int Level, int Name, int V) {
    return setsockopt(S, Level, Name, reinterpret_cast<char *>(&V), sizeof(V));
  };
  EXPECT_EQ(get(SOL_SOCKET, SO_REUSEADDR), 0);
  EXPECT_EQ(set(SOL_SOCKET, SO_REUSEADDR, 1), 0);
  EXPECT_EQ(get(SOL_SOCKET, SO_REUSEADDR), 1);
  EXPECT_EQ(set(SOL_SOCKET, SO_KEEPALIVE, 1), 0);
  EXPECT_EQ(get(SOL_SOCKET, SO_KEEPALIVE), 1);
  // A switch reads back as 0 or 1, not as the value given: 5 comes back as 1.
  EXPECT_EQ(set(IPPROTO_TCP, TCP_NODELAY, 5), 0);
  EXPECT_EQ(get(IPPROTO_TCP, TCP_NODELAY), 1);
  // The size must read back as set. A Linux host doubles it and reports 131072 for 65536, so its
  // figure cannot be passed on unchanged.
  EXPECT_EQ(set(SOL_SOCKET, SO_RCVBUF, 65536), 0);
  EXPECT_EQ(get(SOL_SOCKET, SO_RCVBUF), 65536);
  EXPECT_EQ(set(SOL_SOCKET, SO_SNDBUF, 32768), 0);
  EXPECT_EQ(get(SOL_SOCKET, SO_SNDBUF), 32768);
  // Time-outs are an int of milliseconds; a POSIX host holds this one as 1 second and 500000
  // microseconds. The send time-out is read as well, to show that it kept its 0.
  EXPECT_EQ(set(SOL_SOCKET, SO_RCVTIMEO, 1500), 0);
  EXPECT_EQ(get(SOL_SOCKET, SO_RCVTIMEO), 1500);
  EXPECT_EQ(get(SOL_SOCKET, SO_SNDTIMEO), 0);
  EXPECT_EQ(get(SOL_SOCKET, SO_TYPE), SOCK_STREAM);
  EXPECT_EQ(get(SOL_SOCKET, SO_ERROR), 0);

  linger L{1, 7};
  EXPECT_EQ(setsockopt(S, SOL_SOCKET, SO_LINGER, reinterpret_cast<char *>(&L), sizeof(L)), 0);
  linger Back{};
  int Length = sizeof(Back);
  EXPECT_EQ(getsockopt(S, SOL_SOCKET, SO_LINGER, reinterpret_cast<char *>(&Back), &Length), 0);
  EXPECT_EQ(Length, static_cast<int>(sizeof(linger)));
  EXPECT_EQ(Back.l_onoff, 1);
  EXPECT_EQ(Back.l_linger, 7);
  closesocket(S);
}

// Drives a non-blocking connect by calling connect again, with no event or message asked for. The
// listener never accepts: the host completes the connection from the backlog, so the final send
// can still succeed.
TEST_F(SocketErrorTable, NonBlockingConnectWithoutNotificationsCompletes) {
  SOCKET Listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A = loopback();
  ASSERT_EQ(bind(Listener, reinterpret_cast<sockaddr *>(&A), sizeof(A)), 0);
  ASSERT_EQ(listen(Listener, 1), 0);
  A.sin_port = htons(boundPort(Listener));
  SOCKET S = socket(AF_INET, SOCK_STREAM, 0);
  u_long On = 1;
  ASSERT_EQ(ioctlsocket(S, FIONBIO, &On), 0);
  int R = connect(S, reinterpret_cast<sockaddr *>(&A), sizeof(A));
  // A loopback connect may also finish at once; then R is 0 and there is nothing to wait for.
  if (R == SOCKET_ERROR) {
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    // Asking again tells whether it is still under way or done.
    for (int Try = 0; Try < 200; ++Try) {
      // WSAEISCONN means connected and ends the loop, WSAEALREADY means still connecting and leads
      // to another try. If the tries run out, the code is still WSAEALREADY and the check after
      // the loop fails.
      R = connect(S, reinterpret_cast<sockaddr *>(&A), sizeof(A));
      if (R == SOCKET_ERROR && WSAGetLastError() == WSAEISCONN)
        break;
      ASSERT_EQ(WSAGetLastError(), WSAEALREADY);
    }
    EXPECT_EQ(WSAGetLastError(), WSAEISCONN);
  }
  EXPECT_EQ(send(S, "x", 1, 0), 1);
  closesocket(S);
  closesocket(Listener);
}

// Ten bytes and the end of the stream are sent before the reader starts, so the count, a peek, a
// full read and the final 0 can be checked in that order.
TEST_F(SocketErrorTable, ByteCountAndGracefulEndOfAStream) {
  StreamPair P = connectedPair();
  ASSERT_NE(P.Server, INVALID_SOCKET);
  ASSERT_EQ(send(P.Client, "0123456789", 10, 0), 10);
  ASSERT_EQ(shutdown(P.Client, SD_SEND), 0);
  u_long Pending = 0;
  // The bytes may not have reached the server yet, so the count is asked for until it is 10 or 100
  // tries are used up.
  for (int Try = 0; Try < 100 && Pending < 10; ++Try)
    ASSERT_EQ(ioctlsocket(P.Server, FIONREAD, &Pending), 0);
  EXPECT_EQ(Pending, 10u);
  char B[16];
  // MSG_PEEK leaves the bytes queued; that is why the next recv still returns 10 and not 6.
  EXPECT_EQ(recv(P.Server, B, 4, MSG_PEEK), 4);
  EXPECT_EQ(recv(P.Server, B, sizeof(B), 0), 10);
  EXPECT_EQ(recv(P.Server, B, sizeof(B), 0), 0) << "the end of the stream reads as 0";
  closesocket(P.Client);
  closesocket(P.Server);
}

} // namespace
} // namespace tavisk::net::test
