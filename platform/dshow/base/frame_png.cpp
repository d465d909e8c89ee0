/*
 * Keeps a copy of one video frame and converts it to a PNG on request. keep validates the media
 * type and size and stores the raw bytes. writePng relies on those checks, recomputes the same row
 * stride, and converts pixel by pixel into a Cairo surface. The class takes no lock, so callers
 * must not run the two at once.
 */
#include "platform/dshow/base/frame_png.h"

#include <algorithm>
#include <cairo.h>
#include <cstdlib>
#include <cstring>

namespace {

uint8_t clamp255(int V) { return uint8_t(std::clamp(V, 0, 255)); }

// ITU-R BT.601 studio range to full-range RGB, in 8-bit fixed point.
uint32_t rgbOfYuv(int Y, int U, int V) {
  // Adding 128 before the shift rounds to nearest. White, Y 235 with U and V 128, gives C 219, and
  // (298 * 219 + 128) >> 8 is 255. Black, Y 16, gives 0.
  int C = Y - 16, D = U - 128, E = V - 128;
  uint8_t R = clamp255((298 * C + 409 * E + 128) >> 8);
  uint8_t G = clamp255((298 * C - 100 * D - 208 * E + 128) >> 8);
  uint8_t B = clamp255((298 * C + 516 * D + 128) >> 8);
  return 0xFF000000u | uint32_t(R) << 16 | uint32_t(G) << 8 | B;
}

} // namespace

void CVideoFrameStore::keep(const CMediaType &Type, const BYTE *Data, LONG Length) {
  // Cleared first, so a rejected frame leaves the store empty rather than holding the previous
  // picture.
  Frame.clear();
  if (*Type.Type() != MEDIATYPE_Video || *Type.FormatType() != FORMAT_VideoInfo ||
      Type.FormatLength() < sizeof(VIDEOINFOHEADER) || !Data)
    return;
  const auto *Info = reinterpret_cast<const VIDEOINFOHEADER *>(Type.Format());
  LONG W = Info->bmiHeader.biWidth, H = Info->bmiHeader.biHeight;
  int Bytes = 0;
  if (*Type.Subtype() == MEDIASUBTYPE_YUY2)
    Bytes = 2;
  else if (*Type.Subtype() == MEDIASUBTYPE_RGB24)
    Bytes = 3;
  else if (*Type.Subtype() == MEDIASUBTYPE_RGB32)
    Bytes = 4;
  if (!Bytes || W <= 0 || H == 0 || W > 8192 || std::abs(H) > 8192)
    return;
  // Rows of RGB are padded to four bytes.
  size_t Stride = (size_t(W) * Bytes + 3) & ~size_t(3);
  // A 5-pixel RGB24 row of 15 bytes takes 16. A 3-pixel YUY2 row of 6 bytes takes 8, which
  // completes the last pixel pair that writePng reads.
  size_t Need = Stride * size_t(std::abs(H));
  if (size_t(Length) < Need)
    return;
  Frame.assign(Data, Data + Need);
  Subtype = *Type.Subtype();
  Width = W;
  Height = H;
}

HRESULT CVideoFrameStore::writePng(const std::string &HostPath) const {
  if (Frame.empty())
    return E_FAIL;
  int Rows = std::abs(Height);
  cairo_surface_t *Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Width, Rows);
  // Cairo reports failure through an error surface rather than null, so the surface is destroyed
  // on this path too.
  if (cairo_surface_status(Surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(Surface);
    return E_OUTOFMEMORY;
  }
  // Cairo requires a flush before its pixels are touched directly, and mark_dirty afterwards.
  cairo_surface_flush(Surface);
  uint8_t *Pixels = cairo_image_surface_get_data(Surface);
  int PixelStride = cairo_image_surface_get_stride(Surface);
  bool Yuy2 = Subtype == MEDIASUBTYPE_YUY2;
  int Bytes = Yuy2 ? 2 : Subtype == MEDIASUBTYPE_RGB24 ? 3 : 4;
  size_t Stride = (size_t(Width) * Bytes + 3) & ~size_t(3);
  for (int Y = 0; Y < Rows; ++Y) {
    // RGB with a positive height is stored bottom-up; YUY2 is top-down.
    int SourceRow = (!Yuy2 && Height > 0) ? Rows - 1 - Y : Y;
    // For a bottom-up picture of 480 rows, output row 0 reads stored row 479.
    const uint8_t *In = Frame.data() + size_t(SourceRow) * Stride;
    auto *Out = reinterpret_cast<uint32_t *>(Pixels + size_t(Y) * PixelStride);
    for (int X = 0; X < Width; ++X) {
      if (Yuy2) {
        // Four bytes hold two pixels as Y0 U Y1 V. For X = 3 the pair starts at byte 4 and the
        // luma is its byte 2, while U and V are shared with X = 2.
        const uint8_t *Pair = In + (X / 2) * 4;
        Out[X] = rgbOfYuv(Pair[(X & 1) ? 2 : 0], Pair[1], Pair[3]);
      } else {
        const uint8_t *P = In + size_t(X) * Bytes;
        // Source bytes are in blue, green, red order, and a fourth RGB32 byte is ignored. Alpha is
        // forced opaque, so Cairo's premultiplied format needs no scaling.
        Out[X] = 0xFF000000u | uint32_t(P[2]) << 16 | uint32_t(P[1]) << 8 | P[0];
      }
    }
  }
  cairo_surface_mark_dirty(Surface);
  // Written beside and renamed, so a kill never leaves half a picture.
  std::string Temporary = HostPath + ".part";
  cairo_status_t Status = cairo_surface_write_to_png(Surface, Temporary.c_str());
  cairo_surface_destroy(Surface);
  if (Status != CAIRO_STATUS_SUCCESS) {
    std::remove(Temporary.c_str());
    return E_FAIL;
  }
  return std::rename(Temporary.c_str(), HostPath.c_str()) == 0 ? S_OK : E_FAIL;
}
