// The set-top box's further channels, as a text of decimal numbers: only 1
// to 69 count, at most ten of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace areatables {

inline constexpr size_t MaxAppendChannels = 10;
// The value is read into a buffer of this size: text past it is not seen.
inline constexpr size_t AppendChannelsBytes = 512;

struct AppendChannels {
  std::array<uint16_t, MaxAppendChannels> Channel{};
  size_t Count = 0;
};

// Splits Text at "," and line feeds (empty pieces vanish) and converts each
// piece as a decimal number (leading blanks skipped, up to the first
// non-digit, no digits giving 0), keeping those in 1..69 up to the tenth.
AppendChannels parseAppendChannels(std::string_view Text);

} // namespace areatables
