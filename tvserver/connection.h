// What a verb handler sees of the command connection that received its line.
//
// The connection itself (its socket, window, line assembly, login and
// dispatch) lives in protocol/; the verbs of transfer/ and catalogue/ see it
// only through this interface, so each can be driven by a scripted stand-in
// in the tests.
#pragma once

#include "platform/user/user.h"

#include <cstdint>
#include <string_view>

namespace tvserver {

class TransferState;  // transfer/transfer_state.h: open-handle ports, palette
class CatalogueState; // catalogue/catalogue_state.h: cursors, reservation map, tape-list cache
class InstallerState; // catalogue/installer_sender.h: the installer data port

enum class ArgumentError {
  Parameter = 0,        // "parameter error"
  InvalidHandle = 1,    // "Invalid handle value"
  PortNotConnected = 2, // "data port not connected"
};

class Connection {
public:
  virtual ~Connection() = default;

  // One reply line: written to the connection log at message level 5, then
  // sent with CR LF, the whole buffer, on the command connection.
  virtual void sendLine(std::string_view Text) = 0;
  // The shared failure replies; each is also appended to the connection log.
  virtual void argumentError(ArgumentError Kind) = 0;
  // Resource text 122 for 1004, 121 for 4013 to 4015, else "Error (%d)".
  virtual void databaseError(uint32_t Code) = 0;
  // "Write Error (%d)", sent outside any reply while an upload runs.
  virtual void writeError(uint32_t Code) = 0;
  // A line for the connection log, whatever the message level.
  virtual void log(std::string_view Text) = 0;

  // The per-client window: the connection's identity in every database call.
  virtual HWND databaseClient() const = 0;
  // The peer's IPv4 address, first dotted number in the top byte.
  virtual uint32_t peerAddress() const = 0;
  // True once the login succeeded (a peer on this computer logs in without
  // a token, but it logs in too).
  virtual bool loggedIn() const = 0;
  // Whether a data connection (a data port, the installer port) that came
  // in from Address belongs to this connection: only its own peer, and only
  // while it is logged in. Anyone else could otherwise take a stream or
  // inject upload data by connecting to the port first.
  bool ownsDataPeer(uint32_t Address) const {
    return loggedIn() && Address != 0 && Address == peerAddress();
  }

  // Per-connection state of the verb areas; each lives exactly as long as
  // the connection.
  virtual TransferState &transfer() = 0;
  virtual CatalogueState &catalogue() = 0;
  virtual InstallerState &installer() = 0;
};

} // namespace tvserver
