// Objects the system owns for every caller of the process (the brushes of
// the system colours): like stock objects, deleting them does nothing.
#pragma once

#include "platform/gdi/gdi_types.h"

namespace tavisk::gdi {

// Makes an object the system's; false with ERROR_INVALID_HANDLE when the
// handle is not an object.
TAVISK_PLATFORM_API bool makeSystemObject(HGDIOBJ Object);

} // namespace tavisk::gdi
