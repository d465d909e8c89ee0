// Index data from a disk or a peer is outside input: the reader must refuse
// or read it without reading past its end.
#include "filters/common/capsule_format.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  using namespace tavisk::capsule;
  IndexReader Reader;
  if (Reader.open({Data, Size}) != IndexError::None)
    return 0;
  std::vector<uint8_t> Rgb(ThumbnailRgbSize);
  CapsuleIndexRecord Record;
  // Every record the header claims, and one past them.
  for (uint32_t N = 0; N <= Reader.recordCount(); ++N) {
    if (Reader.record(N, Record) == IndexError::None)
      (void)recordPosition(Record);
    (void)Reader.thumbnailRgb(N, Rgb.data());
  }
  return 0;
}
