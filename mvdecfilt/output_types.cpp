#include "mvdecfilt/output_types.h"

#include <cstdlib>
#include <cstring>

#include "platform/kernel/kernel.h"
#include "recoder/decoder/mpeg3dec.h"

namespace mvdecfilt {
namespace {

// One entry of a bitmap's colour table, in its stored byte order.
struct PaletteEntry {
  uint8_t Blue, Green, Red, Reserved;
};
static_assert(sizeof(PaletteEntry) == 4);

constexpr DWORD fourcc(char A, char B, char C, char D) {
  return DWORD(uint8_t(A)) | DWORD(uint8_t(B)) << 8 | DWORD(uint8_t(C)) << 16 | DWORD(uint8_t(D)) << 24;
}

struct OfferedType {
  const GUID *Subtype;
  DWORD Compression;
  WORD BitCount;
  ULONG FormatSize;  // a video info header, with masks or a palette behind it
};

constexpr int kOfferedCount = 7;
constexpr int kRgb8Position = 6;
const OfferedType kOffered[kOfferedCount] = {
    {&MEDIASUBTYPE_Y41P, fourcc('Y', '4', '1', 'P'), 12, 88},
    {&MEDIASUBTYPE_YUY2, fourcc('Y', 'U', 'Y', '2'), 16, 88},
    {&MEDIASUBTYPE_UYVY, fourcc('U', 'Y', 'V', 'Y'), 16, 88},
    {&MEDIASUBTYPE_RGB24, BI_RGB, 24, 88},
    {&MEDIASUBTYPE_RGB565, BI_BITFIELDS, 16, 100},
    {&MEDIASUBTYPE_RGB555, BI_RGB, 16, 88},
    {&MEDIASUBTYPE_RGB8, BI_RGB, 8, 88 + 256 * 4},
};

// The bytes of the input's video info header that carry over: the two
// rectangles, the rates and the frame time.
constexpr ULONG kCarriedBytes = offsetof(VIDEOINFOHEADER, bmiHeader);

DWORD bitmapSize(LONG Width, LONG Height, WORD BitCount) {
  const uint64_t Row = ((uint64_t(std::labs(Width)) * BitCount + 31) / 32) * 4;
  return DWORD(Row * uint64_t(std::labs(Height)));
}

// The fixed colour table of the 8-bit type: 16 black entries, 24 luma levels
// by 3 x 3 chroma steps, 24 black entries.
void fillFixedPalette(PaletteEntry *Palette) {
  std::memset(Palette, 0, 256 * sizeof(PaletteEntry));
  static const int kChroma[3] = {-64, 0, 64};
  int Index = 16;
  for (int Y = 0; Y < 24; ++Y) {
    const int Luma = 16 + (Y * 219) / 23;
    for (int U : kChroma) {
      for (int V : kChroma) {
        // Studio-range YCbCr to RGB with the usual 601 weights, in 1/256.
        const int C = 298 * (Luma - 16);
        auto clamp = [](int X) { return uint8_t(X < 0 ? 0 : X > 255 ? 255 : X); };
        PaletteEntry &E = Palette[Index++];
        E.Red = clamp((C + 409 * V + 128) >> 8);
        E.Green = clamp((C - 100 * U - 208 * V + 128) >> 8);
        E.Blue = clamp((C + 516 * U + 128) >> 8);
      }
    }
  }
}

void fillPalette(PaletteEntry *Palette, bool GreyScale) {
  if (!GreyScale) {
    fillFixedPalette(Palette);
    return;
  }
  for (int I = 0; I < 256; ++I)
    Palette[I] = PaletteEntry{uint8_t(I), uint8_t(I), uint8_t(I), 0};
  // The screen's own system entries (the first 10 and the last 10 in grey
  // scale) would replace the ends here; the drawing family has no system
  // palette, so the table stays as it is.
}

}  // namespace

const BITMAPINFOHEADER *bitmapOf(const CMediaType &Type) {
  if (Type.formattype != FORMAT_VideoInfo || !Type.pbFormat || Type.cbFormat < sizeof(VIDEOINFOHEADER))
    return nullptr;
  return &reinterpret_cast<const VIDEOINFOHEADER *>(Type.pbFormat)->bmiHeader;
}

HRESULT offeredOutputType(int Position, const CMediaType &Input, const PictureFormat &Picture, CMediaType *Out) {
  if (Position < 0)
    return E_INVALIDARG;
  if (Picture.GreyScale) {
    if (Position > 0)
      return VFW_S_NO_MORE_ITEMS;
    Position = kRgb8Position;
  }
  if (Position >= kOfferedCount)
    return VFW_S_NO_MORE_ITEMS;
  const OfferedType &Row = kOffered[Position];

  // The rectangles and the frame time: the input's own when it is a video
  // type, else the picture's.
  VIDEOINFOHEADER Carried{};
  if (Input.majortype == MEDIATYPE_Video && Input.pbFormat && Input.cbFormat >= kCarriedBytes) {
    std::memcpy(&Carried, Input.pbFormat, kCarriedBytes);
  } else {
    Carried.rcSource = RECT{0, 0, Picture.Width, Picture.Height};
    Carried.rcTarget = Carried.rcSource;
    Carried.AvgTimePerFrame = Picture.FramePeriod;
  }

  *Out = Input;
  Out->ResetFormatBuffer();
  BYTE *Format = Out->AllocFormatBuffer(Row.FormatSize);
  if (!Format)
    return E_OUTOFMEMORY;
  std::memcpy(Format, &Carried, kCarriedBytes);
  auto *Info = reinterpret_cast<VIDEOINFOHEADER *>(Format);
  BITMAPINFOHEADER &B = Info->bmiHeader;
  B.biSize = sizeof(BITMAPINFOHEADER);
  B.biWidth = Picture.Width;
  B.biHeight = Picture.Height;
  B.biPlanes = 1;
  B.biBitCount = Row.BitCount;
  B.biCompression = Row.Compression;
  B.biSizeImage = bitmapSize(Picture.Width, Picture.Height, Row.BitCount);
  const int FrameTime = int(uint32_t(uint64_t(Info->AvgTimePerFrame)));
  Info->dwBitRate = FrameTime ? DWORD(MulDiv(int(B.biSizeImage), 80000000, FrameTime)) : DWORD(-1);
  Info->dwBitErrorRate = 0;
  if (Row.Compression == BI_BITFIELDS) {
    static const DWORD kMasks[3] = {0xF800, 0x07E0, 0x001F};
    std::memcpy(Format + sizeof(VIDEOINFOHEADER), kMasks, sizeof kMasks);
  }
  if (Row.BitCount == 8) {
    fillPalette(reinterpret_cast<PaletteEntry *>(Format + sizeof(VIDEOINFOHEADER)), Picture.GreyScale);
    B.biClrUsed = 256;
  }

  Out->majortype = MEDIATYPE_Video;
  Out->subtype = *Row.Subtype;
  Out->formattype = FORMAT_VideoInfo;
  Out->SetTemporalCompression(FALSE);
  Out->SetSampleSize(B.biSizeImage);
  return S_OK;
}

HRESULT checkOutputType(const CMediaType &Out, const PictureFormat &Picture) {
  const BITMAPINFOHEADER *B = Out.majortype == MEDIATYPE_Video ? bitmapOf(Out) : nullptr;
  if (!B)
    return VFW_E_TYPE_NOT_ACCEPTED;
  const bool Yuy2 = Out.subtype == MEDIASUBTYPE_YUY2;
  const bool Rgb = Out.subtype == MEDIASUBTYPE_RGB24 || Out.subtype == MEDIASUBTYPE_RGB565 ||
                   Out.subtype == MEDIASUBTYPE_RGB555;
  if (!Yuy2 && !Rgb)
    return VFW_E_TYPE_NOT_ACCEPTED;
  if (B->biWidth < Picture.Width || std::llabs(int64_t(B->biHeight)) != Picture.Height)
    return VFW_E_TYPE_NOT_ACCEPTED;
  if (Rgb && B->biHeight < 0)
    return VFW_E_TYPE_NOT_ACCEPTED;
  if (Yuy2 && Picture.Width % 16 != 0)
    return VFW_E_TYPE_NOT_ACCEPTED;

  const auto *Info = reinterpret_cast<const VIDEOINFOHEADER *>(Out.pbFormat);
  const RECT &T = Info->rcTarget, &S = Info->rcSource;
  if (T.right <= T.left || T.bottom <= T.top)
    return S_OK;
  const bool WholeSource = S.left == 0 && S.top == 0 && S.right == Picture.Width && S.bottom == Picture.Height;
  const bool PictureSized =
      int64_t(T.right) - T.left == Picture.Width && int64_t(T.bottom) - T.top == Picture.Height;
  return WholeSource && PictureSized ? S_OK : E_FAIL;
}

int32_t outputCodeFor(const CMediaType &Out, bool GreyScale) {
  const BITMAPINFOHEADER *B = bitmapOf(Out);
  const bool TopDown = B && B->biHeight <= 0;
  const GUID &S = Out.subtype;
  if (S == MEDIASUBTYPE_Y41P)
    return 0;
  if (S == MEDIASUBTYPE_YUY2)
    return DOC_YUY2;
  if (S == MEDIASUBTYPE_UYVY)
    return 2;
  // Top-down RGB gets the core's top-down codes, so the picture is the right
  // way up in a top-down surface.
  if (S == MEDIASUBTYPE_RGB24)
    return TopDown ? DOC_RGB24_TOPDOWN : DOC_RGB24;
  if (S == MEDIASUBTYPE_RGB565)
    return TopDown ? DOC_RGB565_TOPDOWN : DOC_RGB565;
  if (S == MEDIASUBTYPE_RGB555)
    return TopDown ? DOC_RGB555_TOPDOWN : DOC_RGB555;
  if (GreyScale)
    return TopDown ? 12 : 11;
  return TopDown ? 10 : 9;
}

LONG outputPitchOf(const CMediaType &Out) {
  const BITMAPINFOHEADER *B = bitmapOf(Out);
  if (!B)
    return 0;
  const int64_t Bytes = (int64_t(std::llabs(int64_t(B->biWidth))) * B->biBitCount + 7) / 8;
  const int64_t Pitch = (Bytes + 3) & ~int64_t(3);
  return Pitch > 0x7FFFFFFF ? 0 : LONG(Pitch);
}

}  // namespace mvdecfilt
