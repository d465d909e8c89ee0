// Where the running program lives on the host.
#pragma once

#include <string>

namespace tavisk::kernel {

// The host path of the running program (/proc/self/exe), and its folder.
std::string hostProgramPath();
std::string hostProgramFolder();

} // namespace tavisk::kernel
