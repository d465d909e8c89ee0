// CSocket: the blocking calls, built on the notifications of CAsyncSocket.
// A call tries the operation, and while it would block serves the thread's
// messages until the notification that makes a retry worthwhile.
#include "platform/net/async_socket.h"

#include "platform/net/internal/socket_window.h"

#include <cstdint>

using namespace tavisk::net;

// Turns the non-blocking operations of CAsyncSocket into calls that wait. Each one first asks
// beginBlocking whether the thread is free, then tries the base operation; on WSAEWOULDBLOCK it
// runs PumpMessages until the matching notification arrives, and all but connect then try again.
// PumpMessages sets the thread-wide threadBlocking flag and this object's m_bBlocking for the
// length of the wait. Handlers dispatched meanwhile can end it through CancelBlockingCall or
// Close, which set m_bCancel.
CSocket::CSocket() = default;

CSocket::~CSocket() {
  if (m_hSocket != INVALID_SOCKET)
    CSocket::Close();
}

BOOL CSocket::Create(UINT nSocketPort, int nSocketType, LPCSTR lpszSocketAddress) {
  return CAsyncSocket::Create(nSocketPort, nSocketType,
                              FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE,
                              lpszSocketAddress);
}

CSocket *CSocket::FromHandle(SOCKET hSocket) {
  // The cast gives null when the handle belongs to a plain CAsyncSocket.
  return dynamic_cast<CSocket *>(CAsyncSocket::FromHandle(hSocket));
}

// Only sets a flag, which PumpMessages tests between messages, so it works from a handler or
// OnMessagePending during the wait. PumpMessages clears it on entry, so a cancel made beforehand
// has no effect.
void CSocket::CancelBlockingCall() { m_bCancel = true; }

// One blocking call at a time per thread, as on the platform: a handler that
// runs during a blocking call cannot start another.
bool CSocket::beginBlocking() {
  // This only tests the flag. PumpMessages sets it, so an operation that completes at once never
  // marks the thread as blocking.
  if (threadBlocking()) {
    WSASetLastError(WSAEINPROGRESS);
    return false;
  }
  return true;
}

void CSocket::Close() {
  // When a handler closes the socket during a wait, this makes the interrupted call fail with
  // WSAEINTR instead of retrying on a closed handle.
  m_bCancel = m_bBlocking;
  CAsyncSocket::Close();
}

BOOL CSocket::OnMessagePending() { return FALSE; }

// The timer of the hidden window that paces OnMessagePending.
static const UINT_PTR PendingTimer = 1;

BOOL CSocket::PumpMessages(UINT StopEvent) {
  HWND Window = socketWindow();
  if (m_nTimeOut)
    SetTimer(Window, PendingTimer, m_nTimeOut, nullptr);
  m_bBlocking = true;
  m_bCancel = false;
  threadBlocking() = true;
  BOOL Result = FALSE;
  bool Quit = false;
  int QuitCode = 0;
  for (;;) {
    // Tested before each GetMessage, so a cancel or close made by the message just handled ends
    // the wait without needing another message.
    if (m_bCancel || m_hSocket == INVALID_SOCKET) {
      WSASetLastError(WSAEINTR);
      break;
    }
    MSG Message;
    if (!GetMessage(&Message, nullptr, 0, 0)) {
      Quit = true;
      QuitCode = static_cast<int>(Message.wParam);
      WSASetLastError(WSAEINTR);
      break;
    }
    // Only this socket's notifications can end the wait; those of the thread's other sockets fall
    // through to DispatchMessage.
    if (Message.hwnd == Window && Message.message == WM_SOCKET_NOTIFY &&
        static_cast<SOCKET>(Message.wParam) == m_hSocket) {
      UINT Event = WSAGETSELECTEVENT(Message.lParam);
      if (Event == StopEvent) {
        // A finished connect may still have failed; its error travels in the notification and is
        // kept for ConnectHelper.
        if (Event == FD_CONNECT)
          m_nConnectError = WSAGETSELECTERROR(Message.lParam);
        Result = TRUE;
        break;
      }
      if (Event == FD_CLOSE) {
        // The retry learns of the close (0 bytes, or an error); OnClose
        // still comes once the call is over.
        heldNotifications().push_back(Message);
        Result = TRUE;
        break;
      }
    }
    if (Message.hwnd == Window && Message.message == WM_TIMER &&
        Message.wParam == PendingTimer) {
      // The result is ignored: an override ends the wait by calling CancelBlockingCall, which the
      // next pass sees.
      OnMessagePending();
      continue;
    }
    TranslateMessage(&Message);
    DispatchMessage(&Message); // the socket window holds notifications meanwhile
  }
  if (m_nTimeOut)
    KillTimer(Window, PendingTimer);
  // Cleared before the held notifications are posted again, so that the window delivers them
  // instead of holding them once more.
  threadBlocking() = false;
  m_bBlocking = false;
  std::vector<MSG> Held;
  Held.swap(heldNotifications());
  for (const MSG &M : Held)
    PostMessage(M.hwnd, M.message, M.wParam, M.lParam);
  // GetMessage consumed the quit message, so it is posted again for the thread's outer message
  // loop.
  if (Quit)
    PostQuitMessage(QuitCode);
  return Result;
}

