// A blocking client of the server's command connection for tests: connects
// over TCP (optionally from a chosen local address, such as 127.0.0.2, so
// that the server sees a peer that is not itself), sends lines and reads
// reply lines, every wait bounded by a time-out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvserver::test {

class CommandClient {
public:
  CommandClient() = default;
  ~CommandClient();
  CommandClient(const CommandClient &) = delete;
  CommandClient &operator=(const CommandClient &) = delete;

  // Connects to ServerAddress:Port, from SourceAddress when given.
  bool connect(uint16_t Port, const std::string &SourceAddress = {},
               const std::string &ServerAddress = "127.0.0.1", int TimeoutMs = 10000);
  void close();
  bool connected() const { return Fd >= 0; }
  // The address the server sees for this client, as a u32 (first number in
  // the top byte), from the socket's own end.
  uint32_t localAddress() const;

  // Set before connect: the socket's receive buffer (0: the system's), so
  // that few unread replies fit in it.
  int ReceiveBufferBytes = 0;

  bool sendRaw(std::string_view Bytes);
  // Sends Text followed by CR LF.
  bool sendLine(std::string_view Text);

  // One reply line without its CR LF; nothing when none came in time or the
  // connection ended.
  std::optional<std::string> readLine(int TimeoutMs = 10000);
  // Up to Count raw bytes, whatever arrives within the time-out.
  std::string readBytes(size_t Count, int TimeoutMs = 10000);
  // The lines of one reply, up to and without the closing "."; nothing when
  // the "." did not come in time.
  std::optional<std::vector<std::string>> readReply(int TimeoutMs = 10000);
  // Sends Line and reads its reply.
  std::optional<std::vector<std::string>> request(std::string_view Line, int TimeoutMs = 10000);
  // What one read of the socket brings once something arrived (at most
  // TimeoutMs), with nothing kept from earlier reads: how the server's
  // writes reach the peer.
  std::string readOnce(int TimeoutMs = 10000);
  // True when nothing at all arrives within TimeoutMs (the connection stays).
  bool silentFor(int TimeoutMs);
  // True when the server closes the connection within TimeoutMs.
  bool closedByServer(int TimeoutMs);

  // "Initialize P=<token>" with the token for this connection's address and
  // the server key (common/secret_digest.h); true on "Initialize OK".
  bool login(const std::string &ServerKey);

private:
  bool fill(int TimeoutMs); // reads more into Pending; false on time-out or end
  int Fd = -1;
  std::string Pending;
  bool Ended = false;
};

} // namespace tvserver::test
