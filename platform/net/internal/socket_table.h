// The process's sockets: the SOCKET handle of each, its host descriptor and
// the state the platform's semantics need beyond the host's, including the
// event selection of WSAAsyncSelect.
//
// One lock (tableLock) guards the table and every SocketState field marked
// "guarded"; host calls that may block are made without it, on a shared_ptr
// that keeps the descriptor open for the call.
#pragma once

#include "platform/net/sockets.h"

#include <memory>
#include <mutex>

namespace tavisk::net {

struct SocketState {
  SocketState(int Fd, int Type) : Fd(Fd), Type(Type) {}
  ~SocketState();
  SocketState(const SocketState &) = delete;
  SocketState &operator=(const SocketState &) = delete;

  const int Fd;
  const int Type; // SOCK_STREAM or SOCK_DGRAM

  // Guarded.
  bool NonBlocking = false;
  bool Listening = false;
  bool Connecting = false;
  bool Connected = false;
  bool SendShut = false;
  bool ReuseAddress = false; // as the platform reports it for stream sockets

  // Event selection (guarded).
  HWND Window = nullptr;
  UINT Message = 0;
  LONG Events = 0;       // selected
  LONG Enabled = 0;      // selected and waiting to be posted
  bool PeerClosed = false; // the peer's FIN was seen
  bool InputDone = false;  // FD_CLOSE was decided; nothing more comes in
  bool Hung = false;       // the host reported hang-up; kept out of epoll until re-enabled
  bool Dead = false;       // no further notification
  bool InEpoll = false;
  uint32_t Interest = 0;

  bool isStream() const { return Type == SOCK_STREAM; }
};

using SocketRef = std::shared_ptr<SocketState>;

std::mutex &tableLock();

// Enters a new descriptor and returns its handle (INVALID_SOCKET when the
// table is full, which the caller reports as WSAEMFILE).
SOCKET addSocket(int Fd, int Type);
// The socket of a handle, or null. Takes the lock itself.
SocketRef findSocket(SOCKET Handle);
// Same, for callers that hold the lock.
SocketRef findSocketLocked(SOCKET Handle);
// Removes the handle (the caller holds the lock); returns what it named,
// or null.
SocketRef removeSocket(SOCKET Handle);

// True after WSAStartup and before the matching WSACleanup. Sets
// WSANOTINITIALISED when false.
bool requireStarted();

// Sets the thread's last error and returns SOCKET_ERROR.
int failWith(int Error);

} // namespace tavisk::net
