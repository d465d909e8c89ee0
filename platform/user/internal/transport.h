// Delivery of messages between processes over the stream sockets described in
// wire.h: this process's router (one listening socket and one thread that
// routes incoming requests into the owning threads' queues) and the sending
// side (one connection per sending thread and receiving process).
#pragma once

#include "platform/kernel/types.h"
#include "platform/user/internal/owner.h"
#include "platform/user/internal/queue_counts.h"
#include "platform/user/internal/wire.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavisk::user {

class ThreadQueue;

// The router's end of a connection from another process. Replies are
// written by the router thread and by the threads that handled sent
// messages, so writes are serialised.
class PeerConnection {
public:
  explicit PeerConnection(int Fd) : Fd(Fd) {}
  ~PeerConnection();
  PeerConnection(const PeerConnection &) = delete;
  PeerConnection &operator=(const PeerConnection &) = delete;

  int fd() const { return Fd; }
  // Writes a whole frame; false (and the connection is shut) when the peer
  // does not take it within TimeoutMs or has gone.
  bool write(const wire::FrameHeader &Header, const void *Payload, size_t Length, int TimeoutMs);
  void shut();

private:
  std::mutex WriteLock;
  int Fd;
  bool Shut = false;
};

// Starts this process's router once; false (last error set) when its socket
// cannot be made.
bool ensureRouter();

void sendReply(PeerConnection &C, uint32_t Id, uint32_t Status, int64_t Value,
               const void *Data = nullptr, size_t Length = 0);

struct RemoteOutcome {
  uint32_t Error = 0; // 0, or the last error of the request
  int64_t Value = 0;
  std::vector<char> Data;
};

// Makes the calling thread's connections to other processes (the state is
// per thread, and made before its queue so it is there until the queue ends).
void prepareSendingSide();

// Sends a request to another process and waits for its reply (Id is filled
// in). While waiting, the calling thread handles messages sent to Serve's
// queue, unless Serve is null. TimeoutMs may be INFINITE. Errors:
// ERROR_TIMEOUT, ERROR_INVALID_WINDOW_HANDLE (the process is gone),
// ERROR_REVISION_MISMATCH (the peer speaks another version), or the status
// the peer answered with.
RemoteOutcome remoteRequest(const OwnerKey &Peer, wire::FrameHeader Header, const void *Payload,
                            size_t Length, uint32_t TimeoutMs, ThreadQueue *Serve);

// Writes a post counted in by the caller (wire.h, PostCounted) towards the
// peer and returns at once, without waiting for room in the peer's socket
// (outbox.h): 0, or ERROR_INVALID_WINDOW_HANDLE when the peer is gone.
// Counted is the count the post took.
DWORD postWithoutReply(const OwnerKey &Peer, wire::FrameHeader Header, counts::Counter Counted);

// Asks the process that owns Window to change a field of it (wire.h, Field);
// its router answers without waiting for the window's thread. Errors as
// remoteRequest.
RemoteOutcome remoteField(const OwnerKey &Owner, uint32_t Window, wire::FieldOp Op,
                          int64_t Value, const std::string &Name = {});

} // namespace tavisk::user
