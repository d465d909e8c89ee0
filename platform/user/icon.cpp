// Icons and cursors: made from PNG data with a hot spot, or the system's
// own (drawn here), and drawn onto any DC with their alpha.
#include "platform/user/user.h"

#include "platform/gdi/gdi.h"
#include "platform/kernel/resource.h"
#include "platform/user/internal/icon.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace tavisk::user {

namespace {

// Handles of icons are numbers of their own, apart from windows' and GDI
// objects', so one passed where the other is wanted is refused.
constexpr uintptr_t HandleBase = 0x1C000000;
constexpr uintptr_t HandleLimit = 0x1C100000;

struct IconTable {
  std::mutex Lock;
  std::unordered_map<uintptr_t, std::shared_ptr<const IconImage>> Icons;
  uintptr_t Next = HandleBase;
  std::unordered_map<WORD, HICON> SystemIcons, SystemCursors;
  // Icons and cursors loaded from modules' resources, by directory entry.
  std::unordered_map<const TaviskResource *, HICON> Loaded;
};

IconTable &table() {
  static IconTable *Table = new IconTable; // never destroyed: used from any thread
  return *Table;
}

struct PngReader {
  const BYTE *Data;
  size_t Left;
};

cairo_status_t readPng(void *Closure, unsigned char *Out, unsigned int Length) {
  auto *R = static_cast<PngReader *>(Closure);
  if (Length > R->Left)
    return CAIRO_STATUS_READ_ERROR;
  std::memcpy(Out, R->Data, Length);
  R->Data += Length;
  R->Left -= Length;
  return CAIRO_STATUS_SUCCESS;
}

} // namespace

std::optional<IconImage> decodePng(const BYTE *Data, DWORD Size, int LargestSide) {
  PngReader Reader{Data, Size};
  cairo_surface_t *S = cairo_image_surface_create_from_png_stream(readPng, &Reader);
  std::optional<IconImage> Out;
  if (cairo_surface_status(S) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_t *Argb = S;
    const int W = cairo_image_surface_get_width(S), H = cairo_image_surface_get_height(S);
    if (W > 0 && H > 0 && W <= LargestSide && H <= LargestSide) {
      // Grey and opaque PNGs come as other formats: paint them onto ARGB.
      if (cairo_image_surface_get_format(S) != CAIRO_FORMAT_ARGB32) {
        Argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
        cairo_t *Cr = cairo_create(Argb);
        cairo_set_source_surface(Cr, S, 0, 0);
        cairo_paint(Cr);
        cairo_destroy(Cr);
      }
      cairo_surface_flush(Argb);
      IconImage Image;
      Image.Width = W;
      Image.Height = H;
      Image.Pixels.resize(static_cast<size_t>(W) * H);
      const int Stride = cairo_image_surface_get_stride(Argb);
      const unsigned char *Rows = cairo_image_surface_get_data(Argb);
      for (int Y = 0; Y < H; ++Y)
        std::memcpy(&Image.Pixels[static_cast<size_t>(Y) * W], Rows + static_cast<size_t>(Y) * Stride,
                    static_cast<size_t>(W) * 4);
      if (Argb != S)
        cairo_surface_destroy(Argb);
      Out = std::move(Image);
    }
  }
  cairo_surface_destroy(S);
  return Out;
}

namespace {

// The premultiplied average of the source pixels under destination pixel
// (X, Y) of a Width x Height drawing: a box filter, which is the nearest
// pixel when enlarging and an even mix when shrinking.
uint32_t sample(const IconImage &I, int X, int Y, int Width, int Height) {
  const int X0 = static_cast<int>(static_cast<int64_t>(X) * I.Width / Width);
  const int Y0 = static_cast<int>(static_cast<int64_t>(Y) * I.Height / Height);
  const int X1 = std::max(X0 + 1, static_cast<int>((static_cast<int64_t>(X + 1) * I.Width + Width - 1) / Width));
  const int Y1 = std::max(Y0 + 1, static_cast<int>((static_cast<int64_t>(Y + 1) * I.Height + Height - 1) / Height));
  uint32_t Sum[4] = {0, 0, 0, 0};
  for (int Sy = Y0; Sy < Y1; ++Sy)
    for (int Sx = X0; Sx < X1; ++Sx) {
      const uint32_t P = I.Pixels[static_cast<size_t>(Sy) * I.Width + Sx];
      for (int C = 0; C < 4; ++C)
        Sum[C] += (P >> (C * 8)) & 0xFF;
    }
  const uint32_t N = static_cast<uint32_t>((X1 - X0) * (Y1 - Y0));
  uint32_t Out = 0;
  for (int C = 0; C < 4; ++C)
    Out |= ((Sum[C] + N / 2) / N) << (C * 8);
  return Out;
}

// One pixel of the drawing over the pixel beneath (0x00RRGGBB).
uint32_t compose(uint32_t Source, uint32_t Below, UINT Flags) {
  const uint32_t Alpha = Source >> 24;
  switch (Flags & DI_NORMAL) {
  case DI_MASK: // the mask alone: black where the icon covers, white elsewhere
    return Alpha >= 0x80 ? 0x000000 : 0xFFFFFF;
  case DI_IMAGE: // the colours alone, as over black
    return Source & 0xFFFFFF;
  default:
    break;
  }
  uint32_t Out = 0;
  for (int C = 0; C < 3; ++C) {
    const uint32_t S = (Source >> (C * 8)) & 0xFF, B = (Below >> (C * 8)) & 0xFF;
    Out |= std::min<uint32_t>(255, S + (B * (255 - Alpha) + 127) / 255) << (C * 8);
  }
  return Out;
}

} // namespace

