// Where the file of a module name lies on the host.
#pragma once

#include <string>

namespace tavisk::kernel {

// The host file of a library ("X.dll" is "X.so") or program ("X.exe" is "X")
// named as the suite names it, with or without a folder; empty when none.
std::string moduleHostFile(const std::string &Name);

} // namespace tavisk::kernel
