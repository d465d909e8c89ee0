// Fuzz target for Load's pack walk: the input is a block of movie data,
// walked from an exactly sized copy so that any read past it is caught; the
// first pack's kind and mux rate are read as Load reads them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "filters/capsource/pack_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size > (1 << 20))
    return 0;
  std::unique_ptr<uint8_t[]> Copy(new uint8_t[Size ? Size : 1]);
  if (Size)
    std::memcpy(Copy.get(), Data, Size);
  capsource::packsHoldSequenceHeader(Copy.get(), Size);
  if (Size >= capsource::kFirstPackBytes) {
    const bool Mpeg2 = capsource::isMpeg2Pack(Copy.get());
    capsource::muxRateOf(Copy.get(), Mpeg2);
  }
  return 0;
}
