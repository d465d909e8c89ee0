// WSAAsyncSelect's machinery: one watcher thread per process waits on every
// selected socket with epoll and posts the notification messages, so that
// they reach the window's thread through its message queue.
//
// Epoll interest follows the enabled events only (level-triggered), so a
// condition that stays true after its message was posted costs nothing until
// the re-enabling call. All functions here are called with tableLock() held.
#pragma once

#include "platform/net/internal/socket_table.h"

namespace tavisk::net {

// Replaces the socket's selection; Events 0 cancels it. Every selected event
// is enabled again, so conditions already true are posted anew.
void selectEvents(SocketState &S, SOCKET Handle, HWND Window, UINT Message, LONG Events);

// Re-enables one event after its re-enabling call (recv, a send that would
// block, accept), when it is selected.
void reenableEvent(SocketState &S, SOCKET Handle, LONG Event);

// Re-reads the socket's state (after connect or listen started) into the
// watcher's interest.
void refreshInterest(SocketState &S, SOCKET Handle);

// Takes the socket out of the watcher before it is closed.
void forgetSocket(SocketState &S);

} // namespace tavisk::net
