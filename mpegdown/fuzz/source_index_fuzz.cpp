// The engine's readers of source bytes: the pack header at the start of the
// movie and the source index's records, walked as a conversion walks them
// (the rate from the input, scene starts and the recording flag from it
// too). Looks only for crashes and hangs.
#include "mpegdown/engine/capsule_index.h"
#include "mpegdown/engine/pack_rate.h"

#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  const size_t PackBytes = std::min<size_t>(Size, 16);
  const int32_t Rate = mpegdown::ReadPackMuxRate(Data, PackBytes);
  (void)mpegdown::SequenceIsPal(Data, Size);
  const uint8_t *Rest = Data + PackBytes;
  size_t Left = Size - PackBytes;
  // The records come in pieces of a length the input chooses, as a server
  // may hand out less than asked.
  size_t Chunk = Left ? size_t(Rest[0]) * 64 + 1 : 1;
  auto read = [&](uint8_t *Buffer, size_t Length) -> size_t {
    const size_t N = std::min({Length, Left, Chunk});
    std::memcpy(Buffer, Rest, N);
    Rest += N;
    Left -= N;
    return N;
  };
  mpegdown::SourceIndexReader Reader(read, Rate);
  Reader.start();
  uint64_t Scene = 0;
  for (int Step = 0; Step < 64 && Left; ++Step) {
    Scene += uint64_t(Rest[0]) * 2324;
    Reader.kindForScene(Scene, (Rest[0] & 1) != 0);
    Chunk = mpegdown::kIndexRecordBytes;
  }
  return 0;
}
