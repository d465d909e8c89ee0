// The checks every name given to the filter passes: UTF-8 text of at most
// 260 bytes, as the sources keep names in buffers of that size.
#pragma once

#include "platform/com/com.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace netsrc {

constexpr size_t MaxNameBytes = 260;
// Plain positive codes of the name checks, as the player expects them.
constexpr HRESULT NameTooLong = 206;
constexpr HRESULT NameNotText = 123;

bool isValidUtf8(std::string_view Text);
// S_OK, NameTooLong or NameNotText.
HRESULT checkName(LPCOLESTR Name);

// The names of the network sources, taken apart. A name that lacks a
// separator its form needs, or whose number is not a decimal number that
// fits, is refused, so no source reads past the end of its name.
struct ServerTapeName {
  std::string Host;  // before the first ":"
  uint32_t Tape = 0; // between ":" and "P="
  std::string Token; // after "P="
};
std::optional<ServerTapeName> parseServerTapeName(std::string_view Name);

struct LiveName {
  std::string Host;  // before the last ":"
  uint16_t Port = 0; // after it, 1 to 65535
};
std::optional<LiveName> parseLiveName(std::string_view Name);

} // namespace netsrc
