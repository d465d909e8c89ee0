// CSrvListenSocket: the command port's listening socket, on the main thread.
// Each accepted connection is checked against the deny and allow lists (read
// afresh, so a change in the registry counts for the next connection) and
// handed to a CSrvThread of its own; a refused peer is dropped without a
// word.
#pragma once

#include "platform/net/net.h"

namespace tvserver {

class CSrvListenSocket : public CAsyncSocket {
public:
  void OnAccept(int nErrorCode) override;
};

} // namespace tvserver
