// Fuzz target: the sequence-header search and the header scan on any bytes,
// read as one pack of each kind and as a whole stream; then the connect-
// phase stream built from whatever first header and copy they gave.
#include "netsrcfilt/synthetic_stream.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  using namespace netsrc;
  // Cap the work one input can cause: the scan reads at most 500 units.
  if (Size > 600 * Mpeg1SectorBytes)
    Size = 600 * Mpeg1SectorBytes;
  const std::span<const uint8_t> Bytes(Data, Size);
  SequenceCopy Copy = defaultSequenceCopy();
  findSequenceHeader(Bytes.first(std::min(Size, Mpeg2PackBytes)), PackKind::Mpeg2, &Copy);
  findSequenceHeader(Bytes.first(std::min(Size, Mpeg1SectorBytes)), PackKind::Mpeg1, &Copy);

  const ReadAt Read = [&](int64_t Position, uint8_t *Buffer, size_t Length) -> size_t {
    if (Position < 0 || size_t(Position) >= Size)
      return 0;
    const size_t Count = std::min(Length, Size - size_t(Position));
    std::memcpy(Buffer, Data + Position, Count);
    return Count;
  };
  PackHeader First{};
  scanStreamHeaders(Read, &First, &Copy);

  const StreamParams Params = streamParams(Copy);
  std::vector<uint8_t> Block(5000);
  buildWhole(First, Params, int64_t(Size) * 977, Block);
  buildTail(First, Params, Block, int64_t(Size) + 4999);
  clockForPosition(First, int64_t(Size) << 20);
  return 0;
}
