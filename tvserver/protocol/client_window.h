// The per-client window: hidden, no parent, named "VAULTDB_Client(VAULTDBServ)",
// on the connection's thread. It holds the client connection, so the two live
// and end together; it handles only the idle check's timer, and its object
// deletes itself once the window is destroyed. Alive windows are the
// open-connection count.
#pragma once

#include "platform/mfc/mfc.h"
#include "tvserver/protocol/client_socket.h"

#include <memory>

namespace tvserver {

inline constexpr const char *ClientWindowName = "VAULTDB_Client(VAULTDBServ)";

class CSrvClientWnd final : public CWnd {
public:
  CSrvClientWnd();
  ~CSrvClientWnd() override;

  // Creates the window; false when it cannot be made (the object is then
  // still the caller's to delete).
  bool create();
  CSrvClientSocket &connection() { return *m_pConnection; }

protected:
  int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnClose() override;
  void PostNcDestroy() override;

private:
  std::unique_ptr<CSrvClientSocket> m_pConnection;
  bool m_bOwnsItself = false;
};

} // namespace tvserver
