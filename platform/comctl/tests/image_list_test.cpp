// Image lists: strips cut into images, masks from a key colour or a mask
// bitmap, drawing transparent, over a background or blended, icons, and
// lists loaded from a module's bitmap.
#include "platform/comctl/comctl.h"
#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Red and blue are equal, so the value is the same whether read as a COLORREF or as 0xRRGGBB.
constexpr COLORREF Magenta = RGB(255, 0, 255);

// A 32-bit top-down section selected into a memory DC, filled with one
// colour; pixels read as 0xRRGGBB.
class Surface {
public:
  Surface(int Width, int Height, COLORREF Fill) : Width(Width) {
    Dc = CreateCompatibleDC(nullptr);
    BITMAPINFO Info{};
    // The negative height puts the top row first in memory, and 32 bits per pixel leave no padding
    // between rows, so at() can index Bits directly.
    Info.bmiHeader = {sizeof(BITMAPINFOHEADER), Width, -Height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    Bitmap = CreateDIBSection(Dc, &Info, DIB_RGB_COLORS, reinterpret_cast<void **>(&Bits), nullptr, 0);
    // The DC's first bitmap is kept because it has to be selected back before ours can be deleted.
    Old = SelectObject(Dc, Bitmap);
    HBRUSH Brush = CreateSolidBrush(Fill);
    RECT All{0, 0, Width, Height};
    FillRect(Dc, &All, Brush);
    DeleteObject(Brush);
  }
  // The order matters: a bitmap cannot be deleted while it is selected into a DC. After take(),
  // Old and Bitmap are null and only the DC is left to free.
  ~Surface() {
    SelectObject(Dc, Old);
    DeleteObject(Bitmap);
    DeleteDC(Dc);
  }
  uint32_t at(int X, int Y) const {
    // GDI may hold drawing back in a batch. Reading the section's memory without a flush could
    // miss the latest calls.
    GdiFlush();
    // The top byte is no part of the colour and may differ with the way a pixel was drawn, so it
    // is masked off.
    return Bits[static_cast<size_t>(Y) * Width + X] & 0xFFFFFF;
  }
  void set(int X, int Y, COLORREF C) { SetPixel(Dc, X, Y, C); }
  HDC dc() const { return Dc; }
  // Ownership passes to the caller, who must delete the bitmap. It leaves the DC because a bitmap
  // can be selected into only one DC at a time; the surface has nothing of its own to draw on
  // afterwards.
  HBITMAP take() { // the bitmap, out of the DC, for an image list to read
    SelectObject(Dc, Old);
    Old = nullptr;
    HBITMAP B = Bitmap;
    Bitmap = nullptr;
    return B;
  }

private:
  int Width;
  HDC Dc = nullptr;
  HBITMAP Bitmap = nullptr;
  HGDIOBJ Old = nullptr;
  // Points into the memory of Bitmap and is valid only as long as that bitmap exists.
  uint32_t *Bits = nullptr;
};

// A strip of Count 4 x 4 images on magenta: image i has a solid 2 x 2
// square at (1, 1) in colour Colours[i].
HBITMAP makeStrip(const std::vector<COLORREF> &Colours) {
  // The caller owns the strip that is returned and deletes it.
  const int Count = static_cast<int>(Colours.size());
  HDC Dc = CreateCompatibleDC(nullptr);
  BITMAPINFO Info{};
  Info.bmiHeader = {sizeof(BITMAPINFOHEADER), 4 * Count, -4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void *Bits = nullptr;
  HBITMAP Strip = CreateDIBSection(Dc, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
  HGDIOBJ Old = SelectObject(Dc, Strip);
  for (int I = 0; I < Count; ++I)
    for (int Y = 0; Y < 4; ++Y)
      for (int X = 0; X < 4; ++X)
        SetPixel(Dc, I * 4 + X, Y, (X == 1 || X == 2) && (Y == 1 || Y == 2) ? Colours[I] : Magenta);
  // Deselected before the DC goes, so that the strip can be selected elsewhere by whoever reads
  // it.
  SelectObject(Dc, Old);
  DeleteDC(Dc);
  return Strip;
}

// A COLORREF holds red in its lowest byte, while a section's pixel holds blue there. RGB(200, 0,
// 0) is 0x0000C8 and becomes 0xC80000.
uint32_t rgb(COLORREF C) { return (GetRValue(C) << 16) | (GetGValue(C) << 8) | GetBValue(C); }

} // namespace

TEST(ImageList, MaskedStripDrawsTransparentOverBackgroundOrBlended) {
  // Created with no initial room and growth by one, so adding three images at once makes the list
  // grow.
  HIMAGELIST List = ImageList_Create(4, 4, ILC_COLOR24 | ILC_MASK, 0, 1);
  ASSERT_NE(List, nullptr);
  HBITMAP Strip = makeStrip({RGB(200, 0, 0), RGB(0, 160, 0), RGB(0, 0, 220)});
  EXPECT_EQ(ImageList_AddMasked(List, Strip, Magenta), 0);
  EXPECT_EQ(ImageList_AddMasked(List, Strip, Magenta), 3) << "the first new index";
  // The strip can go before anything is drawn, since the list keeps its own copy of the pixels.
  DeleteObject(Strip);
  EXPECT_EQ(ImageList_GetImageCount(List), 6);
  int W = 0, H = 0;
  ASSERT_TRUE(ImageList_GetIconSize(List, &W, &H));
  EXPECT_EQ(W, 4);
  EXPECT_EQ(H, 4);

  // Expected pixels are 0xRRGGBB. Grey 0x808080 is the surface showing through, yellow 0xFFFF00
  // the list's background colour. ILD_MASK draws the mask itself, white where the image is
  // transparent and black where it is solid.
  struct Case {
    const char *Name;
    COLORREF ListBack;
    UINT Style;
    uint32_t Corner, Square; // pixels (0, 0) and (1, 1) of image 1 drawn at the origin
  };
  const Case Cases[] = {
      {"transparent", CLR_NONE, ILD_TRANSPARENT, 0x808080, 0x00A000},
      {"normal with no background", CLR_NONE, ILD_NORMAL, 0x808080, 0x00A000},
      {"normal over the list's colour", RGB(255, 255, 0), ILD_NORMAL, 0xFFFF00, 0x00A000},
      {"transparent ignores the colour", RGB(255, 255, 0), ILD_TRANSPARENT, 0x808080, 0x00A000},
      {"mask", CLR_NONE, ILD_MASK, 0xFFFFFF, 0x000000},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    ImageList_SetBkColor(List, C.ListBack);
    EXPECT_EQ(ImageList_GetBkColor(List), C.ListBack);
    Surface Out(8, 8, RGB(128, 128, 128));
    // Drawn at (2, 2), so the image's corner lands on (2, 2), its square begins at (3, 3), and (1,
    // 1) is just outside.
    ASSERT_TRUE(ImageList_Draw(List, 1, Out.dc(), 2, 2, C.Style));
    EXPECT_EQ(Out.at(2, 2), C.Corner);
    EXPECT_EQ(Out.at(3, 3), C.Square);
    EXPECT_EQ(Out.at(1, 1), 0x808080u) << "nothing drawn outside the image";
  }

  // Selected: halfway toward the highlight colour; DrawEx with a part.
  Surface Out(8, 8, RGB(0, 0, 0));
  // Zero for both sizes draws the whole image. The blend colour is black, so blue 220 becomes 110,
  // which is 0x6E.
  ASSERT_TRUE(ImageList_DrawEx(List, 2, Out.dc(), 0, 0, 0, 0, CLR_NONE, RGB(0, 0, 0), ILD_SELECTED));
  EXPECT_EQ(Out.at(1, 1), 0x00006Eu) << "220 blended half with black";
  // Only the top left 2 x 2 pixels of image 0 are drawn, at (4, 4): the transparent corner takes
  // the white passed in, (5, 5) is the first pixel of the red square, and (6, 6) keeps the black
  // of the surface.
  ASSERT_TRUE(ImageList_DrawEx(List, 0, Out.dc(), 4, 4, 2, 2, RGB(255, 255, 255), CLR_NONE, ILD_NORMAL));
  EXPECT_EQ(Out.at(4, 4), 0xFFFFFFu);
  EXPECT_EQ(Out.at(5, 5), rgb(RGB(200, 0, 0)));
  EXPECT_EQ(Out.at(6, 6), 0u) << "only the part asked for";

  // Bad indexes change nothing.
  EXPECT_FALSE(ImageList_Draw(List, 6, Out.dc(), 0, 0, ILD_NORMAL));
  // The valid indexes are 0 to 5, so 6 and -1 are the nearest wrong ones on either side.
  EXPECT_FALSE(ImageList_Draw(List, -1, Out.dc(), 0, 0, ILD_NORMAL));
  EXPECT_FALSE(ImageList_Remove(List, 6));
  EXPECT_EQ(ImageList_GetImageCount(List), 6);
  EXPECT_TRUE(ImageList_Remove(List, 0));
  EXPECT_EQ(ImageList_GetImageCount(List), 5);
  // A new surface, so the green can only come from this draw. It was the colour of image 1 before
  // the removal.
  Surface After(4, 4, RGB(128, 128, 128));
  ImageList_Draw(List, 0, After.dc(), 0, 0, ILD_TRANSPARENT);
  EXPECT_EQ(After.at(1, 1), 0x00A000u) << "the images after the removed one move up";
  EXPECT_TRUE(ImageList_RemoveAll(List));
  EXPECT_EQ(ImageList_GetImageCount(List), 0);

  EXPECT_TRUE(ImageList_Destroy(List));
  EXPECT_FALSE(ImageList_Destroy(List)) << "a destroyed list is refused, not followed";
  EXPECT_EQ(ImageList_GetImageCount(List), 0);
  // An image list needs a width above zero; none is created here.
  EXPECT_EQ(ImageList_Create(0, 16, ILC_COLOR24, 0, 1), nullptr);
}

TEST(ImageList, MaskBitmapReplaceAndListsWithoutMasks) {
  HBITMAP Strip = makeStrip({RGB(10, 20, 30), RGB(40, 50, 60)});
  // A mask that clears only the top left pixel of each image.
  Surface Mask(8, 4, RGB(0, 0, 0));
  // In a mask, white is transparent and black is solid. The second pixel is at x 4 because image 1
  // starts there.
  Mask.set(0, 0, RGB(255, 255, 255));
  Mask.set(4, 0, RGB(255, 255, 255));
  // Taken out of its DC first, since the image list has to select it to read it.
  HBITMAP MaskBits = Mask.take();

  HIMAGELIST Masked = ImageList_Create(4, 4, ILC_COLOR24 | ILC_MASK, 2, 1);
  EXPECT_EQ(ImageList_Add(Masked, Strip, MaskBits), 0);
  Surface Out(4, 4, RGB(1, 2, 3));
  // Draws image 1, which shows that the mask was cut at the same places as the strip.
  ImageList_Draw(Masked, 1, Out.dc(), 0, 0, ILD_TRANSPARENT);
  EXPECT_EQ(Out.at(0, 0), 0x010203u) << "the mask's set pixel is transparent";
  EXPECT_EQ(Out.at(1, 0), 0xFF00FFu) << "the key colour is only a colour with a mask bitmap";
  EXPECT_EQ(Out.at(1, 1), 0x28323Cu) << "image 1's own colour";

  // With no mask bitmap a replacement is still accepted. Index 2 is refused because the list holds
  // just two images.
  EXPECT_TRUE(ImageList_Replace(Masked, 0, Strip, nullptr));
  EXPECT_FALSE(ImageList_Replace(Masked, 2, Strip, nullptr));

  HIMAGELIST Plain = ImageList_Create(4, 4, ILC_COLOR24, 0, 1);
  EXPECT_EQ(ImageList_AddMasked(Plain, Strip, Magenta), 0) << "a list without a mask";
  // Out still holds the earlier drawing, and ILD_TRANSPARENT has no effect here, as the list has
  // no mask to go by.
  ImageList_Draw(Plain, 0, Out.dc(), 0, 0, ILD_TRANSPARENT);
  EXPECT_EQ(Out.at(0, 0), 0xFF00FFu) << "draws every pixel";

  // The strip gave two images, so this makes the list longer by two.
  EXPECT_TRUE(ImageList_SetImageCount(Plain, 4));
  EXPECT_EQ(ImageList_GetImageCount(Plain), 4);
  EXPECT_TRUE(ImageList_SetIconSize(Plain, 8, 8));
  EXPECT_EQ(ImageList_GetImageCount(Plain), 0) << "a new size empties the list";
  ImageList_Destroy(Plain);
  ImageList_Destroy(Masked);
  // Adding did not hand these over to the lists: the test still owns both bitmaps and deletes them
  // itself.
  DeleteObject(Strip);
  DeleteObject(MaskBits);
}

TEST(ImageList, LoadedFromAModulesBitmapAndIcons) {
  HMODULE Module = LoadLibrary("Z:" COMCTL_HELPER_DIR "/c_res.dll");
  ASSERT_NE(Module, nullptr) << GetLastError();
  // The number of images is not passed; it follows from the bitmap's width divided by 16.
  HIMAGELIST List = ImageList_LoadBitmap(Module, MAKEINTRESOURCE(142), 16, 1, Magenta);
  ASSERT_NE(List, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(List), 3);
  Surface Out(48, 16, RGB(255, 255, 255));
  for (int I = 0; I < 3; ++I)
    ImageList_Draw(List, I, Out.dc(), I * 16, 0, ILD_TRANSPARENT);
  EXPECT_EQ(Out.at(0, 0), 0xFFFFFFu) << "magenta is transparent";
  // Each sample falls into another image: x 5 into the first, 23 into the second and 33 into the
  // third, so both the cutting and the order are checked.
  EXPECT_EQ(Out.at(5, 5), 0xC80000u);
  EXPECT_EQ(Out.at(16 + 7, 7), 0x00A000u);
  EXPECT_EQ(Out.at(32 + 1, 5), 0x0000DCu);
  EXPECT_EQ(ImageList_LoadBitmap(Module, MAKEINTRESOURCE(999), 16, 1, Magenta), nullptr);

  // An icon keeps its alpha: drawn over two colours, its clear corner
  // shows each.
  HICON Icon = LoadIcon(Module, MAKEINTRESOURCE(10));
  ASSERT_NE(Icon, nullptr);
  // The list held three images, so the icon becomes number 3. Replacing index 0 returns that
  // index, and 7 is refused as there are only four.
  EXPECT_EQ(ImageList_AddIcon(List, Icon), 3);
  EXPECT_EQ(ImageList_ReplaceIcon(List, 0, Icon), 0);
  EXPECT_EQ(ImageList_ReplaceIcon(List, 7, Icon), -1);
  // One background could hide a pixel that happens to have its colour; two tell clear pixels from
  // solid ones. Direct is red as well, so it can be compared with Red.
  Surface Red(16, 16, RGB(255, 0, 0)), Blue(16, 16, RGB(0, 0, 255)), Direct(16, 16, RGB(255, 0, 0));
  ImageList_Draw(List, 3, Red.dc(), 0, 0, ILD_TRANSPARENT);
  ImageList_Draw(List, 3, Blue.dc(), 0, 0, ILD_TRANSPARENT);
  DrawIconEx(Direct.dc(), 0, 0, Icon, 16, 16, 0, nullptr, DI_NORMAL);
  int Clear = 0, Same = 0;
  for (int Y = 0; Y < 16; ++Y)
    for (int X = 0; X < 16; ++X) {
      // A pixel counts as clear only if both backgrounds come through unchanged.
      Clear += Red.at(X, Y) == 0xFF0000u && Blue.at(X, Y) == 0x0000FFu;
      // Compares the blue channel, which is 0 in the red background, so it comes from the icon
      // alone. A difference of up to 2 allows for rounding in the blend.
      Same += std::abs(static_cast<int>(Red.at(X, Y) & 0xFF) - static_cast<int>(Direct.at(X, Y) & 0xFF)) <= 2;
    }
  EXPECT_GT(Clear, 0) << "the icon's transparent pixels";
  EXPECT_LT(Clear, 256) << "and its opaque ones";
  EXPECT_EQ(Same, 256) << "drawn as the icon draws itself";
  ImageList_Destroy(List);
  FreeLibrary(Module);
}
