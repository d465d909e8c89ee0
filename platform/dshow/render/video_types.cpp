#include "platform/dshow/render/video_types.h"

namespace tavisk::dshow::render {

bool isRenderableVideo(const CMediaType &Type) {
  if (*Type.Type() != MEDIATYPE_Video || !bitmapOf(Type))
    return false;
  const GUID &Sub = *Type.Subtype();
  return Sub == MEDIASUBTYPE_YUY2 || Sub == MEDIASUBTYPE_RGB24 || Sub == MEDIASUBTYPE_RGB32 ||
         Sub == MEDIASUBTYPE_RGB565 || Sub == MEDIASUBTYPE_RGB555;
}

const BITMAPINFOHEADER *bitmapOf(const CMediaType &Type) {
  if (*Type.FormatType() == FORMAT_VideoInfo && Type.FormatLength() >= sizeof(VIDEOINFOHEADER))
    return &reinterpret_cast<const VIDEOINFOHEADER *>(Type.Format())->bmiHeader;
  if (*Type.FormatType() == FORMAT_VideoInfo2 && Type.FormatLength() >= sizeof(VIDEOINFOHEADER2))
    return &reinterpret_cast<const VIDEOINFOHEADER2 *>(Type.Format())->bmiHeader;
  return nullptr;
}

} // namespace tavisk::dshow::render
