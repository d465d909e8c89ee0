// Global memory blocks: the blocks that travel through the clipboard and
// drag and drop. A fixed block's handle is its address; a moveable block's
// handle is a number that GlobalLock turns into the address (blocks never
// actually move here, but the lock count is kept so GlobalUnlock reports as
// the platform does). Every handle is checked against this process's table,
// so a stale or foreign handle fails with ERROR_INVALID_HANDLE instead of
// touching memory.
#pragma once

#include "platform/kernel/types.h"
#include "platform/kernel/resource.h" // HGLOBAL

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GMEM_DDESHARE 0x2000u
#define GMEM_SHARE 0x2000u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

extern "C" {

// Flags other than the ones above are refused (ERROR_INVALID_PARAMETER). A
// block of 0 bytes is valid and has size 0.
TAVISK_PLATFORM_API HGLOBAL GlobalAlloc(UINT Flags, SIZE_T Bytes);
// The block's address; a moveable block counts one more lock.
TAVISK_PLATFORM_API LPVOID GlobalLock(HGLOBAL Memory);
// TRUE while a moveable block stays locked; FALSE with ERROR_SUCCESS once
// its count reaches 0, with ERROR_NOT_LOCKED when it was not locked.
TAVISK_PLATFORM_API BOOL GlobalUnlock(HGLOBAL Memory);
TAVISK_PLATFORM_API SIZE_T GlobalSize(HGLOBAL Memory);
// NULL on success; the handle itself on failure.
TAVISK_PLATFORM_API HGLOBAL GlobalFree(HGLOBAL Memory);
// The handle of a block from its address (fixed or locked moveable).
TAVISK_PLATFORM_API HGLOBAL GlobalHandle(LPCVOID Address);

} // extern "C"
