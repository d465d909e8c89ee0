/*
 * Wraps one blocking Winsock socket and bounds each send and receive with a socket time-out.
 * Create() must come before Connect(), Send() or Receive(), and Close() before a second Create().
 * Send() and Receive() record a broken connection in m_bClosed, which stays set until the next
 * Create().
 */
#include "netsrcfilt/socket_helper.h"

#include "platform/kernel/kernel.h"

#include <cstring>

namespace netsrc {

bool CSocketHelper::Create(int Type) {
  if (isOpen())
    return false;
  // The flag outlives a failed socket() call, so a retry does not start Winsock twice and Close()
  // still balances the one start.
  if (!m_bStarted) {
    WSADATA Data;
    if (WSAStartup(MAKEWORD(1, 1), &Data) != 0)
      return false;
    m_bStarted = true;
  }
  const SOCKET S = socket(AF_INET, Type, 0);
  if (S == INVALID_SOCKET)
    return false;
  m_Socket = S;
  m_bClosed = false;
  // A new socket has no time-outs. Values left from the last one would make setTimeout() skip the
  // call that sets them.
  m_ReceiveMs = m_SendMs = 0;
  return true;
}

bool CSocketHelper::Close() {
  const SOCKET S = m_Socket.load();
  if (S != INVALID_SOCKET) {
    if (closesocket(S) != 0)
      return false;
    m_Socket = INVALID_SOCKET;
  }
  if (m_bStarted) {
    WSACleanup();
    m_bStarted = false;
  }
  return true;
}

bool CSocketHelper::Connect(const sockaddr_in &Address) {
  const SOCKET S = m_Socket.load();
  if (S == INVALID_SOCKET)
    return false;
  return connect(S, reinterpret_cast<const sockaddr *>(&Address), sizeof(Address)) == 0;
}

// A time-out of 0 means "for ever" to the socket: the shortest wait is 1 ms.
bool CSocketHelper::setTimeout(int Option, DWORD Milliseconds, DWORD &Current) {
  if (Milliseconds == 0)
    Milliseconds = 1;
  if (Milliseconds == Current)
    return true;
  if (setsockopt(m_Socket.load(), SOL_SOCKET, Option, reinterpret_cast<const char *>(&Milliseconds),
                 sizeof(Milliseconds)) != 0)
    return false;
  Current = Milliseconds;
  return true;
}

int CSocketHelper::Send(const void *Bytes, int Length, DWORD Milliseconds) {
  const SOCKET S = m_Socket.load();
  if (S == INVALID_SOCKET || Length <= 0 || !setTimeout(SO_SNDTIMEO, Milliseconds, m_SendMs))
    return 0;
  const int Sent = send(S, static_cast<const char *>(Bytes), Length, 0);
  if (Sent == SOCKET_ERROR) {
    // A time-out leaves the connection usable; another error marks it closed.
    if (WSAGetLastError() != WSAETIMEDOUT)
      m_bClosed = true;
    return 0;
  }
  return Sent;
}

int CSocketHelper::Receive(void *Buffer, int Size, DWORD Milliseconds) {
  const SOCKET S = m_Socket.load();
  if (S == INVALID_SOCKET || Size <= 0 || m_bClosed || !setTimeout(SO_RCVTIMEO, Milliseconds, m_ReceiveMs))
    return 0;
  const int Got = recv(S, static_cast<char *>(Buffer), Size, 0);
  if (Got > 0)
    return Got;
  // recv() gives 0 when the peer closed in order, which is as final as an error other than a
  // time-out.
  if (Got == 0 || WSAGetLastError() != WSAETIMEDOUT)
    m_bClosed = true;
  return 0;
}

size_t CSocketHelper::Pending() const {
  const SOCKET S = m_Socket.load();
  u_long Waiting = 0;
  if (S == INVALID_SOCKET || ioctlsocket(S, FIONREAD, &Waiting) != 0)
    return 0;
  return size_t(Waiting);
}

bool CSocketHelper::Drain(DWORD SilenceMs, DWORD LimitMs) {
  if (!isOpen())
    return false;
  static thread_local char Scratch[65536];
  const DWORD Start = GetTickCount();
  while (Receive(Scratch, sizeof(Scratch), SilenceMs) > 0) {
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms. The limit is checked only after bytes came, so a last silent wait can run past it.
    if (GetTickCount() - Start >= LimitMs)
      return false;
  }
  return true;
}

bool CSocketHelper::MakeAddress(const char *Host, unsigned Port, sockaddr_in *Address) {
  std::memset(Address, 0, sizeof(*Address));
  if (!Host || Port == 0 || Port > 65535)
    return false;
  WSADATA Data;
  if (WSAStartup(MAKEWORD(1, 1), &Data) != 0)
    return false;
  const hostent *Entry = gethostbyname(Host);
  bool Found = Entry && Entry->h_addrtype == AF_INET && Entry->h_length == 4 && Entry->h_addr_list &&
               Entry->h_addr_list[0];
  if (Found) {
    Address->sin_family = AF_INET;
    Address->sin_port = htons(USHORT(Port));
    std::memcpy(&Address->sin_addr, Entry->h_addr_list[0], 4);
  }
  // Entry points into Winsock's own storage, so the address is copied out before this cleanup.
  WSACleanup();
  return Found;
}

} // namespace netsrc
