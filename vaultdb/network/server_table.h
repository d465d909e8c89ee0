// The machine's table of connected servers (up to ten, numbered 1 to 10),
// shared by every process through a named mapping, and the server threads
// of this process that log in and build a server's caches.
#pragma once

#include "vaultdb/kavo_records.h"

#include "platform/kernel/types.h"

#include <string>

// Starts the server thread of ServerID: it takes the server's build mutex,
// builds its caches and reports the outcome with notices 45 or 46.
DWORD _KavoStartServerThread(HWND Window, DWORD ServerID, DWORD NewServer, DWORD Automatic);
// Stores State in the entry (when it is not 0, or with Force) and sets or
// clears the server's connected event; turning a connected server off sends
// notice 48 from Window.
DWORD _KavoSetServerState(HWND Window, DWORD ServerID, DWORD State, DWORD Force);
// 0 when nobody builds the server's caches, 16032 when somebody does, 16017
// for a bad number.
DWORD _KavoIsServerCacheBusy(HWND Window, DWORD ServerID);
// KavoConnectServer for a key that is already derived (the automatic
// connection of registered servers).
DWORD _KavoConnectServerWithKey(HWND Window, uint16_t *ServerID, const char *Host, const std::string &Key,
                                DWORD Automatic);

namespace vaultdb::net {
// A copy of the entry of ServerID: 0, 16017, 16005, 16038 or 16039.
DWORD readServerInfo(DWORD ServerID, ServerInfo &Info);
// Whether the server's connected event is set.
bool serverConnected(DWORD ServerID);
} // namespace vaultdb::net
