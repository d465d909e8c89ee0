// The open-handle table: the server-wide numbering of the tapes opened
// through the protocol. A handle belongs to the connection that opened it;
// the tape and the data ports behind it live in that connection's
// TransferState, so no other connection can reach them.
//
// The lock guards the numbers only and is held for a lookup or a change,
// never across a database call or a wait, and no other lock of the server
// is taken while it is held.
#pragma once

#include <mutex>
#include <set>

namespace tvserver {

class OpenHandleTable {
public:
  static OpenHandleTable &instance();

  // The smallest integer from 1 that is not in use, now taken.
  int allocate();
  // Gives a handle back for reuse.
  void release(int Handle);
  bool inUse(int Handle) const;

private:
  mutable std::mutex Lock;
  std::set<int> Used;
};

} // namespace tvserver
