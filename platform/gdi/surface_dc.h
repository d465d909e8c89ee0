// Device contexts over a window's backing surface, for the user family's
// painting: several may paint into one surface at once, each confined to
// its window's visible part of it.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstdint>

namespace tavisk::gdi {

// A DC over Surface (a bitmap that other such DCs may share) whose logical
// origin is device pixel Origin, confined to Visible (device coordinates)
// whatever clipping is selected into it later; DeleteDC ends it. Null, with
// ERROR_INVALID_HANDLE, when Surface or Visible is not of its kind.
TAVISK_PLATFORM_API HDC createSurfaceDc(HBITMAP Surface, POINT Origin, HRGN Visible);

// Replaces the visible part of a DC made by createSurfaceDc.
TAVISK_PLATFORM_API BOOL setSurfaceDcVisible(HDC Dc, HRGN Visible);

// Copies Area of a surface's pixels (0x00RRGGBB, top row first) into Out,
// Area's width a row, as one look: nothing draws on the surface meanwhile.
// FALSE when Surface is not a 32-bit bitmap or Area is not inside it.
TAVISK_PLATFORM_API BOOL copySurfacePixels(HBITMAP Surface, const RECT &Area, uint32_t *Out);

} // namespace tavisk::gdi
