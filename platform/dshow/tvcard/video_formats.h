// The picture formats the video capture pins offer: YUY2, RGB24 and YV12,
// from 160 x 120 to 720 x 576, as VIDEOINFOHEADER media types.
#pragma once

#include "platform/dshow/base/base.h"
#include "platform/dshow/tv_interfaces.h"
#include "platform/dshow/tvcard/picture.h"

#include <optional>

namespace tavisk::tvcard {

inline constexpr int MinWidth = 160, MaxWidth = 720, MinHeight = 120, MaxHeight = 576;
inline constexpr int WidthStep = 8, HeightStep = 2;

struct VideoFormat {
  PictureFormat Format = PictureFormat::Yuy2;
  int Width = 720;
  int Height = 480;
};

// The subtypes in the order the capabilities list them.
inline constexpr int VideoCapabilityCount = 3;
VideoFormat capabilityFormat(int Index, int Height);

CMediaType makeVideoType(const VideoFormat &Format, REFERENCE_TIME AvgTimePerFrame);
// The format of a type the pins can make, or nothing.
std::optional<VideoFormat> parseVideoType(const AM_MEDIA_TYPE &Type);
void fillVideoCaps(VIDEO_STREAM_CONFIG_CAPS *Caps, REFERENCE_TIME AvgTimePerFrame, ULONG Standards);

} // namespace tavisk::tvcard
