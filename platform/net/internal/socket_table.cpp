/*
 * Keeps one process-wide map from SOCKET handles to shared socket state. Look-ups hand out shared
 * references, and removal takes away only the map's own, so the destructor closes the descriptor
 * when the last holder lets go. findSocketLocked and removeSocket expect tableLock to be held,
 * while addSocket and findSocket take it themselves and would deadlock under it.
 */
#include "platform/net/internal/socket_table.h"

#include "platform/kernel/errors.h"
#include "platform/net/internal/host_socket.h"

#include <atomic>
#include <unordered_map>

namespace tavisk::net {

namespace {
struct Table {
  std::mutex Lock;
  std::unordered_map<SOCKET, SocketRef> Sockets;
  // Handles step by 4 from 0x104, as the platform's do, and are never reused.
  SOCKET Next = 0x104;
};

Table &table() {
  static Table *T = new Table; // never destroyed: sockets may outlive static destruction
  return *T;
}
} // namespace

SocketState::~SocketState() { host::closeSocket(Fd); }

std::mutex &tableLock() { return table().Lock; }

SOCKET addSocket(int Fd, int Type) {
  Table &T = table();
  auto State = std::make_shared<SocketState>(Fd, Type);
  std::lock_guard<std::mutex> Guard(T.Lock);
  if (T.Next >= 0xFFFFFFF0u)
    return INVALID_SOCKET;
  SOCKET Handle = T.Next;
  T.Next += 4;
  T.Sockets.emplace(Handle, std::move(State));
  return Handle;
}

SocketRef findSocketLocked(SOCKET Handle) {
  Table &T = table();
  auto It = T.Sockets.find(Handle);
  return It == T.Sockets.end() ? nullptr : It->second;
}

SocketRef findSocket(SOCKET Handle) {
  std::lock_guard<std::mutex> Guard(tableLock());
  return findSocketLocked(Handle);
}

SocketRef removeSocket(SOCKET Handle) {
  Table &T = table();
  auto It = T.Sockets.find(Handle);
  if (It == T.Sockets.end())
    return nullptr;
  // Moved out before the erase, which destroys the map's element.
  SocketRef State = std::move(It->second);
  T.Sockets.erase(It);
  return State;
}

int failWith(int Error) {
  SetLastError(static_cast<DWORD>(Error));
  return SOCKET_ERROR;
}

} // namespace tavisk::net
