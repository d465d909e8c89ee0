// Image lists. Every image is kept as premultiplied 32-bit pixels whose
// alpha is its mask (0: transparent), so a masked 24-bit image, a 32-bit
// image with alpha and an icon all draw through one composer.
#include "platform/comctl/image_list.h"

#include "platform/comctl/internal/image_list_pixels.h"
#include "platform/gdi/gdi.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

using namespace tavisk::comctl;

namespace {

// Lock guards the fields below, except that Flags is set before the list is published and never
// changes, so it may be read without it. Every entry of Images holds exactly Width * Height
// pixels, row by row from the top; drawing indexes by that, so the size can't change while images
// stay.
struct ImageList {
  std::mutex Lock;
  int Width = 0, Height = 0;
  UINT Flags = 0;
  COLORREF Background = CLR_NONE;
  std::vector<Pixels> Images;
};

// Handles are numbers of their own, so a destroyed or made-up list is
// refused rather than followed.
constexpr uintptr_t HandleBase = 0x1D000000;

// Lock covers the map and Next, and is held only to look up, add or erase. No function here takes
// a list's own Lock while holding this one, or the reverse, so the two can't deadlock.
struct ListTable {
  std::mutex Lock;
  std::unordered_map<uintptr_t, std::shared_ptr<ImageList>> Lists;
  uintptr_t Next = HandleBase;
};

ListTable &table() {
  static auto *T = new ListTable; // never destroyed: used from any thread
  return *T;
}

// Hands out a shared reference, so a caller can go on using its list after another thread destroys
// the handle. The table's lock is released on return, and the caller then takes the list's own.
std::shared_ptr<ImageList> listOf(HIMAGELIST Handle) {
  ListTable &T = table();
  std::lock_guard Guard(T.Lock);
  auto It = T.Lists.find(reinterpret_cast<uintptr_t>(Handle));
  if (It == T.Lists.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return It->second;
}

bool masked(const ImageList &L) { return L.Flags & ILC_MASK; }
// 0xFE drops the ILC_MASK bit before comparing: Flags 0x21 gives 0x20 and matches, while
// ILC_COLORDDB (0xFE) doesn't.
bool keepsAlpha(const ImageList &L) { return (L.Flags & 0xFE) == ILC_COLOR32; }

// The images of a strip, each cut from Colour (and Mask when given).
std::vector<Pixels> cutStrip(const ImageList &L, const Picture &Colour, const Picture *Mask,
                             const COLORREF *Key) {
  std::vector<Pixels> Out;
  // A strip lower than the list's images gives none; the extra rows of a higher one are ignored.
  if (L.Width <= 0 || Colour.Height < L.Height)
    return Out;
  // Bitmap alpha counts only in a 32-bit list and only if some pixel has any; otherwise every
  // pixel is made opaque below, or a plain bitmap with zero alpha bytes would vanish.
  const bool Alpha = keepsAlpha(L) && Colour.HasAlpha;
  // Only whole images are cut: with Width 16, a strip 40 wide gives images at 0 and 16, and the
  // last 8 columns are dropped.
  for (int Left = 0; Left + L.Width <= Colour.Width; Left += L.Width) {
    Pixels Image(static_cast<size_t>(L.Width) * L.Height);
    for (int Y = 0; Y < L.Height; ++Y)
      for (int X = 0; X < L.Width; ++X) {
        uint32_t P = Colour.at(Left + X, Y);
        if (!Alpha)
          P |= 0xFF000000u;
        bool Clear = false;
        // A key wins over a mask. Only the low 24 bits are compared, as P carries alpha by now.
        // Pixels beyond the mask's edges are not cleared.
        if (Key)
          Clear = (P & 0xFFFFFF) == colourToPixel(*Key);
        else if (Mask && Mask->Width >= Left + X + 1 && Mask->Height > Y)
          Clear = (Mask->at(Left + X, Y) & 0xFFFFFF) != 0;
        // A transparent pixel's colour is black, as a masked image's is.
        Image[static_cast<size_t>(Y) * L.Width + X] = Clear ? 0 : P;
      }
    Out.push_back(std::move(Image));
  }
  return Out;
}

// Both bitmaps are read before the list is locked, so other threads don't wait on GDI. The cutting
// is done under the lock, because it depends on the list's current size.
int append(HIMAGELIST Handle, HBITMAP Image, HBITMAP Mask, const COLORREF *Key) {
  auto L = listOf(Handle);
  if (!L)
    return -1;
  std::optional<Picture> Colour = readBitmap(Image);
  if (!Colour) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  std::optional<Picture> MaskBits;
  if (Mask)
    MaskBits = readBitmap(Mask);
  std::lock_guard Guard(L->Lock);
  std::vector<Pixels> New = cutStrip(*L, *Colour, MaskBits ? &*MaskBits : nullptr, Key);
  if (New.empty())
    return -1;
  // The new images follow one another from here: adding two to a list of three returns 3, and they
  // become 3 and 4.
  const int First = static_cast<int>(L->Images.size());
  for (Pixels &P : New)
    L->Images.push_back(std::move(P));
  return First;
}

} // namespace

extern "C" {

HIMAGELIST ImageList_Create(int Width, int Height, UINT Flags, int Initial, int Grow) {
  (void)Grow; // storage grows as the images come
  // The upper limit keeps one image at no more than 4096 * 4096 pixels, 64 MiB, so the size
  // arithmetic can't overflow.
  if (Width <= 0 || Height <= 0 || Width > 4096 || Height > 4096) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto L = std::make_shared<ImageList>();
  L->Width = Width;
  L->Height = Height;
  L->Flags = Flags;
  // Initial is only a hint for storage; the list still starts with no images. The clamp keeps a
  // negative or huge hint from becoming a huge reservation.
  L->Images.reserve(static_cast<size_t>(std::clamp(Initial, 0, 1024)));
  ListTable &T = table();
  std::lock_guard Guard(T.Lock);
  // The list is complete before it enters the table, so no other thread sees it half made. Next
  // only counts up, so an old handle doesn't come to mean a newer list.
  const uintptr_t Handle = T.Next++;
  T.Lists.emplace(Handle, std::move(L));
  return reinterpret_cast<HIMAGELIST>(Handle);
}

BOOL ImageList_Destroy(HIMAGELIST Handle) {
  ListTable &T = table();
  std::lock_guard Guard(T.Lock);
  // This drops only the table's reference. A call already working on the list keeps it alive until
  // it finishes, while later lookups fail, as does a second destroy.
  if (!T.Lists.erase(reinterpret_cast<uintptr_t>(Handle))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

int ImageList_Add(HIMAGELIST Handle, HBITMAP Image, HBITMAP Mask) {
  return append(Handle, Image, Mask, nullptr);
}

int ImageList_AddMasked(HIMAGELIST Handle, HBITMAP Image, COLORREF Key) {
  auto L = listOf(Handle);
  if (!L)
    return -1;
  // A list without a mask keeps the key colour as it is.
  return append(Handle, Image, nullptr, masked(*L) ? &Key : nullptr);
}

BOOL ImageList_Replace(HIMAGELIST Handle, int Index, HBITMAP Image, HBITMAP Mask) {
  auto L = listOf(Handle);
  if (!L)
    return FALSE;
  std::optional<Picture> Colour = readBitmap(Image);
  std::optional<Picture> MaskBits;
  if (Mask)
    MaskBits = readBitmap(Mask);
  std::lock_guard Guard(L->Lock);
  if (!Colour || Index < 0 || Index >= static_cast<int>(L->Images.size()))
    return FALSE;
  // Only the first image of the strip is used, and wider strips don't spill into the following
  // indices. Index must already exist; -1 doesn't append here.
  std::vector<Pixels> New = cutStrip(*L, *Colour, MaskBits ? &*MaskBits : nullptr, nullptr);
  if (New.empty())
    return FALSE;
  L->Images[static_cast<size_t>(Index)] = std::move(New.front());
  return TRUE;
}

int ImageList_ReplaceIcon(HIMAGELIST Handle, int Index, HICON Icon) {
  auto L = listOf(Handle);
  if (!L)
    return -1;
  int Width, Height;
  {
    // The size is copied so that the icon can be rendered without holding the lock.
    std::lock_guard Guard(L->Lock);
    Width = L->Width;
    Height = L->Height;
  }
  std::optional<Pixels> Image = iconPixels(Icon, Width, Height);
  if (!Image)
    return -1;
  std::lock_guard Guard(L->Lock);
  // An icon rendered for the old size would have the wrong number of pixels for this list, so it
  // is dropped.
  if (L->Width != Width || L->Height != Height)
    return -1; // resized meanwhile
  if (Index == -1) {
    L->Images.push_back(std::move(*Image));
    return static_cast<int>(L->Images.size()) - 1;
  }
  if (Index < 0 || Index >= static_cast<int>(L->Images.size()))
    return -1;
  L->Images[static_cast<size_t>(Index)] = std::move(*Image);
  return Index;
}

BOOL ImageList_Remove(HIMAGELIST Handle, int Index) {
  auto L = listOf(Handle);
  if (!L)
    return FALSE;
  std::lock_guard Guard(L->Lock);
  if (Index == -1) {
    L->Images.clear();
    return TRUE;
  }
  if (Index < 0 || Index >= static_cast<int>(L->Images.size()))
    return FALSE;
  // Later images move down by one: after removing 1 from 0, 1 and 2, the old 2 is found at 1.
  // Callers that keep indices must adjust them.
  L->Images.erase(L->Images.begin() + Index);
  return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST Handle, int Index, HDC Dc, int X, int Y, UINT Style) {
  return ImageList_DrawEx(Handle, Index, Dc, X, Y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, Style);
}

BOOL ImageList_DrawEx(HIMAGELIST Handle, int Index, HDC Dc, int X, int Y, int Width, int Height,
                      COLORREF Background, COLORREF Foreground, UINT Style) {
  auto L = listOf(Handle);
  if (!L || !Dc)
    return FALSE;
  DrawRequest R;
  {
    std::lock_guard Guard(L->Lock);
    if (Index < 0 || Index >= static_cast<int>(L->Images.size()))
      return FALSE;
    // The pixels are copied so that drawing runs after the lock is released, untouched by a
    // replace or remove on another thread.
    R.Image = L->Images[static_cast<size_t>(Index)];
    R.ImageWidth = L->Width;
    R.ImageHeight = L->Height;
    // A list with neither a mask nor 32-bit colour is drawn fully opaque, whatever alpha its
    // pixels hold.
    R.Masked = masked(*L) || keepsAlpha(*L);
    if (Background == CLR_DEFAULT)
      Background = L->Background;
  }
  // The size only clips and never scales: for a 16-wide image, 8 draws the left half and 40 draws
  // 16.
  R.Width = Width > 0 ? std::min(Width, R.ImageWidth) : R.ImageWidth;
  R.Height = Height > 0 ? std::min(Height, R.ImageHeight) : R.ImageHeight;
  // ILD_TRANSPARENT overrides any background, even one the caller passed. Without it, a list whose
  // own colour is CLR_NONE still draws over what the device context shows.
  R.Background = (Style & ILD_TRANSPARENT) ? CLR_NONE : Background;
  R.Foreground = Foreground == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : Foreground;
  R.Style = Style;
  return composeImage(Dc, X, Y, R) ? TRUE : FALSE;
}

int ImageList_GetImageCount(HIMAGELIST Handle) {
  auto L = listOf(Handle);
  if (!L)
    return 0;
  std::lock_guard Guard(L->Lock);
  return static_cast<int>(L->Images.size());
}

BOOL ImageList_SetImageCount(HIMAGELIST Handle, UINT Count) {
  auto L = listOf(Handle);
  if (!L || Count > 65536)
    return FALSE;
  std::lock_guard Guard(L->Lock);
  // Shrinking drops images from the end; growing adds images of all-zero pixels, sized to keep the
  // pixel count right, for the caller to replace later.
  L->Images.resize(Count, Pixels(static_cast<size_t>(L->Width) * L->Height, 0));
  return TRUE;
}

BOOL ImageList_GetIconSize(HIMAGELIST Handle, int *Width, int *Height) {
  auto L = listOf(Handle);
  if (!L || !Width || !Height)
    return FALSE;
  std::lock_guard Guard(L->Lock);
  *Width = L->Width;
  *Height = L->Height;
  return TRUE;
}

BOOL ImageList_SetIconSize(HIMAGELIST Handle, int Width, int Height) {
  auto L = listOf(Handle);
  if (!L || Width <= 0 || Height <= 0 || Width > 4096 || Height > 4096)
    return FALSE;
  std::lock_guard Guard(L->Lock);
  L->Width = Width;
  L->Height = Height;
  // The stored pixels fit only the old size. They are dropped even if the new size is the same.
  L->Images.clear();
  return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST Handle, COLORREF Colour) {
  auto L = listOf(Handle);
  if (!L)
    return CLR_NONE;
  std::lock_guard Guard(L->Lock);
  // Returns the previous colour. CLR_NONE is both the starting colour and the answer for a bad
  // handle, so it doesn't prove failure.
  return std::exchange(L->Background, Colour);
}

COLORREF ImageList_GetBkColor(HIMAGELIST Handle) {
  auto L = listOf(Handle);
  if (!L)
    return CLR_NONE;
  std::lock_guard Guard(L->Lock);
  return L->Background;
}

HIMAGELIST ImageList_LoadImage(HINSTANCE Instance, LPCSTR Name, int Width, int Grow,
                               COLORREF Key, UINT Type, UINT Flags) {
  (void)Flags; // bitmaps come as sections whatever is asked
  if (Type != IMAGE_BITMAP) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HBITMAP Strip = LoadBitmap(Instance, Name);
  if (!Strip)
    return nullptr;
  // Zeroed first, so if GetObject fails the height stays 0 and no list is made.
  BITMAP Info{};
  GetObject(Strip, sizeof Info, &Info);
  // The strip's height is also the image height: a 64 by 16 strip with Width 0 gives four 16 by 16
  // images.
  if (Width <= 0)
    Width = Info.bmHeight;
  HIMAGELIST List = nullptr;
  if (Width > 0 && Info.bmHeight > 0) {
    const UINT ListFlags = ILC_COLOR32 | (Key != CLR_NONE ? ILC_MASK : 0);
    List = ImageList_Create(Width, Info.bmHeight, ListFlags, Info.bmWidth / Width, Grow);
    const int First = Key != CLR_NONE ? ImageList_AddMasked(List, Strip, Key)
                                      : ImageList_Add(List, Strip, nullptr);
    // If creation failed, List is null and the add has already returned -1, so there is nothing to
    // destroy. A list that got no images is not handed out.
    if (List && First < 0) {
      ImageList_Destroy(List);
      List = nullptr;
    }
  }
  // The list holds its own copy of the pixels, so the strip goes on success and failure alike.
  DeleteObject(Strip);
  return List;
}

} // extern "C"