BOOL CSocket::ConnectHelper(const SOCKADDR *lpSockAddr, int nSockAddrLen) {
  if (!beginBlocking())
    return FALSE;
  m_nConnectError = 0;
  // The qualified call reaches the plain connect; an unqualified one would come back to this
  // override.
  if (CAsyncSocket::ConnectHelper(lpSockAddr, nSockAddrLen))
    return TRUE; // connected at once; the later OnConnect reports success
  if (GetLastError() != WSAEWOULDBLOCK)
    return FALSE;
  if (!PumpMessages(FD_CONNECT))
    return FALSE;
  if (m_nConnectError != 0) {
    WSASetLastError(m_nConnectError);
    return FALSE;
  }
  return TRUE;
}

BOOL CSocket::Accept(CAsyncSocket &rConnectedSocket, SOCKADDR *lpSockAddr, int *lpSockAddrLen) {
  if (!beginBlocking())
    return FALSE;
  while (!CAsyncSocket::Accept(rConnectedSocket, lpSockAddr, lpSockAddrLen)) {
    if (GetLastError() != WSAEWOULDBLOCK || !PumpMessages(FD_ACCEPT))
      return FALSE;
  }
  return TRUE;
}

int CSocket::Receive(void *lpBuf, int nBufLen, int nFlags) {
  if (!beginBlocking())
    return SOCKET_ERROR;
  int Result;
  // Returns what one successful recv gives: with room for 1000 bytes and 300 waiting, the result
  // is 300.
  while ((Result = CAsyncSocket::Receive(lpBuf, nBufLen, nFlags)) == SOCKET_ERROR) {
    if (GetLastError() != WSAEWOULDBLOCK || !PumpMessages(FD_READ))
      return SOCKET_ERROR;
  }
  return Result;
}

int CSocket::Send(const void *lpBuf, int nBufLen, int nFlags) {
  if (!beginBlocking())
    return SOCKET_ERROR;
  const char *Next = static_cast<const char *>(lpBuf);
  int Left = nBufLen;
  // The host may take only part of the data: if 4000 of 10000 bytes are accepted, Next moves on by
  // 4000 and Left becomes 6000. An error later on returns SOCKET_ERROR without telling how much
  // had already gone out.
  while (Left > 0) {
    int Sent = CAsyncSocket::Send(Next, Left, nFlags);
    if (Sent == SOCKET_ERROR) {
      if (GetLastError() != WSAEWOULDBLOCK || !PumpMessages(FD_WRITE))
        return SOCKET_ERROR;
      continue;
    }
    Next += Sent;
    Left -= Sent;
  }
  return nBufLen;
}

int CSocket::ReceiveFromHelper(void *lpBuf, int nBufLen, SOCKADDR *lpSockAddr,
                               int *lpSockAddrLen, int nFlags) {
  if (!beginBlocking())
    return SOCKET_ERROR;
  int Result;
  while ((Result = CAsyncSocket::ReceiveFromHelper(lpBuf, nBufLen, lpSockAddr, lpSockAddrLen,
                                                   nFlags)) == SOCKET_ERROR) {
    if (GetLastError() != WSAEWOULDBLOCK || !PumpMessages(FD_READ))
      return SOCKET_ERROR;
  }
  return Result;
}

int CSocket::SendToHelper(const void *lpBuf, int nBufLen, const SOCKADDR *lpSockAddr,
                          int nSockAddrLen, int nFlags) {
  if (!beginBlocking())
    return SOCKET_ERROR;
  int Result;
  // Unlike Send, there is no loop over a remainder: one successful sendto ends the call, and its
  // count is returned as it is.
  while ((Result = CAsyncSocket::SendToHelper(lpBuf, nBufLen, lpSockAddr, nSockAddrLen,
                                              nFlags)) == SOCKET_ERROR) {
    if (GetLastError() != WSAEWOULDBLOCK || !PumpMessages(FD_WRITE))
      return SOCKET_ERROR;
  }
  return Result;
}
