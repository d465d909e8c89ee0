// What the timer-recording pages need of the connected server: whether it
// is connected and offers forwarding, its host name, and the forward of one
// recording, which ends with completion code 1102 (lParam 1 forwarded, 0
// refused) posted to the owner window as "SequenceStateChangePost". The
// player's server client answers it; tests script it.
#pragma once

#include "roamview/sheet/reserve_record.h"

#include "platform/user/user.h"

#include <cstdint>
#include <string>
#include <vector>

namespace roamview::sheet {

class ReserveServerLink {
public:
  virtual ~ReserveServerLink() = default;
  virtual bool isConnected() const = 0;
  virtual bool hasFunction(uint32_t Bits) const = 0;
  virtual std::string hostName() const = 0;
  // The window the completion codes go to.
  virtual void setOwner(HWND Owner) = 0;
  // The cached channel list, and a fresh one when connected and idle (which
  // ends with completion code 1001).
  virtual void loadChannelCache() = 0;
  // False when the request could not be sent.
  virtual bool forwardReservation(const ReserveRecord &Record) = 0;
};

inline constexpr uint32_t ForwardTimerFunction = 0x04;

// What the server's timer-recording page needs beyond that: the server's
// timer recordings (completion 1100), a capsule's information (1002) and
// its delete (1200).
struct CapsuleDetails;
class ServerReserveLink : public ReserveServerLink {
public:
  virtual bool requestReserveList() = 0;
  // Each entry the text after "reserve-list:".
  virtual std::vector<std::string> reservations() const = 0;
  virtual bool requestTapeInfo(int32_t Id) = 0;
  virtual CapsuleDetails capsuleInfo() const = 0;
  virtual bool deleteCapsule(int32_t Id, bool Whole) = 0;
  virtual std::string lastDeleteError() const = 0;
};

} // namespace roamview::sheet
