// The live source's position rules on arbitrary received bytes: the bytes
// go into the ring in pieces of arbitrary sizes, between them the clock is
// taken, positions near it (or anywhere) are asked and reads of any length
// made. No read goes outside the ring or returns more than it was asked,
// and a position behind the clock is refused.
#include "netsrcfilt/live_timeline.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The next Count bytes of the input as a little-endian number.
uint64_t take(const uint8_t *&Data, size_t &Size, size_t Count) {
  uint64_t V = 0;
  for (size_t I = 0; I < Count && Size > 0; ++I, ++Data, --Size)
    V |= uint64_t(*Data) << (8 * I);
  return V;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 2)
    return 0;
  netsrc::CMpgBuf Ring;
  Ring.Init(4096 + (Data[0] & 0x7F) * 64);
  Ring.SetStreamKind(Data[1] & 1, uint32_t(Data[1] >> 1) * 80000);
  Data += 2;
  Size -= 2;
  // The bytes that are there are all that will come: a wait looks once.
  netsrc::LiveTimeline Timeline(Ring, [](const std::function<bool()> &Ready, DWORD) { return Ready(); });
  std::vector<uint8_t> Out(Ring.Size());
  int64_t Clock = -1;
  while (Size > 0) {
    const uint8_t Op = uint8_t(take(Data, Size, 1));
    switch (Op & 7) {
    case 0: { // bytes arrive
      const size_t Count = std::min<size_t>(Size, 1 + (Op >> 3) * 41);
      Ring.Write(int32_t(Count), Data);
      Data += Count;
      Size -= Count;
      break;
    }
    case 1: {
      int64_t Position = 0;
      if (Timeline.TakeClock(&Position)) {
        if (Position < 0)
          std::abort();
        Clock = Position;
      }
      break;
    }
    case 2: { // a position near the clock
      const int64_t Delta = int64_t(int16_t(take(Data, Size, 2))) * 4;
      const int64_t Asked = Clock < 0 ? Delta : Clock + Delta;
      const int Result = Timeline.SetPosition(Asked);
      // Without a notify window the clock never restarts: behind it is refused.
      if (Clock >= 0 && Delta < 0 && Result == 0)
        std::abort();
      Clock = -1;
      break;
    }
    case 3: // any position at all
      Timeline.SetPosition(int64_t(take(Data, Size, 8)));
      Clock = -1;
      break;
    case 4:
      Ring.SetPassMark(Op & 8);
      break;
    default: { // a read of any length
      const uint32_t Length = uint32_t(take(Data, Size, 2)) % (Out.size() + 16);
      std::vector<uint8_t> Buffer(Length);
      uint32_t Actual = 0;
      if (Timeline.Read(Buffer.data(), Length, &Actual) == 0 && Actual != Length)
        std::abort();
      if (Actual > Length)
        std::abort();
      break;
    }
    }
  }
  return 0;
}
