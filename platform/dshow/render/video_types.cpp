/*
 * Decides which uncompressed pictures can be drawn and turns their format block into a
 * FrameLayout. bitmapOf finds the bitmap header, isRenderableVideo needs that header plus a known
 * subtype, and layoutOf builds on both and adds the check of the picture size.
 */
#include "platform/dshow/render/video_types.h"

#include <cstdlib>

namespace tavisk::dshow::render {

namespace {
constexpr LONG kMaxSide = 8192;
} // namespace

bool isRenderableVideo(const CMediaType &Type) {
  if (*Type.Type() != MEDIATYPE_Video || !bitmapOf(Type))
    return false;
  const GUID &Sub = *Type.Subtype();
  return Sub == MEDIASUBTYPE_YUY2 || Sub == MEDIASUBTYPE_RGB24 || Sub == MEDIASUBTYPE_RGB32 ||
         Sub == MEDIASUBTYPE_RGB565 || Sub == MEDIASUBTYPE_RGB555;
}

const BITMAPINFOHEADER *bitmapOf(const CMediaType &Type) {
  // The length is tested before the cast, so a short format block yields null instead of a read
  // past its end.
  if (*Type.FormatType() == FORMAT_VideoInfo && Type.FormatLength() >= sizeof(VIDEOINFOHEADER))
    return &reinterpret_cast<const VIDEOINFOHEADER *>(Type.Format())->bmiHeader;
  if (*Type.FormatType() == FORMAT_VideoInfo2 && Type.FormatLength() >= sizeof(VIDEOINFOHEADER2))
    return &reinterpret_cast<const VIDEOINFOHEADER2 *>(Type.Format())->bmiHeader;
  return nullptr;
}

bool layoutOf(const CMediaType &Type, FrameLayout &Layout) {
  const BITMAPINFOHEADER *Bitmap = isRenderableVideo(Type) ? bitmapOf(Type) : nullptr;
  if (!Bitmap)
    return false;
  const GUID &Sub = *Type.Subtype();
  int Bytes = 2;
  if (Sub == MEDIASUBTYPE_YUY2)
    Layout.Kind = FrameLayout::Packing::Yuy2;
  else if (Sub == MEDIASUBTYPE_RGB24)
    Layout.Kind = FrameLayout::Packing::Rgb24, Bytes = 3;
  else if (Sub == MEDIASUBTYPE_RGB32)
    Layout.Kind = FrameLayout::Packing::Rgb32, Bytes = 4;
  else if (Sub == MEDIASUBTYPE_RGB565)
    Layout.Kind = FrameLayout::Packing::Rgb565;
  else
    Layout.Kind = FrameLayout::Packing::Rgb555;
  const LONG Width = Bitmap->biWidth, Height = Bitmap->biHeight;
  // A negative height is valid and means top row first: -480 passes and gives 480 rows.
  if (Width <= 0 || Width > kMaxSide || Height == 0 || Height < -kMaxSide || Height > kMaxSide)
    return false;
  Layout.Width = Width;
  Layout.Rows = std::labs(Height);
  // YUY2 is top row first whatever the sign says.
  Layout.BottomUp = Layout.Kind != FrameLayout::Packing::Yuy2 && Height > 0;
  // Rows are padded to a multiple of four bytes: 5 pixels of RGB24 take 15 bytes, and (15 + 3) &
  // ~3 gives 16.
  Layout.Stride = (size_t(Width) * size_t(Bytes) + 3) & ~size_t(3);
  return true;
}

} // namespace tavisk::dshow::render
