// What the remote tape operations share: the server's command session held
// for the length of one operation, and the check that the server still
// knows a tape before a command changes it.
#pragma once

#include "vaultdb/network/net_session.h"
#include "vaultdb/network/session_pool.h"

#include "platform/kernel/types.h"

namespace vaultdb::net {

// The server's shared command session for the life of the object.
class ServerSession {
public:
  explicit ServerSession(DWORD ServerID) : m_ServerID(ServerID) {
    m_Result = AcquireServerSession(ServerID, &m_pSession);
  }
  ~ServerSession() {
    if (m_Result == 0)
      ReleaseServerSession(m_ServerID, FALSE);
  }
  ServerSession(const ServerSession &) = delete;
  ServerSession &operator=(const ServerSession &) = delete;
  DWORD result() const { return m_Result; }
  CNetSession *get() const { return m_pSession; }

private:
  DWORD m_ServerID;
  CNetSession *m_pSession = nullptr;
  DWORD m_Result;
};

// Asks the server about the tape (TapeID with its server number); a tape it
// no longer knows is marked removed in the cache and the failure returned.
DWORD checkRemoteTape(DWORD ServerID, DWORD TapeID, CNetSession *Session);

} // namespace vaultdb::net
