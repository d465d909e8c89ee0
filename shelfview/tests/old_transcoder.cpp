// A transcoder library of another interface version, for the start-up's
// version check.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t TranscoderGetVersion(int32_t *Version) {
  if (Version)
    *Version = 1;
  return 1;
}
