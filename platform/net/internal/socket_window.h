// The class-library sockets' link to their threads: the handle-to-object
// map, and the hidden window per thread that receives the notifications and
// calls the object's handlers.
#pragma once

#include "platform/net/async_socket.h"
#include "platform/user/user.h"

#include <vector>

namespace tavisk::net {

// The notification message of the hidden windows.
constexpr UINT WM_SOCKET_NOTIFY = 0x0373;

// This thread's hidden window, created on first use (null if that fails).
HWND socketWindow();

// The objects by handle, each with the hidden window of the thread that
// attached it (the only window whose notifications reach it). Handles are
// never reused, so an entry cannot outlive its socket and name another one.
void attachObject(SOCKET Handle, CAsyncSocket *Object);
void detachObject(SOCKET Handle);
CAsyncSocket *objectOf(SOCKET Handle);

// Notifications held while a CSocket of this thread blocks.
std::vector<MSG> &heldNotifications();
// True while some CSocket of this thread is in a blocking call.
bool &threadBlocking();

} // namespace tavisk::net
