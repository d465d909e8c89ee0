// What a suite path names, as the dialogs ask it.
#pragma once

#include "platform/kernel/files.h"

#include <string>

namespace tavisk::shell {

inline bool pathExists(const std::string &Path) {
  return GetFileAttributes(Path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline bool isFolder(const std::string &Path) {
  const DWORD A = GetFileAttributes(Path.c_str());
  return A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY);
}

inline bool isFile(const std::string &Path) {
  const DWORD A = GetFileAttributes(Path.c_str());
  return A != INVALID_FILE_ATTRIBUTES && !(A & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace tavisk::shell
