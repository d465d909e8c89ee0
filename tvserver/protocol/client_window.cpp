#include "tvserver/protocol/client_window.h"

#include "tvserver/protocol/open_connections.h"

namespace tvserver {

CSrvClientWnd::CSrvClientWnd() : m_pConnection(std::make_unique<CSrvClientSocket>(this)) {
  openConnectionAdded();
}

CSrvClientWnd::~CSrvClientWnd() {
  // End runs first, then the window counts as gone.
  m_pConnection.reset();
  openConnectionRemoved();
}

bool CSrvClientWnd::create() {
  // WS_POPUP | WS_CHILD without a parent: a hidden top-level pop-up.
  return CreateEx(0, nullptr, ClientWindowName, WS_POPUP | WS_CHILD, 0, 0, 100, 75, nullptr,
                  nullptr) != FALSE;
}

int CSrvClientWnd::OnCreate(LPCREATESTRUCT) {
  m_pConnection->setDatabaseClient(m_hWnd);
  m_bOwnsItself = true;
  return 0;
}

void CSrvClientWnd::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == CSrvClientSocket::IdleTimerId)
    m_pConnection->onIdleTimer();
  else if (nIDEvent == CSrvClientSocket::StallTimerId)
    m_pConnection->onStallTimer();
}

void CSrvClientWnd::OnClose() {
  // Never while the connection is inside a request: it would be destroyed
  // under its own feet.
  if (m_pConnection->mayCloseWindow())
    CWnd::OnClose();
}

void CSrvClientWnd::PostNcDestroy() {
  if (m_bOwnsItself)
    delete this;
}

} // namespace tvserver
