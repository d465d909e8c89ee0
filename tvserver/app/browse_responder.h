// The browse responder: clients find servers by broadcasting a question to
// the browse port (UDP, the server port) and collecting the answers, which
// name this computer. Only a server with a password answers; the later
// forms of the question also need the platform security check.
#pragma once

#include "platform/net/net.h"

#include <optional>
#include <string>
#include <string_view>

namespace tvserver {

// Window message of the socket's read notification.
inline constexpr UINT BrowseSocketMessage = 2025;

// The answer to a question datagram, or nothing (not a question, no
// password, or the sender not approved). *IsQuestion tells whether the
// datagram was one of the questions, which the connection log records.
struct BrowseFacts {
  bool PasswordSet = false;
  std::string ComputerName;
};
std::optional<std::string> browseAnswer(std::string_view Datagram, const BrowseFacts &Facts,
                                        const std::string &DottedSender, bool *IsQuestion);

class BrowseResponder {
public:
  BrowseResponder() = default;
  ~BrowseResponder() { stop(); }
  BrowseResponder(const BrowseResponder &) = delete;
  BrowseResponder &operator=(const BrowseResponder &) = delete;

  // Binds the browse port on every local address, read notifications going
  // to Window; failures are shown in a message box and leave no responder.
  void start(HWND Window);
  void stop();
  bool running() const { return Socket != INVALID_SOCKET; }

  // One datagram has arrived (the notification message).
  void onDatagram();

private:
  SOCKET Socket = INVALID_SOCKET;
  HWND Owner = nullptr;
  std::string ComputerName;
};

} // namespace tvserver
