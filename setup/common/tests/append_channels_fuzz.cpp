// Any bytes as "AppendFixedCh": at most ten channels, each 1 to 69.
#include "setup/common/append_channels.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  areatables::AppendChannels A =
      areatables::parseAppendChannels(std::string_view(reinterpret_cast<const char *>(Data), Size));
  if (A.Count > areatables::MaxAppendChannels)
    std::abort();
  for (size_t I = 0; I < A.Count; ++I) {
    if (A.Channel[I] < 1 || A.Channel[I] > 69)
      std::abort();
  }
  return 0;
}
