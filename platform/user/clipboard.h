// The clipboard, shared by the processes of a machine root
// (run/clipboard/clipboard.sqlite): formats and their bytes, the thread that has
// it open and the window that owns its contents.
//
// Data travels as global memory blocks. SetClipboardData copies the block's
// bytes into the shared store; the block becomes the clipboard's, and this
// process frees it at its next EmptyClipboard. GetClipboardData answers a
// block of this process holding a copy of the bytes, which stays valid
// until the thread next opens the clipboard. Delayed rendering (a null
// block) is not offered. A thread of a process that died no longer holds
// the clipboard open.
#pragma once

#include "platform/kernel/global_memory.h"
#include "platform/kernel/types.h"
#include "platform/user/user_types.h"

#define CF_TEXT 1u
#define CF_BITMAP 2u
#define CF_OEMTEXT 7u
#define CF_DIB 8u
#define CF_UNICODETEXT 13u
#define CF_HDROP 15u
#define CF_LOCALE 16u

// The messages that move a control's selection through the clipboard.
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_UNDO 0x0304

extern "C" {

// The registered message number of the name: one table of names serves
// both, as on the platform.
TAVISK_PLATFORM_API UINT RegisterClipboardFormat(LPCSTR Name);
// FALSE with ERROR_ACCESS_DENIED while another thread has it open.
TAVISK_PLATFORM_API BOOL OpenClipboard(HWND Owner);
TAVISK_PLATFORM_API BOOL CloseClipboard(void);
// The rest need the clipboard open by the calling thread (else
// ERROR_CLIPBOARD_NOT_OPEN), except the questions of availability and
// count.
TAVISK_PLATFORM_API BOOL EmptyClipboard(void);
TAVISK_PLATFORM_API HANDLE SetClipboardData(UINT Format, HANDLE Memory);
// NULL for a format the clipboard does not hold.
TAVISK_PLATFORM_API HANDLE GetClipboardData(UINT Format);
TAVISK_PLATFORM_API BOOL IsClipboardFormatAvailable(UINT Format);
// The format after Format in the order they were set (0: the first); 0 at
// the end, with ERROR_SUCCESS.
TAVISK_PLATFORM_API UINT EnumClipboardFormats(UINT Format);
TAVISK_PLATFORM_API int CountClipboardFormats(void);
TAVISK_PLATFORM_API HWND GetClipboardOwner(void);
TAVISK_PLATFORM_API HWND GetOpenClipboardWindow(void);

} // extern "C"

#define RegisterClipboardFormatA RegisterClipboardFormat
