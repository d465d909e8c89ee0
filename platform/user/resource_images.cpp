// LoadImage and LoadBitmap: icons, cursors and bitmaps from a module's
// resources, which hold them as PNG.
#include "platform/user/user.h"

#include "platform/gdi/gdi.h"
#include "platform/kernel/resource.h"
#include "platform/user/internal/icon.h"

#include <cstring>

using namespace tavisk::user;

namespace {

// Toolbar strips and pictures may be far wider than any icon.
constexpr int LargestBitmapSide = 8192;

HBITMAP bitmapFromResource(HMODULE Module, LPCSTR Name) {
  const TaviskResource *R = tavisk::kernel::findResource(Module, RT_BITMAP, Name);
  if (!R)
    return nullptr;
  std::optional<IconImage> Image =
      decodePng(static_cast<const BYTE *>(R->Data), R->Size, LargestBitmapSide);
  if (!Image) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // A top-down 32-bit DIB section with the picture's (premultiplied) alpha,
  // as AlphaBlend takes it; opaque pictures are plain 32-bit colour.
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Info.bmiHeader.biWidth = Image->Width;
  Info.bmiHeader.biHeight = -Image->Height;
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  Info.bmiHeader.biCompression = BI_RGB;
  void *Bits = nullptr;
  HBITMAP Bitmap = CreateDIBSection(nullptr, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
  if (!Bitmap || !Bits)
    return nullptr;
  std::memcpy(Bits, Image->Pixels.data(), Image->Pixels.size() * 4);
  return Bitmap;
}

} // namespace

extern "C" {

HBITMAP LoadBitmap(HINSTANCE Instance, LPCSTR Name) {
  if (!Instance) {
    // The system's own bitmaps (OBM_*) are not drawn here.
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return bitmapFromResource(Instance, Name);
}

HANDLE LoadImage(HINSTANCE Instance, LPCSTR Name, UINT Type, int Width, int Height, UINT Flags) {
  if (Flags & LR_LOADFROMFILE) {
    // Images come from resources only: the suite ships no loose image files.
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  switch (Type) {
  case IMAGE_BITMAP:
    return LoadBitmap(Instance, Name);
  case IMAGE_ICON:
    return LoadIcon(Instance, Name);
  case IMAGE_CURSOR:
    return LoadCursor(Instance, Name);
  default:
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
}
}
