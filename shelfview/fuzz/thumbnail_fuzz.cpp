// libFuzzer entry point for the thumbnail decoder over a program-stream
// block: the pack search, the packet walk, the feeding of the outside
// decoder (the stand-in over the suite's decoder) and the shrink, with no
// write past the picture or the caller's buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "shelfview/thumbdec/mpeg_thumbnail.h"

namespace {

std::unique_ptr<shelfview::CMpegThumbnail> makeThumbnail() {
  // The decoder library is found beside the suite's programs.
  ::setenv("TAVISK_LIBRARY_PATH", TAVISK_BIN_DIR, 0);
  return std::make_unique<shelfview::CMpegThumbnail>();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  static const auto Thumbnail = makeThumbnail();
  if (Size > (1u << 20))
    return 0;
  const std::vector<uint8_t> Block(Data, Data + Size);
  Thumbnail->DecodePicture(Block.data(), int(Block.size()));
  std::vector<uint8_t> Small(80 * 60 * 3);
  Thumbnail->ScaleTo(Small.data(), 80, 60);
  return 0;
}
