// The live mapping the writer fills in place of a capsule: two halves of a
// megabyte that take turns, a block counter and length that tell a reader
// which half to take, the latest index record, and an auto-reset event set
// for each block.
//
// A payload never runs past the half it is written into: one that does not
// fit in the rest of the half publishes the block first, and one larger than
// a half goes out over consecutive blocks, so a reader always finds whole
// blocks of the stream in order.
#pragma once

#include "filters/common/capsule_format.h"

#include "platform/kernel/kernel.h"

#include <cstdint>
#include <functional>

namespace capsink {

class LivePublisher {
public:
  LivePublisher() = default;
  ~LivePublisher() { close(); }
  LivePublisher(const LivePublisher &) = delete;
  LivePublisher &operator=(const LivePublisher &) = delete;

  // Creates (or opens) the mapping and clears its counter, length and
  // record. False when the mapping cannot be had: live mode then goes on
  // with nowhere to write.
  bool open();
  void close();
  bool isOpen() const { return View != nullptr; }

  // Copies stream bytes in, publishing blocks as they fill. Final publishes
  // what is left (the stream was cut at its end code).
  void append(const uint8_t *Bytes, size_t Length, bool Final);
  void putRecord(const tavisk::capsule::CapsuleIndexRecord &Record);

  // The event set for each block (created by the writer object).
  void setEvent(HANDLE Event) { PublishEvent = Event; }
  // Called after each block is published, before the next byte is written:
  // lets a test read every block as a reader that keeps up would.
  void setPublishHook(std::function<void()> Hook) { PublishHook = std::move(Hook); }

private:
  void publish();
  uint32_t counter() const;

  HANDLE Mapping = nullptr;
  uint8_t *View = nullptr;
  HANDLE PublishEvent = nullptr;
  size_t Fill = 0;
  std::function<void()> PublishHook;
};

} // namespace capsink
