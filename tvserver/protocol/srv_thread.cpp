#include "tvserver/protocol/srv_thread.h"

#include "tvserver/protocol/client_window.h"
#include "tvserver/protocol/server_connections.h"

namespace tvserver {

BOOL CSrvThread::InitInstance() {
  SetThreadPriority(THREAD_PRIORITY_ABOVE_NORMAL);

  auto *Window = new CSrvClientWnd;
  if (!Window->create()) {
    delete Window;
    if (m_hSocket != INVALID_SOCKET)
      closesocket(m_hSocket);
    return FALSE;
  }
  m_pMainWnd = Window;
  if (m_hSocket == INVALID_SOCKET)
    return TRUE; // a window without a connection: it only runs until closed

  addClientWindow(Window->m_hWnd);
  CSrvClientSocket &Connection = Window->connection();
  SOCKET Accepted = m_hSocket;
  m_hSocket = INVALID_SOCKET;
  if (!Connection.Attach(Accepted)) {
    closesocket(Accepted);
    Connection.closeConnection(); // the window ends, and the thread with it
    return TRUE;
  }
  std::string Peer;
  UINT PeerPort = 0;
  Connection.GetPeerName(Peer, PeerPort);
  // Each reply is written whole (client_socket.cpp): nothing is gained by
  // holding its last segment back for the peer's acknowledgement.
  BOOL NoDelay = TRUE;
  Connection.SetSockOpt(TCP_NODELAY, &NoDelay, sizeof NoDelay, IPPROTO_TCP);
  // A bounded send buffer: the replies a peer leaves unread pile up where
  // the connection sees them (and stops reading its requests) after a few
  // pages rather than after megabytes the system would take on its behalf.
  int SendBuffer = int(CSrvClientSocket::SendBufferBytes);
  Connection.SetSockOpt(SO_SNDBUF, &SendBuffer, sizeof SendBuffer);
  Connection.connectionStart(Peer);
  Connection.AsyncSelect(FD_READ | FD_WRITE | FD_CLOSE);
  return TRUE;
}

} // namespace tvserver