HICON addIcon(IconImage Image) {
  IconTable &T = table();
  std::lock_guard<std::mutex> Guard(T.Lock);
  if (T.Next >= HandleLimit)
    return nullptr;
  const uintptr_t Handle = T.Next++;
  T.Icons.emplace(Handle, std::make_shared<const IconImage>(std::move(Image)));
  return reinterpret_cast<HICON>(Handle);
}

std::shared_ptr<const IconImage> iconOf(HICON Handle) {
  IconTable &T = table();
  std::lock_guard<std::mutex> Guard(T.Lock);
  auto It = T.Icons.find(reinterpret_cast<uintptr_t>(Handle));
  return It == T.Icons.end() ? nullptr : It->second;
}

namespace {

HICON systemOne(WORD Id, bool Icon) {
  IconTable &T = table();
  {
    std::lock_guard<std::mutex> Guard(T.Lock);
    auto &Made = Icon ? T.SystemIcons : T.SystemCursors;
    if (auto It = Made.find(Id); It != Made.end())
      return It->second;
  }
  std::optional<IconImage> Image = Icon ? drawSystemIcon(Id) : drawSystemCursor(Id);
  if (!Image)
    return nullptr;
  Image->Shared = true;
  Image->IsIcon = Icon;
  HICON Handle = addIcon(std::move(*Image));
  std::lock_guard<std::mutex> Guard(T.Lock);
  auto &Made = Icon ? T.SystemIcons : T.SystemCursors;
  auto [It, Added] = Made.emplace(Id, Handle);
  if (!Added) // another thread drew it first: keep one handle per id
    T.Icons.erase(reinterpret_cast<uintptr_t>(Handle));
  return It->second;
}

} // namespace

HICON resourceIcon(HMODULE Module, LPCSTR Name, bool Icon) {
  const TaviskResource *R =
      tavisk::kernel::findResource(Module, Icon ? RT_ICON : RT_CURSOR, Name);
  if (!R)
    return nullptr;
  IconTable &T = table();
  {
    std::lock_guard<std::mutex> Guard(T.Lock);
    if (auto It = T.Loaded.find(R); It != T.Loaded.end())
      return It->second;
  }
  std::optional<IconImage> Image =
      decodePng(static_cast<const BYTE *>(R->Data), R->Size, LargestIconSide);
  if (!Image) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  const POINT Hot{static_cast<LONG>(R->Param & 0xFFFF), static_cast<LONG>(R->Param >> 16)};
  Image->Hot = Icon ? POINT{Image->Width / 2, Image->Height / 2} : Hot;
  Image->IsIcon = Icon;
  Image->Shared = true; // loaded once per module and id, as a program expects
  HICON Handle = addIcon(std::move(*Image));
  if (!Handle)
    return nullptr;
  std::lock_guard<std::mutex> Guard(T.Lock);
  auto [It, Added] = T.Loaded.emplace(R, Handle);
  if (!Added)
    T.Icons.erase(reinterpret_cast<uintptr_t>(Handle));
  return It->second;
}

HICON systemIcon(WORD Id) { return systemOne(Id, true); }
HCURSOR systemCursor(WORD Id) { return systemOne(Id, false); }

} // namespace tavisk::user

using namespace tavisk::user;

