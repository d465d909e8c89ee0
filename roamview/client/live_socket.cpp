/*
 * Keeps a socket of its own open to the server and joins it to the line protocol of CLiveSession.
 * Start connects and logs in, and OnReceive hands the raw bytes to takeBytes. The session calls
 * back into sendLine, the two post methods and closeConnection. Shut and OnClose end the
 * connection, and results leave as window messages.
 */
#include "roamview/client/live_socket.h"

#include "common/secret_digest.h"
#include "roamview/app/player_messages.h"

namespace roamview {

CLiveSocket::~CLiveSocket() {
  m_LiveOwner = m_RequestOwner = nullptr;
}

BOOL CLiveSocket::Start(HWND RequestOwner, int Quality, const std::string &Host, const std::string &Password,
                        UINT Port) {
  m_RequestOwner = RequestOwner;
  if (state() != LiveState::Closed && Host == m_Host)
    return TRUE;
  if (state() != LiveState::Closed)
    Shut();
  m_Host = Host;
  if (!Create() || !Connect(Host.c_str(), Port)) {
    m_nLastError = CAsyncSocket::GetLastError();
    Shut();
    return FALSE;
  }
  setState(LiveState::Idle);
  // The login token is computed from the address of this end of the connection, in host byte
  // order, so the socket must be connected first. If GetSockName fails, the address stays 0.
  sockaddr_in Own{};
  int Length = sizeof(Own);
  uint32_t Address = 0;
  if (GetSockName(reinterpret_cast<SOCKADDR *>(&Own), &Length))
    Address = ntohl(Own.sin_addr.s_addr);
  if (!sendLogin(tavisk::computeLoginToken(tavisk::deriveServerKey(Password), Address), Quality)) {
    Shut();
    return FALSE;
  }
  return TRUE;
}

void CLiveSocket::Shut() {
  // The live owner is forgotten first, so a notice raised while stopping is freed in postTo and
  // not delivered.
  m_LiveOwner = nullptr;
  if (state() != LiveState::Closed && mode() != LiveMode::Stopped && m_hSocket != INVALID_SOCKET)
    stopLive(); // fails harmlessly on a connection the server closed
  resetSession();
  if (m_hSocket != INVALID_SOCKET)
    Close();
  m_Host.clear();
}

void CLiveSocket::closeConnection() {
  if (m_hSocket != INVALID_SOCKET)
    Close();
  m_Host.clear();
}

bool CLiveSocket::sendLine(const std::string &Line) {
  if (m_hSocket == INVALID_SOCKET)
    return false;
  const bool Ok = Send(Line.data(), int(Line.size())) == int(Line.size());
  m_nLastError = Ok ? 0 : CAsyncSocket::GetLastError();
  return Ok;
}

void CLiveSocket::postTo(HWND Window, int Code, intptr_t Value) {
  // An owned copy that reaches nobody is freed here.
  if (!Window || !PostMessage(Window, PlayerMessageId(MsgSequenceStateChange), WPARAM(Code), LPARAM(Value)))
    ReleaseLiveValue(Code, Value);
}

void CLiveSocket::postToLiveOwner(int Code, intptr_t Value) { postTo(m_LiveOwner, Code, Value); }

void CLiveSocket::postToRequestOwner(int Code, intptr_t Value) {
  postTo(m_RequestOwner, Code, Value);
  m_RequestOwner = nullptr;
}

void CLiveSocket::OnReceive(int) {
  char Bytes[255];
  const int R = CAsyncSocket::Receive(Bytes, sizeof(Bytes));
  if (R > 0)
    takeBytes(Bytes, size_t(R));
}

void CLiveSocket::OnClose(int) {
  char Bytes[255];
  int R;
  // Reads what arrived before the close. A handled line may close the socket, so the handle is
  // tested before each read.
  while (m_hSocket != INVALID_SOCKET && (R = CAsyncSocket::Receive(Bytes, sizeof(Bytes))) > 0)
    takeBytes(Bytes, size_t(R));
  Shut();
}

} // namespace roamview
