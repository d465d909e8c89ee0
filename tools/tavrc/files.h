// Reading the files a script names, for the compiler and its tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace tavrc {

// The bytes of a regular file (or of a link to one); nullopt for anything
// else, a folder or a device included, and when reading fails.
std::optional<std::vector<uint8_t>> readFileBytes(const std::filesystem::path &Path);

} // namespace tavrc
