// The connection's installer data port ("GetNimbelInstaller"): a listener
// on a port the system picks that sends the network player's installer
// file once to the first client that connects, then keeps that data
// connection open until the connection ends.
#pragma once

#include <memory>
#include <string>

namespace tvserver {

class Connection;
class CSrvFileSendSocket;

class InstallerState {
public:
  InstallerState();
  ~InstallerState(); // closes the listener, the data socket and the file
  InstallerState(const InstallerState &) = delete;
  InstallerState &operator=(const InstallerState &) = delete;

  // Opens FilePath (suite path) and a listener for it, replacing any
  // earlier sender of this connection. False when the file cannot be
  // opened or the listener cannot be set up. On success *Port is the
  // listening port. Only C's own peer, while C is logged in, may take the
  // file; others are turned away and logged on C.
  bool offer(Connection &C, const std::string &FilePath, unsigned *Port);

private:
  std::unique_ptr<CSrvFileSendSocket> Sender;
};

} // namespace tvserver
