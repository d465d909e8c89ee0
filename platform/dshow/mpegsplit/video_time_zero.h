// Where a video stream's time zero lies: the presentation stamp of the
// picture that playing starts with, the first sequence header's picture.
// When that picture's packet carries a stamp, it is the stamp. Muxers that
// copy a raw stream often leave the first packets unstamped; then the first
// stamped picture tells it, less its distance in display order from the
// first picture (its place in its group, plus the pictures of the groups
// before).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dshow/base/base.h"

namespace tavisk::dshow::mpegsplit {

class VideoTimeZero {
public:
  // One packet of the video stream, in stream order.
  void take(const uint8_t *Payload, size_t Size, bool HasPts, uint64_t Pts);
  bool known() const { return Known; }
  // The time zero as a 33-bit stamp, for pictures FramePeriod apart.
  uint64_t stamp(REFERENCE_TIME FramePeriod) const;

private:
  bool Sequence = false;  // the first sequence header was met
  bool Known = false;
  int FirstPlace = -1;    // the first picture's place in its group
  int64_t Before = 0;     // pictures of the groups before the current one
  int64_t InGroup = 0;    // pictures of the current group so far
  uint64_t Pts = 0;       // the stamp found
  int64_t Distance = 0;   // its picture's distance from the first, in pictures
};

} // namespace tavisk::dshow::mpegsplit
