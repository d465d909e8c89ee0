// Device contexts over a window's backing surface, for the user family's
// painting: several may paint into one surface at once, each confined to
// its window's visible part of it.
#pragma once

#include "platform/gdi/gdi_types.h"

namespace tavisk::gdi {

// A DC over Surface (a bitmap that other such DCs may share) whose logical
// origin is device pixel Origin, confined to Visible (device coordinates)
// whatever clipping is selected into it later; DeleteDC ends it. Null, with
// ERROR_INVALID_HANDLE, when Surface or Visible is not of its kind.
TAVISK_PLATFORM_API HDC createSurfaceDc(HBITMAP Surface, POINT Origin, HRGN Visible);

// Replaces the visible part of a DC made by createSurfaceDc.
TAVISK_PLATFORM_API BOOL setSurfaceDcVisible(HDC Dc, HRGN Visible);

} // namespace tavisk::gdi
