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

} // namespace roamview::sheet
