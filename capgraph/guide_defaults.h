// Settings of the TV guide jump script that are ours to choose: the host of
// the guide's pages when the machine names none, and the byte the stored
// host is scrambled with (whatever stores "GdxguideHost" must use it too).
#pragma once

#include <cstdint>

namespace capgraph {

inline constexpr const char *DefaultGuideHost = "guide.tavisk.invalid";
inline constexpr uint8_t GuideHostKey = 0x5A;

} // namespace capgraph
