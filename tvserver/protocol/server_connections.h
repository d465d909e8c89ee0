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

// The threads of accepted connections. The listener notes each (a handle
// of the caller's own, which this takes over) before the thread runs; the
// program ends them all before it tears down what they share (the log
// queue, the resource library, the process's own statics), or a
// connection accepted just before a quit would log into freed memory.
void noteConnectionThread(HANDLE Thread);
// Closes every client window, again and again (a window inside a request
// refuses), until every noted thread has ended; false when some still run
// after Ms.
bool endConnectionThreads(DWORD Ms);

} // namespace tvserver
