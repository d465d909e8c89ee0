/*
 * Turns the card's picture formats into media types and back. One table, Rows, ties each
 * PictureFormat to its subtype, bit count and compression code: capabilityFormat takes its order
 * from it, makeVideoType writes a row into a VIDEOINFOHEADER, and parseVideoType finds the row
 * again by subtype. Sizes are checked only when parsing, so makeVideoType relies on its caller for
 * one within the limits. Nothing is kept between calls.
 */
#include "platform/dshow/tvcard/video_formats.h"

#include <algorithm>
#include <cstring>

namespace tavisk::tvcard {

namespace {

struct FormatRow {
  PictureFormat Format;
  const GUID *Subtype;
  WORD BitCount;
  DWORD Compression;
};

const FormatRow Rows[VideoCapabilityCount] = {
    {PictureFormat::Yuy2, &MEDIASUBTYPE_YUY2, 16, MAKEFOURCC('Y', 'U', 'Y', '2')},
    {PictureFormat::Rgb24, &MEDIASUBTYPE_RGB24, 24, BI_RGB},
    {PictureFormat::Yv12, &MEDIASUBTYPE_YV12, 12, MAKEFOURCC('Y', 'V', '1', '2')},
};

const FormatRow &rowOf(PictureFormat Format) {
  for (const FormatRow &Row : Rows) {
    if (Row.Format == Format)
      return Row;
  }
  return Rows[0];
}

// The minimums are above zero, so zero and negative sizes fail here as well. 720 x 480 passes; 724
// x 480 fails because 724 % 8 is 4.
bool sizeAllowed(int Width, int Height) {
  return Width >= MinWidth && Width <= MaxWidth && Height >= MinHeight && Height <= MaxHeight &&
         Width % WidthStep == 0 && Height % HeightStep == 0;
}

} // namespace

// Index is used unchecked and must be 0 to VideoCapabilityCount - 1; GetStreamCaps tests it before
// calling.
VideoFormat capabilityFormat(int Index, int Height) {
  return {Rows[Index].Format, MaxWidth, Height};
}

CMediaType makeVideoType(const VideoFormat &F, REFERENCE_TIME AvgTimePerFrame) {
  const FormatRow &Row = rowOf(F.Format);
  CMediaType Type(&MEDIATYPE_Video);
  Type.SetSubtype(Row.Subtype);
  Type.SetFormatType(&FORMAT_VideoInfo);
  Type.SetTemporalCompression(FALSE);
  size_t Bytes = pictureBytes(F.Format, F.Width, F.Height);
  Type.SetSampleSize(ULONG(Bytes));
  auto *Info = reinterpret_cast<VIDEOINFOHEADER *>(Type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (!Info)
    return Type;
  Info->AvgTimePerFrame = AvgTimePerFrame;
  // For YUY2 at 720 x 576 and a frame time of 400000 units of 100 ns, 829440 bytes * 8 * 25 frames
  // give 165888000 bits a second. A zero frame time gives 0 instead of a division by zero.
  Info->dwBitRate = AvgTimePerFrame > 0 ? DWORD(double(Bytes) * 8.0 * 1e7 / double(AvgTimePerFrame)) : 0;
  Info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Info->bmiHeader.biWidth = F.Width;
  Info->bmiHeader.biHeight = F.Height;
  Info->bmiHeader.biPlanes = 1;
  Info->bmiHeader.biBitCount = Row.BitCount;
  Info->bmiHeader.biCompression = Row.Compression;
  Info->bmiHeader.biSizeImage = DWORD(Bytes);
  return Type;
}

std::optional<VideoFormat> parseVideoType(const AM_MEDIA_TYPE &Type) {
  if (Type.majortype != MEDIATYPE_Video || Type.formattype != FORMAT_VideoInfo || !Type.pbFormat ||
      Type.cbFormat < sizeof(VIDEOINFOHEADER))
    return std::nullopt;
  const auto *Info = reinterpret_cast<const VIDEOINFOHEADER *>(Type.pbFormat);
  for (const FormatRow &Row : Rows) {
    if (Type.subtype != *Row.Subtype)
      continue;
    // A top-down RGB bitmap (negative height) is not one the card makes.
    VideoFormat F{Row.Format, int(Info->bmiHeader.biWidth), int(Info->bmiHeader.biHeight)};
    if (!sizeAllowed(F.Width, F.Height))
      return std::nullopt;
    return F;
  }
  return std::nullopt;
}

void fillVideoCaps(VIDEO_STREAM_CONFIG_CAPS *Caps, REFERENCE_TIME AvgTimePerFrame, ULONG Standards) {
  memset(Caps, 0, sizeof *Caps);
  Caps->guid = FORMAT_VideoInfo;
  Caps->VideoStandard = Standards;
  Caps->InputSize = {MaxWidth, MaxHeight};
  Caps->MinCroppingSize = {MinWidth, MinHeight};
  Caps->MaxCroppingSize = {MaxWidth, MaxHeight};
  Caps->CropGranularityX = WidthStep;
  Caps->CropGranularityY = HeightStep;
  Caps->CropAlignX = WidthStep;
  Caps->CropAlignY = HeightStep;
  Caps->MinOutputSize = {MinWidth, MinHeight};
  Caps->MaxOutputSize = {MaxWidth, MaxHeight};
  Caps->OutputGranularityX = WidthStep;
  Caps->OutputGranularityY = HeightStep;
  Caps->MinFrameInterval = AvgTimePerFrame;
  Caps->MaxFrameInterval = AvgTimePerFrame;
  // The lowest rate pairs the smallest picture with the format of fewest bits, the highest the
  // largest with the most. AvgTimePerFrame must be above zero here; the cap keeps the upper rate
  // within a LONG.
  size_t Smallest = pictureBytes(PictureFormat::Yv12, MinWidth, MinHeight);
  size_t Largest = pictureBytes(PictureFormat::Rgb24, MaxWidth, MaxHeight);
  Caps->MinBitsPerSecond = LONG(double(Smallest) * 8.0 * 1e7 / double(AvgTimePerFrame));
  Caps->MaxBitsPerSecond = LONG(std::min(double(Largest) * 8.0 * 1e7 / double(AvgTimePerFrame), 2147483647.0));
}

} // namespace tavisk::tvcard
