// CSrvThread: the thread of one accepted command connection. It runs at
// above-normal priority, hosts the connection's per-client window as its
// main window and ends when that window is destroyed; the object deletes
// itself then.
#pragma once

#include "platform/mfc/mfc.h"
#include "platform/net/net.h"

namespace tvserver {

class CSrvThread : public CWinThread {
public:
  // Handed over by the listener before the thread is resumed.
  SOCKET m_hSocket = INVALID_SOCKET;

  BOOL InitInstance() override;
};

} // namespace tvserver
