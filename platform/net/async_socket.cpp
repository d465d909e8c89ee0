#include "platform/net/async_socket.h"

#include "platform/net/internal/socket_window.h"

#include <cstring>
#include <mutex>

using namespace tavisk::net;

// Starts Winsock once per process and implements a socket object around one handle, m_hSocket,
// which is INVALID_SOCKET while the object is empty. The first AfxSocketInit call runs WSAStartup,
// and later calls reuse its result, even a failed one. Socket, Attach and Accept store a handle
// and register the object with attachObject for FromHandle to look up; Close and Detach undo both.
// AsyncSelect ties the handle to the thread's window, which also makes it non-blocking. Connect,
// ReceiveFrom and SendTo go through virtual helpers, so a derived class can change how they wait
// without repeating the address handling.
BOOL AfxSocketInit(WSADATA *lpwsaData) {
  static int Result = [] {
    WSADATA Data;
    return WSAStartup(MAKEWORD(2, 2), &Data);
  }();
  if (lpwsaData && Result == 0) {
    std::memset(lpwsaData, 0, sizeof(*lpwsaData));
    lpwsaData->wVersion = MAKEWORD(2, 2);
    lpwsaData->wHighVersion = MAKEWORD(2, 2);
  }
  return Result == 0;
}

// Builds an IPv4 address from a dotted text or host name; null means Default.
static bool makeAddress(LPCSTR Host, UINT Port, ULONG Default, sockaddr_in &Out) {
  std::memset(&Out, 0, sizeof(Out));
  Out.sin_family = AF_INET;
  // The port goes into the structure in network byte order: 8080 (0x1F90) is stored as the bytes
  // 1F 90.
  Out.sin_port = htons(static_cast<USHORT>(Port));
  if (!Host) {
    // Default is in host order, unlike the results of inet_addr and gethostbyname, which are in
    // network order already and are stored without conversion.
    Out.sin_addr.s_addr = htonl(Default);
    return true;
  }
  ULONG Address = inet_addr(Host);
  // INADDR_NONE means the text is not a dotted address, so it is looked up as a host name. That
  // lookup is synchronous and holds up the calling thread until it ends.
  if (Address == INADDR_NONE) {
    hostent *Entry = gethostbyname(Host);
    if (!Entry || !Entry->h_addr_list[0]) {
      WSASetLastError(WSAEINVAL);
      return false;
    }
    std::memcpy(&Address, Entry->h_addr_list[0], sizeof(Address));
  }
  Out.sin_addr.s_addr = Address;
  return true;
}

CAsyncSocket::CAsyncSocket() : m_hSocket(INVALID_SOCKET) {}

CAsyncSocket::~CAsyncSocket() {
  // The call is qualified because overrides of a derived class are out of reach once its own
  // destructor has run. A derived destructor that closed the socket leaves INVALID_SOCKET here, so
  // nothing is closed twice.
  if (m_hSocket != INVALID_SOCKET)
    CAsyncSocket::Close();
}

BOOL CAsyncSocket::Create(UINT nSocketPort, int nSocketType, long lEvent,
                          LPCSTR lpszSocketAddress) {
  if (!Socket(nSocketType, lEvent))
    return FALSE;
  if (Bind(nSocketPort, lpszSocketAddress))
    return TRUE;
  // Close makes socket calls of its own that can replace the last error, so the reason for the
  // failed bind is saved first and put back afterwards.
  int Error = GetLastError();
  Close();
  WSASetLastError(Error);
  return FALSE;
}

BOOL CAsyncSocket::Socket(int nSocketType, long lEvent, int nProtocolType, int nAddressFormat) {
  // An object owns one handle at a time; overwriting it here would leave the old socket open with
  // no owner.
  if (m_hSocket != INVALID_SOCKET) {
    WSASetLastError(WSAEINVAL);
    return FALSE;
  }
  SOCKET Handle = socket(nAddressFormat, nSocketType, nProtocolType);
  if (Handle == INVALID_SOCKET)
    return FALSE;
  // The handle must be stored before AsyncSelect, which works on m_hSocket.
  m_hSocket = Handle;
  attachObject(Handle, this);
  return AsyncSelect(lEvent);
}

BOOL CAsyncSocket::Attach(SOCKET hSocket, long lEvent) {
  if (hSocket == INVALID_SOCKET || m_hSocket != INVALID_SOCKET) {
    WSASetLastError(WSAEINVAL);
    return FALSE;
  }
  m_hSocket = hSocket;
  attachObject(hSocket, this);
  return AsyncSelect(lEvent);
}

