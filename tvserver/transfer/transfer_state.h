// Per-connection state of the tape data transfer and the index service:
// the connection's data ports by open handle and its thumbnail palette.
// (Stand-in until the transfer verbs are built.)
#pragma once

namespace tvserver {

class Connection;

class TransferState {
public:
  // The connection's end: closes the tapes of its read ports (with notice),
  // discards its unfinished uploads and destroys every port, releasing their
  // open handles. Called on the connection's thread before destruction.
  void endConnection(Connection &C) {}
};

} // namespace tvserver