namespace {

HICON load(HINSTANCE Instance, LPCSTR Name, bool Icon) {
  if (Instance)
    return resourceIcon(Instance, Name, Icon);
  if (!IS_INTRESOURCE(Name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const WORD Id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(Name));
  HICON Handle = Icon ? systemIcon(Id) : systemCursor(Id);
  if (!Handle)
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return Handle;
}

BOOL destroy(HICON Handle) {
  IconTable &T = table();
  std::lock_guard<std::mutex> Guard(T.Lock);
  auto It = T.Icons.find(reinterpret_cast<uintptr_t>(Handle));
  if (It == T.Icons.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!It->second->Shared)
    T.Icons.erase(It);
  return TRUE;
}

} // namespace

extern "C" {

HICON CreateIconFromPng(const BYTE *Data, DWORD Size, BOOL Icon, int HotX, int HotY) {
  if (!Data || Size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::optional<IconImage> Image = decodePng(Data, Size, LargestIconSide);
  if (!Image) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  if (HotX < 0 || HotY < 0 || HotX >= Image->Width || HotY >= Image->Height) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // An icon's hot spot is its centre, whatever was asked.
  Image->Hot = Icon ? POINT{Image->Width / 2, Image->Height / 2} : POINT{HotX, HotY};
  Image->IsIcon = Icon != FALSE;
  HICON Handle = addIcon(std::move(*Image));
  if (!Handle)
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return Handle;
}

BOOL GetIconGeometry(HICON Icon, SIZE *Size, POINT *HotSpot) {
  std::shared_ptr<const IconImage> I = iconOf(Icon);
  if (!I) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (Size)
    *Size = SIZE{I->Width, I->Height};
  if (HotSpot)
    *HotSpot = I->Hot;
  return TRUE;
}

HICON LoadIcon(HINSTANCE Instance, LPCSTR Name) { return load(Instance, Name, true); }
HCURSOR LoadCursor(HINSTANCE Instance, LPCSTR Name) { return load(Instance, Name, false); }
BOOL DestroyIcon(HICON Icon) { return destroy(Icon); }
BOOL DestroyCursor(HCURSOR Cursor) { return destroy(Cursor); }

BOOL DrawIconEx(HDC Dc, int X, int Y, HICON Icon, int Width, int Height, UINT Step,
                HBRUSH Background, UINT Flags) {
  (void)Step; // no animated cursors: every step is the one image
  std::shared_ptr<const IconImage> I = iconOf(Icon);
  if (!I || !Dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!(Flags & DI_NORMAL) || Width < 0 || Height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const bool Default = Flags & DI_DEFAULTSIZE;
  if (Width == 0)
    Width = Default ? GetSystemMetrics(I->IsIcon ? SM_CXICON : SM_CXCURSOR) : I->Width;
  if (Height == 0)
    Height = Default ? GetSystemMetrics(I->IsIcon ? SM_CYICON : SM_CYCURSOR) : I->Height;

  // Composed off the DC: what lies beneath (or the background brush) is
  // read into a 32-bit DIB, the icon laid over it, and the whole copied
  // back through the DC's own clipping.
  HDC Work = CreateCompatibleDC(Dc);
  if (!Work)
    return FALSE;
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Info.bmiHeader.biWidth = Width;
  Info.bmiHeader.biHeight = -Height;
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  Info.bmiHeader.biCompression = BI_RGB;
  void *Bits = nullptr;
  HBITMAP Canvas = CreateDIBSection(Work, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
  if (!Canvas) {
    DeleteDC(Work);
    return FALSE;
  }
  HGDIOBJ Old = SelectObject(Work, Canvas);
  if (Background) {
    RECT All{0, 0, Width, Height};
    FillRect(Work, &All, Background);
  } else {
    BitBlt(Work, 0, 0, Width, Height, Dc, X, Y, SRCCOPY);
  }
  GdiFlush();
  auto *Pixels = static_cast<uint32_t *>(Bits);
  for (int Row = 0; Row < Height; ++Row)
    for (int Col = 0; Col < Width; ++Col) {
      uint32_t &P = Pixels[static_cast<size_t>(Row) * Width + Col];
      P = compose(sample(*I, Col, Row, Width, Height), P & 0xFFFFFF, Flags);
    }
  const BOOL Done = BitBlt(Dc, X, Y, Width, Height, Work, 0, 0, SRCCOPY);
  SelectObject(Work, Old);
  DeleteObject(Canvas);
  DeleteDC(Work);
  return Done;
}

BOOL DrawIcon(HDC Dc, int X, int Y, HICON Icon) {
  return DrawIconEx(Dc, X, Y, Icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}

} // extern "C"
