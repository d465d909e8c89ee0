/*
 * Makes DCs that draw directly into an existing bitmap, and copies pixels out of one. The visible
 * part is kept in meta, apart from the selectable clip, so changing the clip cannot widen it.
 */
#include "platform/gdi/surface_dc.h"

#include "platform/gdi/internal/objects.h"

#include <cstring>

namespace tavisk::gdi {

HDC createSurfaceDc(HBITMAP Surface, POINT Origin, HRGN Visible) {
  HDC Handle = CreateCompatibleDC(nullptr);
  if (!Handle)
    return nullptr;
  std::lock_guard guard(lock());
  auto dc = getDc(Handle);
  auto bitmap = get<Bitmap>(Surface, OBJ_BITMAP);
  auto visible = get<RegionObject>(Visible, OBJ_REGION);
  if (!dc || !bitmap || !visible) {
    // The error is set after DeleteDC(), so that call cannot replace it.
    DeleteDC(Handle);
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Set directly rather than selected: the surface is shared on purpose.
  dc->state.bitmap = bitmap;
  dc->state.bitmapHandle = Surface;
  dc->state.viewportOrg = Origin;
  // Brush patterns start at the same origin as the drawing, so they line up with the window and
  // not with the surface's corner.
  dc->state.brushOrg = Origin;
  // This is a copy; later changes to Visible take effect only through setSurfaceDcVisible().
  dc->meta = visible->region;
  return Handle;
}

BOOL setSurfaceDcVisible(HDC Handle, HRGN Visible) {
  std::lock_guard guard(lock());
  auto dc = getDc(Handle);
  auto visible = get<RegionObject>(Visible, OBJ_REGION);
  if (!dc || !visible)
    return FALSE;
  dc->meta = visible->region;
  return TRUE;
}

BOOL copySurfacePixels(HBITMAP Surface, const RECT &Area, uint32_t *Out) {
  std::lock_guard guard(lock());
  auto bitmap = get<Bitmap>(Surface, OBJ_BITMAP);
  // Right and bottom are exclusive, so they may equal the bitmap's size; an empty Area is refused.
  if (!bitmap || bitmap->bitsPixel != 32 || !Out || Area.left < 0 || Area.top < 0 ||
      Area.right > bitmap->width || Area.bottom > bitmap->height || Area.right <= Area.left ||
      Area.bottom <= Area.top) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (bitmap->isSection)
    bitmap->pull(Area.top, Area.bottom);
  const size_t Columns = static_cast<size_t>(Area.right - Area.left);
  for (LONG Y = Area.top; Y < Area.bottom; ++Y, Out += Columns)
    std::memcpy(Out, bitmap->row(Y) + Area.left, Columns * sizeof(uint32_t));
  return TRUE;
}

} // namespace tavisk::gdi
