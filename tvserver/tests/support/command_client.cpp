/*
 * Drives one non-blocking TCP socket through poll, so that waits end at a deadline. Received bytes
 * pass through fill into Pending, from which the readers cut lines or byte counts; what they leave
 * over serves the next call. Ended records that the stream is over and stays set until close,
 * which connect calls first.
 */
#include "tvserver/tests/support/command_client.h"

#include "common/secret_digest.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <utility>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tvserver::test {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative time-out as waiting forever. Fractions are
// dropped, so less than 1 ms left counts as 0.
int msLeft(Clock::time_point End) {
  auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(End - Clock::now()).count();
  return Left > 0 ? int(Left) : 0;
}

sockaddr_in addressOf(const std::string &Dotted, uint16_t Port) {
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_port = htons(Port);
  ::inet_pton(AF_INET, Dotted.c_str(), &A.sin_addr);
  return A;
}

} // namespace

CommandClient::~CommandClient() { close(); }

bool CommandClient::connect(uint16_t Port, const std::string &SourceAddress,
                            const std::string &ServerAddress, int TimeoutMs) {
  close();
  Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Fd < 0)
    return false;
  // The size must be set before the handshake, in which TCP settles its window scaling.
  if (ReceiveBufferBytes > 0)
    ::setsockopt(Fd, SOL_SOCKET, SO_RCVBUF, &ReceiveBufferBytes, sizeof ReceiveBufferBytes);
  if (!SourceAddress.empty()) {
    // Port 0 lets the system pick a free local port; only the address is fixed.
    sockaddr_in Source = addressOf(SourceAddress, 0);
    if (::bind(Fd, reinterpret_cast<sockaddr *>(&Source), sizeof(Source)) != 0) {
      close();
      return false;
    }
  }
  ::fcntl(Fd, F_SETFL, ::fcntl(Fd, F_GETFL) | O_NONBLOCK);
  sockaddr_in Server = addressOf(ServerAddress, Port);
  if (::connect(Fd, reinterpret_cast<sockaddr *>(&Server), sizeof(Server)) != 0) {
    if (errno != EINPROGRESS) {
      close();
      return false;
    }
    // Writable only means the attempt has finished, also when it was refused; SO_ERROR tells which
    // of the two it was.
    pollfd P{Fd, POLLOUT, 0};
    int Error = 0;
    socklen_t Length = sizeof(Error);
    if (::poll(&P, 1, TimeoutMs) != 1 ||
        ::getsockopt(Fd, SOL_SOCKET, SO_ERROR, &Error, &Length) != 0 || Error != 0) {
      close();
      return false;
    }
  }
  return true;
}

// Forgets unread bytes and the end mark too, so that a reconnected client does not read the old
// connection's data. A second call does nothing more, as Fd is already -1.
void CommandClient::close() {
  if (Fd >= 0)
    ::close(Fd);
  Fd = -1;
  Pending.clear();
  Ended = false;
}

uint32_t CommandClient::localAddress() const {
  sockaddr_in A{};
  socklen_t Length = sizeof(A);
  if (Fd < 0 || ::getsockname(Fd, reinterpret_cast<sockaddr *>(&A), &Length) != 0)
    return 0;
  return ntohl(A.sin_addr.s_addr);
}

bool CommandClient::sendRaw(std::string_view Bytes) {
  size_t Sent = 0;
  // The five seconds cover all of Bytes, not each send. When they run out the result is false,
  // though a part may already have gone out.
  auto End = Clock::now() + std::chrono::seconds(5);
  while (Sent < Bytes.size()) {
    // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE and
    // end the test process.
    ssize_t Now = ::send(Fd, Bytes.data() + Sent, Bytes.size() - Sent, MSG_NOSIGNAL);
    if (Now > 0) {
      Sent += size_t(Now);
      continue;
    }
    if (Now < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && msLeft(End) > 0) {
      pollfd P{Fd, POLLOUT, 0};
      ::poll(&P, 1, msLeft(End));
      continue;
    }
    return false;
  }
  return true;
}

