// The index picture of one scene: the first picture of the scene's MPEG-1
// bytes, decoded by the shared thumbnail decoder and shrunk to 80x60.
#pragma once

#include "mpegdown/engine/capsule_index.h"
#include "shelfview/thumbdec/mpeg_thumbnail.h"

namespace mpegdown {

// Black when nothing could be decoded (no decoder, no picture).
void MakeThumbnailPicture(shelfview::CMpegThumbnail &Decoder, const uint8_t *Data, size_t Length,
                          uint8_t (&Picture)[kThumbnailPixelBytes]);

} // namespace mpegdown
