// Image lists: images of one size kept side by side, each with its mask,
// drawn by index (transparent, over a background colour, or blended with a
// selection colour).
#pragma once

#include "platform/comctl/init.h"
#include "platform/user/resource_calls.h"

struct _IMAGELIST;
typedef struct _IMAGELIST *HIMAGELIST;

#ifndef CLR_NONE
#define CLR_NONE 0xFFFFFFFFL
#endif
#ifndef CLR_DEFAULT
#define CLR_DEFAULT 0xFF000000L
#endif
#define CLR_HILIGHT CLR_DEFAULT

#define ILC_MASK 0x00000001
#define ILC_COLOR 0x00000000
#define ILC_COLORDDB 0x000000FE
#define ILC_COLOR4 0x00000004
#define ILC_COLOR8 0x00000008
#define ILC_COLOR16 0x00000010
#define ILC_COLOR24 0x00000018
#define ILC_COLOR32 0x00000020

#define ILD_NORMAL 0x00000000
#define ILD_TRANSPARENT 0x00000001
#define ILD_MASK 0x00000010
#define ILD_IMAGE 0x00000020
#define ILD_BLEND25 0x00000002
#define ILD_BLEND50 0x00000004
#define ILD_FOCUS ILD_BLEND25
#define ILD_SELECTED ILD_BLEND50
#define ILD_BLEND ILD_BLEND50

#define LR_CREATEDIBSECTION 0x00002000

extern "C" {

TAVISK_PLATFORM_API HIMAGELIST ImageList_Create(int Width, int Height, UINT Flags, int Initial,
                                                int Grow);
TAVISK_PLATFORM_API BOOL ImageList_Destroy(HIMAGELIST List);
// Appends every image of a strip (its width cut into image-wide pieces).
// Add takes the mask from a bitmap (set pixels are transparent); AddMasked
// makes pixels of the key colour transparent. Both return the first new
// index, or -1.
TAVISK_PLATFORM_API int ImageList_Add(HIMAGELIST List, HBITMAP Image, HBITMAP Mask);
TAVISK_PLATFORM_API int ImageList_AddMasked(HIMAGELIST List, HBITMAP Image, COLORREF Key);
TAVISK_PLATFORM_API BOOL ImageList_Replace(HIMAGELIST List, int Index, HBITMAP Image,
                                           HBITMAP Mask);
// Index -1 appends; the icon is scaled to the list's size with its alpha as
// the mask.
TAVISK_PLATFORM_API int ImageList_ReplaceIcon(HIMAGELIST List, int Index, HICON Icon);
// Index -1 removes every image.
TAVISK_PLATFORM_API BOOL ImageList_Remove(HIMAGELIST List, int Index);
TAVISK_PLATFORM_API BOOL ImageList_Draw(HIMAGELIST List, int Index, HDC Dc, int X, int Y,
                                        UINT Style);
// Width and Height 0 draw the whole image; Background CLR_DEFAULT is the
// list's colour, CLR_NONE none; Foreground is the blend colour
// (CLR_DEFAULT: the highlight colour, CLR_NONE: no blending).
TAVISK_PLATFORM_API BOOL ImageList_DrawEx(HIMAGELIST List, int Index, HDC Dc, int X, int Y,
                                          int Width, int Height, COLORREF Background,
                                          COLORREF Foreground, UINT Style);
TAVISK_PLATFORM_API int ImageList_GetImageCount(HIMAGELIST List);
TAVISK_PLATFORM_API BOOL ImageList_SetImageCount(HIMAGELIST List, UINT Count);
TAVISK_PLATFORM_API BOOL ImageList_GetIconSize(HIMAGELIST List, int *Width, int *Height);
// Changing the size removes every image.
TAVISK_PLATFORM_API BOOL ImageList_SetIconSize(HIMAGELIST List, int Width, int Height);
TAVISK_PLATFORM_API COLORREF ImageList_SetBkColor(HIMAGELIST List, COLORREF Colour);
TAVISK_PLATFORM_API COLORREF ImageList_GetBkColor(HIMAGELIST List);
// A list made from a module's bitmap resource cut into Width-wide images
// (Width 0: square images as high as the bitmap), Key its transparent
// colour (CLR_NONE: no mask). Only IMAGE_BITMAP is taken.
TAVISK_PLATFORM_API HIMAGELIST ImageList_LoadImage(HINSTANCE Instance, LPCSTR Name, int Width,
                                                   int Grow, COLORREF Key, UINT Type, UINT Flags);
}

#define ImageList_AddIcon(List, Icon) ImageList_ReplaceIcon(List, -1, Icon)
#define ImageList_RemoveAll(List) ImageList_Remove(List, -1)
#define ImageList_LoadBitmap(Instance, Name, Width, Grow, Key)                                  \
  ImageList_LoadImage(Instance, Name, Width, Grow, Key, IMAGE_BITMAP, 0)
#define ImageList_LoadImageA ImageList_LoadImage
