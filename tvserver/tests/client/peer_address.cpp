#include "tvserver/tests/client/peer_address.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace tvserver::test {
namespace {

// Network order; 0 while the host chooses.
std::atomic<uint32_t> SourceAddress{0};

using SocketFunction = int (*)(int, const sockaddr *, socklen_t);

SocketFunction realConnect() {
  static SocketFunction Real = reinterpret_cast<SocketFunction>(::dlsym(RTLD_NEXT, "connect"));
  return Real;
}

SocketFunction realBind() {
  static SocketFunction Real = reinterpret_cast<SocketFunction>(::dlsym(RTLD_NEXT, "bind"));
  return Real;
}

bool isStream(int Fd) {
  int Type = 0;
  socklen_t Length = sizeof(Type);
  return ::getsockopt(Fd, SOL_SOCKET, SO_TYPE, &Type, &Length) == 0 && Type == SOCK_STREAM;
}

bool isLoopback(const sockaddr *To, socklen_t Length) {
  if (!To || To->sa_family != AF_INET || Length < socklen_t(sizeof(sockaddr_in)))
    return false;
  const auto *V4 = reinterpret_cast<const sockaddr_in *>(To);
  return (ntohl(V4->sin_addr.s_addr) >> 24) == 127;
}

// A socket that was bound already (by its owner, or by an earlier attempt
// of a non-blocking connect) keeps its address.
bool isUnbound(int Fd) {
  sockaddr_in Own{};
  socklen_t Length = sizeof(Own);
  if (::getsockname(Fd, reinterpret_cast<sockaddr *>(&Own), &Length) != 0 || Own.sin_family != AF_INET)
    return false;
  return Own.sin_port == 0 && Own.sin_addr.s_addr == htonl(INADDR_ANY);
}

} // namespace

void setPeerSourceAddress(const char *Dotted) {
  in_addr Address{};
  if (Dotted && ::inet_pton(AF_INET, Dotted, &Address) == 1)
    SourceAddress = Address.s_addr;
  else
    SourceAddress = 0;
}

} // namespace tvserver::test

extern "C" __attribute__((visibility("default"))) int connect(int Fd, const sockaddr *To, socklen_t Length) {
  using namespace tvserver::test;
  SocketFunction Real = realConnect();
  if (!Real) {
    errno = ENOSYS;
    return -1;
  }
  uint32_t Source = SourceAddress.load();
  if (Source && isLoopback(To, Length) && isStream(Fd) && isUnbound(Fd)) {
    sockaddr_in From{};
    From.sin_family = AF_INET;
    From.sin_addr.s_addr = Source;
    // A failed bind leaves the choice to the host, as without the hook.
    realBind()(Fd, reinterpret_cast<const sockaddr *>(&From), sizeof(From));
  }
  return Real(Fd, To, Length);
}

// The platform's sockets bind to any address before they connect (as the
// class library's Create does); such a socket takes the source address here.
extern "C" __attribute__((visibility("default"))) int bind(int Fd, const sockaddr *At, socklen_t Length) {
  using namespace tvserver::test;
  SocketFunction Real = realBind();
  if (!Real) {
    errno = ENOSYS;
    return -1;
  }
  uint32_t Source = SourceAddress.load();
  if (Source && At && At->sa_family == AF_INET && Length >= socklen_t(sizeof(sockaddr_in)) && isStream(Fd)) {
    sockaddr_in From = *reinterpret_cast<const sockaddr_in *>(At);
    if (From.sin_addr.s_addr == htonl(INADDR_ANY)) {
      From.sin_addr.s_addr = Source;
      return Real(Fd, reinterpret_cast<const sockaddr *>(&From), sizeof(From));
    }
  }
  return Real(Fd, At, Length);
}
