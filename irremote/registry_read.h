// Small readers of the registry values the driver looks at. Every key is
// opened for reading and closed again before the reader returns.
#pragma once

#include "platform/kernel/kernel.h"

#include <optional>
#include <string>

namespace irremote {

// The profile section "Setting" of the driver, kept under the current user.
inline constexpr const char *IrremoteProfileKey =
    "Software\\Corvane Corporation\\Tavisk\\irremote\\Setting";

// True when the key opens.
bool registryKeyOpens(HKEY Root, const char *Path);
// A text value of at most 259 bytes (the reader's 260-byte buffer); none when
// the key does not open or the value does not read as text. Name null: the
// key's default value.
std::optional<std::string> readRegistryString(HKEY Root, const char *Path, const char *Name);
// A 32-bit value; none when the key does not open or the value is missing.
std::optional<DWORD> readRegistryDword(HKEY Root, const char *Path, const char *Name);
// An integer of the driver's profile section, Default when it is not set.
int profileInt(const char *Name, int Default);

} // namespace irremote
