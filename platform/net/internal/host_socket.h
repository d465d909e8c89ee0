// The net family's only door to the host's socket calls. This header uses
// neutral types, because the host's socket headers and the platform's
// (sockets.h) declare the same names and cannot meet in one unit.
//
// Every function returns 0 or a count on success, or the negated platform
// error code (a WSAE* value) on failure; errno never leaves host_socket.cpp.
// Descriptors are close-on-exec; sends never raise SIGPIPE.
#pragma once

#include "platform/kernel/types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavisk::net::host {

// An IPv4 address and port, both in network byte order.
struct Endpoint {
  uint32_t Address = 0;
  uint16_t Port = 0;
};

enum class Kind { Stream, Datagram };

enum class Option {
  ReuseAddress,
  KeepAlive,
  Broadcast,
  SendBuffer,
  ReceiveBuffer,
  NoDelay,
  Error,
  AcceptsConnections,
  ReceiveTimeout, // milliseconds
  SendTimeout,    // milliseconds
};

// Platform error code for a host errno value (WSAE* or 0 for 0); exported
// for the family's tests.
TAVISK_PLATFORM_API int errorFromErrno(int Errno);

long openSocket(Kind K);
void closeSocket(int Fd);
long bindTo(int Fd, const Endpoint &At);
long listenOn(int Fd, int Backlog);
long connectTo(int Fd, const Endpoint &To);
// The accepted descriptor, or a negated error.
long acceptFrom(int Fd, Endpoint *Peer);
// MSG_OOB and MSG_PEEK as the platform numbers them (they match the host's).
long sendBytes(int Fd, const void *Data, size_t Length, int Flags, const Endpoint *To);
// A datagram longer than Length fills the buffer and fails with WSAEMSGSIZE.
long receiveBytes(int Fd, void *Data, size_t Length, int Flags, Endpoint *From, bool Datagram);
long shutdownSocket(int Fd, int How);
long localEndpoint(int Fd, Endpoint &Out);
long peerEndpoint(int Fd, Endpoint &Out);
long setNonBlocking(int Fd, bool On);
long bytesAvailable(int Fd);
// Looks at a stream without taking anything: 1 when bytes wait, 0 at the
// end of the stream, a negated WSAEWOULDBLOCK when nothing came yet, or
// another negated error.
long probeInput(int Fd);
// Waits for the descriptors: Read and Write are what each waits for, Ready
// gets what came (bit 0 readable, bit 1 writable, bit 2 hung up, bit 3 an
// error). The number ready, 0 after Timeout ms (negative: no limit), or a
// negated error.
struct PollEntry {
  int Fd = -1;
  bool Read = false;
  bool Write = false;
  unsigned Ready = 0;
};
inline constexpr unsigned PollReadable = 1, PollWritable = 2, PollHungUp = 4, PollFailed = 8;
long pollSockets(std::vector<PollEntry> &Entries, int Timeout);
// The pending error of the socket, cleared by reading it (a platform code).
int takePendingError(int Fd);
long setIntOption(int Fd, Option O, int Value);
long getIntOption(int Fd, Option O, int &Value);
long setLinger(int Fd, bool On, int Seconds);
long getLinger(int Fd, bool &On, int &Seconds);

std::string hostName();
// IPv4 addresses of a host name (network byte order), or a negated
// WSAHOST_NOT_FOUND / WSATRY_AGAIN / WSANO_RECOVERY / WSANO_DATA.
long resolveName(const std::string &Name, std::vector<uint32_t> &Out);

} // namespace tavisk::net::host
