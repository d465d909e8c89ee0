#include "platform/dshow/mpegsplit/video_time_zero.h"

namespace tavisk::dshow::mpegsplit {

void VideoTimeZero::take(const uint8_t *Payload, size_t Size, bool HasPts, uint64_t Stamp) {
  if (Known)
    return;
  // A packet's stamp belongs to the first picture that starts in it.
  bool FirstPicture = true;
  for (size_t At = 0; At + 4 <= Size; ++At) {
    if (Payload[At] != 0 || Payload[At + 1] != 0 || Payload[At + 2] != 1)
      continue;
    const uint8_t Code = Payload[At + 3];
    if (Code == 0xB3) {
      // A stamped packet that holds the first sequence header but no
      // picture start: its stamp is the time zero.
      if (!Sequence && HasPts) {
        Sequence = Known = true;
        Pts = Stamp;
        return;
      }
      Sequence = true;
    } else if (Code == 0xB8 && Sequence && FirstPlace >= 0) {
      Before += InGroup;
      InGroup = 0;
    } else if (Code == 0x00 && Sequence && At + 6 <= Size) {
      const int Place = Payload[At + 4] << 2 | Payload[At + 5] >> 6;
      if (FirstPlace < 0)
        FirstPlace = Place;
      ++InGroup;
      if (FirstPicture && HasPts) {
        Known = true;
        Pts = Stamp;
        Distance = Before + Place - FirstPlace;
        return;
      }
      FirstPicture = false;
    } else if (Code == 0x00) {
      FirstPicture = false;
    }
  }
}

uint64_t VideoTimeZero::stamp(REFERENCE_TIME FramePeriod) const {
  // 100 ns units to 90 kHz ticks, rounded to the nearest either way.
  const int64_t Units = Distance * FramePeriod * 9;
  const int64_t Ticks = Units >= 0 ? (Units + 500) / 1000 : -((-Units + 500) / 1000);
  return uint64_t(int64_t(Pts) - Ticks) & ((uint64_t(1) << 33) - 1);
}

} // namespace tavisk::dshow::mpegsplit
