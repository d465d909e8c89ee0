// The client connection: one per accepted command connection, living inside
// its hidden per-client window (client_window.h) on the connection's own
// thread. The command socket is its base; every verb sees it through the
// Connection interface. Everything here runs on the connection's thread, so
// the fields need no lock.
//
// Its life: connection start (the peer's address) → not logged in → logged in
// (a successful "Initialize" or an approved "CInit") → closing (the close
// routine ran: socket closed, WM_CLOSE posted to the window) → End, the
// destructor, when the window object goes.
#pragma once

#include "platform/net/net.h"
#include "tvserver/connection.h"
#include "tvserver/protocol/line_assembler.h"

#include <cstdint>
#include <memory>
#include <string>

class CWnd;

namespace tvserver {

class CSrvClientSocket final : public CAsyncSocket, public Connection {
public:
  // The idle check's timer on the connection's window.
  static constexpr UINT_PTR IdleTimerId = 501;
  static constexpr UINT IdleTimerPeriodMs = 1000;
  // The stall check's timer: started when the connection stops reading
  // requests, stopped when it reads them again.
  static constexpr UINT_PTR StallTimerId = 502;
  static constexpr UINT StallTimerPeriodMs = 1000;

  explicit CSrvClientSocket(CWnd *Owner);
  // End: closes what the verbs left open, unregisters from the database and
  // writes the end to the connection log.
  ~CSrvClientSocket() override;

  // The connection's window handle, once the window exists.
  void setDatabaseClient(HWND Window) { m_hDatabaseClient = Window; }
  // After the accepted socket was attached: keeps the peer's address and
  // logs the connection of a peer that has no logged-in connection yet.
  void connectionStart(const std::string &PeerText);
  // Close routine: acts once; the window ends soon after.
  void closeConnection();
  // A tick of timer 501.
  void onIdleTimer();
  // A tick of timer 502.
  void onStallTimer();

  // False while a line is being served: the window's end then waits until
  // it is done (the connection posts WM_CLOSE again itself).
  bool mayCloseWindow();

  // Reply bytes the peer has not taken yet past which no more requests are
  // read: a peer that sends requests and never reads the replies is held up
  // by its own connection instead of making the server answer it at full
  // speed and hold an unbounded backlog. One whose requests still wait
  // unread at the next tick of the stall check is closed.
  static constexpr size_t UnsentLimit = 16 * 1024;
  // The command socket's send buffer (the listener's thread sets it).
  static constexpr size_t SendBufferBytes = 16 * 1024;
  // Lines a peer that has not logged in may send without getting any answer
  // (neither a login nor an echo). Past them nothing more is read and the
  // connection ends at the next tick of the stall check; ended at once, a
  // peer that connects again at once would cost a connection a moment.
  static constexpr int UnansweredLineLimit = 100;

  // Sends what the socket takes now and keeps the rest, in order, for the
  // write notifications; the whole count on success, -1 (SOCKET_ERROR) on
  // any other send error.
  int Send(const void *lpBuf, int nBufLen, int nFlags = 0) override;
  void OnSend(int nErrorCode) override;
  void OnReceive(int nErrorCode) override;
  void OnClose(int nErrorCode) override;

  // Connection
  void sendLine(std::string_view Text) override;
  void argumentError(ArgumentError Kind) override;
  void databaseError(uint32_t Code) override;
  void writeError(uint32_t Code) override;
  void log(std::string_view Text) override;
  HWND databaseClient() const override { return m_hDatabaseClient; }
  uint32_t peerAddress() const override { return m_nPeerAddress; }
  bool loggedIn() const override { return m_bLoggedIn; }
  TransferState &transfer() override { return *m_pTransfer; }
  CatalogueState &catalogue() override { return *m_pCatalogue; }
  InstallerState &installer() override { return *m_pInstaller; }

private:
  // request_dispatch.cpp
  void dispatch(const char *Line, size_t Length);
  void login(const char *Line);
  void echoVerb(const char *Line, size_t Length);
  void sendHelpTail();
  void keepAlive();

  void receiveChunk();
  // Serves the read requests still waiting, line by line, until the
  // replies pile up past their bound; true when none is left.
  bool serveReadBytes();
  void serveLine(const char *Line, size_t Length);
  // Reads no more requests for now; the stall check watches the peer.
  void stopReading();
  size_t unsentBytes() const { return m_Unsent.size() - m_nUnsentSent; }
  // Sends the reply lines held while a request was served.
  void sendHeldReplies();
  // Sends the kept bytes until the socket would block; false on a send error.
  bool flushUnsent();
  void startIdleCheck();
  void logAtLevel(int Level, std::string_view Text);
  bool peerIsLocal();

  CWnd *m_pOwner;
  HWND m_hDatabaseClient = nullptr;
  int m_nMessageLevel;
  std::string m_strPeer;
  uint32_t m_nPeerAddress = 0;
  bool m_bLoggedIn = false;
  bool m_bEcho = false;
  bool m_bCInitApproved = false;
  bool m_bClosing = false;
  bool m_bReceiving = false;           // a chunk of bytes is being served
  bool m_bReceiveDeferred = false;     // a read notification came meanwhile
  bool m_bWindowCloseDeferred = false; // WM_CLOSE came meanwhile
  bool m_bIdleCheckRunning = false;
  bool m_bNetworkDown = false;
  bool m_bFirstKeepAlivePending = true;
  uint32_t m_nLastKeepAlive = 0; // seconds
  uint32_t m_nStartTime = 0;     // seconds; a peer must log in within the idle time-out
  bool m_bHoldReplies = false;   // a request is served: its reply lines wait in m_HeldReplies
  std::string m_HeldReplies;
  static constexpr size_t HeldReplyLimit = 64 * 1024;
  std::string m_Unsent;          // reply bytes the socket has not taken yet
  size_t m_nUnsentSent = 0;      // of them, the bytes already sent
  bool m_bReadPaused = false;    // requests wait unread until the replies drain
  bool m_bCutOff = false;        // never read again; ends at the stall tick
  bool m_bStallTimerRunning = false;
  int m_nUnansweredLines = 0;    // before login
  LineAssembler m_Line;
  std::string m_ReadBytes;       // bytes read from the peer, not all served yet
  size_t m_nReadServed = 0;      // of them, the bytes served
  std::unique_ptr<TransferState> m_pTransfer;
  std::unique_ptr<CatalogueState> m_pCatalogue;
  std::unique_ptr<InstallerState> m_pInstaller;
};

// The platform's wall clock in whole seconds since 1970 (32 bits).
uint32_t currentTimeSeconds();

} // namespace tvserver
