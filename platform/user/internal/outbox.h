// The sending end of one connection to another process's router.
//
// A frame goes to the socket at once while the socket has room. What does
// not fit waits here, in order, behind what came before, and a thread of
// this process writes it out as the socket takes more. So a post never waits
// for a receiver that does not read (stopped, or busy for a long time), and
// nothing the poster was told was taken is lost or overtaken by a later
// frame: the receiving queue's shared count (queue_counts.h) alone decides
// whether a post is refused, not the room in a socket's buffer.
//
// At exit, what waits still goes out while its receivers take it; what a
// receiver that takes nothing more (stopped, hung) would not take is given
// up, and the counts of those posts are given back, so the receiving queue
// is not left short.
#pragma once

#include "platform/user/internal/queue_counts.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <vector>

namespace tavisk::user {

class Outbox {
public:
  // Takes Fd, a connected stream socket; closes it when the last user goes.
  explicit Outbox(int Fd) : Fd(Fd) {}
  ~Outbox();
  Outbox(const Outbox &) = delete;
  Outbox &operator=(const Outbox &) = delete;

  int fd() const { return Fd; }

  // Writes a frame (Head, then Body) behind whatever waits, without ever
  // blocking; false when the connection has failed (the receiver went).
  // Counted, when given, is the count the frame's post took in the
  // receiver's queue.
  static bool send(const std::shared_ptr<Outbox> &Box, const void *Head, size_t HeadLength,
                   const void *Body, size_t BodyLength, counts::Counter Counted = nullptr);

  // True once writing failed or fail() was called; nothing more goes out.
  bool failed();
  void fail();

  // Used by the thread that writes what waits (outbox.cpp): writes what
  // the socket takes; Done (nothing waits) and Failed end the watch.
  enum class Flush { Done, More, Failed };
  Flush flush();
  // At exit, when the receiver takes nothing more: gives back the counts of
  // the posts that have not left, and sends nothing more.
  void giveBackCounts();

private:
  struct CountedPost {
    uint64_t End;           // where the frame ends in the stream of waiting bytes
    counts::Counter Count;
  };

  // Writes from Data what the socket takes now; -1 when it failed.
  ssize_t writeNow(const char *Data, size_t Length);
  void dropPending();

  std::mutex Lock;
  int Fd;
  bool Failed = false;
  std::vector<char> Pending; // waiting bytes from Head on
  size_t Head = 0;
  uint64_t Queued = 0;  // bytes ever put into Pending
  uint64_t Written = 0; // bytes ever written from Pending
  std::vector<CountedPost> Counted;
  bool Watched = false; // the writer thread watches the socket for room
};

} // namespace tavisk::user