SOCKET CAsyncSocket::Detach() {
  SOCKET Handle = m_hSocket;
  // Notifications are cancelled while the object still holds the handle. If that fails, the object
  // stays attached and keeps ownership.
  if (Handle == INVALID_SOCKET || !AsyncSelect(0))
    return INVALID_SOCKET;
  detachObject(Handle);
  m_hSocket = INVALID_SOCKET;
  return Handle;
}

CAsyncSocket *CAsyncSocket::FromHandle(SOCKET hSocket) { return objectOf(hSocket); }

int CAsyncSocket::GetLastError() { return WSAGetLastError(); }

// Takes dotted text only: unlike Connect and SendTo, it looks up no host names, and other text
// fails with WSAEINVAL. Null binds to every local address.
BOOL CAsyncSocket::Bind(UINT nSocketPort, LPCSTR lpszSocketAddress) {
  sockaddr_in A;
  std::memset(&A, 0, sizeof(A));
  A.sin_family = AF_INET;
  A.sin_port = htons(static_cast<USHORT>(nSocketPort));
  A.sin_addr.s_addr = htonl(INADDR_ANY);
  if (lpszSocketAddress) {
    ULONG Address = inet_addr(lpszSocketAddress);
    if (Address == INADDR_NONE) {
      WSASetLastError(WSAEINVAL);
      return FALSE;
    }
    A.sin_addr.s_addr = Address;
  }
  return Bind(reinterpret_cast<const SOCKADDR *>(&A), sizeof(A));
}

BOOL CAsyncSocket::Bind(const SOCKADDR *lpSockAddr, int nSockAddrLen) {
  return bind(m_hSocket, lpSockAddr, nSockAddrLen) != SOCKET_ERROR;
}

BOOL CAsyncSocket::Listen(int nConnectionBacklog) {
  return listen(m_hSocket, nConnectionBacklog) != SOCKET_ERROR;
}

BOOL CAsyncSocket::Accept(CAsyncSocket &rConnectedSocket, SOCKADDR *lpSockAddr,
                          int *lpSockAddrLen) {
  // Checked before accept, so that an unusable target does not take a connection off the
  // listener's queue.
  if (rConnectedSocket.m_hSocket != INVALID_SOCKET) {
    WSASetLastError(WSAEINVAL);
    return FALSE;
  }
  SOCKET Handle = accept(m_hSocket, lpSockAddr, lpSockAddrLen);
  if (Handle == INVALID_SOCKET)
    return FALSE;
  // No AsyncSelect is needed here, since Winsock gives an accepted socket the event selection of
  // its listener.
  rConnectedSocket.m_hSocket = Handle;
  attachObject(Handle, &rConnectedSocket);
  return TRUE;
}

BOOL CAsyncSocket::Connect(LPCSTR lpszHostAddress, UINT nHostPort) {
  if (!lpszHostAddress) {
    WSASetLastError(WSAEINVAL);
    return FALSE;
  }
  sockaddr_in A;
  // A null host was refused above, so the INADDR_ANY default is not used on this path.
  if (!makeAddress(lpszHostAddress, nHostPort, INADDR_ANY, A))
    return FALSE;
  return ConnectHelper(reinterpret_cast<const SOCKADDR *>(&A), sizeof(A));
}

BOOL CAsyncSocket::Connect(const SOCKADDR *lpSockAddr, int nSockAddrLen) {
  return ConnectHelper(lpSockAddr, nSockAddrLen);
}

// On a socket with notifications selected, this normally returns FALSE with WSAEWOULDBLOCK while
// the connection is still being made; the outcome then arrives in OnConnect.
BOOL CAsyncSocket::ConnectHelper(const SOCKADDR *lpSockAddr, int nSockAddrLen) {
  return connect(m_hSocket, lpSockAddr, nSockAddrLen) != SOCKET_ERROR;
}

void CAsyncSocket::Close() {
  if (m_hSocket == INVALID_SOCKET)
    return;
  // The object is unregistered while the handle is still valid, because a closed handle's value
  // may be given to a new socket. A second Close finds INVALID_SOCKET and does nothing.
  detachObject(m_hSocket);
  closesocket(m_hSocket);
  m_hSocket = INVALID_SOCKET;
}

BOOL CAsyncSocket::ShutDown(int nHow) { return shutdown(m_hSocket, nHow) != SOCKET_ERROR; }

int CAsyncSocket::Receive(void *lpBuf, int nBufLen, int nFlags) {
  return recv(m_hSocket, static_cast<char *>(lpBuf), nBufLen, nFlags);
}

// May take fewer than nBufLen bytes; the caller has to send the rest, starting at the returned
// count.
int CAsyncSocket::Send(const void *lpBuf, int nBufLen, int nFlags) {
  return send(m_hSocket, static_cast<const char *>(lpBuf), nBufLen, nFlags);
}

