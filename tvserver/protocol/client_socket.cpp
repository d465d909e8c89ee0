// The client connection's socket side: receiving, sending, the idle check,
// the close routine and End. The request lines themselves are handled in
// request_dispatch.cpp.
#include "tvserver/protocol/client_socket.h"

#include "platform/kernel/filetime.h"
#include "platform/kernel/kernel.h"
#include "platform/mfc/mfc.h"
#include "tvserver/app/server_app.h"
#include "tvserver/catalogue/catalogue_state.h"
#include "tvserver/catalogue/installer_sender.h"
#include "tvserver/protocol/logged_in_addresses.h"
#include "tvserver/protocol/protocol_text.h"
#include "tvserver/protocol/server_connections.h"
#include "tvserver/res/resource_ids.h"
#include "tvserver/transfer/transfer_state.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <type_traits>
#include <utility>

namespace tvserver {

namespace {

// A read takes many short requests at once: each read costs a system call
// and a notice through the socket layer's watcher thread.
constexpr size_t ReadChunk = 4096;

// The verb areas' per-connection state, made with the connection when its
// class wants to know it.
template <class State> std::unique_ptr<State> makeState(Connection &C) {
  if constexpr (std::is_constructible_v<State, Connection &>)
    return std::make_unique<State>(C);
  else
    return std::make_unique<State>();
}

std::string formatted(const char *Format, long Value) {
  char Text[64];
  std::snprintf(Text, sizeof(Text), Format, Value);
  return Text;
}

} // namespace

uint32_t currentTimeSeconds() { return static_cast<uint32_t>(tavisk::kernel::unixSecondsNow()); }

CSrvClientSocket::CSrvClientSocket(CWnd *Owner)
    : m_pOwner(Owner), m_nMessageLevel(profileSetting("MessageLevel", 0)),
      m_pTransfer(makeState<TransferState>(*this)),
      m_pCatalogue(makeState<CatalogueState>(*this)),
      m_pInstaller(makeState<InstallerState>(*this)) {}

CSrvClientSocket::~CSrvClientSocket() {
  // Tapes opened for reading are closed with notice, unfinished uploads are
  // discarded, and every data port goes.
  m_pTransfer->endConnection(*this);
  if (!addressLoggedIn(m_nPeerAddress))
    log(m_strPeer + resourceText(ids::ConnectionEnded));
  if (m_bLoggedIn) {
    DWORD Result = KavoDBClose(m_hDatabaseClient);
    if (Result != 0)
      log(formatted("DB close failed.(%ld)", long(Result)));
  }
  m_pInstaller.reset();
  m_pCatalogue.reset();
  m_pTransfer.reset();
  Close();
}

void CSrvClientSocket::connectionStart(const std::string &PeerText) {
  m_strPeer = PeerText;
  m_nPeerAddress = parseDottedAddress(PeerText);
  if (!addressLoggedIn(m_nPeerAddress))
    log(m_strPeer + resourceText(ids::ConnectionStarted));
  // A peer that never logs in must not hold a connection thread for ever:
  // it gets the idle time-out to do so.
  m_nStartTime = currentTimeSeconds();
  startIdleCheck();
}

void CSrvClientSocket::closeConnection() {
  if (m_bClosing)
    return;
  m_bClosing = true;
  Close();
  HWND Window = m_pOwner->m_hWnd;
  removeClientWindow(Window);
  ::PostMessage(Window, WM_CLOSE, 0, 0);
  if (m_bLoggedIn && removeLoggedInConnection(m_nPeerAddress))
    userCountDown();
}

void CSrvClientSocket::startIdleCheck() {
  if (m_bIdleCheckRunning)
    return;
  m_bIdleCheckRunning = true;
  m_pOwner->SetTimer(IdleTimerId, IdleTimerPeriodMs);
}

void CSrvClientSocket::onIdleTimer() {
  uint32_t Since;
  if (!m_bFirstKeepAlivePending || m_bNetworkDown)
    Since = m_nLastKeepAlive;
  else if (!m_bLoggedIn)
    Since = m_nStartTime;
  else
    return; // logged in: only the first "IAA" starts the keep-alive check
  // Signed: a clock set back makes the silence negative, not endless.
  int64_t Silent = int64_t(currentTimeSeconds()) - int64_t(Since);
  if (Silent <= int64_t(clientTimeoutSeconds()))
    return;
  closeConnection();
  m_pOwner->KillTimer(IdleTimerId);
}

int CSrvClientSocket::Send(const void *lpBuf, int nBufLen, int nFlags) {
  if (m_bClosing || m_hSocket == INVALID_SOCKET || nBufLen < 0)
    return SOCKET_ERROR;
  const char *Bytes = static_cast<const char *>(lpBuf);
  int Sent = 0;
  // Bytes kept from earlier replies go first; new ones queue behind them.
  while (m_Unsent.empty() && Sent < nBufLen) {
    int Now = CAsyncSocket::Send(Bytes + Sent, nBufLen - Sent, nFlags);
    if (Now == SOCKET_ERROR) {
      int Error = GetLastError();
      if (Error != WSAEWOULDBLOCK)
        return SOCKET_ERROR;
      break; // the refused send re-enabled the write notification
    }
    Sent += Now;
  }
  m_Unsent.append(Bytes + Sent, size_t(nBufLen - Sent));
  return nBufLen;
}

bool CSrvClientSocket::flushUnsent() {
  while (m_nUnsentSent < m_Unsent.size()) {
    int Now = CAsyncSocket::Send(m_Unsent.data() + m_nUnsentSent,
                                 int(std::min<size_t>(m_Unsent.size() - m_nUnsentSent, 1 << 20)));
    if (Now == SOCKET_ERROR)
      return GetLastError() == WSAEWOULDBLOCK;
    m_nUnsentSent += size_t(Now);
  }
  m_Unsent.clear();
  m_nUnsentSent = 0;
  return true;
}

void CSrvClientSocket::OnSend(int nErrorCode) {
  if (nErrorCode || m_bClosing || m_Unsent.empty())
    return;
  if (!flushUnsent()) {
    log(socketErrorText(GetLastError()));
    closeConnection();
    return;
  }
  // Keep the buffer from creeping: drop the sent front once it is large.
  if (m_nUnsentSent > (UnsentLimit / 4)) {
    m_Unsent.erase(0, m_nUnsentSent);
    m_nUnsentSent = 0;
  }
  // The peer took enough of its replies: the requests that waited are read.
  if (m_bReadPaused && unsentBytes() <= UnsentLimit) {
    m_bReadPaused = false;
    m_pOwner->KillTimer(StallTimerId);
    m_bStallTimerRunning = false;
    OnReceive(0);
  }
}

void CSrvClientSocket::OnReceive(int nErrorCode) {
  if (nErrorCode == WSAENETDOWN) {
    log("detect network down");
    m_bNetworkDown = true;
    Close();
    // The peer can no longer say goodbye, so the idle check ends the
    // connection, also for a client that never sent "IAA" (its last
    // keep-alive time is 0, so the first tick closes it).
    startIdleCheck();
    return;
  }
  if (m_bReceiving) {
    // A verb that waits lets the thread's messages run, so this
    // notification may come while the line before is still being served.
    // Its bytes are read once that line is done, in order.
    m_bReceiveDeferred = true;
    return;
  }
  m_bReceiving = true;
  do {
    m_bReceiveDeferred = false;
    receiveChunk();
  } while (m_bReceiveDeferred && !m_bClosing);
  m_bReceiving = false;
  if (m_bWindowCloseDeferred) {
    m_bWindowCloseDeferred = false;
    ::PostMessage(m_hDatabaseClient, WM_CLOSE, 0, 0);
  }
}

bool CSrvClientSocket::mayCloseWindow() {
  if (!m_bReceiving)
    return true;
  m_bWindowCloseDeferred = true;
  return false;
}

void CSrvClientSocket::stopReading() {
  if (m_bStallTimerRunning)
    return;
  m_bStallTimerRunning = true;
  m_pOwner->SetTimer(StallTimerId, StallTimerPeriodMs);
}

void CSrvClientSocket::onStallTimer() {
  m_pOwner->KillTimer(StallTimerId);
  m_bStallTimerRunning = false;
  if (m_bClosing)
    return;
  // A whole tick with requests waiting and the replies still past the
  // bound: the peer is not reading them (an honest client waits for its
  // reply before it asks again).
  if (m_bReadPaused && !m_bCutOff)
    log(m_strPeer + ": the peer does not read its replies; connection closed");
  if (m_bReadPaused || m_bCutOff)
    closeConnection();
}

void CSrvClientSocket::receiveChunk() {
  // Leaving the bytes in the socket leaves its read notification off, so a
  // connection that is not read costs nothing until its peer takes replies
  // (OnSend then reads again) or the stall check ends it.
  if (m_bCutOff || m_bReadPaused)
    return;
  // Requests read before the replies piled up are served first.
  if (!serveReadBytes())
    return;
  if (unsentBytes() > UnsentLimit) {
    m_bReadPaused = true;
    stopReading();
    return;
  }
  char Bytes[ReadChunk];
  int Count = Receive(Bytes, sizeof(Bytes));
  if (Count == SOCKET_ERROR) {
    int Error = GetLastError();
    if (Error != WSAEWOULDBLOCK)
      log(socketErrorText(Error));
    return;
  }
  if (Count <= 0)
    return; // the peer's close follows as its own notification
  if (m_bEcho)
    Send(Bytes, Count);
  m_ReadBytes.assign(Bytes, size_t(Count));
  m_nReadServed = 0;
  serveReadBytes();
}

bool CSrvClientSocket::serveReadBytes() {
  while (m_nReadServed < m_ReadBytes.size()) {
    // Lines that arrive behind "Exit" or after a time-out find the
    // connection closing; there is nobody left to answer.
    if (m_bClosing || m_bCutOff) {
      m_ReadBytes.clear();
      m_nReadServed = 0;
      return false;
    }
    // The replies are checked line by line, so a read of many requests
    // does not carry the backlog far past its bound.
    if (unsentBytes() > UnsentLimit) {
      m_bReadPaused = true;
      stopReading();
      return false;
    }
    const size_t End = m_ReadBytes.find('\n', m_nReadServed);
    const size_t Next = End == std::string::npos ? m_ReadBytes.size() : End + 1;
    const size_t From = std::exchange(m_nReadServed, Next);
    m_Line.feed(m_ReadBytes.data() + From, Next - From,
                [this](const char *Line, size_t Length) { serveLine(Line, Length); });
  }
  m_ReadBytes.clear();
  m_nReadServed = 0;
  return true;
}

void CSrvClientSocket::serveLine(const char *Line, size_t Length) {
  if (m_bClosing || m_bCutOff)
    return;
  // The reply to one request goes out in one write: line by line, the
  // lines after the first waited for the peer's delayed acknowledgement,
  // some 40 ms a request.
  m_bHoldReplies = true;
  dispatch(Line, Length);
  m_bHoldReplies = false;
  const bool Answered = m_bEcho || !m_HeldReplies.empty();
  sendHeldReplies();
  if (m_bLoggedIn || Answered || ++m_nUnansweredLines < UnansweredLineLimit)
    return;
  log(m_strPeer + ": " + std::to_string(UnansweredLineLimit) +
      " lines without logging in; connection closed");
  m_bCutOff = true;
  stopReading();
}

void CSrvClientSocket::sendHeldReplies() {
  if (m_HeldReplies.empty())
    return;
  std::string Reply = std::move(m_HeldReplies);
  m_HeldReplies.clear();
  Send(Reply.data(), int(Reply.size()));
}

void CSrvClientSocket::OnClose(int) { closeConnection(); }

void CSrvClientSocket::logAtLevel(int Level, std::string_view Text) {
  if (m_nMessageLevel >= Level)
    log(Text);
}

void CSrvClientSocket::log(std::string_view Text) { appendLog(Text); }

void CSrvClientSocket::sendLine(std::string_view Text) {
  logAtLevel(5, replyLogText(Text));
  if (m_bHoldReplies) {
    m_HeldReplies.append(Text).append("\r\n");
    // A long reply goes out in pieces rather than all at the end.
    if (m_HeldReplies.size() >= HeldReplyLimit)
      sendHeldReplies();
    return;
  }
  std::string Line;
  Line.reserve(Text.size() + 2);
  Line.append(Text);
  Line.append("\r\n");
  Send(Line.data(), int(Line.size()));
}

void CSrvClientSocket::argumentError(ArgumentError Kind) {
  static constexpr const char *Texts[] = {"parameter error", "Invalid handle value",
                                          "data port not connected"};
  const char *Text = Texts[static_cast<int>(Kind)];
  log(Text);
  sendLine(Text);
}

void CSrvClientSocket::databaseError(uint32_t Code) {
  std::string Text;
  if (Code == KAVO_E_TAPE_NAME_TAKEN)
    Text = resourceText(ids::TapeNameExists);
  else if (Code >= KAVO_E_RESERVE_OTHER_STARTS_INSIDE && Code <= KAVO_E_RESERVE_OTHER_ENDS_INSIDE)
    Text = resourceText(ids::ReservationConflict);
  else
    Text = formatted("Error (%ld)", long(Code));
  log(Text);
  sendLine(Text);
}

void CSrvClientSocket::writeError(uint32_t Code) {
  std::string Text = formatted("Write Error (%ld)", long(Code));
  log(Text);
  sendLine(Text);
}

} // namespace tvserver
