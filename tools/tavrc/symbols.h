// The names a script may use for numbers: style bits, virtual keys, the
// dialog results that serve as control ids.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavrc {

std::optional<uint32_t> styleValue(std::string_view Name);
std::optional<uint16_t> virtualKey(std::string_view Name);
std::optional<uint16_t> standardId(std::string_view Name);

} // namespace tavrc
