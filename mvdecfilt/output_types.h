// The output side of negotiation: the types the filter offers, the ones it
// accepts, and the conversion code and row pitch a type gives the core.
#pragma once

#include <cstdint>

#include "platform/dshow/base/base.h"

namespace mvdecfilt {

// The picture the output types describe.
struct PictureFormat {
  LONG Width = 0;
  LONG Height = 0;
  REFERENCE_TIME FramePeriod = 0;
  bool GreyScale = false;
};

// The type offered at Position: Y41P, YUY2, UYVY, RGB24, RGB565, RGB555,
// RGB8 (only RGB8 in grey-scale mode). Input is the input pin's type, whose
// rectangles and frame time carry over when it is a video type.
HRESULT offeredOutputType(int Position, const CMediaType &Input, const PictureFormat &Picture, CMediaType *Out);

// S_OK when the filter can write Out: YUY2 either way up with a width of
// whole macroblocks, or bottom-up RGB24, RGB565 or RGB555, the picture's
// height, at least its width, and a target rectangle that is empty or the
// picture's size with the whole picture as source.
HRESULT checkOutputType(const CMediaType &Out, const PictureFormat &Picture);

// The core's conversion code for a type: 1 YUY2, 3/5/7 bottom-up and
// 14/16/17 top-down RGB24/RGB565/RGB555; 0 and 2 for Y41P and UYVY and 9 to
// 12 for any other subtype, which the core leaves unwritten.
int32_t outputCodeFor(const CMediaType &Out, bool GreyScale);

// Bytes per row of the type's bitmap, rounded up to four; 0 without a
// video info header.
LONG outputPitchOf(const CMediaType &Out);

// The bitmap header of a FORMAT_VideoInfo type with a whole header, else null.
const BITMAPINFOHEADER *bitmapOf(const CMediaType &Type);

}  // namespace mvdecfilt
