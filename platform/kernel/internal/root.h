// The machine root: the host folder that holds this machine's registry,
// drives and named objects. Every process of the suite works inside one; two
// roots never see each other's state, which is how tests run side by side.
#pragma once

#include "platform/kernel/types.h"

#include <string>

namespace tavisk::kernel {

// The host path of the machine root, without a trailing slash: $TAVISK_ROOT,
// else $XDG_DATA_HOME/tavisk, else ~/.local/share/tavisk. Created on first use.
TAVISK_PLATFORM_API const std::string &machineRoot();

// <root>/run: sockets and shared-memory files of named objects and windows.
TAVISK_PLATFORM_API const std::string &machineRunDir();

// Forgets the cached root so the next call reads TAVISK_ROOT again. Only for
// tests that switch roots inside one process; no handle may be open.
TAVISK_PLATFORM_API void resetMachineRootForTests();

} // namespace tavisk::kernel
