// The live ring buffer's pack watch and clock scan on arbitrary bytes, in
// writes of arbitrary sizes: nothing reads outside the buffer, and reads
// never pass the newest counted pack.
#include "netsrcfilt/mpg_buf.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 2)
    return 0;
  netsrc::CMpgBuf Ring;
  Ring.Init(4096 + (Data[0] & 0x7F) * 64);
  Ring.SetStreamKind(Data[1] & 1, uint32_t(Data[1]) * 40000);
  std::vector<uint8_t> Out(8192);
  size_t At = 2;
  while (At < Size) {
    const size_t Count = std::min<size_t>(Size - At, 1 + Data[At] * 13);
    Ring.Write(int32_t(Count), Data + At);
    At += Count;
    Ring.ScanPosition();
    const int64_t Position = Ring.ScanPosition();
    if (Position >= 0 && (Data[At - 1] & 3) == 0)
      Ring.SkipTo(Position + Data[At - 1]);
    Ring.Read(Out.data(), int32_t(Data[At - 1]) * 7);
    if ((Data[At - 1] & 7) == 1)
      Ring.JumpToMark();
  }
  return 0;
}
