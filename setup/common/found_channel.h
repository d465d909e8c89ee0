// A channel the frequency sweep found, as the scan wizard numbers it.
#pragma once

#include <cstdint>
#include <vector>

namespace areatables {

struct FoundChannel {
  uint32_t Channel = 0;     // first channel of the range plus the records before it; 0 = none
  uint32_t FrequencyHz = 0; // tuned video carrier
};

using FoundChannels = std::vector<FoundChannel>;

} // namespace areatables
