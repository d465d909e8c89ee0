// Reading the server's registry values.
#pragma once

#include "platform/kernel/kernel.h"

#include <optional>
#include <string>

namespace tvserver {

// A text value; nothing when the key or the value is missing, the value is
// not text, or it is longer than Limit characters (Limit 0: any length).
std::optional<std::string> readRegText(HKEY Root, const std::string &Key, const char *Name,
                                       size_t Limit = 0);
// A 32-bit number value; nothing when missing or of another type.
std::optional<DWORD> readRegDword(HKEY Root, const std::string &Key, const char *Name);

} // namespace tvserver
