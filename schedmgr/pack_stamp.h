// The presentation stamp of one 2,048-byte block of a recorded MPEG-2
// program stream, as the recorder lays its packs out: a 14-byte pack header
// followed at once by a video PES packet whose header carries a PTS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace schedmgr {

inline constexpr size_t StampBlockBytes = 2048;

// The 33-bit PTS of the block, or nothing when the block does not start
// that way. Reads only the first 28 bytes.
std::optional<int64_t> blockStamp(const uint8_t *Block, size_t Size);

} // namespace schedmgr
