#include "platform/gdi/surface_dc.h"

#include "platform/gdi/internal/objects.h"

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
    DeleteDC(Handle);
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Set directly rather than selected: the surface is shared on purpose.
  dc->state.bitmap = bitmap;
  dc->state.bitmapHandle = Surface;
  dc->state.viewportOrg = Origin;
  dc->state.brushOrg = Origin;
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

} // namespace tavisk::gdi
