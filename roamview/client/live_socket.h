// CLiveSocket: the live session's own command connection to the connected
// server, beside the main one so that neither waits for the other.
#pragma once

#include "roamview/client/live_session.h"

#include "platform/net/net.h"
#include "platform/user/user.h"

#include <string>

namespace roamview {

class CLiveSocket : public CSocket, public CLiveSession {
public:
  explicit CLiveSocket(bool FullQualityPlayback) : m_bFullQuality(FullQualityPlayback) {}
  ~CLiveSocket() override;

  // Connects and logs in to Host (nothing is sent when it is the current
  // live host), then asks for the stream; false when that failed.
  BOOL Start(HWND RequestOwner, int Quality, const std::string &Host, const std::string &Password, UINT Port);
  // Ends the session without waiting for the server (the main connection
  // went, or the server closed this one): no completion code.
  void Shut();

  void setLiveOwner(HWND Owner) { m_LiveOwner = Owner; }
  void setRequestOwner(HWND Owner) { m_RequestOwner = Owner; }
  int lastSocketError() const { return m_nLastError; }

  void OnReceive(int nErrorCode) override;
  void OnClose(int nErrorCode) override;

protected:
  bool sendLine(const std::string &Line) override;
  void postToLiveOwner(int Code, intptr_t Value) override;
  void postToRequestOwner(int Code, intptr_t Value) override;
  bool fullQualityPlayback() const override { return m_bFullQuality; }
  void closeConnection() override;

private:
  void postTo(HWND Window, int Code, intptr_t Value);

  bool m_bFullQuality;
  HWND m_LiveOwner = nullptr, m_RequestOwner = nullptr;
  std::string m_Host;
  int m_nLastError = 0;
};

} // namespace roamview
