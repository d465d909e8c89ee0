// Translation between the suite's paths ("C:\Folder\file.ext", case-insensitive,
// backslashes) and host paths. Only the kernel family translates; everything
// above it keeps the suite's form, in memory and in stored files.
#pragma once

#include "platform/kernel/types.h"

#include <optional>
#include <string>
#include <string_view>

namespace tavisk::kernel {

// The host path of a suite path: a drive-letter path, or a relative one taken
// from the current directory. Each existing component is matched without
// regard to case; components that do not exist yet keep the caller's spelling.
// Empty when the drive is not defined (last error ERROR_INVALID_DRIVE or
// ERROR_PATH_NOT_FOUND).
TAVISK_PLATFORM_API std::optional<std::string> hostPathFromSuitePath(std::string_view SuitePath);

// The suite path of a host path, through the drive whose host folder is the
// longest prefix of it (Z: maps "/" by default, so there is always one).
TAVISK_PLATFORM_API std::string suitePathFromHostPath(std::string_view HostPath);

} // namespace tavisk::kernel
