/*
 * Saves a bitmap as a PNG through Cairo. Both entry points take the lock, resolve their handle and
 * hand the bitmap to one helper, which works on a copy of the pixels.
 */
#include "platform/gdi/png.h"

#include "platform/gdi/internal/objects.h"

#include <cairo.h>
#include <cstdio>
#include <string>

namespace tavisk::gdi {

namespace {

bool write(Bitmap &bitmap, const char *path) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  bitmap.pull();
  std::vector<uint32_t> rows = bitmap.copy();
  // Cairo uses the vector's memory without copying it, so rows must outlive the surface. RGB24
  // ignores each pixel's top byte, which makes the image opaque.
  cairo_surface_t *surface =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char *>(rows.data()), CAIRO_FORMAT_RGB24,
                                          bitmap.width, bitmap.height, int(bitmap.width) * 4);
  std::string temporary = std::string(path) + ".part";
  cairo_status_t status = cairo_surface_write_to_png(surface, temporary.c_str());
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS || std::rename(temporary.c_str(), path) != 0) {
    std::remove(temporary.c_str());
    SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  return true;
}

}  // namespace

bool writePng(HDC hdc, const char *path) {
  std::lock_guard guard(lock());
  auto dc = getDc(hdc);
  return dc && write(*dc->state.bitmap, path);
}

bool writePng(HBITMAP hbm, const char *path) {
  std::lock_guard guard(lock());
  auto bitmap = get<Bitmap>(hbm, OBJ_BITMAP);
  return bitmap && write(*bitmap, path);
}

}  // namespace tavisk::gdi