int CAsyncSocket::ReceiveFrom(void *lpBuf, int nBufLen, SOCKADDR *lpSockAddr,
                              int *lpSockAddrLen, int nFlags) {
  return ReceiveFromHelper(lpBuf, nBufLen, lpSockAddr, lpSockAddrLen, nFlags);
}

int CAsyncSocket::ReceiveFromHelper(void *lpBuf, int nBufLen, SOCKADDR *lpSockAddr,
                                    int *lpSockAddrLen, int nFlags) {
  return recvfrom(m_hSocket, static_cast<char *>(lpBuf), nBufLen, nFlags, lpSockAddr,
                  lpSockAddrLen);
}

int CAsyncSocket::SendTo(const void *lpBuf, int nBufLen, UINT nHostPort, LPCSTR lpszHostAddress,
                         int nFlags) {
  sockaddr_in A;
  // A null host becomes 255.255.255.255. Winsock refuses that destination until SO_BROADCAST is
  // set on the socket with SetSockOpt.
  if (!makeAddress(lpszHostAddress, nHostPort, INADDR_BROADCAST, A))
    return SOCKET_ERROR;
  return SendToHelper(lpBuf, nBufLen, reinterpret_cast<const SOCKADDR *>(&A), sizeof(A), nFlags);
}

int CAsyncSocket::SendTo(const void *lpBuf, int nBufLen, const SOCKADDR *lpSockAddr,
                         int nSockAddrLen, int nFlags) {
  return SendToHelper(lpBuf, nBufLen, lpSockAddr, nSockAddrLen, nFlags);
}

int CAsyncSocket::SendToHelper(const void *lpBuf, int nBufLen, const SOCKADDR *lpSockAddr,
                               int nSockAddrLen, int nFlags) {
  return sendto(m_hSocket, static_cast<const char *>(lpBuf), nBufLen, nFlags, lpSockAddr,
                nSockAddrLen);
}

BOOL CAsyncSocket::GetPeerName(SOCKADDR *lpSockAddr, int *lpSockAddrLen) {
  return getpeername(m_hSocket, lpSockAddr, lpSockAddrLen) != SOCKET_ERROR;
}

BOOL CAsyncSocket::GetSockName(SOCKADDR *lpSockAddr, int *lpSockAddrLen) {
  return getsockname(m_hSocket, lpSockAddr, lpSockAddrLen) != SOCKET_ERROR;
}

BOOL CAsyncSocket::SetSockOpt(int nOptionName, const void *lpOptionValue, int nOptionLen,
                              int nLevel) {
  return setsockopt(m_hSocket, nLevel, nOptionName, static_cast<const char *>(lpOptionValue),
                    nOptionLen) != SOCKET_ERROR;
}

BOOL CAsyncSocket::GetSockOpt(int nOptionName, void *lpOptionValue, int *lpOptionLen,
                              int nLevel) {
  return getsockopt(m_hSocket, nLevel, nOptionName, static_cast<char *>(lpOptionValue),
                    lpOptionLen) != SOCKET_ERROR;
}

BOOL CAsyncSocket::AsyncSelect(long lEvent) {
  // Cancelling with lEvent 0 needs no window, so Detach does not create one just to stop the
  // notifications.
  HWND Window = lEvent ? socketWindow() : nullptr;
  if (lEvent && !Window) {
    WSASetLastError(WSAENOBUFS);
    return FALSE;
  }
  // Notifications reach the object on the thread that selected them last.
  if (lEvent)
    attachObject(m_hSocket, this);
  return WSAAsyncSelect(m_hSocket, Window, WM_SOCKET_NOTIFY, static_cast<LONG>(lEvent)) !=
         SOCKET_ERROR;
}

BOOL CAsyncSocket::IOCtl(long lCommand, DWORD *lpArgument) {
  if (!lpArgument) {
    WSASetLastError(WSAEFAULT);
    return FALSE;
  }
  // The value passes through a u_long of its own because ioctlsocket expects that type, whatever
  // the width of DWORD. The caller's variable changes only on success.
  u_long Value = *lpArgument;
  if (ioctlsocket(m_hSocket, static_cast<LONG>(lCommand), &Value) == SOCKET_ERROR)
    return FALSE;
  *lpArgument = static_cast<DWORD>(Value);
  return TRUE;
}

// The default handlers ignore their events, so a derived class overrides just those it needs.
void CAsyncSocket::OnReceive(int) {}
void CAsyncSocket::OnSend(int) {}
void CAsyncSocket::OnOutOfBandData(int) {}
void CAsyncSocket::OnAccept(int) {}
void CAsyncSocket::OnConnect(int) {}
void CAsyncSocket::OnClose(int) {}
