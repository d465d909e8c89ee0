// The class library's socket classes: CAsyncSocket, whose notifications
// arrive as virtual calls on the thread that created (or attached) the
// socket, and CSocket, whose connect, accept, send and receive block while
// that thread's messages keep being served.
//
// These belong to the class-library family (platform/mfc) and move there when
// it exists; the names and the interface stay.
//
// Notifications travel as messages to one hidden window per thread, created
// on the thread's first socket; the thread must run a message loop to get
// them. Host-address texts are UTF-8 dotted IPv4 addresses or host names.
#pragma once

#include "platform/net/sockets.h"

class TAVISK_PLATFORM_API CAsyncSocket {
public:
  enum { receives = 0, sends = 1, both = 2 };

  CAsyncSocket();
  virtual ~CAsyncSocket();
  CAsyncSocket(const CAsyncSocket &) = delete;
  CAsyncSocket &operator=(const CAsyncSocket &) = delete;

  SOCKET m_hSocket;
  operator SOCKET() const { return m_hSocket; }

  // Socket plus Bind (port 0: any port; address null: every local address).
  // A failed bind closes the new socket.
  BOOL Create(UINT nSocketPort = 0, int nSocketType = SOCK_STREAM,
              long lEvent = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE,
              LPCSTR lpszSocketAddress = nullptr);
  BOOL Socket(int nSocketType = SOCK_STREAM,
              long lEvent = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE,
              int nProtocolType = 0, int nAddressFormat = PF_INET);
  BOOL Attach(SOCKET hSocket,
              long lEvent = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE);
  // Cancels the notifications and gives the handle up (the socket stays open).
  SOCKET Detach();
  static CAsyncSocket *FromHandle(SOCKET hSocket);
  static int GetLastError();

  BOOL Bind(UINT nSocketPort, LPCSTR lpszSocketAddress = nullptr);
  BOOL Bind(const SOCKADDR *lpSockAddr, int nSockAddrLen);
  BOOL Listen(int nConnectionBacklog = 5);
  // An accepted socket starts with this socket's notifications, on this thread.
  virtual BOOL Accept(CAsyncSocket &rConnectedSocket, SOCKADDR *lpSockAddr = nullptr,
                      int *lpSockAddrLen = nullptr);
  // Resolves a host name when the text is not a dotted address.
  BOOL Connect(LPCSTR lpszHostAddress, UINT nHostPort);
  BOOL Connect(const SOCKADDR *lpSockAddr, int nSockAddrLen);
  virtual void Close();
  BOOL ShutDown(int nHow = sends);

  virtual int Receive(void *lpBuf, int nBufLen, int nFlags = 0);
  virtual int Send(const void *lpBuf, int nBufLen, int nFlags = 0);
  int ReceiveFrom(void *lpBuf, int nBufLen, SOCKADDR *lpSockAddr, int *lpSockAddrLen,
                  int nFlags = 0);
  template <class Text>
  int ReceiveFrom(void *lpBuf, int nBufLen, Text &rSocketAddress, UINT &rSocketPort,
                  int nFlags = 0) {
    sockaddr_in A{};
    int Length = sizeof(A);
    int R = ReceiveFrom(lpBuf, nBufLen, reinterpret_cast<SOCKADDR *>(&A), &Length, nFlags);
    if (R != SOCKET_ERROR || GetLastError() == WSAEMSGSIZE) {
      rSocketPort = ntohs(A.sin_port);
      rSocketAddress = inet_ntoa(A.sin_addr);
    }
    return R;
  }
  // A null host sends to the broadcast address.
  int SendTo(const void *lpBuf, int nBufLen, UINT nHostPort, LPCSTR lpszHostAddress = nullptr,
             int nFlags = 0);
  int SendTo(const void *lpBuf, int nBufLen, const SOCKADDR *lpSockAddr, int nSockAddrLen,
             int nFlags = 0);

  BOOL GetPeerName(SOCKADDR *lpSockAddr, int *lpSockAddrLen);
  BOOL GetSockName(SOCKADDR *lpSockAddr, int *lpSockAddrLen);
  // The address as dotted text into any string type assignable from a
  // const char *, and the port in host order.
  template <class Text> BOOL GetPeerName(Text &rPeerAddress, UINT &rPeerPort) {
    return nameAsText(true, rPeerAddress, rPeerPort);
  }
  template <class Text> BOOL GetSockName(Text &rSocketAddress, UINT &rSocketPort) {
    return nameAsText(false, rSocketAddress, rSocketPort);
  }

