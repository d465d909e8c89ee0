#include "platform/dshow/mpegsplit/video_time_end.h"

#include "platform/dshow/mpegsplit/pack_walker.h"

#include <algorithm>
#include <cstring>

namespace tavisk::dshow::mpegsplit {

void VideoTimeEnd::take(const uint8_t *Payload, size_t Size, bool HasPts, uint64_t Pts) {
  const uint32_t Packet = ++Packets;
  if (HasPts)
    Stamps.emplace_back(Packet, Pts);
  // Byte by byte through a window of six, so that a start code and its
  // temporal reference are seen whole wherever the packets cut them; the
  // packet a start code's first byte came in is the one whose stamp it may
  // take.
  for (size_t I = 0; I < Size; ++I) {
    if (Filled == kWindow) {
      std::memmove(Window, Window + 1, kWindow - 1);
      std::memmove(WindowPacket, WindowPacket + 1, (kWindow - 1) * sizeof WindowPacket[0]);
      --Filled;
    }
    Window[Filled] = Payload[I];
    WindowPacket[Filled] = Packet;
    if (++Filled == kWindow && Window[0] == 0 && Window[1] == 0 && Window[2] == 1)
      startCode(Window, WindowPacket[0]);
  }
}

void VideoTimeEnd::startCode(const uint8_t *Code, uint32_t Packet) {
  // Places in a group count anew after a sequence or group header.
  if (Code[3] == 0xB3 || Code[3] == 0xB8) {
    Anchored = false;
    return;
  }
  if (Code[3] != 0x00)
    return;
  const int Place = Code[4] << 2 | Code[5] >> 6;
  // Stamps of packets before this picture's went unclaimed: no picture
  // started in them.
  while (!Stamps.empty() && Stamps.front().first < Packet)
    Stamps.pop_front();
  if (!Stamps.empty() && Stamps.front().first == Packet) {
    // The first picture that starts in a stamped packet: its stamp's.
    AnchorTime = stampDistance(Stamps.front().second, Base) * 1000 / 9;
    AnchorPlace = Place;
    Anchored = true;
    Stamps.pop_front();
  }
  if (!Anchored)
    return;
  const REFERENCE_TIME Time = AnchorTime + (Place - AnchorPlace) * FramePeriod;
  Latest = Known ? std::max(Latest, Time) : Time;
  Known = true;
}

} // namespace tavisk::dshow::mpegsplit
