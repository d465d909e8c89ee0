/*
 * Clears the picture before decoding, so that each early return leaves it all zero.
 */
#include "mpegdown/engine/thumbnail_picture.h"

#include <algorithm>
#include <climits>

namespace mpegdown {

void MakeThumbnailPicture(shelfview::CMpegThumbnail &Decoder, const uint8_t *Data, size_t Length,
                          uint8_t (&Picture)[kThumbnailPixelBytes]) {
  std::fill(std::begin(Picture), std::end(Picture), 0);
  if (!Data || !Length)
    return;
  // The decoder takes an int, so a longer input is cut to INT_MAX, not wrapped negative.
  const int Bytes = int(std::min<size_t>(Length, INT_MAX));
  if (Decoder.DecodePicture(Data, Bytes) < 0 || Decoder.pictureHeight() <= 0)
    return;
  Decoder.ScaleTo(Picture, int(kThumbnailWidth), int(kThumbnailHeight));
}

} // namespace mpegdown
