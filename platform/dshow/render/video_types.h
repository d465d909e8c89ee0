// The uncompressed video types the renderers take, and the picture size a
// connected type states.
#pragma once

#include "platform/dshow/base/media_type.h"
#include "platform/dshow/render/frame_convert.h"

namespace tavisk::dshow::render {

// YUY2 and RGB 24, 32, 565 and 555, described by a video info header.
bool isRenderableVideo(const CMediaType &Type);
// The bitmap header of a video type, or null.
const BITMAPINFOHEADER *bitmapOf(const CMediaType &Type);
// The picture layout of a renderable type; false for any other type or a
// picture size out of bounds.
bool layoutOf(const CMediaType &Type, FrameLayout &Layout);

} // namespace tavisk::dshow::render