bool CommandClient::sendLine(std::string_view Text) {
  std::string Line(Text);
  Line += "\r\n";
  return sendRaw(Line);
}

// False alone does not tell a time-out from the end of the stream; callers look at Ended for that.
bool CommandClient::fill(int TimeoutMs) {
  if (Fd < 0 || Ended)
    return false;
  pollfd P{Fd, POLLIN, 0};
  if (::poll(&P, 1, TimeoutMs) != 1)
    return false;
  char Buffer[65536];
  ssize_t Got = ::recv(Fd, Buffer, sizeof(Buffer), 0);
  if (Got <= 0) {
    // Zero bytes is an orderly close, and errors such as a reset count as an end as well. EAGAIN
    // only means there was nothing to read after all.
    if (Got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
      Ended = true;
    return false;
  }
  Pending.append(Buffer, size_t(Got));
  return true;
}

std::string CommandClient::readOnce(int TimeoutMs) {
  Pending.clear();
  fill(TimeoutMs);
  return std::exchange(Pending, std::string());
}

std::optional<std::string> CommandClient::readLine(int TimeoutMs) {
  auto End = Clock::now() + std::chrono::milliseconds(TimeoutMs);
  for (;;) {
    size_t Feed = Pending.find('\n');
    // Looked for before the socket is touched, so lines already received are still returned after
    // the server has closed. With "a\r\nb" pending, "a" is returned and "b" waits for its line
    // feed.
    if (Feed != std::string::npos) {
      std::string Line = Pending.substr(0, Feed);
      Pending.erase(0, Feed + 1);
      if (!Line.empty() && Line.back() == '\r')
        Line.pop_back();
      return Line;
    }
    // A failed fill with time left and no end is tried again.
    if (!fill(msLeft(End)) && (Ended || msLeft(End) == 0))
      return std::nullopt;
  }
}

std::string CommandClient::readBytes(size_t Count, int TimeoutMs) {
  auto End = Clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (Pending.size() < Count) {
    if (!fill(msLeft(End)) && (Ended || msLeft(End) == 0))
      break;
  }
  // Shorter than Count when the time ran out or the stream ended first.
  std::string Out = Pending.substr(0, Count);
  Pending.erase(0, Out.size());
  return Out;
}

std::optional<std::vector<std::string>> CommandClient::readReply(int TimeoutMs) {
  auto End = Clock::now() + std::chrono::milliseconds(TimeoutMs);
  std::vector<std::string> Lines;
  for (;;) {
    // All lines share one deadline, so a slow reply cannot stretch the wait line by line.
    std::optional<std::string> Line = readLine(msLeft(End));
    if (!Line)
      return std::nullopt;
    if (*Line == ".")
      return Lines;
    Lines.push_back(std::move(*Line));
  }
}

std::optional<std::vector<std::string>> CommandClient::request(std::string_view Line,
                                                               int TimeoutMs) {
  if (!sendLine(Line))
    return std::nullopt;
  return readReply(TimeoutMs);
}

bool CommandClient::silentFor(int TimeoutMs) {
  // Bytes left over from an earlier read count as noise too.
  if (!Pending.empty())
    return false;
  return !fill(TimeoutMs) && !Ended;
}

bool CommandClient::closedByServer(int TimeoutMs) {
  auto End = Clock::now() + std::chrono::milliseconds(TimeoutMs);
  // Replies still on their way are read into Pending, since the end shows only after the data
  // before it.
  while (!Ended && msLeft(End) > 0)
    fill(msLeft(End));
  return Ended;
}

bool CommandClient::login(const std::string &ServerKey) {
  // The token is bound to this connection's local address, so connect has to come first.
  std::string Token = tavisk::computeLoginToken(ServerKey, localAddress());
  std::optional<std::vector<std::string>> Reply = request("Initialize P=" + Token);
  return Reply && Reply->size() == 1 && Reply->front() == "Initialize OK";
}

} // namespace tvserver::test
