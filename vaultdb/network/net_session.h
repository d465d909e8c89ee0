// One session with one server (or the browse session): its control thread,
// which owns the sockets and receives their notifications, its movie and
// index data threads, and the single path of every request.
#pragma once

#include "vaultdb/core/kavo_sync.h"
#include "vaultdb/network/net_connection.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The thread message that carries a request to a session's thread: wParam
// the request code (and the connection's request serial in its upper half),
// lParam the NetRequest, or for the data-thread steps the NetRemoteTape.
inline constexpr UINT WM_NET_REQUEST = 3110;

class CNetSession {
public:
  explicit CNetSession(bool BrowseOnly);
  // Stops the threads: each is told to quit and waited for up to 30 s.
  virtual ~CNetSession();
  CNetSession(const CNetSession &) = delete;
  CNetSession &operator=(const CNetSession &) = delete;

  // 0 when every thread started, else the failure.
  DWORD StartResult() const { return m_dwStart; }

  CNetCommandConnection *Command() const;
  CKavoCriticalSection &CommandLock();
  DWORD ControlThreadId() const;
  // The thread that runs the streaming steps of channel 2 (movie) or 3 (index).
  DWORD DataThreadId(DWORD Channel) const;

  struct Shared;

private:
  DWORD startThread(int Which, DWORD StartFailure, DWORD Silent, DWORD EndedQuietly);
  std::shared_ptr<Shared> m_pShared;
  DWORD m_dwStart = 0;
};

// The single path of every request: picks the channel's connection and lock,
// attaches the request, sends Text (or hands the request to the control
// thread), waits for its end with the code's silence limit and detaches it.
DWORD PostNetRequest(CNetSession *Session, DWORD Channel, DWORD Code, NetRequest *Request,
                     DWORD Timeout, std::string_view Text);

// Session functions: 0 or a code of net_codes.h.
DWORD NetOpenSession(LPCSTR Host, LPCSTR Password, CNetSession **Session);
DWORD NetCloseSession(CNetSession *Session);
DWORD NetCheckSession(CNetSession *Session);

// The browse session: started by the first user, stopped by the last.
DWORD NetStartBrowseEngine();
DWORD NetStopBrowseEngine();
CNetSession *netBrowseSession();
