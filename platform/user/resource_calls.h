// Images and accelerator tables from a module's resources (kernel's
// FindResource underneath), and accelerator tables made in memory.
#pragma once

#include "platform/kernel/resource_types.h"
#include "platform/user/user_types.h"

// The bitmap handle of gdi, named here without its types (which some users
// of the user family's header define in their own way).
struct HBITMAP__;
typedef struct HBITMAP__ *HBITMAP;

#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2

#define LR_DEFAULTCOLOR 0x00000000
#define LR_LOADFROMFILE 0x00000010
#define LR_DEFAULTSIZE 0x00000040
#define LR_SHARED 0x00008000

DECLARE_HANDLE(HACCEL);

extern "C" {

// A module's PNG bitmap as a top-down 32-bit DIB section (the caller's to
// delete); a module's icons and cursors as LoadIcon and LoadCursor give them.
// Files are not read (LR_LOADFROMFILE fails with ERROR_INVALID_PARAMETER).
TAVISK_PLATFORM_API HBITMAP LoadBitmap(HINSTANCE Instance, LPCSTR Name);
TAVISK_PLATFORM_API HANDLE LoadImage(HINSTANCE Instance, LPCSTR Name, UINT Type, int Width,
                                     int Height, UINT Flags);

// Accelerator tables. A loaded table is the module's, shared and never
// destroyed; a created one is the caller's until DestroyAcceleratorTable.
TAVISK_PLATFORM_API HACCEL LoadAccelerators(HINSTANCE Instance, LPCSTR Name);
TAVISK_PLATFORM_API HACCEL CreateAcceleratorTable(LPACCEL Entries, int Count);
TAVISK_PLATFORM_API BOOL DestroyAcceleratorTable(HACCEL Table);
TAVISK_PLATFORM_API int CopyAcceleratorTable(HACCEL Table, LPACCEL Entries, int Count);
// A key message matching an entry of Table becomes WM_COMMAND (or
// WM_SYSCOMMAND for a system-menu id) sent to Window, with 1 in the high word
// of wParam; returns whether it did.
TAVISK_PLATFORM_API int TranslateAccelerator(HWND Window, HACCEL Table, LPMSG Msg);
}

#define LoadBitmapA LoadBitmap
#define LoadImageA LoadImage
#define LoadAcceleratorsA LoadAccelerators
#define CreateAcceleratorTableA CreateAcceleratorTable
#define CopyAcceleratorTableA CopyAcceleratorTable
#define TranslateAcceleratorA TranslateAccelerator
