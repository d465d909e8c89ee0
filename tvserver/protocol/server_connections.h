// The command listener and what all connections share: the client-window
// and chat-window lists, the logged-in user count and the open-connection
// count.
#pragma once

#include "platform/user/user.h"

#include <string>

namespace tvserver {

// Listens on the command port (TCP 3862, or TAVISK_SERVER_PORT): on
// 127.0.0.1 only when no password is set, on every local address otherwise.
// Accept notifications arrive on the calling (main) thread. False with the
// system's message text for the socket error in *Error.
bool startCommandListener(std::string *Error);
void stopCommandListener();
bool commandListenerRunning();

void addClientWindow(HWND Window);
// Also removes the window from the chat-window list.
void removeClientWindow(HWND Window);
void addChatWindow(HWND Window);
void postToAllClientWindows(UINT Message, WPARAM W, LPARAM L);

// The logged-in user count; each change posts "TvserverModifyConnectingUser"
// to the main window unless the closing flag is set. Returns the new count.
int userCountUp();
int userCountDown();
int loggedInUserCount();

// Per-client windows alive, logged in or not.
int openConnectionCount();

} // namespace tvserver
