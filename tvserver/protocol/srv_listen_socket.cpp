#include "tvserver/protocol/srv_listen_socket.h"

#include "tvserver/app/server_app.h"
#include "tvserver/protocol/protocol_text.h"
#include "tvserver/protocol/server_connections.h"
#include "tvserver/protocol/srv_thread.h"

#include <string>

namespace tvserver {

void CSrvListenSocket::OnAccept(int) {
  CAsyncSocket Accepted; // closes a refused connection when it goes
  if (!Accept(Accepted)) {
    appendLog(socketErrorText(GetLastError()));
    return;
  }
  std::string Peer;
  UINT PeerPort = 0;
  Accepted.GetPeerName(Peer, PeerPort);
  if (!addressAdmitted(Peer))
    return;

  CSrvThread *Thread = AfxBeginThread<CSrvThread>(THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  if (!Thread)
    return;
  // The program waits for the thread before it ends: a handle of its own,
  // as the thread's object closes the one it holds when it ends.
  HANDLE Own = nullptr;
  if (DuplicateHandle(GetCurrentProcess(), Thread->m_hThread, GetCurrentProcess(), &Own, 0, FALSE,
                      DUPLICATE_SAME_ACCESS))
    noteConnectionThread(Own);
  Thread->m_hSocket = Accepted.Detach();
  Thread->ResumeThread();
}

} // namespace tvserver
