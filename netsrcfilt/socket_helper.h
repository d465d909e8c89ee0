// CSocketHelper: one blocking IPv4 socket whose every send and receive
// waits at most a given time, so that the loops of the network sources can
// poll and see their own stop flags. The command socket of a server
// recording has one sending and one receiving thread; nothing else shares a
// helper.
#pragma once

#include "platform/net/net.h"

#include <atomic>

namespace netsrc {

class CSocketHelper {
public:
  CSocketHelper() = default;
  ~CSocketHelper() { Close(); }
  CSocketHelper(const CSocketHelper &) = delete;
  CSocketHelper &operator=(const CSocketHelper &) = delete;

  // False when a socket is held already (it is kept) or none could be made.
  bool Create(int Type);
  // Closes the socket if one is held; false when closing failed (the
  // handle is then kept).
  bool Close();
  bool Connect(const sockaddr_in &Address);
  // What the one send call took, 0 on time-out or error.
  int Send(const void *Bytes, int Length, DWORD Milliseconds);
  // What the one receive call brought, 0 on time-out, error or a closed
  // connection (peerClosed() then tells the two apart).
  int Receive(void *Buffer, int Size, DWORD Milliseconds);
  // Receives and drops bytes until SilenceMs pass without any, for at most
  // LimitMs in all: a peer that never stops sending does not hold the
  // caller. False without a socket or when the limit ended it.
  bool Drain(DWORD SilenceMs, DWORD LimitMs);
  // The bytes that have arrived and wait to be received: receives of that
  // many return at once. 0 without a socket or on error.
  size_t Pending() const;
  bool isOpen() const { return m_Socket.load() != INVALID_SOCKET; }
  // The peer closed its side, or the connection broke: nothing more comes.
  bool peerClosed() const { return m_bClosed.load(); }

  // The address of Host's first IPv4 address and Port; false when the name
  // does not resolve.
  static bool MakeAddress(const char *Host, unsigned Port, sockaddr_in *Address);

private:
  bool setTimeout(int Option, DWORD Milliseconds, DWORD &Current);

  std::atomic<SOCKET> m_Socket{INVALID_SOCKET};
  std::atomic<bool> m_bClosed{false};
  bool m_bStarted = false;
  // The time-outs set on the socket, so each call sets its own only when
  // it changes (each side is touched by one thread only).
  DWORD m_ReceiveMs = 0;
  DWORD m_SendMs = 0;
};

} // namespace netsrc
