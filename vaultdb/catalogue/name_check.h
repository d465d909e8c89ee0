// The one text check for every name the database keeps: cabinet names,
// folder labels and names, tape names, passwords and drive names.
#pragma once

#include "platform/kernel/types.h"

#include <string_view>

namespace vaultdb {

// Which code a name that is too long gives.
enum class NameKind : DWORD {
  Cabinet = 1,     // 3005
  FolderLabel = 2, // 14019
  FolderName = 3,  // 14020
  Password = 4,    // 11015
  DriveName = 5,   // 5018
};

// 0 when Name may be stored. An empty name: 0 when allowed, else 11001; a
// name longer than MaxBytes: the kind's code (11002 for another kind); a
// name holding a control character (below 0x20 other than the white space
// below) or made only of white space (blank, tab, line feed, vertical tab,
// form feed, carriage return, the full-width blank U+3000): 11003.
DWORD checkName(std::string_view Name, size_t MaxBytes, bool EmptyAllowed, DWORD Kind);

} // namespace vaultdb
