// Suite paths ("C:\folder\name.ext") split into their parts and made again.
#pragma once

#include <string>

namespace mpegdown {

struct SplitPath {
  std::string Drive;     // "C:" or empty
  std::string Directory; // "\folder\" (with its last backslash) or empty
  std::string Title;     // "name"
  std::string Extension; // ".ext" or empty
};

SplitPath splitPath(const std::string &Path);

} // namespace mpegdown
