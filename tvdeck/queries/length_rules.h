// The arithmetic behind the tape queries, apart from the database: the
// stamp of a program-stream block, the span of two stamps, and the word
// that tells the playback decoder its level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tvdeck {

inline constexpr size_t StampBlockBytes = 2048;

// The 33-bit video PTS of a block laid out as the recorder lays its packs
// out: a 14-byte MPEG-2 pack header followed at once by a video PES packet
// whose header carries a PTS. Nothing for any other block (an MPEG-1 pack,
// whose header is 12 bytes, never matches). Reads at most 28 bytes.
std::optional<int64_t> blockStamp(const uint8_t *Block, size_t Size);

// Milliseconds from the First to the Last stamp (90 kHz). A Last below First
// crossed the 33-bit wrap; a span still negative or longer than a day is no
// length.
std::optional<uint32_t> stampSpanMs(int64_t First, int64_t Last);

// The longest span taken for a length: a day.
inline constexpr uint32_t LongestSpanMs = 24u * 3600u * 1000u;

// The decoder's word for a level of 0 to 9; above 9 the safe word while a
// recording runs, the fullest otherwise. A negative level is the safe word.
uint32_t decoderLevelWord(int Level, bool Recording);

} // namespace tvdeck
