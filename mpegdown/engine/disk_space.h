// Whether a folder's volume holds a conversion's output: enough free bytes,
// and for 4 GiB or more a file system that keeps files that large (one that
// is known to, or one the user lists in the profile value "FS list").
#pragma once

#include <cstdint>
#include <string>

namespace mpegdown {

// The file system name of the volume that holds Path, walking up from the
// path to its volume root; empty when even the root gives no answer.
std::string VolumeFileSystem(const std::string &Path, std::string *Root = nullptr);

// FsList: the profile's "FS list" text, names between semicolons; a name
// counts only after the list's first character.
bool HasEnoughDiskSpace(const std::string &Path, uint64_t BytesNeeded, const std::string &FsList);

} // namespace mpegdown