  BOOL SetSockOpt(int nOptionName, const void *lpOptionValue, int nOptionLen,
                  int nLevel = SOL_SOCKET);
  BOOL GetSockOpt(int nOptionName, void *lpOptionValue, int *lpOptionLen,
                  int nLevel = SOL_SOCKET);
  BOOL AsyncSelect(long lEvent = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT |
                                 FD_CLOSE);
  BOOL IOCtl(long lCommand, DWORD *lpArgument);

  // Notifications; nErrorCode is 0 or a WSAE* code.
  virtual void OnReceive(int nErrorCode);
  virtual void OnSend(int nErrorCode);
  virtual void OnOutOfBandData(int nErrorCode);
  virtual void OnAccept(int nErrorCode);
  virtual void OnConnect(int nErrorCode);
  virtual void OnClose(int nErrorCode);

protected:
  virtual BOOL ConnectHelper(const SOCKADDR *lpSockAddr, int nSockAddrLen);
  virtual int ReceiveFromHelper(void *lpBuf, int nBufLen, SOCKADDR *lpSockAddr,
                                int *lpSockAddrLen, int nFlags);
  virtual int SendToHelper(const void *lpBuf, int nBufLen, const SOCKADDR *lpSockAddr,
                           int nSockAddrLen, int nFlags);

private:
  template <class Text> BOOL nameAsText(bool Peer, Text &rAddress, UINT &rPort) {
    sockaddr_in A{};
    int Length = sizeof(A);
    SOCKADDR *Name = reinterpret_cast<SOCKADDR *>(&A);
    if (!(Peer ? GetPeerName(Name, &Length) : GetSockName(Name, &Length)))
      return FALSE;
    rPort = ntohs(A.sin_port);
    rAddress = inet_ntoa(A.sin_addr);
    return TRUE;
  }
};

class TAVISK_PLATFORM_API CSocket : public CAsyncSocket {
public:
  CSocket();
  ~CSocket() override;

  // Every notification is selected: the blocking calls wait for them.
  BOOL Create(UINT nSocketPort = 0, int nSocketType = SOCK_STREAM,
              LPCSTR lpszSocketAddress = nullptr);
  static CSocket *FromHandle(SOCKET hSocket);

  // True while this socket waits in one of its blocking calls.
  BOOL IsBlocking() const { return m_bBlocking; }
  // Ends the blocking call in progress; it fails with WSAEINTR.
  void CancelBlockingCall();

  BOOL Accept(CAsyncSocket &rConnectedSocket, SOCKADDR *lpSockAddr = nullptr,
              int *lpSockAddrLen = nullptr) override;
  void Close() override;
  // Waits until some bytes arrived (or the peer closed: 0).
  int Receive(void *lpBuf, int nBufLen, int nFlags = 0) override;
  // Waits until every byte was handed to the host.
  int Send(const void *lpBuf, int nBufLen, int nFlags = 0) override;

protected:
  BOOL ConnectHelper(const SOCKADDR *lpSockAddr, int nSockAddrLen) override;
  int ReceiveFromHelper(void *lpBuf, int nBufLen, SOCKADDR *lpSockAddr, int *lpSockAddrLen,
                        int nFlags) override;
  int SendToHelper(const void *lpBuf, int nBufLen, const SOCKADDR *lpSockAddr,
                   int nSockAddrLen, int nFlags) override;

  // Called every m_nTimeOut milliseconds while a blocking call waits. A
  // derived class can end the wait from here with CancelBlockingCall, which
  // is how callers put a time limit on a blocking call. Returns FALSE.
  virtual BOOL OnMessagePending();
  UINT m_nTimeOut = 2000;

  // Serves the thread's messages until this socket's StopEvent notification
  // arrives (TRUE), or the call is cancelled or the thread is told to quit
  // (FALSE, WSAEINTR). Socket notifications that arrive meanwhile are held
  // and delivered after the blocking call; other messages are dispatched.
  BOOL PumpMessages(UINT StopEvent);

private:
  bool beginBlocking();
  bool m_bBlocking = false;
  bool m_bCancel = false;
  int m_nConnectError = 0;
};

// Starts the sockets of the process (once; later calls only report success).
TAVISK_PLATFORM_API BOOL AfxSocketInit(WSADATA *lpwsaData = nullptr);
