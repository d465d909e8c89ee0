// Where a video stream's last picture in display order ends, from the
// packets of its tail. A packet's stamp belongs to the first picture that
// starts in it; the pictures after it in that packet, and those in packets
// without a stamp, carry none. Muxers put several small pictures in one
// packet, and pictures are stored out of display order, so the last picture
// shown is often one without a stamp of its own (whether it is can change
// with the encoder's slice layout). Each picture is therefore timed from the
// stamped picture of its group and their places in the group.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

#include "platform/dshow/base/base.h"

namespace tavisk::dshow::mpegsplit {

class VideoTimeEnd {
public:
  // Times count from Base, a 33-bit stamp; pictures are FramePeriod apart.
  VideoTimeEnd(uint64_t Base, REFERENCE_TIME FramePeriod) : Base(Base), FramePeriod(FramePeriod) {}

  // One packet of the video stream, in stream order. A start code cut by
  // the end of one packet's payload is read on with the next.
  void take(const uint8_t *Payload, size_t Size, bool HasPts, uint64_t Pts);
  // A picture could be timed.
  bool known() const { return Known; }
  // The end of the latest picture timed, from Base.
  REFERENCE_TIME end() const { return Latest + FramePeriod; }

private:
  // A start code and the two bytes after it (a picture's temporal
  // reference), in the packet with serial number Packet.
  static constexpr size_t kWindow = 6;
  void startCode(const uint8_t *Code, uint32_t Packet);

  uint64_t Base;
  REFERENCE_TIME FramePeriod;
  uint8_t Window[kWindow] = {};
  uint32_t WindowPacket[kWindow] = {};
  size_t Filled = 0;
  uint32_t Packets = 0;                            // packets taken
  std::deque<std::pair<uint32_t, uint64_t>> Stamps; // unclaimed: packet, stamp
  bool Anchored = false;          // a stamped picture of the current group was met
  REFERENCE_TIME AnchorTime = 0;  // its time
  int AnchorPlace = 0;            // its place in the group
  bool Known = false;
  REFERENCE_TIME Latest = 0;      // the latest picture's start
};

} // namespace tavisk::dshow::mpegsplit
