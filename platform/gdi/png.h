// Writing a bitmap out as a PNG file, which is how a person (or a test)
// looks at what was drawn.
#pragma once

#include "platform/gdi/gdi_types.h"

namespace tavisk::gdi {

// The bitmap selected into a memory DC, or a bitmap, as an opaque PNG. The
// file is written beside its final name and renamed into place, so a reader
// never sees half of it. False, with the last error set, on failure.
TAVISK_PLATFORM_API bool writePng(HDC hdc, const char *path);
TAVISK_PLATFORM_API bool writePng(HBITMAP bitmap, const char *path);

}  // namespace tavisk::gdi
