// Walks any bytes as a program stream, fed in uneven pieces as the pull
// thread feeds it, reads every stream header the walk turns up, and times
// the video pictures as a finished file's tail is timed.
#include "platform/dshow/mpegsplit/pack_walker.h"
#include "platform/dshow/mpegsplit/stream_format.h"
#include "platform/dshow/mpegsplit/video_time_end.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

using namespace tavisk::dshow::mpegsplit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  // The first byte sets the piece size, so the fuzzer reaches the seams.
  const size_t Piece = Size ? size_t(Data[0]) * 16 + 1 : 1;
  std::vector<uint8_t> Buffer;
  std::vector<uint8_t> VideoEs;
  VideoTimeEnd End(0, 400000);
  size_t Done = 0, Fed = 0;
  while (true) {
    const size_t Take = std::min(Piece, Size - Fed);
    Buffer.erase(Buffer.begin(), Buffer.begin() + std::ptrdiff_t(Done));
    Done = 0;
    Buffer.insert(Buffer.end(), Data + Fed, Data + Fed + Take);
    Fed += Take;
    const bool AtEnd = Fed == Size;
    for (;;) {
      Unit U = nextUnit(Buffer.data() + Done, Buffer.size() - Done, AtEnd);
      if (U.Kind == UnitKind::NeedMore)
        break;
      if (U.Consumed == 0 || Done + U.Consumed > Buffer.size())
        __builtin_trap();
      Done += U.Consumed;
      if (U.Kind != UnitKind::Packet)
        continue;
      const PesPacket &P = U.Packet;
      if (P.Payload < Buffer.data() || P.Payload + P.PayloadSize > Buffer.data() + Done)
        __builtin_trap();
      if (isVideoStream(P.StreamId))
        End.take(P.Payload, P.PayloadSize, P.HasPts, P.Pts);
      if (isVideoStream(P.StreamId) && VideoEs.size() < 65536) {
        VideoEs.insert(VideoEs.end(), P.Payload, P.Payload + P.PayloadSize);
        VideoFormat Format;
        if (findVideoFormat(VideoEs.data(), VideoEs.size(), Format))
          (void)videoMediaType(Format);
      }
      if (isAudioStream(P.StreamId)) {
        const size_t At = findAudioFrame(P.Payload, P.PayloadSize);
        AudioFormat Format;
        if (At < P.PayloadSize && parseAudioHeader(P.Payload + At, Format))
          (void)audioMediaType(Format);
      }
    }
    if (AtEnd)
      break;
  }
  if (End.known())
    (void)End.end();
  return 0;
}
